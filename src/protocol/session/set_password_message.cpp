/*
 * Builds and decodes a password change request. The constructor checks its arguments, then appends
 * two plain identifying texts followed by the passwords and the optional hint as enciphered
 * buffers. On the receiving side GetFieldData copies each field into a string of the message, and
 * the getters and Describe trigger that decode before they read. FreeFieldData empties the same
 * strings again.
 */
#include "protocol/session/set_password_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"

#include <new>

namespace {

// Shared by the null check and by each text buffer field, so a missing argument and an overlong
// text are reported in the same words.
const char kBadParameters[] = "Bad parameters for set password message";

}  // namespace

KVATUMessage* KVATPSetPasswordMessage::CreateInstance(unsigned short type)
{
    // The given type is only checked. The message built has type 18 even when another number was
    // passed.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPSetPasswordMessage();
}

KVATPSetPasswordMessage::KVATPSetPasswordMessage() { SetType(MESSAGE_TYPE); }

KVATPSetPasswordMessage::KVATPSetPasswordMessage(const char* sessionId, const char* username, const char* password,
                                                 const char* newPassword, const char* confirmedPassword,
                                                 const char* passwordHint)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Tested before anything is appended and before a KVATUString is made from a pointer, so none
    // of the lines below meets a null. The hint is left out of the test because it is optional.
    if (sessionId == nullptr || username == nullptr || password == nullptr || newPassword == nullptr ||
        confirmedPassword == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::String(USERNAME, username);
    *this << KVATPTextBufferField(PASSWORD, KVATUString(password), true, kBadParameters);
    *this << KVATPTextBufferField(NEW_PASSWORD, KVATUString(newPassword), true, kBadParameters);
    *this << KVATPTextBufferField(CONFIRMED_PASSWORD, KVATUString(confirmedPassword), true, kBadParameters);
    // A null hint leaves the field out, while an empty one is still written as a field.
    if (passwordHint != nullptr)
        *this << KVATPTextBufferField(PASSWORD_HINT, KVATUString(passwordHint), true, kBadParameters);
}

KVATPSetPasswordMessage::~KVATPSetPasswordMessage() = default;

const KVATUString& KVATPSetPasswordMessage::GetSessionId() const
{
    // The getters return references to the members, so a caller that needs a text after
    // FreeFieldData must copy it.
    EnsureFieldData();
    return m_sessionId;
}

const KVATUString& KVATPSetPasswordMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

const KVATUString& KVATPSetPasswordMessage::GetPassword() const
{
    EnsureFieldData();
    return m_password;
}

const KVATUString& KVATPSetPasswordMessage::GetNewPassword() const
{
    EnsureFieldData();
    return m_newPassword;
}

const KVATUString& KVATPSetPasswordMessage::GetConfirmedPassword() const
{
    EnsureFieldData();
    return m_confirmedPassword;
}

const KVATUString& KVATPSetPasswordMessage::GetPasswordHint() const
{
    EnsureFieldData();
    return m_passwordHint;
}

void KVATPSetPasswordMessage::FreeFieldData()
{
    // Emptied so that a field missing from the next decode gives an empty text, not one left from
    // the previous body.
    m_sessionId.clear();
    m_username.clear();
    m_password.clear();
    m_newPassword.clear();
    m_confirmedPassword.clear();
    m_passwordHint.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPSetPasswordMessage::GetFieldData()
{
    // Unlike the round-trip and snoop decoders, this call does not ask for
    // FieldRestore::AsReceived, because the passwords and the hint travel enciphered.
    DecodeEachField([&](KVATPField& f) {
        // The switch only picks the destination, and one assignment after it does the copy. A new
        // case must set this pointer, since it is dereferenced there without a test. A field that
        // occurs twice leaves its last text.
        KVATUString* text = nullptr;
        switch (f.Id()) {
        case SESSIONID: text = &m_sessionId; break;
        case USERNAME: text = &m_username; break;
        case PASSWORD: text = &m_password; break;
        case NEW_PASSWORD: text = &m_newPassword; break;
        case CONFIRMED_PASSWORD: text = &m_confirmedPassword; break;
        case PASSWORD_HINT: text = &m_passwordHint; break;
        default:
            // Returns before the assignment, as no destination was chosen. The warning names the
            // field's id, not its content.
            if (!CheckField(f))
                KVATPProtocol::LogUnexpectedFieldWarning("KVATPSetPasswordMessage::GetFieldData", f.Id());
            return;
        }
        *text = KVATPTextOfField(f);
    });
}

KVATUString KVATPSetPasswordMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1:
    case Level2: OMBXFormatString(text, "Change Password For User %s", m_username.c_str()); break;
    case Level3: text = m_username; break;
    default: text = GetName(false); break;
    }
    return text;
}

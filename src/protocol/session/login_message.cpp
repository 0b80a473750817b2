/*
 * Builds a login request by appending fields in a fixed order and decodes a received one by field
 * id, so reading does not depend on that order. The constructors and setters append fields and
 * assign no decoded member themselves; GetFieldData fills those, and the getters and Describe call
 * EnsureFieldData before they read them. FreeFieldData returns the members to their absent values,
 * which is what a getter reports for a field that was not sent.
 */
#include "protocol/session/login_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

const char kBadParameters[] = "Bad parameters for login message";

}  // namespace

KVATUMessage* KVATPLoginMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPLoginMessage();
}

KVATPLoginMessage::KVATPLoginMessage() { SetType(MESSAGE_TYPE); }

KVATPLoginMessage::KVATPLoginMessage(const char* username, const char* password, unsigned short requestType,
                                     const KVATPIdentInfo& ident, unsigned int systemPref, const char* sessionId,
                                     const char* userTag, bool encipherPassword)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Both texts are tested before the first field is appended. A null password is therefore
    // reported here with the general login text and never reaches the null test in SetPassword.
    if (username == nullptr || password == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    *this << KVATPField::String(USERNAME, username);
    // Zero is not sent, and the decoder's member starts at 0, so the receiver reads the same value
    // either way.
    if (systemPref != 0)
        *this << KVATPField::UInt32(SYSPREF, systemPref);
    SetPassword(password, encipherPassword);
    if (requestType != 0)
        *this << KVATPField::UInt16(LOGIN_REQUEST_TYPE, requestType);
    if (sessionId != nullptr)
        *this << KVATPField::String(SESSIONID, sessionId);
    KVATUByteStream identification;
    ident.serialise(identification);
    KVATPAppendFields(*this, identification);
    // Only a null tag leaves the field out; an empty one is still sent.
    if (userTag != nullptr)
        *this << KVATPField::String(USER_TAG, userTag);
}

// Unlike the long form, this one accepts a null password and then sends no PASSWORD field. It also
// appends the request type last, after the session id.
KVATPLoginMessage::KVATPLoginMessage(const char* username, const char* password, unsigned int systemPref,
                                     const char* sessionId, unsigned short requestType)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (username == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    *this << KVATPField::String(USERNAME, username);
    if (systemPref != 0)
        *this << KVATPField::UInt32(SYSPREF, systemPref);
    if (password != nullptr)
        *this << KVATPField::String(PASSWORD, password);
    if (sessionId != nullptr)
        *this << KVATPField::String(SESSIONID, sessionId);
    if (requestType != 0)
        *this << KVATPField::UInt16(LOGIN_REQUEST_TYPE, requestType);
}

KVATPLoginMessage::~KVATPLoginMessage() = default;

// Appends a field and does not replace an earlier one. The long constructor already calls it, so a
// further call adds a second PASSWORD, and in decoding each PASSWORD field overwrites the value of
// the one before.
void KVATPLoginMessage::SetPassword(const char* password, bool encipher)
{
    if (password == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Missing password in login message");
    // The receiver gets the same password from both forms, because GetFieldData reads either one
    // as text up to its zero.
    if (encipher)
        *this << KVATPTextBufferField(PASSWORD, KVATUString(password), true, kBadParameters);
    else
        *this << KVATPField::String(PASSWORD, password);
}

void KVATPLoginMessage::SetSMIPAddress(const KVATUString& address)
{
    if (!address.empty())
        *this << KVATPTextBufferField(SM_IP_ADDRESS, address, true, kBadParameters);
}

const char* KVATPLoginMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

const KVATUString& KVATPLoginMessage::GetPassword() const
{
    EnsureFieldData();
    return m_password;
}

unsigned short KVATPLoginMessage::GetLoginRequestType() const
{
    EnsureFieldData();
    return m_requestType;
}

const KVATPIdentInfo& KVATPLoginMessage::GetIdent() const
{
    EnsureFieldData();
    return m_ident;
}

unsigned int KVATPLoginMessage::GetSystemPref() const
{
    EnsureFieldData();
    return m_systemPref;
}

const char* KVATPLoginMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

const char* KVATPLoginMessage::GetUserTag() const
{
    EnsureFieldData();
    return m_userTag;
}

const KVATUString& KVATPLoginMessage::GetSMIPAddress() const
{
    EnsureFieldData();
    return m_smAddress;
}

void KVATPLoginMessage::FreeFieldData()
{
    // The three raw pointers refer to the message's field data, so they must be dropped with it;
    // the password and the address are owned copies and are emptied instead.
    m_username = nullptr;
    m_password.clear();
    m_requestType = 0;
    m_ident.clear();
    m_systemPref = 0;
    m_sessionId = nullptr;
    m_userTag = nullptr;
    m_smAddress.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPLoginMessage::GetFieldData()
{
    DecodeEachField([&](KVATPField& f) {
        switch (f.Id()) {
        case USERNAME: m_username = KVATPStringOrNull(f); break;
        case SESSIONID: m_sessionId = KVATPStringOrNull(f); break;
        case USER_TAG: m_userTag = KVATPStringOrNull(f); break;
        case SYSPREF: m_systemPref = KVATPNumberOfField(f); break;
        // The number is cut to its low 16 bits, so a field holding 65537 is read as request type
        // 1.
        case LOGIN_REQUEST_TYPE: m_requestType = static_cast<uint16_t>(KVATPNumberOfField(f)); break;
        // The text up to its zero: the zero a Buffer carries is not part of it.
        case PASSWORD: m_password = KVATPTextOfField(f); break;
        case SM_IP_ADDRESS: m_smAddress = KVATPTextOfField(f); break;
        default:
            // The identification fields lie directly among the login's own fields, so an id not
            // listed above is offered to m_ident first and then to CheckField. A warning follows
            // only when both decline it.
            if (!m_ident.decode(f) && !CheckField(f))
                KVATPProtocol::LogUnexpectedFieldWarning("KVATPLoginMessage::GetFieldData", f.Id());
            break;
        }
    });
}

KVATUString KVATPLoginMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    // The user name is null when the field was absent, so it passes through GetPrintString before
    // it is formatted or assigned.
    const char* user = KVATPNameMap::GetPrintString(m_username);
    switch (level) {
    case Level1: text = "Login Request"; break;
    case Level2:
        OMBXFormatString(text, "Login Request for %s with [%s:%s]", user,
                         KVATPNameMap::ComponentTypeToString(m_ident.appComponentType()),
                         KVATPNameMap::LoginRequestTypeToString(m_requestType));
        break;
    case Level3: text = user; break;
    default: text = GetName(false); break;
    }
    return text;
}

/*
 * Builds and decodes a message that pairs one user name with one session id. The sending
 * constructor writes both texts into the body and leaves the members null; they are filled only by
 * GetFieldData, which walks the body and sets a string and a pointer into it for each text.
 * Describe starts that decoding through EnsureFieldData and then prints the pointers, and
 * FreeFieldData returns the members to their undecoded state.
 */
#include "protocol/session/authenticate_trader_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPAuthenticateTraderMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPAuthenticateTraderMessage();
}

KVATPAuthenticateTraderMessage::KVATPAuthenticateTraderMessage() { SetType(MESSAGE_TYPE); }

KVATPAuthenticateTraderMessage::KVATPAuthenticateTraderMessage(const char* userName, const char* sessionId)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (userName == nullptr || sessionId == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR,
                             "Bad parameters for trader authenticate message");
    *this << KVATPField::String(USERNAME, userName);
    *this << KVATPField::String(SESSIONID, sessionId);
}

KVATPAuthenticateTraderMessage::~KVATPAuthenticateTraderMessage() = default;

void KVATPAuthenticateTraderMessage::FreeFieldData()
{
    // The pointers must go to null together with the strings: a cleared string still yields a
    // valid empty text, and null is what tells an absent field from an empty one.
    m_userName = nullptr;
    m_sessionId = nullptr;
    m_userNameText.clear();
    m_sessionIdText.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPAuthenticateTraderMessage::GetFieldData()
{
    // Each text is copied out of the field, so that a deciphered value does
    // not have to outlive the field it was read into.
    auto take = [](KVATPField& f, std::string& text, const char*& member) {
        text = f.ValueStringSafe();
        // Taken after the assignment, which may move the string's storage. If a field is repeated,
        // the last one wins and the pointer follows it.
        member = text.c_str();
    };
    DecodeEachField([&](KVATPField& f) {
        // Id and type must both match; a USERNAME of another type goes to CheckField and leaves
        // m_userName null.
        if (f.Id() == USERNAME && f.TypeByte() == KVATUField::String)
            take(f, m_userNameText, m_userName);
        else if (f.Id() == SESSIONID && f.TypeByte() == KVATUField::String)
            take(f, m_sessionIdText, m_sessionId);
        else
            CheckField(f);
    });
    if (HasByteStream())
        StartOfData();
}

KVATUString KVATPAuthenticateTraderMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level2:
        OMBXFormatString(text, "%s [%s] for session [%s]", GetName(false).c_str(),
                         KVATPNameMap::GetPrintString(m_userName), KVATPNameMap::GetPrintString(m_sessionId));
        return text;
    case Level3: OMBXFormatString(text, "%s", KVATPNameMap::GetPrintString(m_sessionId)); return text;
    default: return GetName(false);
    }
}

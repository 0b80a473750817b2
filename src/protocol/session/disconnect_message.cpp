/*
 * Builds and reads the request that ends a user's connection to a trading system. The sending
 * constructors share Populate, which appends the fields in a fixed order, and SetDisconnectFlags
 * may add one more afterwards. Each getter calls EnsureFieldData before it touches a member, so
 * GetFieldData has filled the members by then. FreeFieldData puts them back to their defaults,
 * which a later decode relies on.
 */
#include "protocol/session/disconnect_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"

#include <new>

KVATUMessage* KVATPDisconnectMessage::CreateInstance(unsigned short type)
{
    // The result is not used: asked for type 7, this still returns a message of type 6, because
    // the default constructor sets the type itself.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPDisconnectMessage();
}

KVATPDisconnectMessage::KVATPDisconnectMessage() { SetType(MESSAGE_TYPE); }

KVATPDisconnectMessage::KVATPDisconnectMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId,
                                               unsigned int tsId, unsigned int tsPref, const char* reason)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // The null user name makes Populate leave out USERNAME.
    Populate(sessionId, tsSessionId, tsId, tsPref, reason, nullptr);
}

KVATPDisconnectMessage::KVATPDisconnectMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId,
                                               unsigned int tsId, unsigned int tsPref, const char* reason,
                                               const char* username)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    Populate(sessionId, tsSessionId, tsId, tsPref, reason, username);
}

KVATPDisconnectMessage::~KVATPDisconnectMessage() = default;

void KVATPDisconnectMessage::Populate(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                                      unsigned int tsPref, const char* reason, const char* username)
{
    // Tested before the first append. Populate runs inside the constructors, so the throw also
    // means that no message object comes into being.
    if (sessionId == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for disconnect message");
    tsSessionId.Serialise(*this);
    *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::UInt32(TS_ID, tsId);
    // Leaving out a 0 loses nothing, since m_tsPref is 0 on the reading side until a field sets
    // it.
    if (tsPref != 0)
        *this << KVATPField::UInt32(TS_PREF, tsPref);
    // Only null omits the reason: an empty text is still packed. The same holds for the user name
    // below.
    if (reason != nullptr)
        *this << KVATPField::String(STATUSTEXT, reason);
    if (username != nullptr)
        *this << KVATPField::String(USERNAME, username);
}

void KVATPDisconnectMessage::SetDisconnectFlags(unsigned int flags)
{
    // As a 0 appends nothing, it cannot take back flags set earlier: 4 followed by 0 still reads
    // as 4.
    if (flags != 0)
        *this << KVATPField::UInt32(DISCONNECT_FLAGS, flags);
}

const char* KVATPDisconnectMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

const KVATPTSSessionId& KVATPDisconnectMessage::GetTradingSessionId() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

unsigned int KVATPDisconnectMessage::GetTradingSystemId() const
{
    EnsureFieldData();
    return m_tsId;
}

unsigned int KVATPDisconnectMessage::GetTradingPref() const
{
    EnsureFieldData();
    return m_tsPref;
}

const char* KVATPDisconnectMessage::GetReason() const
{
    EnsureFieldData();
    return m_reason;
}

const char* KVATPDisconnectMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

unsigned int KVATPDisconnectMessage::GetDisconnectFlags() const
{
    EnsureFieldData();
    return m_disconnectFlags;
}

void KVATPDisconnectMessage::FreeFieldData()
{
    // The texts point into the message's data and must not outlive it here. The numbers go back to
    // 0 because GetFieldData assigns only what it finds, so an old value would otherwise show
    // through for an absent field.
    m_sessionId = nullptr;
    m_tsSessionId = KVATPTSSessionId();
    m_tsId = 0;
    m_tsPref = 0;
    m_reason = nullptr;
    m_username = nullptr;
    m_disconnectFlags = 0;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPDisconnectMessage::GetFieldData()
{
    // The two words of the trading-session id come as separate fields, in either order. They are
    // collected here and joined by the second callback once the fields are read; a word whose
    // field is absent stays 0.
    unsigned int idWord = 0;
    unsigned int legacyWord = 0;
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case SESSIONID: m_sessionId = f.ValueStringSafe(); break;
            case STATUSTEXT: m_reason = f.ValueStringSafe(); break;
            case USERNAME: m_username = f.ValueStringSafe(); break;
            case TS_ID: m_tsId = f.ValueUInt32Safe(); break;
            case TS_PREF: m_tsPref = f.ValueUInt32Safe(); break;
            case DISCONNECT_FLAGS: m_disconnectFlags = f.ValueUInt32Safe(); break;
            case KVATPTSSessionId::EXT_TS_SESSIONID: idWord = f.ValueUInt32Safe(); break;
            case KVATPTSSessionId::TS_SESSIONID: legacyWord = f.ValueUInt32Safe(); break;
            default:
                // The base class gets the first chance at a field not listed above. One that it
                // does not take either is logged and skipped, and decoding goes on.
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPDisconnectMessage::GetFieldData", f.Id());
                break;
            }
        },
        [&] { m_tsSessionId.Reset(idWord, legacyWord); });
}

KVATUString KVATPDisconnectMessage::Describe(DescribeLevel_e level)
{
    // The members are read directly below, so they must be decoded first. With no session and no
    // trading system in the message, Level2 gives "Disconnect Not Specified from Trading System
    // 0".
    EnsureFieldData();
    KVATUString text;
    const char* session = KVATPNameMap::GetPrintString(m_sessionId);
    switch (level) {
    case Level1: text = "Disconnect Request"; break;
    case Level2: OMBXFormatString(text, "Disconnect %s from Trading System %u", session, m_tsId); break;
    case Level3: OMBXFormatString(text, "%s TS:%u", session, m_tsId); break;
    default: text = GetName(false); break;
    }
    return text;
}

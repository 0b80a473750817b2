/*
 * Packs and reads two messages that carry a hint text and a counted block of bytes.
 * KVATPUserMessage walks its body in GetFieldData, while KVATPRoutableUserMessage takes its own
 * two fields in DecodeFieldData and leaves the rest to the routable base. The packing constructors
 * throw on arguments they refuse; the getters call EnsureFieldData and return decoded members.
 * Texts and buffers are handed out as pointers that this code does not delete and that
 * FreeFieldData sets to null, so a caller must not keep one across a change to the message.
 */
#include "protocol/session/user_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

const char kBadUserParameters[] = "Bad parameters for USER message";

// A block of bytes one Buffer field can carry whole.
bool FitsOneBuffer(unsigned int length) { return length <= KVATUByteStream::MAX_DATA_SIZE; }

// Does not return, which the constructors rely on: the packing after a failed check must not be
// reached.
void Refuse(const char* text) { throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, text); }

// The hint is null when the message has no hint field, so it goes through GetPrintString and not
// straight to %s.
KVATUString HintLine(const char* hint)
{
    KVATUString text;
    OMBXFormatString(text, "Hint [%s]", KVATPNameMap::GetPrintString(hint));
    return text;
}

}  // namespace

// ---------------------------------------------------------------- KVATPUserMessage

KVATUMessage* KVATPUserMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPUserMessage();
}

KVATPUserMessage::KVATPUserMessage() { SetType(MESSAGE_TYPE); }

KVATPUserMessage::KVATPUserMessage(unsigned int tradingSystem, const KVATPTSSessionId& ts, const char* sessionId,
                                   const char* hint, const char* buffer, unsigned int length)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // A null buffer is accepted only with length 0, and an empty USER_BUFFER is then still packed.
    // The length has to be checked before the cast to unsigned short below: unchecked, 65537 would
    // be packed as 1.
    if (sessionId == nullptr || tradingSystem == 0 || hint == nullptr || (buffer == nullptr && length > 0) ||
        !FitsOneBuffer(length))
        Refuse(kBadUserParameters);
    ts.Serialise(*this);
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::String(USER_HINT_STRING, hint);
    *this << KVATPField::Buffer(USER_BUFFER, buffer, static_cast<unsigned short>(length), false);
}

// The form without a trading system: it packs no TS_ID and no trading-session id. GetTSID then
// gives the reset value 0, which cannot be mistaken for a real id from the other constructor,
// since that one refuses 0.
KVATPUserMessage::KVATPUserMessage(const char* hint, const char* buffer, unsigned int length)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (hint == nullptr || (buffer == nullptr && length > 0) || !FitsOneBuffer(length))
        Refuse(kBadUserParameters);
    *this << KVATPField::String(SESSIONID, "");
    *this << KVATPField::String(USER_HINT_STRING, hint);
    *this << KVATPField::Buffer(USER_BUFFER, buffer, static_cast<unsigned short>(length), false);
}

KVATPUserMessage::~KVATPUserMessage() = default;

// Const, yet the call may decode and so write the members; two threads must not read one message
// at the same time.
unsigned int KVATPUserMessage::GetTSID() const
{
    EnsureFieldData();
    return m_tradingSystem;
}

const char* KVATPUserMessage::GetSessionID() const
{
    EnsureFieldData();
    return m_sessionId;
}

const KVATPTSSessionId& KVATPUserMessage::GetTradeSessID() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

const char* KVATPUserMessage::GetHintString() const
{
    EnsureFieldData();
    return m_hint;
}

// The result is a counted block, not a text: read GetLength bytes and do not look for a closing
// zero. It is null when the body has no USER_BUFFER.
const char* KVATPUserMessage::GetBuf() const
{
    EnsureFieldData();
    return m_buffer;
}

unsigned int KVATPUserMessage::GetLength() const
{
    EnsureFieldData();
    return m_length;
}

void KVATPUserMessage::FreeFieldData()
{
    m_tradingSystem = 0;
    m_sessionId = nullptr;
    m_tsSessionId = KVATPTSSessionId();
    m_hint = nullptr;
    m_buffer = nullptr;
    m_length = 0;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPUserMessage::GetFieldData()
{
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case SESSIONID: m_sessionId = KVATPStringOrNull(f); break;
            case TS_ID: m_tradingSystem = KVATPNumberOfField(f); break;
            case KVATPTSSessionId::TS_SESSIONID:
                // The trading-session id arrives as two separate fields, so each case passes the
                // other half back in unchanged. With TS_SESSIONID 7 and EXT_TS_SESSIONID 9, either
                // order of arrival ends with the pair 9 and 7.
                m_tsSessionId.Reset(m_tsSessionId.GetExtSessionId(), KVATPNumberOfField(f));
                break;
            case KVATPTSSessionId::EXT_TS_SESSIONID:
                m_tsSessionId.Reset(KVATPNumberOfField(f), m_tsSessionId.GetLegacyId());
                break;
            case USER_HINT_STRING: m_hint = KVATPStringOrNull(f); break;
            case USER_BUFFER: KVATPBufferOf(f, m_buffer, m_length); break;
            default:
                // A field unknown here is first offered to CheckField; if that declines it too, a
                // warning is logged and the decoding goes on.
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPUserMessage::GetFieldData", f.Id());
                break;
            }
        },
        nullptr, FieldRestore::AsReceived);
}

KVATUString KVATPUserMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1:
    case Level2: text = HintLine(m_hint); break;
    case Level3:
        OMBXFormatString(text, "%s TS:%d", KVATPNameMap::GetPrintString(m_sessionId),
                         static_cast<int>(m_tradingSystem));
        // The id is added only when valid, so a message without one ends after the trading system,
        // as in "TS:12".
        if (m_tsSessionId.IsValid())
            text += " Id:" + m_tsSessionId.AsString();
        break;
    default: text = GetName(false); break;
    }
    return text;
}

// ---------------------------------------------------------------- KVATPRoutableUserMessage

KVATUMessage* KVATPRoutableUserMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPRoutableUserMessage();
}

KVATPRoutableUserMessage::KVATPRoutableUserMessage() { SetType(MESSAGE_TYPE); }

KVATPRoutableUserMessage::KVATPRoutableUserMessage(const char* hint, const char* buffer, unsigned int length,
                                                   const char* sessionId, const KVATPTSSessionId& ts,
                                                   unsigned int tradingSystem)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackCommonFields(hint, buffer, length, "Bad parameters for routable user post message");
}

KVATPRoutableUserMessage::KVATPRoutableUserMessage(const char* hint, const char* buffer, unsigned int length,
                                                   unsigned int tradingSystem, Destination d)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, d)
{
    PackCommonFields(hint, buffer, length, "Bad parameters for routable user notify message");
}

KVATPRoutableUserMessage::~KVATPRoutableUserMessage() = default;

void KVATPRoutableUserMessage::PackCommonFields(const char* hint, const char* buffer, unsigned int length,
                                                const char* refusal)
{
    // Checked before either field is packed. The base constructor has already run by then, but a
    // throw here ends the construction, so no half-packed message reaches the caller.
    if (hint == nullptr || (buffer != nullptr && !FitsOneBuffer(length)))
        Refuse(refusal);
    *this << KVATPField::String(USER_HINT_STRING, hint);
    // A null buffer leaves USER_BUFFER out and its length is ignored: null with length 10 is
    // accepted and packs the hint alone. A buffer that is not null with length 0 still packs an
    // empty field. KVATPUserMessage differs, as it refuses the first case.
    if (buffer != nullptr)
        *this << KVATPField::Buffer(USER_BUFFER, buffer, static_cast<unsigned short>(length), false);
}

const char* KVATPRoutableUserMessage::GetHintString()
{
    EnsureFieldData();
    return m_hint;
}

const char* KVATPRoutableUserMessage::GetBuf()
{
    EnsureFieldData();
    return m_buffer;
}

unsigned int KVATPRoutableUserMessage::GetLength()
{
    EnsureFieldData();
    return m_length;
}

bool KVATPRoutableUserMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case USER_HINT_STRING: m_hint = KVATPStringOrNull(f); return true;
    case USER_BUFFER: KVATPBufferOf(f, m_buffer, m_length); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

// Without these resets, a new body that has no USER_BUFFER would leave the pointer and length of
// the previous one in place.
void KVATPRoutableUserMessage::FreeFieldData()
{
    m_hint = nullptr;
    m_buffer = nullptr;
    m_length = 0;
    KVATPRoutableMessage::FreeFieldData();
}

// Only levels 1 and 2 show the hint; the others are left to the routable base, unlike in
// KVATPUserMessage, which builds its own level 3 text.
KVATUString KVATPRoutableUserMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    switch (level) {
    case Level1:
    case Level2: return HintLine(m_hint);
    default: return KVATPRoutableMessage::Describe(level);
    }
}

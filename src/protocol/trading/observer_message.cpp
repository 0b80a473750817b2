/*
 * Carries a complete message inside another one and unwraps it on receipt. The constructors write
 * the carried message's whole buffer as one field; decoding merely notes where those bytes lie,
 * and GetPayloadMessage rebuilds the message from them when first asked and keeps it. The
 * trader-session ids are then gathered from the rebuilt message, through its class where that
 * offers them and by scanning its fields otherwise. Bytes, rebuilt message and ids depend on one
 * another, so FreeFieldData drops them together.
 */
#include "protocol/trading/observer_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/text_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <new>

namespace {

const char kBadParameters[] = "Bad parameters for observer message";

// Called inside the base constructor's arguments, so type 0 throws before any part of the message
// is built.
unsigned short CheckedType(unsigned short type)
{
    if (type == 0)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    return type;
}

const KVATPTSSessionId& EmptyId()
{
    // A static object, because GetTrader returns a reference that must outlive the call.
    static const KVATPTSSessionId empty;
    return empty;
}

// The two words of a trading-session id as they arrive, one field at a time:
// a word that comes again first closes the id held so far.
class IdPairing {
public:
    explicit IdPairing(KVTValSlist<KVATPTSSessionId>& out) : m_out(out) {}

    // The words may come in either order. Extended 5, legacy 7, extended 9 appends (5, 7) when the
    // 9 arrives and leaves 9 held for finish. Fields with other ids are passed over.
    void take(const KVATPField& f)
    {
        if (f.Id() == KVATPTSSessionId::EXT_TS_SESSIONID) {
            if (m_hasId)
                append();
            m_id = KVATPReadNumber(f);
            m_hasId = true;
        } else if (f.Id() == KVATPTSSessionId::TS_SESSIONID) {
            if (m_hasLegacy)
                append();
            m_legacy = KVATPReadNumber(f);
            m_hasLegacy = true;
        }
    }
    // The id held, when either word is set.
    void finish()
    {
        // Must follow the last field, since no repeated word will close the final id. It tests the
        // values, not the flags, so a pair of zeros adds nothing.
        if (m_id != 0 || m_legacy != 0)
            append();
        m_id = m_legacy = 0;
        m_hasId = m_hasLegacy = false;
    }

private:
    void append()
    {
        m_out.append(KVATPTSSessionId(m_id, m_legacy));
        m_id = m_legacy = 0;
        m_hasId = m_hasLegacy = false;
    }

    KVTValSlist<KVATPTSSessionId>& m_out;
    uint32_t m_id = 0;
    uint32_t m_legacy = 0;
    bool m_hasId = false;
    bool m_hasLegacy = false;
};

// The one id of a payload of class M.
template <class M>
bool AppendOwnId(KVATPMessage* payload, KVTValSlist<KVATPTSSessionId>& out)
{
    // A payload of another class gives false and leaves the list alone, which lets the caller try
    // one class after the other.
    M* m = dynamic_cast<M*>(payload);
    if (m == nullptr)
        return false;
    out.append(m->GetTradingSessionId());
    return true;
}

}  // namespace

// ---------------------------------------------------------------- observer

KVATUMessage* KVATPObserverMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPObserverMessage();
}

KVATPObserverMessage::KVATPObserverMessage() { SetType(MESSAGE_TYPE); }

KVATPObserverMessage::KVATPObserverMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& tsSessionId,
                                           unsigned int tradingSystem, KVATPMessage* payload, RouteType routeType,
                                           unsigned short type)
    : KVATPRoutableMessage(sessionId, tsSessionId, tradingSystem, routeType, CheckedType(type), nullptr)
{
    if (routeType == TS_NOTIFY || routeType == GW_NOTIFY)
        *this << KVATPField::Byte(DESTINATION, USER_LIST);
    *this << KVATPField::UInt32(CMD, cmd);
    PackPayload(payload);
}

KVATPObserverMessage::KVATPObserverMessage(unsigned int cmd, unsigned int tradingSystem, KVATPMessage* payload,
                                           unsigned short type)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, CheckedType(type), USER_LIST)
{
    *this << KVATPField::UInt32(CMD, cmd);
    PackPayload(payload);
}

KVATPObserverMessage::~KVATPObserverMessage() = default;

void KVATPObserverMessage::PackPayload(KVATPMessage* payload)
{
    // Without a payload the message ends with its command, and the receiver's m_payloadData stays
    // null.
    if (payload == nullptr)
        return;
    const char* bytes = payload->GetBuffer();
    // Held at full width until it has been checked: cut to 16 bits at once, 65540 would turn into
    // 4 and the check could not notice.
    const unsigned int size = payload->GetBufferSize();
    // A buffer's length is 16 bits on the wire: a longer payload would wrap.
    if (size > KVATUByteStream::MAX_DATA_SIZE)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    *this << KVATPField::Buffer(PAYLOAD, bytes, static_cast<unsigned short>(size), false);
}

unsigned int KVATPObserverMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

KVATPMessage* KVATPObserverMessage::GetPayloadMessage()
{
    EnsureFieldData();
    // Returns the message kept from an earlier call, or null when no payload field arrived.
    if (m_payload || m_payloadData == nullptr)
        return m_payload.get();
    const unsigned int header = static_cast<unsigned int>(GetHeaderSize());
    // A payload of exactly the header's length is refused too. Past this point the length exceeds
    // the header, so the unsigned subtraction below cannot wrap.
    if (m_payloadLength <= header)
        return nullptr;
    // Just the header is handed over here; it tells how much body to expect, and the body is
    // copied in once that length has been checked.
    std::unique_ptr<KVATPMessage> rebuilt(KVATPMessage::CreateInbound(m_payloadData, static_cast<int>(header)));
    if (!rebuilt)
        return nullptr;
    // Only a payload that holds the whole body its header announces is rebuilt.
    const unsigned int body = rebuilt->GetDataSize();
    // With a header of 10, a payload of 30 and an announced body of 25, the 20 bytes at hand are
    // too few and the result is null. Bytes beyond the announced body are ignored.
    if (m_payloadLength - header < body)
        return nullptr;
    if (body > 0)
        std::memcpy(rebuilt->GetData(), m_payloadData + header, body);
    // Runs after the copy, when the body is in place. m_payload is set last, so an exception here
    // leaves it empty and releases the half-built message.
    KVATPMessage::BuildInbound(rebuilt.get());
    m_payload = std::move(rebuilt);
    return m_payload.get();
}

const KVTValSlist<KVATPTSSessionId>& KVATPObserverMessage::GetTraderSessionList()
{
    // A count of 0 stands for "not extracted yet", so a payload that yields no ids is examined
    // again at the next call.
    if (GetPayloadMessage() != nullptr && m_traders.count == 0)
        ExtractTraderSessions();
    return m_traders;
}

unsigned int KVATPObserverMessage::GetTraderListCount()
{
    EnsureFieldData();
    if (m_payload && m_traders.count == 0)
        ExtractTraderSessions();
    return m_traders.count;
}

const KVATPTSSessionId& KVATPObserverMessage::GetTrader(unsigned int index)
{
    // The count call also fills the list. Its bound keeps the walk below from running off the end:
    // index 0 takes no step, index 2 takes two.
    if (index >= GetTraderListCount())
        return EmptyId();
    const KVSListNode<KVATPTSSessionId>* n = m_traders.head;
    while (index-- > 0)
        n = n->next;
    return n->value;
}

void KVATPObserverMessage::ExtractTraderSessions()
{
    // Starts from an empty list so that a repeated extraction cannot double the ids.
    m_traders.clear();
    KVATPMessage* payload = m_payload.get();
    // Tried first, and final even when its list is empty. A carried observer is itself routable
    // and so ends here, without its own payload being opened.
    if (auto* routable = dynamic_cast<KVATPRoutableMessage*>(payload)) {
        for (const KVSListNode<KVATPTSSessionId*>* n = routable->GetTsSessionIdList().head; n != nullptr; n = n->next)
            m_traders.append(*n->value);
        return;
    }
    // The first class that matches adds its one id and stops the chain.
    if (AppendOwnId<KVATPConnectReplyMessage>(payload, m_traders) ||
        AppendOwnId<KVATPDisconnectMessage>(payload, m_traders) || AppendOwnId<KVATPPostMessage>(payload, m_traders) ||
        AppendOwnId<KVATPTextMessage>(payload, m_traders) || AppendOwnId<KVATPGiveupMatrixMessage>(payload, m_traders))
        return;
    if (auto* notify = dynamic_cast<KVATPNotifyMessage*>(payload)) {
        const unsigned int count = notify->GetNumDestinations();
        for (unsigned int i = 0; i < count; ++i)
            m_traders.append(notify->GetTradingSessionId(i));
        return;
    }
    // Both callers have made sure that m_payload is set, which this dereference relies on.
    ScanTraderSessions(*payload);
}

void KVATPObserverMessage::ScanTraderSessions(const KVATPMessage& payload)
{
    // A body that stayed compressed or enciphered has no fields to read.
    if (payload.IsCompressed() || payload.IsEncrypted())
        return;
    const KVATUByteStream& body = payload.GetByteStream();
    // A separate stream over the body, so that reading it does not move the payload's own
    // position.
    KVATUByteStream view(body.GetData(), body.GetStreamSize(), body.GetNumFields());
    view.Start();
    KVATPKeptBytes kept;
    IdPairing top(m_traders);
    try {
        // Stops at the announced field count or at the end of the bytes, whichever comes first.
        for (unsigned int i = 0; i < view.GetNumFields() && view.Loc() < static_cast<int>(view.GetStreamSize()); ++i) {
            KVATPField f;
            f << view;
            if (f.Id() != TS_SESSION_LIST) {
                top.take(f);
                continue;
            }
            // A list gets its own pairing, so a word inside it never joins one outside. Its ids
            // may overtake a held outer one: outer 5, then a list with 8, gives 8 before 5.
            IdPairing nested(m_traders);
            KVATPForEachListField(f, kept, [&nested](const KVATPField& g) { nested.take(g); });
            nested.finish();
        }
    } catch (const KVATUException&) {
        // A malformed field ends the scan; what was paired before it stands.
    }
    // Stands after the catch so that an outer id still held when a field proved malformed is added
    // as well.
    top.finish();
}

void KVATPObserverMessage::FreeFieldData()
{
    m_cmd = 0;
    // The pointer refers to field data, so it is cleared before the base frees that data.
    m_payloadData = nullptr;
    m_payloadLength = 0;
    m_payload.reset();
    m_traders.clear();
    KVATPRoutableMessage::FreeFieldData();
}

bool KVATPObserverMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case PAYLOAD: {
        const char* data = nullptr;
        uint32_t length = 0;
        // A PAYLOAD field that is not a buffer leaves the members as they were, yet counts as
        // handled.
        if (KVATPBufferOf(f, data, length)) {
            m_payloadData = data;
            m_payloadLength = length;
        }
        return true;
    }
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

KVATUString KVATPObserverMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    const unsigned int cmd = GetCmd();
    const RouteType rt = GetRouteType();
    KVATUString text = GetName(false);
    text += " Command [";
    // The same number is looked up among system or user commands depending on the route.
    text += (rt == TS_NOTIFY || rt == GW_NOTIFY) ? KVATPNameMap::SystemCommandToString(cmd)
                                                 : KVATPNameMap::UserCommandToString(cmd);
    if (level == Level1) {
        text += "]";
        return text;
    }
    text += "] Payload ";
    try {
        if (KVATPMessage* payload = GetPayloadMessage()) {
            const bool observer = dynamic_cast<KVATPObserverMessage*>(payload) != nullptr;
            // Described into a string of its own before anything is appended, so an exception
            // leaves the text ending cleanly after "Payload ".
            KVATUString described = payload->Describe(observer ? Level1 : Level2);
            text += payload->GetName(false);
            text += " ";
            text += described;
        }
    } catch (const KVATUException&) {
        // Already on record when it was made; the payload is left out.
    }
    return text;
}

// ---------------------------------------------------------------- client observer

KVATUMessage* KVATPClientObserverMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPClientObserverMessage();
}

// The base constructor has already set type 43; this replaces it with 66.
KVATPClientObserverMessage::KVATPClientObserverMessage() { SetType(MESSAGE_TYPE); }

KVATPClientObserverMessage::KVATPClientObserverMessage(unsigned int cmd, const char* sessionId,
                                                       const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem,
                                                       KVATPMessage* payload, RouteType routeType)
    : KVATPObserverMessage(cmd, sessionId, tsSessionId, tradingSystem, payload, routeType, MESSAGE_TYPE)
{
}

KVATPClientObserverMessage::KVATPClientObserverMessage(unsigned int cmd, unsigned int tradingSystem,
                                                       KVATPMessage* payload)
    : KVATPObserverMessage(cmd, tradingSystem, payload, MESSAGE_TYPE)
{
}

KVATPClientObserverMessage::~KVATPClientObserverMessage() = default;

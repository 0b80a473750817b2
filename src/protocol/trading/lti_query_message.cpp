/*
 * Writes queries and answers in its constructors and reads them back when a getter asks for the
 * body. A decoded field is offered to this class, then the status, the query and the routing, and
 * the first taker ends the search. The field id of a result list selects the class that decodes
 * it, and the message owns the outcome. In the other direction, getMessageList spreads one result
 * over several answers, each resuming at the entry where the one before stopped.
 */
#include "protocol/trading/lti_query_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

#include <memory>
#include <new>

namespace {

// The command of an answer to a query.
constexpr unsigned int kQueryAccepted = KVATPSystemCommand::QUERY_ACCEPTED;

// A new empty list of the kind whose field `id` is; null for another field.
KVATPLTIQueryResult* NewListFor(unsigned short id)
{
    // The caller owns the new list. These cases must cover the list ids in DecodeFieldData,
    // because TakeFirstList uses what it gets without a null test.
    switch (id) {
    case KVATPLTIStrikePriceList::STRIKE_PRICE_LIST: return new KVATPLTIStrikePriceList();
    case KVATPLTIProbabilityList::PROBABILITY_LIST: return new KVATPLTIProbabilityList();
    case KVATPLTILimitOrderBookList::LIMIT_ORDER_BOOK_LIST: return new KVATPLTILimitOrderBookList();
    default: return nullptr;
    }
}

}  // namespace

KVATUMessage* KVATPLTIQueryMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPLTIQueryMessage();
}

KVATPLTIQueryMessage::KVATPLTIQueryMessage() { SetType(MESSAGE_TYPE); }

KVATPLTIQueryMessage::KVATPLTIQueryMessage(const KVATPLTIQuery& query, const char* sessionId,
                                           const KVATPTSSessionId& ts, unsigned int tradingSystem)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_POST, MESSAGE_TYPE, nullptr)
{
    // A request has no status, so null makes PackBody go from CMD straight to the query.
    PackBody(QUERY_COMMAND, nullptr, query);
}

KVATPLTIQueryMessage::KVATPLTIQueryMessage(unsigned int cmd, const KVATPLTIQuery& query, const KVATPStatusInfo& status,
                                           const char* /*sessionId*/, const KVATPTSSessionId& ts,
                                           unsigned int tradingSystem)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    // The base constructor used here takes no route, so the route is added now; after PackBody it
    // would land behind the query's fields.
    AddRoute(ts);
    PackBody(cmd, &status, query);
}

KVATPLTIQueryMessage::~KVATPLTIQueryMessage() = default;

void KVATPLTIQueryMessage::PackBody(unsigned int cmd, const KVATPStatusInfo* status, const KVATPLTIQuery& query)
{
    *this << KVATPField::UInt32(CMD, cmd);
    // CMD goes through operator<<, while the status and the query write straight to the byte
    // stream. The order of these calls is the order on the wire.
    EndOfData();
    if (status != nullptr)
        status->pack(GetByteStream());
    query.serialise(GetByteStream());
}

void KVATPLTIQueryMessage::SetContinuedFlag() { *this << KVATPField(CONTINUED_FLAG); }

bool KVATPLTIQueryMessage::IsLastMessage()
{
    EnsureFieldData();
    return !m_continued;
}

unsigned int KVATPLTIQueryMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATPStatusInfo* KVATPLTIQueryMessage::GetStatus()
{
    EnsureFieldData();
    return &m_status;
}

const KVATPLTIQuery* KVATPLTIQueryMessage::GetQuery()
{
    EnsureFieldData();
    return &m_query;
}

const KVATPLTIQueryResult* KVATPLTIQueryMessage::GetResult()
{
    EnsureFieldData();
    return m_result.get();
}

uint8_t KVATPLTIQueryMessage::GetQueryType()
{
    EnsureFieldData();
    return m_query.getQueryType();
}

bool KVATPLTIQueryMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CONTINUED_FLAG: m_continued = true; return true;
    case KVATPLTIStrikePriceList::STRIKE_PRICE_LIST:
    case KVATPLTIProbabilityList::PROBABILITY_LIST:
    case KVATPLTILimitOrderBookList::LIMIT_ORDER_BOOK_LIST:
        // Once a result is held, later lists are consumed and ignored. A list that could not be
        // read leaves m_result null, so the next list field gets its turn.
        if (!m_result)
            TakeFirstList(f);
        return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    default: break;
    }
    if (m_status.decode(f) || m_query.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPLTIQueryMessage::TakeFirstList(const KVATPField& f)
{
    // Handed to m_result on success only; an unreadable list is freed on return.
    std::unique_ptr<KVATPLTIQueryResult> list(NewListFor(f.Id()));
    if (list->decode(f))
        m_result = std::move(list);
}

void KVATPLTIQueryMessage::FreeFieldData()
{
    m_cmd = 0;
    m_status.clear();
    // Assigning a fresh query also drops the fields decoded into the old one.
    m_query = KVATPLTIQuery(0);
    m_result.reset();
    m_continued = false;
    KVATPRoutableMessage::FreeFieldData();
}

const char* KVATPLTIQueryMessage::CommandName()
{
    // A command number is looked up among the user commands for a request and among the system
    // commands for an answer, so the route type has to be known first.
    switch (GetRouteType()) {
    case TS_POST: return KVATPNameMap::UserCommandToString(GetCmd());
    case TS_NOTIFY: return KVATPNameMap::SystemCommandToString(GetCmd());
    default: return nullptr;
    }
}

KVATUString KVATPLTIQueryMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    const char* command = CommandName();
    switch (level) {
    case Level1: return KVATUString(command != nullptr ? command : "Unexpected route type");
    case Level2: {
        KVATUString text(KVATPNameMap::QueryTypeToString(GetQueryType()));
        text += " ";
        if (command != nullptr)
            text += command;
        text += " Session ";
        // The session id may be null, which cannot be appended to a text, so "unknown" takes its
        // place.
        const char* session = GetOmbxSessionId();
        text += session != nullptr ? session : "unknown";
        return text;
    }
    default: return KVATPRoutableMessage::Describe(level);
    }
}

// ---------------------------------------------------------------- a result split over answers

KVTPtrSlist<KVATPMessage> KVATPLTIQueryResult::getMessageList(const KVATPLTIQuery& q, const char* sessionId,
                                                              const KVATPTSSessionId& ts,
                                                              unsigned int tradingSystem) const
{
    KVTPtrSlist<KVATPMessage> messages;
    const KVATPStatusInfo accepted(0, "");
    const uint32_t total = entries();
    // Index of the first entry not yet sent. With 25 entries and serialise stopping at 10, 20 and
    // 25, three answers result and the first two are flagged. With no entries the loop does not
    // run and the returned list is empty.
    uint32_t next = 0;
    while (next < total) {
        std::unique_ptr<KVATPLTIQueryMessage> m(
            new KVATPLTIQueryMessage(kQueryAccepted, q, accepted, sessionId, ts, tradingSystem));
        KVATUByteStream list;
        // The loop ends only if serialise moves forward on each call, so an implementation must
        // write at least one entry even when that entry alone exceeds the size limit.
        next = serialise(list, next);
        KVATPAppendFields(*m, list);
        if (next < total)
            m->SetContinuedFlag();
        // Appended before the release: if append throws, the unique_ptr still frees the message.
        messages.append(m.get());
        m.release();
    }
    return messages;
}

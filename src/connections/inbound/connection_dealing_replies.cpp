// Inbound direct dealing of a trading-system connection: RFQ and quote
// notifications, service availability, the RFQ registration reply, the
// legal-entity list, quote ranks and the trading session's state.
//
// What the connection builds for one callback (mapped counterparty ids, the
// legal-entity list, the rank array) is freed when the handler leaves, also
// when a record or the dispatch throws.

#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "engine/caches/user_id_cache.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/logins/login_host.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/trading/legal_entity_query_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/notify_service_message.h"
#include "protocol/trading/rfq_quote_rank_message.h"
#include "protocol/trading/rfq_registration_messages.h"
#include "protocol/trading/trading_session_message.h"
#include "utilities/errors/error_codes.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The RFQ system features the replies read.
using Feature = KVATPRFQServerFeature;

// Being noreturn, it lets the handlers use the rule straight after their null check, with no
// return statement of their own. The severity is WARNING and the text carries both the command and
// the connection id.
[[noreturn]] void ThrowUnknownCommand(unsigned int command, unsigned int connectionId)
{
    throw KVATUException(
        KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::WARNING,
        ("Unknown command " + std::to_string(command) + " for connection " + std::to_string(connectionId)).c_str());
}

// Whose trading-session id a notification's owner is, by its command: the
// answers to the user's own requests stand for the user when the owner is
// missing; events of other users' requests and quotes keep it as received.
struct OwnerRule {
    // When true, an invalid owner is replaced by this connection's own session id before the owner
    // is mapped. With command 79 and no valid owner the user's own session is mapped; with command
    // 85 the owner stays invalid and ownerUserId becomes 0.
    bool ownWhenInvalid;
    std::vector<unsigned int> commands;
};

const OwnerRule kRequestOwners[] = {
    {true, {79, 80, 81, 82, 83, 84, 158}},
    {false, {85, 86, 110, 111, 112, 125}},
};

const OwnerRule kQuoteOwners[] = {
    {true, {87, 88, 89, 90, 91, 92, 159}},
    {false, {93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 122, 123, 124}},
};

// Taking the array by reference lets N be deduced, so tables of different lengths share one
// search. The result points into the static table and stays valid after the call; null means that
// no rule lists the command, which the callers turn into an exception.
template <size_t N>
const OwnerRule* RuleOf(const OwnerRule (&rules)[N], unsigned int command)
{
    for (const OwnerRule& rule : rules)
        if (std::find(rule.commands.begin(), rule.commands.end(), command) != rule.commands.end())
            return &rule;
    return nullptr;
}

// Lends a request the internal counterparty ids for its record and its
// callback; the request gets its own ids back and the mapped array is
// released on every path.
class LentCounterparties {
public:
    // The request's own count and pointer are saved in the initializer list, before the body
    // overwrites them. The object keeps references to the request and the cache, so both must
    // outlive it.
    LentCounterparties(KVATI_DD_REQUEST_DESC& request, const KVATILegalEntityCache& cache, unsigned int count,
                       unsigned int* ids)
        : m_request(request), m_cache(cache), m_ownCount(request.numCounterparties), m_ownIds(request.counterparties),
          m_mapped(ids)
    {
        request.numCounterparties = count;
        request.counterparties = ids;
    }
    // The request gets its own pointer back before the mapped array is released, so it never
    // points at released ids.
    ~LentCounterparties()
    {
        m_request.numCounterparties = m_ownCount;
        m_request.counterparties = m_ownIds;
        m_cache.Release(m_mapped);
    }
    // A copy would restore the request twice and release the same mapped array twice.
    LentCounterparties(const LentCounterparties&) = delete;
    LentCounterparties& operator=(const LentCounterparties&) = delete;

private:
    KVATI_DD_REQUEST_DESC& m_request;
    const KVATILegalEntityCache& m_cache;
    uint32_t m_ownCount;
    uint32_t* m_ownIds;
    unsigned int* m_mapped;
};

// A filled legal-entity list, released with its cache.
class FilledLegalEntities {
public:
    explicit FilledLegalEntities(const KVATILegalEntityCache& cache) : m_cache(cache) {}
    // Also runs when Fill failed or was never reached, so Release can receive the list as Fill
    // left it or still zeroed.
    ~FilledLegalEntities() { m_cache.Release(list); }
    FilledLegalEntities(const FilledLegalEntities&) = delete;
    FilledLegalEntities& operator=(const FilledLegalEntities&) = delete;

    // Starts zeroed, so that the destructor never hands indeterminate pointers or counts to the
    // cache.
    KVATI_LEGAL_ENTITY_LIST_DESC list{};

private:
    const KVATILegalEntityCache& m_cache;
};

// A filled rank record, whose array is freed with it.
struct FilledRanks {
    FilledRanks() = default;
    ~FilledRanks() { KVATPRFQQuoteRankInfo::clear(rank); }
    FilledRanks(const FilledRanks&) = delete;
    FilledRanks& operator=(const FilledRanks&) = delete;

    // Zeroed for the same reason: clear runs on it even if filling throws before any field is set.
    KVATI_DD_RANK_DESC rank{};
};

}  // namespace

// Shared by the RFQ and the quote handler: it writes the mapped user id, the owner type and the
// two counterparty states straight into the descriptor through the reference parameters. It must
// run before the descriptor is logged or handed to the callback, since both show these fields.
void KVATIConnection::MapDealingOwner(const char* handler, const KVATPTSSessionId& owner, uint16_t classification,
                                      uint32_t& ownerUserId, uint32_t& ownerType, uint32_t& bidState,
                                      uint32_t& askState)
{
    KVATIUserIdCache& cache = m_manager->getUserIdCache(GetTradingSystemId());
    // An invalid owner gives user id 0 and leaves the cache alone. The lookup comes before the log
    // line below, so the dump shows the cache as it is after this mapping.
    ownerUserId = owner.IsValid() ? cache.getMappedId(owner, true) : 0;
    // The line dumps the whole cache: built only when it is written.
    if (KVTopicLog::TopicAllowed(API_GUM_TOPIC)) {
        std::ostringstream line;
        line << Prefix() << "KVATIConnection::Message(" << handler << "): ";
        if (owner.IsValid())
            line << "User Id Cache:\n\t" << cache;
        else
            line << "Counterparty ts session id not valid";
        KVATILogTopicLine(API_GUM_TOPIC, line.str());
    }
    // Runs for an invalid owner too, so the type and the states are worked out even when the user
    // id is 0.
    GetCounterpartyState(classification, owner, ownerType, bidState, askState);
}

// Resolves the owner, fills the owner fields, swaps in internal counterparty ids where callouts
// are enabled, then logs and dispatches. An unlisted command throws before the request is touched;
// a missing request ends the handling silently.
void KVATIConnection::Message(KVATPNotifyRFQMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    const OwnerRule* rule = RuleOf(kRequestOwners, cmd);
    if (rule == nullptr)
        ThrowUnknownCommand(cmd, GetId());
    KVATPTSSessionId owner = message->GetOwner();
    if (rule->ownWhenInvalid && !owner.IsValid())
        owner = GetSessionId();
    KVATI_DD_REQUEST_DESC* request = message->GetRFQ();
    if (request == nullptr)
        return;
    MapDealingOwner("KVATPNotifyRFQMessage", owner, request->instrumentClassification, request->ownerUserId,
                    request->ownerType, request->counterpartyStateBid, request->counterpartyStateAsk);

    // Optional because the ids are lent only under the condition below. It is declared at function
    // level so that the loan lasts through both the log record and the callback; inside the if
    // block it would end before either.
    std::optional<LentCounterparties> lent;
    const bool callout = RFQServerHasFeature(Feature::NAME_GIVEUP_CALLOUT_ENABLED) ||
                         RFQServerHasFeature(Feature::ANONYMOUS_CALLOUT_ENABLED);
    // Either callout feature is enough. A request without counterparties skips the mapping and is
    // still delivered, so an empty list does not count as a failure.
    if (callout && request->numCounterparties > 0 && request->counterparties != nullptr) {
        unsigned int* trueIds = request->counterparties;
        unsigned int count = 0;
        unsigned int* mapped = nullptr;
        // The cache answers true without an array while an update is open or
        // memory ran out: that is a failed mapping too.
        if (!m_legalEntities.MapToInternal(request->numCounterparties, trueIds, count, mapped) || mapped == nullptr) {
            KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + CommandText(cmd) + " Failed to map counterparty list");
            // The notification is dropped rather than delivered with unmapped ids. This includes
            // requests that arrive while a legal-entity answer is still being collected.
            return;
        }
        lent.emplace(*request, m_legalEntities, count, mapped);
    }
    const KVATI_CMD_STATUS_DESC* status = message->GetCmdStatus();
    Printer().Log(cmd, request, status);
    InvokeCallback(cmd, status, request, message);
}

// Follows the RFQ path with its own command table, but maps no counterparty ids.
void KVATIConnection::Message(KVATPNotifyQuoteMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    const OwnerRule* rule = RuleOf(kQuoteOwners, cmd);
    if (rule == nullptr)
        ThrowUnknownCommand(cmd, GetId());
    KVATPTSSessionId owner = message->GetOwner();
    if (rule->ownWhenInvalid && !owner.IsValid())
        owner = GetSessionId();
    KVATI_DD_QUOTE_DESC* quote = message->GetQuote();
    if (quote == nullptr)
        return;
    MapDealingOwner("KVATPNotifyQuoteMessage", owner, quote->instrumentClassification, quote->ownerUserId,
                    quote->ownerType, quote->counterpartyStateBid, quote->counterpartyStateAsk);
    const KVATI_CMD_STATUS_DESC* status = message->GetCmdStatus();
    Printer().Log(cmd, quote, status);
    InvokeCallback(cmd, status, quote, message);
}

// Stores the new service states before the callback, so a handler that asks about a service sees
// the state it is being told about.
void KVATIConnection::Message(KVATPNotifyServiceMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = KVATPSystemCommand::SERVICE_UPDATE;
    const KVATI_SERVICE_LIST_DESC* list = message->GetServiceList();
    // A list that claims entries it does not hold is not handed on.
    if (list == nullptr || (list->numServices > 0 && list->services == nullptr))
        return;
    const KVATI_CMD_STATUS_DESC* status = message->GetCmdStatus();
    Printer().Log(cmd, list, status);
    {
        // Requests on other threads test the services.
        KVMutexLockGuard guard(m_infoLock);
        for (uint32_t i = 0; i < list->numServices; ++i)
            m_services[list->services[i].serviceType] = list->services[i].status;
    }
    InvokeCallback(cmd, status, const_cast<KVATI_SERVICE_LIST_DESC*>(list), message);
}

// Handles the registration answer in a fixed order: callback, storing of the dealing information,
// system attributes if accepted, then the legal-entity query if a callout feature is on. The last
// two steps read what the storing step wrote.
void KVATIConnection::Message(KVATPRegisterRFQReplyMessage* message)
{
    if (message == nullptr)
        return;
    // Tested before the command is looked at, so while the user is registered any further reply is
    // logged and dropped, with no callback and no change to the stored information.
    if (TradingInfoSnapshot().isRFQRegistered()) {
        KVATILogTopicLine(API_TRADER_TOPIC,
                          Prefix() + "Direct Dealing registration accepted for already registered user");
        return;
    }
    const unsigned int cmd = message->GetCmd();
    const KVATI_CMD_STATUS_DESC* status = message->GetCmdStatus();
    Printer().Record(cmd, nullptr, nullptr);
    InvokeCallback(cmd, status, nullptr, message);
    UpdateTradingInfo([message](KVATITradingSessionInfo& info) { info.SetDirectDealingInfo(*message); });

    if (cmd == KVATITradingSessionInfo::DIRECT_DEALING_REGISTER_ACCEPTED) {
        KVATI_DD_SYSTEM_ATTRIBUTES_DESC attributes{};
        // Must follow the update above: the features come from the stored trading information,
        // while the other attributes are read from the message itself.
        attributes.rfqSystemFeatures = TradingInfoSnapshot().getRFQSystemFeatures();
        attributes.piRevenue = message->GetValidWEXASpread();
        attributes.minSize = message->GetMinimumSize();
        attributes.anonymousCalloutLE = message->GetAnonymousCalloutLE();
        attributes.rfqDetails = message->GetRFQDetails().getAsStruct();
        attributes.quoteDetails = message->GetQuoteDetails().getAsStruct();
        KVATILogTopicLine(API_TRADER_TOPIC,
                          Prefix() + "\n\tDirect Dealing Features : " +
                              KVATPNameMap::RFQServerFeaturesToString(attributes.rfqSystemFeatures, false).std());
        KVATI_CMD_STATUS_DESC empty{0, nullptr};
        // An event made here rather than received, hence the zero status and the null message. The
        // attributes live on the stack, so the application may use them only during the callback.
        InvokeCallback(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES, &empty, &attributes, nullptr);
    }

    if (!RFQServerHasFeature(Feature::NAME_GIVEUP_CALLOUT_ENABLED) &&
        !RFQServerHasFeature(Feature::ANONYMOUS_CALLOUT_ENABLED))
        return;
    try {
        // The unique_ptr owns the query until release hands it to OutboundMessage. A failure in
        // building or sending is logged and not passed on, as the registration result has already
        // been delivered.
        std::unique_ptr<KVATPLEQueryMessage> query(new KVATPLEQueryMessage(
            GetLegalEntityId(), GetUsername(), m_login->GetSessionId(), GetSessionId(), GetTradingSystemId()));
        OutboundMessage(query.release());
    } catch (const KVATUException& e) {
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Failed to send legal entity query : " + e.GetText());
    } catch (const std::bad_alloc&) {
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Unable to send legal entity query");
    }
}

// Collects an answer that may come in several messages. With three parts, the first two only add
// entries and return; the third closes the update, fills the list and makes the single callback.
void KVATIConnection::Message(KVATPLEQueryMessage* message)
{
    if (message == nullptr)
        return;
    // With no update open, this message starts a new answer, so the previous list goes first.
    // While one is open the entries are kept and the new part is added to them.
    if (!m_legalEntities.IsUpdating())
        m_legalEntities.Clear();
    if (message->GetCmd() != KVATPSystemCommand::QUERY_ACCEPTED) {
        // A refused query also discards the parts collected so far, so a partial list is never
        // delivered.
        m_legalEntities.Clear();
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Legal entity query failed");
        return;
    }
    m_legalEntities.AddLegalEntities(message->GetLegalEntityMap());
    if (!message->IsLastMessage()) {
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Legal entity query response in progress");
        return;
    }
    // Ends the state in which the cache gives RFQ notifications no mapped array, so their
    // counterparties can be mapped again from here on.
    m_legalEntities.SetUpdateCompleted();
    // Declared before Fill, so that whatever Fill allocated is released on the failure return and
    // after the callback alike. The application must copy what it wants to keep.
    FilledLegalEntities filled(m_legalEntities);
    if (!m_legalEntities.Fill(filled.list)) {
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Error handling legal entity query response");
        return;
    }
    Printer().Record(KVATPSystemCommand::LEGAL_ENTITY_LIST, nullptr, nullptr);
    InvokeCallback(KVATPSystemCommand::LEGAL_ENTITY_LIST, message->GetCmdStatus(), &filled.list, message);
    KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Legal entity query response completed");
}

// A message with another command is ignored here, where the RFQ and quote handlers throw. The rank
// array lives until the function leaves, which covers both the record and the callback.
void KVATIConnection::Message(KVATPRFQQuoteRankMessage* message)
{
    if (message == nullptr || message->GetCmd() != KVATPSystemCommand::UPDATE_QUOTE_RANK)
        return;
    FilledRanks filled;
    message->GetRFQQuoteRankInfo().fill(filled.rank);
    Printer().Record(KVATPSystemCommand::UPDATE_QUOTE_RANK, nullptr, [&](std::ostream& os) { os << filled.rank; });
    InvokeCallback(KVATPSystemCommand::UPDATE_QUOTE_RANK, message->GetCmdStatus(), &filled.rank, message);
}

// Status and data are expanded into local descriptors, so the pointers given to the callback are
// valid only while it runs. Other commands are ignored.
void KVATIConnection::Message(KVATPTradingSessionMessage* message)
{
    if (message == nullptr || message->GetCmd() != KVATPSystemCommand::TRADING_SESSION_STATUS_NOTIFICATION)
        return;
    KVATI_CMD_STATUS_DESC status{};
    message->GetCmdStatus().fill(status);
    KVATI_TRADING_SESSION_INFO_DESC info{};
    message->GetCmdData().fill(info);
    Printer().Record(KVATPSystemCommand::TRADING_SESSION_STATUS_NOTIFICATION, &status,
                     [&](std::ostream& os) { os << info; });
    InvokeCallback(KVATPSystemCommand::TRADING_SESSION_STATUS_NOTIFICATION, &status, &info, message);
}

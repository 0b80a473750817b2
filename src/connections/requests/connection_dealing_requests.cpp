// Request builders of a trading-system connection for direct dealing (RFQs,
// quotes and the RFQ registration), back-office checkouts, trades and trade
// groups, market subjects, a broker's instrument commands, two-way orders,
// data fields, custom instruments and the date and underlying-instrument
// queries. Each validates, records and builds its message, or queues the
// rejection of its command; Post sends the message or throws the refusal.

#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "engine/common/api_topics.h"
#include "engine/common/application_identity.h"
#include "engine/common/descriptor_printers.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/request_rejections.h"
#include "protocol/core/status_info.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/session/compressed_data_message.h"
#include "protocol/session/feature_info.h"
#include "protocol/session/system_command_message.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_group_desc_info.h"
#include "protocol/trading-data/two_way_order.h"
#include "protocol/trading/custom_instrument_messages.h"
#include "protocol/trading/list_query_messages.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/post_message.h"
#include "protocol/trading/post_quote_message.h"
#include "protocol/trading/post_rfq_message.h"
#include "protocol/trading/rfq_registration_messages.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/trade_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "utilities/errors/error_codes.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

// RFQ system features the RFQ builder reads.
using Feature = KVATPRFQServerFeature;
// Direct-dealing preferences the builders set.
using Preference = KVATPRFQPreference;
// The trade record prints the order as a trade confirmation.
constexpr unsigned int TRADE_CONFIRMATION = KVATPSystemCommand::TRADE_CONFIRMATION;

// The status text of a refused direct-dealing request: the command's text,
// then what the code says.
std::string DealingRejectionText(const KVATPRequestRejection& r, int status)
{
    // The status decides the ending. With a refusal text "X", KVATI_ERR_SERVICE_UNAVAILABLE gives
    // "X - service not available", while a status without a case of its own gives plain "X".
    std::string text = r.Refusal();
    switch (status) {
    case KVATI_ERR_SERVICE_UNAVAILABLE: return text + " - service not available";
    case KVATI_ERR_ACTION_PROHIBITED: return text + " - action disabled";
    case KVATI_ERR_UNKNOWN_COUNTERPARTY: return text + " - unknown counterparty specified";
    default: return text;
    }
}

// A direct-dealing notify of the rejection, routed to the connection's
// trading session.
template <class Notify, class Desc>
std::unique_ptr<KVATPMessage> DealingNotify(unsigned int rejection, const Desc* desc, unsigned int tradingSystem,
                                            const KVATI_CMD_STATUS_DESC& status, const KVATPTSSessionId& route)
{
    // The status is handed over by address and its text pointer leads into the caller's
    // result.text. Both must stay alive and unchanged while the notify is constructed.
    auto notify = std::make_unique<Notify>(rejection, desc, tradingSystem, &status, KVATPRoutableMessage::USER_LIST);
    notify->AddRoute(route);
    return notify;
}

// Lets a request carry the true ids of its counterparties while its message
// or its rejection is built, and gives it its own ids and count back, the
// mapped array released, on every way out: also when building throws, so
// that the caller's descriptor never points at a released array.
class TrueCounterparties {
public:
    // The request's own array and count are saved here, before Map can replace them. The object
    // must therefore be created while the request still holds its own ids.
    TrueCounterparties(const KVATILegalEntityCache& cache, KVATI_DD_REQUEST_DESC& request)
        : m_cache(cache), m_request(request), m_ownIds(request.counterparties), m_ownCount(request.numCounterparties)
    {
    }
    // A copy would hold the same mapped array and release it a second time.
    TrueCounterparties(const TrueCounterparties&) = delete;
    TrueCounterparties& operator=(const TrueCounterparties&) = delete;
    ~TrueCounterparties()
    {
        // Null means that Map was not called or did not succeed. The request was not touched then,
        // and there is nothing to release.
        if (m_mapped == nullptr)
            return;
        m_request.counterparties = m_ownIds;
        m_request.numCounterparties = m_ownCount;
        m_cache.Release(m_mapped);
    }

    // False when an id cannot be mapped; the request keeps its own ids then.
    bool Map()
    {
        // The mapping works on locals, so a failed call leaves both the request and m_mapped as
        // they were. The new count comes from the mapping and is stored together with the new
        // array, as the two must always agree.
        unsigned int* own = m_ownIds;
        unsigned int count = 0;
        unsigned int* mapped = nullptr;
        if (!m_cache.MapToTrue(m_ownCount, own, count, mapped))
            return false;
        // Recorded before the request is changed: from here on the destructor knows that it has to
        // restore and release.
        m_mapped = mapped;
        m_request.counterparties = mapped;
        m_request.numCounterparties = count;
        return true;
    }

private:
    const KVATILegalEntityCache& m_cache;
    KVATI_DD_REQUEST_DESC& m_request;
    // Borrowed from the caller and never released here. Just the array in m_mapped goes back to
    // the cache.
    unsigned int* const m_ownIds;
    const unsigned int m_ownCount;
    unsigned int* m_mapped = nullptr;
};

// Builds with make(); a value the message refuses (NaN, 10019) is logged with
// the request on TRDR, then the error goes on.
template <class Desc, class Make>
auto BuildChecked(const std::string& prefix, const char* what, const Desc& desc, Make make) -> decltype(make())
{
    // Every exception leaves this function. The handler adds a log line for the one error code and
    // then rethrows the original object, so callers must be ready for a throw and can't take the
    // log line as a sign that the error was dealt with.
    try {
        return make();
    } catch (const KVATUException& e) {
        if (e.GetError() == KVATU_ERR_BAD_VALUE) {
            std::ostringstream line;
            line << prefix << what << " contains an illegal value:\n" << desc;
            KVATILogTopicLine(API_TRADER_TOPIC, line.str());
        }
        throw;
    }
}

// Marks a direct-dealing request or quote that a broker posts for a managed
// user; any other keeps the mark off.
template <class Desc>
void MarkDealing(Desc& desc, bool managed, const char* userName, const char* requestor)
{
    // The flag is written both ways, so a DD_MANAGED bit that the caller left set is removed when
    // the user is not managed. The two names are overwritten just in the managed case; otherwise
    // they stay as the caller supplied them.
    if (managed) {
        desc.preferences |= Preference::DD_MANAGED;
        desc.userName = userName;
        desc.requestorName = requestor;
    } else {
        desc.preferences &= ~Preference::DD_MANAGED;
    }
}

// Version number for the RFQ registration, with 0 standing in when the process has no current
// application identity.
unsigned int SdkVersionNumber()
{
    KVATIApplicationIdentity* app = KVATIApplicationIdentity::Current();
    return app != nullptr ? app->GetIdent().sdkVersionNumber() : 0;
}

}  // namespace

// True means "refused, return now", the opposite sense of Validate. It fills the result but queues
// no rejection message, since without a descriptor there is nothing for such a message to carry.
// Builders that read their data call it before the first access.
bool KVATIConnection::RefuseWithoutData(const void* data, BuildResult& result) const
{
    if (data != nullptr)
        return false;
    result.valid = false;
    result.status = KVATI_ERR_MISSING_REQUEST_DATA;
    result.text.clear();
    return true;
}

// Both conditions must hold: a broker login and a connection of a managed user. The user name
// comes from this connection's user, the requestor name from the login that acts for them.
void KVATIConnection::MarkManaged(KVATI_DD_REQUEST_DESC& request) const
{
    MarkDealing(request, IsBroker() && IsManagedUser(), m_userInfo.getUsername().c_str(), m_login->GetName());
}

void KVATIConnection::MarkManaged(KVATI_DD_QUOTE_DESC& quote) const
{
    MarkDealing(quote, IsBroker() && IsManagedUser(), m_userInfo.getUsername().c_str(), m_login->GetName());
}

// Works in place on the caller's descriptor: the preference and managed marks stay in it
// afterwards, while the counterparty ids are swapped just for the time of building. A request that
// fails Validate still runs through the mapping, so that its rejection is built with true ids as
// well.
void KVATIConnection::ProcessPostRFQ(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    auto* request = static_cast<KVATI_DD_REQUEST_DESC*>(data);
    bool valid = Validate(command, data, result);
    if (valid) {
        // The system's rule is added to the caller's preferences and never cleared here. It comes
        // before LogRequest, so the record shows the preferences that are sent.
        if (RFQServerHasFeature(Feature::ENFORCE_RETAIN_ON_EXECUTE))
            request->preferences |= Preference::DD_RETAIN_ON_EXECUTE;
        MarkManaged(*request);
        LogRequest(command, [request](std::ostream& os) { os << *request; });
    }
    // Declared at function level so that it outlives the building of either the message or the
    // rejection. In a narrower block the request would have its own ids back before the
    // constructors below read it.
    TrueCounterparties counterparties(LegalEntities(), *request);
    const bool callout = RFQServerHasFeature(Feature::NAME_GIVEUP_CALLOUT_ENABLED) ||
                         RFQServerHasFeature(Feature::ANONYMOUS_CALLOUT_ENABLED);
    // Mapping needs one of the two callout features and at least one counterparty. When it fails,
    // the unknown counterparty status replaces whatever Validate had reported, and the rejection
    // below is built with the request's own ids.
    if (callout && request->numCounterparties > 0 && !counterparties.Map()) {
        valid = false;
        result.valid = false;
        result.status = KVATI_ERR_UNKNOWN_COUNTERPARTY;
    }
    if (valid) {
        result.message.reset(
            new KVATPPostRFQMessage(command, request, m_login->GetSessionId(), GetSessionId(), GetTradingSystemId()));
        return;
    }
    const KVATPRequestRejection& r = KVATPRequestRejectionOf(command);
    // The text must be complete before the status is made, because status keeps a pointer into
    // result.text. A later change to that string could leave the pointer dangling.
    result.text = DealingRejectionText(r, result.status);
    KVATI_CMD_STATUS_DESC status{result.status, result.text.c_str()};
    QueueRejection(
        DealingNotify<KVATPNotifyRFQMessage>(r.rejection, request, GetTradingSystemId(), status, GetSessionId()));
}

// Same pattern as the RFQ builder, without the counterparty mapping: an accepted quote is marked,
// recorded and built, a refused one skips the marking and the record and is returned in a quote
// notify.
void KVATIConnection::ProcessPostQuote(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    auto* quote = static_cast<KVATI_DD_QUOTE_DESC*>(data);
    if (Validate(command, data, result)) {
        MarkManaged(*quote);
        LogRequest(command, [quote](std::ostream& os) { os << *quote; });
        result.message.reset(
            new KVATPPostQuoteMessage(command, quote, m_login->GetSessionId(), GetSessionId(), GetTradingSystemId()));
        return;
    }
    const KVATPRequestRejection& r = KVATPRequestRejectionOf(command);
    result.text = DealingRejectionText(r, result.status);
    KVATI_CMD_STATUS_DESC status{result.status, result.text.c_str()};
    QueueRejection(
        DealingNotify<KVATPNotifyQuoteMessage>(r.rejection, quote, GetTradingSystemId(), status, GetSessionId()));
}

// Needs no data, so there is no null check and the pointer goes to Validate as it came. The
// content of the message is taken from the connection, its user and the login. On a refusal
// nothing is queued here; the caller has just the result to go by.
void KVATIConnection::ProcessPostRFQRegister(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    LogRequest(command, nullptr);
    const KVATI_FEATURE_SET_DESC* rfq = getFeatureSet(KVATPFeatureInfo::RFQ);
    // Just the low 16 bits of the properties are sent as permissions: 0x30005 goes out as 5.
    // Without an RFQ feature set the registration carries 0.
    const unsigned int permissions = rfq != nullptr ? (rfq->properties1 & 0xFFFF) : 0;
    result.message.reset(new KVATPRegisterRFQMessage(
        command, GetLegalEntityId(), permissions, GetRFQUserTierId(GetTradingSystemId()), GetFullName(),
        m_userInfo.getLegalEntityName().c_str(), m_userInfo.getLegalEntityNickname().c_str(), m_login->GetSessionId(),
        GetSessionId(), GetTradingSystemId(), GetUsername(), SdkVersionNumber()));
}

void KVATIConnection::ProcessPostBOCheckout(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    // The order of the two tests matters: Validate is skipped when the data is null, and strlen
    // below relies on a pointer that has passed the first test.
    if (RefuseWithoutData(data, result) || !Validate(command, data, result))
        return;
    const char* text = static_cast<const char*>(data);
    LogRequest(command, nullptr);
    // The data must be a zero-terminated string. Its length is counted without the terminator, so
    // "abc" is passed with length 3.
    result.message.reset(new KVATPCompressedDataMessage(command, text, static_cast<unsigned int>(std::strlen(text)),
                                                        m_login->GetSessionId(), GetSessionId(), GetTradingSystemId()));
}

// Validate is not called for a trade. What can stop it here is missing data or a value that the
// message refuses, and the latter leaves as an exception, not as a status in the result.
void KVATIConnection::ProcessPostTrade(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    auto* order = static_cast<KVATI_ORDER_DESC*>(data);
    const KVATPOrderDescInfo info(*order);
    // The message is built before the request is recorded. If a value is refused, the exception
    // skips LogRequest, and the TRDR line from BuildChecked is what remains of the order.
    result.message.reset(BuildChecked(Prefix(), "Order", *order, [&] {
        return new KVATPTradeMessage(command, GetTradingSystemId(), m_login->GetSessionId(), GetSessionId(), info);
    }));
    KVATIConnectionLogPrinter printer = Printer();
    LogRequest(command, [&](std::ostream& os) { printer.LogOrder(os, *order, TRADE_CONFIRMATION, true); });
}

void KVATIConnection::ProcessPostTradeGroup(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    auto* group = static_cast<KVATI_ORDER_GROUP_DESC*>(data);
    // The whole group travels in one trade message, through the same class as a single trade but
    // with the group's info object.
    const KVATPOrderGroupDescInfo info(*group);
    result.message.reset(BuildChecked(Prefix(), "An order in the order group", *group, [&] {
        return new KVATPTradeMessage(command, GetTradingSystemId(), m_login->GetSessionId(), GetSessionId(), info);
    }));
    // The record is put together by hand because its heading also gives the number of orders: a
    // group of two prints "[2] legs" before the orders themselves. As with a single trade, this is
    // reached just when the message could be built.
    std::ostringstream text;
    text << Prefix() << "\n\t" << KVATPNameMap::GetPrintString(KVATPNameMap::UserCommandToString(command)) << "\t["
         << group->numOrders << "] legs\n";
    Printer().LogOrderGroup(text, *group, TRADE_CONFIRMATION, true);
    // The record object must exist before the text is written and stay alive during the write. The
    // text is finished beforehand, so an error while formatting can't leave a half-written entry.
    KVATUTransRecord record(TransLog());
    TransLog() << text.str().c_str();
}

// The message holds the command and the ids of the session and user, nothing from data. The
// pointer is therefore passed to Validate without a null check, and a refusal queues no message
// here.
void KVATIConnection::ProcessPostMarketSubject(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    LogRequest(command, nullptr);
    result.message.reset(new KVATPSystemCommandMessage(command, m_login->GetSessionId(), GetSessionId(),
                                                       GetTradingSystemId(), GetUsername()));
}

// Data is the instrument as a zero-terminated string. Unlike the other builders with this
// signature, this one uses the preferences argument and passes it on in the message.
void KVATIConnection::ProcessBrokerInstrumentCommand(unsigned int command, void* data, unsigned int preferences,
                                                     BuildResult& result)
{
    if (RefuseWithoutData(data, result) || !Validate(command, data, result))
        return;
    const char* instrument = static_cast<const char*>(data);
    // A failure of the record or the message is dropped: Post then reports
    // that no message was made.
    try {
        std::ostringstream text;
        text << Prefix() << "\n\t" << KVATPNameMap::GetPrintString(KVATPNameMap::UserCommandToString(command)) << " "
             << instrument << "\n";
        {
            // The inner block closes the record before the message is built, so a constructor that
            // throws does so with the entry already written. The log can thus show a command that
            // was not sent.
            KVATUTransRecord record(TransLog());
            TransLog() << text.str().c_str();
        }
        result.message.reset(new KVATPPostMessage(m_login->GetSessionId(), GetSessionId(), GetTradingSystemId(),
                                                  command, instrument, preferences));
    } catch (const KVATUException& e) {
        // The exception ends here and result.valid is not changed, so the empty message is what
        // marks the failure. A builder that goes through BuildChecked lets the same kind of error
        // reach its caller.
        result.message.reset();
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Request not sent: " + e.GetText());
    }
}

// There are two stages of refusal. A descriptor that can't be turned into an order is reported in
// the result alone, as there is no order to put into a rejection. An order that converts but fails
// Validate is sent back as a queued rejection.
void KVATIConnection::Process2WayOrderRequest(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    const auto* desc = static_cast<const KVATI_2WAY_ORDER_DESC*>(data);
    std::unique_ptr<KVATP2WayOrder> order;
    try {
        order = std::make_unique<KVATP2WayOrder>(*desc);
    } catch (const KVATP2WayOrder::InvalidOrder& e) {
        result.valid = false;
        result.status = KVATI_ERR_INVALID_ARGUMENT;
        result.text = e.what();
        return;
    }
    // Recorded before Validate, so refused orders appear in the log too. A descriptor that did not
    // convert has already returned and is not recorded.
    LogRequest(command, [desc](std::ostream& os) { os << *desc; });
    const bool valid = Validate(command, data, result);
    const KVATPRequestRejection& r = KVATPRequestRejectionOf(command);
    // The command's general refusal text replaces any text left by Validate, while the status code
    // is kept. This has to happen before status takes its pointer into result.text.
    if (!valid)
        result.text = r.refusal;
    const KVATI_CMD_STATUS_DESC status{result.status, result.text.c_str()};
    // Both outcomes use the same message class, with the command id or the rejection id, and both
    // pass through BuildChecked. An illegal value in a refused order therefore also throws, and
    // then no rejection is queued.
    std::unique_ptr<KVATPMessage> message(BuildChecked(Prefix(), "2-Way order", *desc, [&] {
        return valid ? new KVATP2WayOrderMessage(command, m_login->GetSessionId(), GetSessionId(), GetTradingSystemId(),
                                                 *order)
                     : new KVATP2WayOrderMessage(r.rejection, KVATPStatusInfo(status), m_login->GetSessionId(),
                                                 GetSessionId(), GetTradingSystemId(), *order);
    }));
    if (valid)
        result.message = std::move(message);
    else
        QueueRejection(std::move(message));
}

// The instrument data is converted once, before the record and the validation, and the same object
// goes into the request or its rejection. If the conversion throws a KVATUException, nothing is
// recorded or queued and the catch below leaves the message empty.
void KVATIConnection::ProcessSetDataFields(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    auto* desc = static_cast<KVATI_INSTRUMENT_DATA_DESC*>(data);
    // The instrument data carries no request id of its own: the request goes
    // with 0.
    const unsigned int id = 0;
    try {
        const KVATPInstrumentDataDesc instrumentData(desc);
        {
            std::ostringstream text;
            text << Prefix() << "\n\t" << KVATPNameMap::GetPrintString(KVATPNameMap::UserCommandToString(command))
                 << " " << id << " " << KVATPNameMap::GetPrintString(desc->name) << "\n";
            KVATUTransRecord record(TransLog());
            TransLog() << text.str().c_str();
        }
        if (!Validate(command, data, result)) {
            // An empty text is passed as a null pointer, not as an empty string. The pointer leads
            // into result.text, which must stay unchanged until the rejection is built.
            const KVATI_CMD_STATUS_DESC status{result.status, result.text.empty() ? nullptr : result.text.c_str()};
            QueueRejection(std::make_unique<KVATPSubmitInstrumentDataMessage>(
                KVATPRequestRejectionOf(command).rejection, KVATPStatusInfo(status), GetTradingSystemId(),
                GetSessionId(), m_login->GetSessionId(), GetUsername(), id, instrumentData));
            return;
        }
        result.message = std::make_unique<KVATPSubmitInstrumentDataMessage>(
            command, GetTradingSystemId(), GetSessionId(), m_login->GetSessionId(), GetUsername(), id, instrumentData);
    } catch (const KVATUException& e) {
        result.message.reset();
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Request not sent: " + e.GetText());
    }
}

// Recording, validation and packing all run inside the try block. A KVATUException from any of
// them is logged and goes no further, and the caller finds no message in the result.
void KVATIConnection::ProcessCustomInstrumentRequest(unsigned int command, void* data, unsigned int,
                                                     BuildResult& result)
{
    if (RefuseWithoutData(data, result))
        return;
    const auto* desc = static_cast<const KVATI_CUSTOM_INSTRUMENT_DESC*>(data);
    try {
        LogRequest(command, [desc](std::ostream& os) { os << *desc; });
        const bool valid = Validate(command, data, result);
        const KVATI_CMD_STATUS_DESC status{result.status, result.text.empty() ? nullptr : result.text.c_str()};
        std::unique_ptr<KVATPCustomInstMessage> message(
            valid ? new KVATPCustomInstMessage(command, m_login->GetSessionId(), GetSessionId(), GetUsername(),
                                               GetTradingSystemId())
                  : new KVATPCustomInstMessage(KVATPRequestRejectionOf(command).rejection, KVATPStatusInfo(status),
                                               m_login->GetSessionId(), GetSessionId(), GetUsername(),
                                               GetTradingSystemId()));
        // The constructors take no descriptor, so the content is packed in a separate step. It is
        // done for both outcomes and before the message is handed on, so that a rejection also
        // carries the instrument it refers to.
        message->PackCustomInstrumentDesc(desc);
        if (valid)
            result.message = std::move(message);
        else
            QueueRejection(std::move(message));
    } catch (const KVATUException& e) {
        result.message.reset();
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Request not sent: " + e.GetText());
    }
}

// Validation is the caller's part: valid must agree with the status and text in result, which are
// read for a rejection. The query is used without a null check, and exceptions are not caught
// here.
void KVATIConnection::ProcessListQuery(unsigned int command, KVATI_QUERY_DESC* query, bool valid, BuildResult& result)
{
    // Any query type other than the date query is treated as an underlying-instrument query, so a
    // third kind would need its own branch in both halves below.
    const bool dates = query->queryType == KVATPDateQueryMessage::QUERY_TYPE;
    const char* session = m_login->GetSessionId();
    std::unique_ptr<KVATPListQueryMessage> message;
    if (valid) {
        if (dates)
            message = std::make_unique<KVATPDateQueryMessage>(command, session, GetSessionId(), GetUsername(),
                                                              GetTradingSystemId());
        else
            message = std::make_unique<KVATPUnderlyingInstQueryMessage>(command, session, GetSessionId(), GetUsername(),
                                                                        GetTradingSystemId());
    } else {
        const KVATPStatusInfo status(result.status, result.text.c_str());
        const unsigned int rejection = KVATPRequestRejectionOf(command).rejection;
        if (dates)
            message = std::make_unique<KVATPDateQueryMessage>(rejection, status, session, GetSessionId(), GetUsername(),
                                                              GetTradingSystemId());
        else
            message = std::make_unique<KVATPUnderlyingInstQueryMessage>(rejection, status, session, GetSessionId(),
                                                                        GetUsername(), GetTradingSystemId());
    }
    // Packed after construction for requests and rejections alike, through the common base class.
    // It must precede the two moves below, which leave message empty.
    message->PackQuery(query->params.list.listType);
    if (valid)
        result.message = std::move(message);
    else
        QueueRejection(std::move(message));
}

#pragma once
// KVATPNotifyMessage (type 10, "Notify"): a trading system's answer to a
// trading request and its notifications about markets, orders, trades,
// queries, instruments and texts. Every notify carries a command (the system
// command saying what happened), a command status and the trading system it
// concerns, and at most one payload whose kind MSGTYPE names (the subtype).
// It is a named message, not a routable one: its trading-session ids are
// plain fields of its own.
//
// The building constructors and the appenders write the fields in the order
// peers rely on. A received message keeps its fields as bytes until the first
// getter or Describe decodes them all (notify_decoding.cpp); the descriptors
// the getters hand out point into the message's bytes and into blocks the
// message owns, and stay valid until the message is destroyed or a field is
// appended to it. Each getter returns the payload of its own kind: a getter of
// another kind than the one received gives an empty descriptor of its type.
//
// A message is used by one thread at a time; gs_NotifiedPerformanceWarning is
// the only process-wide state and is atomic.

#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/field_list.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/commission.h"
#include "protocol/trading-data/order_info_type.h"
#include "protocol/trading-data/pi_trade_levels.h"
#include "protocol/trading-data/trade_leg_list.h"
#include "utilities/containers/linked_list.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

class KVATPFieldValue;
class KVATPStatusInfo;
class KVATPTradeConfirmInfo;
class KVATUByteStream;

class OMBX_EXPORT KVATPNotifyMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 10;

    enum Destination { ALL_USERS = 1, USER_LIST = 2 };

    // The payload kinds MSGTYPE names.
    enum SubType : uint8_t {
        NO_PAYLOAD = 0,
        MARKET = 1,
        ORDER = 2,
        QUERY_RESULT = 4,
        INSTRUMENT = 5,
        INSTRUMENT_DATA = 6,
        TEXT_NOTIFY = 12,
        INSTRUMENT_NOTIFY = 13,
        INSTRUMENT_LIST = 14
    };

    // How some of its fields travel: USERNAME: String (a market's user);
    // MARKET_DATA_SEQNO: sent as UInt32; MESSAGE_TEXT: String, one line;
    // MESSAGE_TIME: sent as DateTime; MESSAGE_SENDER: sent as String;
    // QUERYINST: String, or no value; QUERY_TYPECODE: UInt32 (type 6) or String
    // (type 7); CALCULATION_ID: sent as UInt32; CALCULATION_RESULT_MARKER: no
    // value; PREFERENCE_VALUE: the property's type.

    // Fields this message adds to its market-data fields.
    static constexpr unsigned short MARKET_AVAILABILITY_NOTIFICATION =
        KVATPMarketDataFieldIds::MARKET_AVAILABILITY_NOTIFICATION;
    static constexpr unsigned short MARKET_AVAILABILITY_MULTI_USER =
        KVATPMarketDataFieldIds::MARKET_AVAILABILITY_MULTI_USER;
    static constexpr unsigned short TRACEROUTE_INFO = KVATPMarketDataFieldIds::TRACEROUTE_INFO;
    static constexpr unsigned short USER_TRACEROUTE_NOTIFICATION =
        KVATPMarketDataFieldIds::USER_TRACEROUTE_NOTIFICATION;

    // Set once the warning about decoding a message built here was written.
    static std::atomic<bool> gs_NotifiedPerformanceWarning;

    // A new empty message for decoding. Another type than 10 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // Every building constructor writes CMD, CMDSTATUS, STATUSTEXT (when the
    // status text is set) and TS_ID first; a missing status or payload throws
    // KVATUException 20006 with "Bad parameters for <kind> notify message".
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem);
    // MSGTYPE with the subtype.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       unsigned char subType);
    // AddMarket / AddOrder with the command.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const KVATI_MARKET_DESC* market);
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const KVATI_ORDER_DESC* order);
    // MSGTYPE 5 and INSTNAME, when the name is given.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const char* instrument);
    // MSGTYPE 6, INSTNAME (when the name is set), then every field descriptor.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const KVATI_INSTRUMENT_DATA_DESC* data);
    // MSGTYPE 4, QUERYTYPE, the query's fields and then its results (query
    // types 1 to 9 and 14; another type throws 20006 "Unhandled query type in
    // KVATPNotifyMessage" once QUERYTYPE is written). Null arrays count as
    // empty.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const KVATI_QUERY_RESULT_DESC* result);
    // The same without results.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const KVATI_QUERY_DESC* query);
    // MSGTYPE 14 and a QUERYINST per named instrument, when a list is given.
    KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, unsigned int tradingSystem,
                       const KVATI_INSTRUMENT_LIST_DESC* list);
    // A text notification without status: CMD, TS_ID, MSGTYPE 12,
    // MESSAGE_SEVERITY, MESSAGE_TIME (DateTime), MESSAGE_SENDER (String, when
    // given); the lines follow with AddText.
    KVATPNotifyMessage(unsigned int cmd, unsigned int tradingSystem, int32_t time, unsigned int severity,
                       const char* sender);
    // An instrument notification without status: CMD, TS_ID, MSGTYPE 13,
    // MESSAGE_SEVERITY (the notify type), MESSAGE_TIME, and COUNTDOWN_TIME
    // for notify type 5; instruments and lines follow with
    // AddNotifyInstrument and AddText.
    KVATPNotifyMessage(unsigned int cmd, unsigned int notifyType, unsigned int tradingSystem, int32_t time,
                       unsigned int countdown);
    // CMD, the status, TS_ID, the confirmation's order and its own fields. A
    // confirmation without an order throws 20006 "Bad parameter for trade
    // confirm info notify message: Missing order field".
    KVATPNotifyMessage(unsigned int cmd, const KVATPStatusInfo& status, unsigned int tradingSystem,
                       const KVATPTradeConfirmInfo& confirmation);
    ~KVATPNotifyMessage() override;

    KVATPNotifyMessage(const KVATPNotifyMessage&) = delete;
    KVATPNotifyMessage& operator=(const KVATPNotifyMessage&) = delete;

    // ---------------------------------------------------------------- appenders

    // The market's fields (MSGTYPE 1 first); a null market throws 20006.
    void AddMarket(const KVATI_MARKET_DESC* market, unsigned int cmd);
    // The order's fields for the command (MSGTYPE 2 first); nothing for null.
    void AddOrder(const KVATI_ORDER_DESC* order, unsigned int cmd);
    // One MESSAGE_TEXT line; nothing for null.
    void AddText(const char* text);
    // One instrument record (QUERYINST first, without a value for a null
    // name); nothing for null.
    void AddNotifyInstrument(const KVATI_INSTRUMENT_DESC* instrument);
    // PREFERENCE_VALUE in the property's type (1 to 10, 6 as UInt32), then
    // PREFERENCE_ID and PREFERENCE_TYPE; nothing for another type, for a null
    // property or for bytes behind a null pointer.
    void AddExchangeProperty(const KVATI_EXT_PROPERTY_DESC* property);
    // The id's words that are set.
    void AddTradingSession(const KVATPTSSessionId& id);
    void SetDestinationFlag(Destination d);
    void SetQueryIsComplete();
    // A DateTime field of the id.
    void SetGMTTimeField(int id, int32_t time);
    void SetControlFlags(unsigned int flags);
    void SetMarketDataSeqno(unsigned int seqno);
    // Decimals, always written (a NaN throws 10019).
    void SetPIPrice(double v);
    void SetPIRevenue(double v);
    void SetPIBankPrice(double v);
    void SetATFPIPrice(double v);
    void SetPITradeLevelInfo(const KVATPPITradeLevelInfo& level);
    void SetTradeExecutionInfo(const KVATPTradeExecutionInfo& execution);
    void SetCommissionInfo(const KVATPCommission& commission);
    // HIGHGEAR_USER when the properties and their user are given.
    void SetHighGearFields(const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* properties);
    void SetHighGearNativeTradeId(const char* id);
    void SetHighGearTradeGroup(unsigned int group);
    // One HIGHGEAR_TRADE_LEGS field, when the list has legs.
    void SetHighGearTradeLegList(const KVATPHighGearTradeLegList& legs);
    void SetImmutableTradeId(const char* id);
    // The decimals of the blocks, in member order; nothing for null.
    void PackOrderInfoRQBX(const KVATI_RQBX_ORDER_DESC* rqbx);
    void PackOrderInfoTSWAP(const KVATI_TSWAP_DESC* tswap);

    // The members of an instrument record that follow its QUERYINST, as
    // every message that lists instruments carries them.
    static KVATPMemberTable InstrumentRecordTable();

    // ---------------------------------------------------------------- getters

    unsigned int GetCmd() override;
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    uint8_t GetSubType();
    unsigned int GetTradingSystem();
    unsigned int GetTradingSubSystem();
    Destination GetDestinationFlag();
    unsigned int GetNumDestinations();
    // The index-th trading-session id; the invalid id past the last.
    const KVATPTSSessionId& GetTradingSessionId(unsigned int index);
    // Whether one of the trading-session ids it is addressed to is `id`.
    bool IsAddressedTo(const KVATPTSSessionId& id);
    unsigned int QueryIsComplete();
    unsigned int GetControlFlags();
    unsigned int GetMarketDataSeqno();
    double GetPIPrice();
    double GetPIRevenue();
    double GetPIBankPrice();
    double GetATFPIPrice();
    const char* GetImmutableTradeId();
    const char* GetHighGearNativeTradeId();
    unsigned int GetHighGearTradeGroup();
    // The HighGear market properties of a market or order notify, else null.
    KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* GetHighGearFields();

    // The payloads. With `clear` the alternative price 1 is set to 0 first
    // (an order keeps its "to" price).
    KVATI_MARKET_DESC* GetMarket(bool clear = false);
    // The order, with the message's trading system.
    KVATI_ORDER_DESC* GetOrder(bool clear = false);
    // The instrument name of an instrument notify or of instrument data,
    // else null.
    const char* GetInstrument();
    // The market-data fields as the field list exports them with the flags.
    KVATI_INSTRUMENT_DATA_DESC* GetInstrumentData(bool maskCustom = false, bool include537 = false);
    // With `clear` the result orders of query types 2 and 4 lose their
    // alternative price 1; query type 8's snapshot gets the field list's
    // export with the flags.
    KVATI_QUERY_RESULT_DESC* GetQueryResult(bool clear = false, bool maskCustom = false, bool include537 = false);
    KVATI_TEXTNOTIFY_DESC* GetTextNotify();
    KVATI_INSTRUMENTNOTIFY_DESC* GetInstrumentNotify();
    KVATI_INSTRUMENT_LIST_DESC* GetInstrumentList();
    // The trade confirmation, made on first use with this message's order and
    // a clone of this message.
    KVATPTradeConfirmInfo& GetTradeConfirmInfo();
    // The out-of-band market-data values, and the market-data cache fields.
    const KVTPtrSlist<KVATPFieldValue>& GetMarketDataOOBFields();
    const KVTPtrSlist<KVATI_FIELD_DESC>& GetMarketDataCacheFields();
    // The records made on first use.
    KVATPCommission& GetATFCommissionInfo();
    KVATPPITradeLevelInfoList& GetPITradeLevelInfoList();
    KVATPTradeExecutionInfoList& GetTradeExecutionInfoList();
    KVATPHighGearTradeLegList& GetHighGearTradeLegList();

    // Decodes the body once from its start. A field that cannot be read ends
    // the pass (its error is on record once); a field that fails to be
    // handled is skipped. Nothing is thrown.
    void GetFieldData() override;
    // Frees everything a pass allocated, whatever it held, and puts every
    // member back to its initial value.
    void FreeFieldData() override;
    // 1 the command; 2 a summary of the payload by command; 3 the trading
    // system and the users addressed; other levels the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 10, no body yet).
    KVATPNotifyMessage();

private:
    // What one decoding pass allocated (notify_decoding_parts.h).
    struct Decoded;
    struct DecodedDeleter {
        void operator()(Decoded* d) const;
    };
    class Pass;

    // The head of the status constructors.
    void PackHead(unsigned int cmd, const KVATI_CMD_STATUS_DESC& status, unsigned int tradingSystem);
    // A record packed into a scratch stream, then appended.
    template <class Pack>
    void Append(Pack&& pack);
    // Each descriptor by PackField; none for a null array or a count of 0 or less.
    void PackFieldArray(KVATI_FIELD_DESC* fields, long long count);
    void PackQueryFields(const KVATI_QUERY_DESC& query);
    void PackQueryResults(const KVATI_QUERY_RESULT_DESC& result);
    // Puts the members back to their initial values, unless no pass has
    // touched them since they were.
    void ResetMembers();
    // Frees what a pass allocated; the members are left as they are.
    void ReleaseDecodedData();
    // The members of a commission table entry.
    static KVATPMemberTable CommissionEntryTable();

    // Made for received bytes (the decoding form); decoding a message built
    // here writes the performance warning.
    bool m_receivedForm = false;
    // No decoding pass has written the members since they were initialised
    // or reset (a pass clears it first; only passes and getters after one
    // write them).
    bool m_membersInitial = true;

    uint32_t m_tradingSystem = 0;
    uint32_t m_subsystem = 0;
    uint32_t m_cmd = 0;
    KVATI_CMD_STATUS_DESC m_status{};
    uint32_t m_destination = ALL_USERS;
    uint32_t m_marketDataSeqno = 0;
    uint8_t m_subType = NO_PAYLOAD;
    // The kind of m_payload (PayloadKindOf), kNoPayloadKind while none is made.
    static constexpr uint8_t kNoPayloadKind = 0xFF;
    static constexpr unsigned int kPayloadKinds = 7;
    static constexpr uint8_t PayloadKindOf(const KVATI_MARKET_DESC*) { return 0; }
    static constexpr uint8_t PayloadKindOf(const KVATI_ORDER_DESC*) { return 1; }
    static constexpr uint8_t PayloadKindOf(const KVATI_QUERY_RESULT_DESC*) { return 2; }
    static constexpr uint8_t PayloadKindOf(const KVATI_INSTRUMENT_DATA_DESC*) { return 3; }
    static constexpr uint8_t PayloadKindOf(const KVATI_TEXTNOTIFY_DESC*) { return 4; }
    static constexpr uint8_t PayloadKindOf(const KVATI_INSTRUMENTNOTIFY_DESC*) { return 5; }
    static constexpr uint8_t PayloadKindOf(const KVATI_INSTRUMENT_LIST_DESC*) { return 6; }
    // Calls `f` with the payload `p` of kind `kind` as its own type.
    template <class F>
    static void WithPayload(uint8_t kind, void* p, F&& f);
    uint8_t m_payloadKind = kNoPayloadKind;
    // How many trading-session ids the pass found: the first is kept here,
    // the others in the decoded block.
    uint32_t m_sessionIdCount = 0;
    KVATPTSSessionId m_firstSessionId;
    KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC m_highGear{};
    const char* m_instrument = nullptr;

    // The payload of each kind is made on first use: a pass makes the
    // subtype's, a getter of another kind an empty one of its own (callers
    // write into what the getters return). The first kind made takes
    // m_payload, any other one a place in the rare block. Made ones stay
    // until the message is destroyed; a reset empties them. A queued notify
    // thus carries its one payload and no room for the others.
    void* m_payload = nullptr;
    template <class T>
    T& payload();
    // The payload of T holding a copy of `value`: made as that copy when it
    // is the first payload, rather than made empty and then overwritten.
    template <class T>
    T& payloadCopyOf(const T& value);
    // A new payload of T made from `args`: the first payload, or one more
    // in the rare block. REQUIRES: the notify has none of T yet.
    template <class T, class... Args>
    T& makePayload(Args&&... args);
    template <class T>
    T* peekPayload() const;
    // Puts every payload made back to its initial value.
    void emptyPayloads();

    // What few notifies carry, in one block made on first use and kept
    // until the message goes (callers may hold the records in it).
    struct Rare;
    struct RareDeleter {
        void operator()(Rare* r) const;
    };
    Rare& rare();
    std::unique_ptr<Rare, RareDeleter> m_rare;

    std::unique_ptr<Decoded, DecodedDeleter> m_decodedData;
    // Market-data fields, made on the first one.
    KVATPLazyFieldList m_fieldList;
};

// The notify's rarely used values, lists and records, and the payloads of
// other kinds than the first made.
struct KVATPNotifyMessage::Rare {
    Rare() = default;
    Rare(const Rare&) = delete;
    Rare& operator=(const Rare&) = delete;
    ~Rare();

    // The values a pass sets back to their initial ones.
    void resetValues();

    uint32_t queryComplete = 0;
    uint32_t controlFlags = 0;
    uint32_t highGearTradeGroup = 0;
    double piPrice = 0.0;
    double piRevenue = 0.0;
    double piBankPrice = 0.0;
    double atfPiPrice = 0.0;
    const char* immutableTradeId = nullptr;
    const char* highGearNativeTradeId = nullptr;

    void* payloads[kPayloadKinds] = {};  // by payload kind
    KVTPtrSlist<KVATPFieldValue> oobValues;
    std::unique_ptr<KVATPTradeConfirmInfo> tradeConfirm;
    KVATPLazyHolder<KVATPPITradeLevelInfoList> piTradeLevels;
    KVATPLazyHolder<KVATPTradeExecutionInfoList> executions;
    KVATPLazyHolder<KVATPCommission> commission;
    KVATPLazyHolder<KVTPtrSlist<KVATPFieldValue>> traceRoutes;
    KVATPLazyHolder<KVATPHighGearTradeLegList> tradeLegs;
};

template <class F>
void KVATPNotifyMessage::WithPayload(uint8_t kind, void* p, F&& f)
{
    switch (kind) {
    case 0: f(*static_cast<KVATI_MARKET_DESC*>(p)); break;
    case 1: f(*static_cast<KVATI_ORDER_DESC*>(p)); break;
    case 2: f(*static_cast<KVATI_QUERY_RESULT_DESC*>(p)); break;
    case 3: f(*static_cast<KVATI_INSTRUMENT_DATA_DESC*>(p)); break;
    case 4: f(*static_cast<KVATI_TEXTNOTIFY_DESC*>(p)); break;
    case 5: f(*static_cast<KVATI_INSTRUMENTNOTIFY_DESC*>(p)); break;
    case 6: f(*static_cast<KVATI_INSTRUMENT_LIST_DESC*>(p)); break;
    default: break;
    }
}

template <class T>
T* KVATPNotifyMessage::peekPayload() const
{
    constexpr uint8_t kind = PayloadKindOf(static_cast<const T*>(nullptr));
    if (m_payloadKind == kind)
        return static_cast<T*>(m_payload);
    return m_rare ? static_cast<T*>(m_rare->payloads[kind]) : nullptr;
}

template <class T, class... Args>
T& KVATPNotifyMessage::makePayload(Args&&... args)
{
    constexpr uint8_t kind = PayloadKindOf(static_cast<const T*>(nullptr));
    if (m_payload == nullptr) {
        T* made = new T(std::forward<Args>(args)...);
        m_payload = made;
        m_payloadKind = kind;
        return *made;
    }
    Rare& r = rare();
    T* made = new T(std::forward<Args>(args)...);
    r.payloads[kind] = made;
    return *made;
}

template <class T>
T& KVATPNotifyMessage::payload()
{
    if (T* made = peekPayload<T>())
        return *made;
    return makePayload<T>();
}

template <class T>
T& KVATPNotifyMessage::payloadCopyOf(const T& value)
{
    if (T* made = peekPayload<T>()) {
        *made = value;
        return *made;
    }
    return makePayload<T>(value);
}

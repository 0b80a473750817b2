#pragma once
// KVATPPostMessage (type 7, "Post"): the request that carries most trading
// commands of one user to one trading system: a market, an order, an
// instrument, a list of instruments, a query, or the command alone. The field
// order the constructors write is the request's wire contract with the
// trading systems. The message is named, not routable: it carries the user's
// trading-session id itself instead of a route list.
//
// A received (or built) message decodes on its first getter or Describe; the
// structs the getters return point into the message's field data and into
// blocks the message owns, and stay valid while the message lives and no
// field is appended. A payload getter answers null unless the command belongs
// to its payload and the message carries that payload.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/member_fields.h"

#include <cstdint>
#include <memory>

class OMBX_EXPORT KVATPPostMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 7;

    // What MSGTYPE says the message carries.
    enum PayloadKind : uint8_t {
        NO_PAYLOAD = 0,
        MARKET_PAYLOAD = 1,
        ORDER_PAYLOAD = 2,
        QUERY_PAYLOAD = 3,
        INSTRUMENT_PAYLOAD = 5,
        INSTRUMENT_LIST_PAYLOAD = 14
    };

    // How some of its fields travel: MSGTYPE: Byte, the payload kind;
    // QUERYINST: String, one per listed instrument; QUERYUSERNAME: String, one
    // per name; CALCULATION_ID: sent as UInt32.

    // A new empty message for decoding. Another type than 7 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // Every constructor writes TS_SESSIONID and EXT_TS_SESSIONID (each when
    // its word is not 0), SESSIONID, TS_ID, CMD, CMDPREF and, with a payload,
    // MSGTYPE and the payload's fields. A missing session id or payload throws
    // KVATUException 20006 ("Bad parameters for ... post message") before
    // anything is written; an always-written decimal that is NaN throws 10019.
    // For a market or an order, command preferences 0 send the struct's own.
    KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                     unsigned int command, unsigned int commandPreferences);
    KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                     unsigned int command, const KVATI_MARKET_DESC* market, unsigned int commandPreferences);
    // The trade fields go only with commands 13, 14, 15 and 82.
    KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                     unsigned int command, const KVATI_ORDER_DESC* order, unsigned int commandPreferences);
    KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                     unsigned int command, const char* instrument, unsigned int commandPreferences);
    // One QUERYINST per entry that has a name.
    KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                     unsigned int command, const KVATI_INSTRUMENT_LIST_DESC* list, unsigned int commandPreferences);
    // Query types 8 and 14 need their block (typeData); null arrays and
    // counts of 0 or less send no fields, null names are skipped.
    KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                     unsigned int command, const KVATI_QUERY_DESC* query, unsigned int commandPreferences);
    ~KVATPPostMessage() override;

    const KVATPTSSessionId& GetTradingSessionId() const;
    // Null when absent.
    const char* GetSessionId() const;
    unsigned int GetTradingSystem() const;
    unsigned int GetCmd() override;
    unsigned int GetCmdPref() const;
    PayloadKind GetPayloadKind() const;
    // Commands 1, 2, 12, 69 and 72 with a market.
    const KVATI_MARKET_DESC* GetMarket() const;
    // Commands 3, 4, 9, 13 to 17, 73 and 82 with an order.
    const KVATI_ORDER_DESC* GetOrder() const;
    // Commands 6, 7, 11, 52, 59 and 76 with an instrument: its name.
    const char* GetInstrument() const;
    // Command 26 with a list of instruments.
    const KVATI_INSTRUMENT_LIST_DESC* GetInstrumentList() const;
    // Command 5 with a query.
    const KVATI_QUERY_DESC* GetQuery() const;
    // With a market or an order; null otherwise.
    const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* GetHighGearFields() const;

    // HIGHGEAR_USER when the user name is set; nothing otherwise.
    void SetHighGearFields(const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* properties);
    // PREFERENCE_VALUE in the property's type (types 5 and 6 as Int32),
    // PREFERENCE_ID, PREFERENCE_TYPE; nothing for null, for a type outside 1
    // to 10 or for bytes behind a null pointer.
    void AddExchangeProperty(const KVATI_EXT_PROPERTY_DESC* property);

    // The members of a market and of an order that the post writes and reads
    // (the payloads' structs; preferences travel as CMDPREF).
    static KVATPMemberTable MarketTable();
    static KVATPMemberTable OrderTable();

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the command's text; 2 a summary of the payload; 3 "<session> TS:<id>:
    // Id:<trading-session id>"; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 7, no body yet).
    KVATPPostMessage();

private:
    // The working record of a decoding pass and the blocks it fills.
    struct Decoded;

    // Refuses a missing session id or payload (20006 with `missingText`),
    // then writes the common head; MSGTYPE only with a payload.
    void PackHead(const char* sessionId, bool payloadGiven, const char* missingText, const KVATPTSSessionId& ts,
                  unsigned int tsId, unsigned int command, unsigned int commandPreferences, PayloadKind kind);
    void PackQuery(const KVATI_QUERY_DESC& query);
    // Each descriptor as a field of its own type; none for a null array or a
    // count of 0 or less.
    void PackFieldArray(const KVATI_FIELD_DESC* fields, int32_t count);

    Decoded& Blocks();
    void TakeField(KVATPField& f);
    void FillPayload();
    // The instrument name of a market, order or instrument payload.
    const char* PayloadInstrument() const;

    const char* m_sessionId = nullptr;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_tsId = 0;
    uint32_t m_cmd = 0;
    uint32_t m_cmdPref = 0;
    PayloadKind m_payloadKind = NO_PAYLOAD;
    union Payload {
        KVATI_ORDER_DESC order;
        KVATI_MARKET_DESC market;
        KVATI_QUERY_DESC query;
        const char* instrument;
        KVATI_INSTRUMENT_LIST_DESC list;
    } m_payload{};  // all zero: the order is the largest member
    KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC m_highGear{};
    // What decoding allocated for the payload.
    std::unique_ptr<Decoded> m_decodedBlocks;
};

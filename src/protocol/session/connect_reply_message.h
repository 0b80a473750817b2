#pragma once
// KVATPConnectReplyMessage (type 5, "Connect Reply"): the session manager's
// answer to a connect or disconnect request of one user on one trading
// system. It carries the reply command and status, the user's session id,
// the trading-session id the trading system assigned, the trade control
// flags and, on a successful connect, the trading system's properties for
// the user: trading properties and preferences, exchange information,
// checkout business names, the default market data of instruments, the
// dominant currencies, the instrument types, trade settings, the minimum
// outright time, the ticker group and the trade modify flags. The engine
// also builds replies itself to hand a local answer to the application.
//
// A received reply decodes on the first getter, into members and into the
// interface descriptors it owns (exchange info, checkout business info,
// default instrument data). Their texts and field descriptors point into
// the message's data and its field list: they stay valid while the message
// lives and no field is appended. A message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_list.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <memory>
#include <vector>

class OMBX_EXPORT KVATPConnectReplyMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 5;

    // How some of its fields travel: TS_INST_TYPE: UInt32, once per type;
    // CURRENCY: String, nested; DOMINANT_CCY_LIST: ByteStream of CURRENCY.

    // A new empty message for decoding. Another type than 5 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // CMD, CMDSTATUS, STATUSTEXT (when the status text is not null), the
    // trading-session id (TS_SESSIONID and EXT_TS_SESSIONID, each when its
    // word is not 0), SESSIONID, TS_ID, TRADE_CONTROL_FLAGS and USERNAME
    // (when given). A null status is taken as an empty one: CMDSTATUS 0 and
    // no STATUSTEXT. A null session id throws KVATUException 20006 "Bad
    // parameters for connect reply message" and packs nothing.
    KVATPConnectReplyMessage(unsigned int command, KVATI_CMD_STATUS_DESC* const status, const char* sessionId,
                             const KVATPTSSessionId& tsSessionId, unsigned int tsId, const char* username,
                             unsigned int tradeControlFlags);
    ~KVATPConnectReplyMessage() override;

    // Setters append in the order called; each names when it appends nothing.
    void SetInternalTradingProperties(unsigned int p);  // 0
    void SetExternalTradingProperties(unsigned int p);  // 0
    void SetTradingPref(unsigned int p);                // always appended
    void SetTradingPref2(unsigned int p);               // always appended
    // EXCHANGE_ID, then EXCHANGE_PERMISSIONS; each not when 0.
    void SetExchangeInfo(const KVATI_EXCHANGE_INFO_DESC& info);
    // BUSINESS_NAME, then BUSINESS_SHORTNAME; neither when either text is null.
    void SetCheckoutBusinessInfo(const KVATI_CHECKOUT_BUSINESS_INFO_DESC& info);
    // The same; neither when either text is empty.
    void SetCheckoutBusinessInfo(const KVATUString& name, const KVATUString& shortName);
    // One INSTRUMENT_DATA holding every field of the list in order (an empty
    // list gives an empty INSTRUMENT_DATA).
    void SetDefaultMarketData(const KVTValSlist<KVATPField>& fields);
    // TRADE_SETTINGS; nothing when both rules are 0.
    void SetTradeSettings(const KVATPTradeSettings& settings);
    void AddInstType(unsigned int type);          // always appended
    void SetDisconnectFlags(unsigned int flags);  // 0
    // One DOMINANT_CCY_LIST with one CURRENCY per entry (an empty list gives
    // an empty DOMINANT_CCY_LIST).
    void SetDominantCCYList(const KVTValSlist<KVATUString>& currencies);
    void SetMinOutrightTime(unsigned int t);       // 0
    void SetTickerGroup(const char* group);        // null
    void SetTradeModifyFlags(unsigned int flags);  // 0

    // Texts are null when absent.
    unsigned int GetCmd() override;
    const KVATI_CMD_STATUS_DESC* GetCmdStatus() const;
    const char* GetSessionId() const;
    const KVATPTSSessionId& GetTradingSessionId() const;
    unsigned int GetTradingSystem() const;
    const char* GetUsername() const;
    unsigned int GetTradeFlags() const;
    unsigned int GetInternalTradingProperties() const;
    unsigned int GetExternalTradingProperties() const;
    unsigned int GetDisconnectFlags() const;
    unsigned int GetTradingPref() const;
    unsigned int GetTradingPref2() const;
    unsigned int GetMinOutrightTime() const;
    const char* GetTickerGroup() const;
    unsigned int GetTradeModifyFlags() const;
    const KVATPTradeSettings& GetTradeSettings() const;
    const KVTValSlist<KVATUString>& GetDominantCCYList() const;
    // Null when the reply carried none of their fields.
    const KVATI_EXCHANGE_INFO_DESC* GetExchangeInfo() const;
    const KVATI_CHECKOUT_BUSINESS_INFO_DESC* GetCheckoutBusinessInfo() const;
    // Null unless an INSTRUMENT_DATA held at least one field.
    const KVATI_INSTRUMENT_DATA_DESC* GetDefaultInstrumentData() const;
    int GetNumTSInstTypes() const;
    // Null when there are none.
    const unsigned int* GetTSInstTypes() const;
    // 0 when the index is negative or not below the count.
    unsigned int GetTSInstType(int index) const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the command's text; 2 the command (or "Status : " and the status text
    // of command 29), the user or session, the trading system, the trade
    // control flags and the status; 3 "<session> TS:<id>"; any other level
    // the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 5, no body yet).
    KVATPConnectReplyMessage();

private:
    void DecodeInstrumentData(const KVATPField& f);
    // The default instrument data's descriptor over the list as it stands.
    void ExportInstrumentData();
    void DecodeCurrencies(const KVATPField& f);

    uint32_t m_command = 0;
    KVATI_CMD_STATUS_DESC m_cmdStatus{0, nullptr};
    const char* m_sessionId = nullptr;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_tsId = 0;
    const char* m_username = nullptr;
    uint32_t m_tradeControlFlags = 0;
    uint32_t m_internalProperties = 0;
    uint32_t m_externalProperties = 0;
    uint32_t m_disconnectFlags = 0;
    uint32_t m_tradePref = 0;
    uint32_t m_tradePref2 = 0;
    std::vector<unsigned int> m_instTypes;
    std::unique_ptr<KVATI_EXCHANGE_INFO_DESC> m_exchangeInfo;
    KVATPTradeSettings m_tradeSettings;
    std::unique_ptr<KVATI_CHECKOUT_BUSINESS_INFO_DESC> m_checkoutInfo;
    std::unique_ptr<KVATI_INSTRUMENT_DATA_DESC> m_defaultInstrumentData;
    KVTValSlist<KVATUString> m_currencies;
    uint32_t m_minOutrightTime = 0;
    const char* m_tickerGroup = nullptr;
    uint32_t m_tradeModifyFlags = 0;
    KVATPFieldList m_defaultMarketData;
};

#pragma once
// The records of one login and of one connection of a login to a trading
// system:
//   KVATIUserSessionInfo     the login's data on the session manager: user
//                            name, password, user tag, the system callback,
//                            the session id, the legal entity, the user id
//                            info and the trading systems it may use;
//   KVATITradingSessionInfo  one connection's data: the trading callback, the
//                            trading-session id, the trade control flags and
//                            properties the trading system grants, the
//                            preferences, trade settings and direct-dealing
//                            registration.
//
// Plain values that own everything they hold and copy deeply. They have no
// lock of their own: their owners guard them (the login under its state
// lock, the connection under its record lock) and hand copies to the threads
// that read them beside the dispatch. The password stays in memory only: no
// record prints it.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "engine/logins/trading_system_list.h"
#include "platform/export.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/session/user_records.h"
#include "protocol/trading-data/trade_settings.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class KVATPConnectReplyMessage;
class KVATPSystemReplyMessage;

// The application's status callback (a login's system callback, a
// connection's trading callback): the event, its status, the data the event
// carries and the user data registered with the callback.
typedef void (*KVATIStatusCallback)(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData);

class OMBX_EXPORT KVATITradingSessionInfo {
public:
    // Trade control flags the record tests or sets.
    static constexpr unsigned int GIVEUP_ENABLED = KVATPTradeControlFlag::GIVEUP_ENABLED;
    static constexpr unsigned int DIRECT_DEALING_ENABLED = KVATPTradeControlFlag::DIRECT_DEALING_ENABLED;
    static constexpr unsigned int PRICE_IMPROVEMENT_ENABLED = KVATPTradeControlFlag::PRICE_IMPROVEMENT_ENABLED;
    static constexpr unsigned int CHECKOUT_BROKER_USER = KVATPTradeControlFlag::CHECKOUT_BROKER_USER;
    // Added by the record for a trading system that trades exchange instruments.
    static constexpr unsigned int EXCHANGE_INSTRUMENTS = KVATPTradeControlFlag::EXCHANGE_INSTRUMENTS;
    // External trade control flag.
    static constexpr unsigned int PI_NEUTRAL_ENABLED = KVATPExternalTradeControlFlag::PI_NEUTRAL_ENABLED;
    // Supported preference 2.
    static constexpr unsigned int TRADE_MODIFIED = KVATPOrderPreference2::TRADE_MODIFIED;
    // Supported preferences of a new record.
    static constexpr unsigned int ALL_PREFERENCES = 0x7FFFFFF;
    // The register-RFQ reply's command when the registration was accepted.
    static constexpr unsigned int DIRECT_DEALING_REGISTER_ACCEPTED =
        KVATPSystemCommand::DIRECT_DEALING_REGISTER_ACCEPTED;

    // Connection id 0, an empty trading-session id, supported preferences
    // ALL_PREFERENCES, liquidity credit on, every other word 0 and flag false.
    KVATITradingSessionInfo(unsigned int tradingSystemId, unsigned int tradingPreferences,
                            const KVATI_TRADE_SETTINGS_DESC& tradeSettings, KVATIStatusCallback tradingCallback,
                            void* userData);
    KVATITradingSessionInfo(const KVATITradingSessionInfo& other) = default;
    KVATITradingSessionInfo& operator=(const KVATITradingSessionInfo& other) = default;
    ~KVATITradingSessionInfo();

    // Takes over what a connect reply grants: the trading-session id and
    // trading system, the flag words, trade settings, exchange and swap
    // instrument types, supported preferences (a 0 in the reply keeps the
    // record's), the minimum outright time, the ticker group (kept when the
    // reply has none) and the trade modify flags (0 unless the flags have
    // CHECKOUT_BROKER_USER). The connection id, preferences, callback, user
    // data, direct-dealing and liquidity-credit fields stay.
    void SetSessionInfo(const KVATPConnectReplyMessage& reply);
    // Registered, with the reply's server features, when the reply's command
    // is DIRECT_DEALING_REGISTER_ACCEPTED; otherwise not registered and no
    // features. Reply is the register-RFQ reply (GetCmd, GetServerFeatures).
    template <class Reply>
    void SetDirectDealingInfo(Reply& reply)
    {
        m_rfqRegistered = reply.GetCmd() == DIRECT_DEALING_REGISTER_ACCEPTED;
        m_rfqSystemFeatures = m_rfqRegistered ? reply.GetServerFeatures() : 0;
    }

    unsigned int getConnectionId() const { return m_connectionId; }
    void setConnectionId(unsigned int id) { m_connectionId = id; }
    const KVATPTSSessionId& getTSSessionId() const { return m_tsSessionId; }
    unsigned int getTradingSystemId() const { return m_tradingSystemId; }
    unsigned int getTradingPref() const { return m_tradingPreferences; }
    void setPreferences(unsigned int preferences) { m_tradingPreferences = preferences; }
    const KVATPTradeSettings& getTradeSettings() const { return m_tradeSettings; }

    unsigned int getTradeControlFlags() const { return m_tradeControlFlags; }
    // Stores the flags, with EXCHANGE_INSTRUMENTS added for an exchange.
    void setTradeControlFlags(unsigned int flags);
    unsigned int getInternalTradeControlFlags() const { return m_internalTradeControlFlags; }
    void setInternalTradeControlFlags(unsigned int flags) { m_internalTradeControlFlags = flags; }
    unsigned int getExternalTradeControlFlags() const { return m_externalTradeControlFlags; }
    void setExternalTradeControlFlags(unsigned int flags) { m_externalTradeControlFlags = flags; }
    // True when any bit of the mask is set in the word.
    bool IsTradeControlFlagSet(unsigned int mask) const { return (m_tradeControlFlags & mask) != 0; }
    bool IsInternalTradeControlFlagSet(unsigned int mask) const { return (m_internalTradeControlFlags & mask) != 0; }
    bool IsExternalTradeControlFlagSet(unsigned int mask) const { return (m_externalTradeControlFlags & mask) != 0; }
    bool IsGiveupEnabled() const { return IsTradeControlFlagSet(GIVEUP_ENABLED); }
    bool IsRFQEnabled() const { return IsTradeControlFlagSet(DIRECT_DEALING_ENABLED); }
    bool IsPriceImprovementEnabled() const { return IsTradeControlFlagSet(PRICE_IMPROVEMENT_ENABLED); }
    bool isPINeutral() const { return IsExternalTradeControlFlagSet(PI_NEUTRAL_ENABLED); }

    unsigned int getSupportedPref() const { return m_supportedPreferences; }
    void setSupportedPreferences(unsigned int preferences) { m_supportedPreferences = preferences; }
    unsigned int getSupportedPref2() const { return m_supportedPreferences2; }
    void setSupportedPreferences2(unsigned int preferences) { m_supportedPreferences2 = preferences; }
    unsigned int getRFQSystemFeatures() const { return m_rfqSystemFeatures; }
    bool isRFQRegistered() const { return m_rfqRegistered; }
    void setRFQRegistered(bool registered) { m_rfqRegistered = registered; }
    bool isExchange() const { return m_exchange; }
    void setIsExchange(bool exchange) { m_exchange = exchange; }
    unsigned int getMinOutrightTime() const { return m_minOutrightTime; }
    const KVATUString& getTickerGroup() const { return m_tickerGroup; }
    unsigned int getTradeModifyFlags() const { return m_tradeModifyFlags; }
    KVATIStatusCallback getTradingCallback() const { return m_tradingCallback; }
    void* getUserData() const { return m_userData; }
    bool IsInstTypeSwap() const { return m_instTypeSwap; }
    bool hasLiquidityCredit() const { return m_liquidityCredit; }
    void setLiquidityCreditState(bool credit) { m_liquidityCredit = credit; }

private:
    uint32_t m_connectionId = 0;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_tradingSystemId;
    uint32_t m_tradingPreferences;
    KVATPTradeSettings m_tradeSettings;
    uint32_t m_tradeControlFlags = 0;
    uint32_t m_internalTradeControlFlags = 0;
    uint32_t m_externalTradeControlFlags = 0;
    uint32_t m_supportedPreferences = ALL_PREFERENCES;
    uint32_t m_supportedPreferences2 = 0;
    uint32_t m_rfqSystemFeatures = 0;
    bool m_rfqRegistered = false;
    bool m_exchange = false;
    uint32_t m_minOutrightTime = 0;
    KVATUString m_tickerGroup;
    uint32_t m_tradeModifyFlags = 0;
    KVATIStatusCallback m_tradingCallback;
    void* m_userData;
    bool m_instTypeSwap = false;
    bool m_liquidityCredit = true;
};

class OMBX_EXPORT KVATIUserSessionInfo {
public:
    // The system commands whose replies change more than the common data.
    static constexpr unsigned int LOGIN_ACCEPTED = KVATPSystemCommand::LOGIN_ACCEPTED;
    static constexpr unsigned int TRADER_AUTHENTICATED = KVATPSystemCommand::TRADER_AUTHENTICATED;

    // Null texts are taken as empty. The user name and user type are also
    // the user id info's. No trading-system list until a reply brings one.
    KVATIUserSessionInfo(const char* userName, const char* password, const char* userTag,
                         unsigned int systemPreferences, KVATIStatusCallback systemCallback, void* userData,
                         unsigned int userType);
    // The copy has its own trading-system list.
    KVATIUserSessionInfo(const KVATIUserSessionInfo& other);
    KVATIUserSessionInfo& operator=(const KVATIUserSessionInfo& other);
    ~KVATIUserSessionInfo();

    // Takes over what a system reply grants: the legal entity, the user id
    // info and a new trading-system list; a Login Accepted reply also gives
    // the session id, a Trader Authenticated reply the password (each empty
    // when the reply has none). Running out of memory for the list throws
    // KVATUException KVATI_ERR_NO_MEMORY, the earlier fields taken over and
    // the former list kept.
    void SetSessionInfo(KVATPSystemReplyMessage& reply);

    const KVATPUserIdInfo& getUserInfo() const { return m_userIdInfo; }
    void setUserIdInfo(const KVATPUserIdInfo& info) { m_userIdInfo = info; }
    unsigned int getLegalEntityId() const { return m_legalEntityId; }
    const KVATUString& getLegalEntityName() const { return m_legalEntityName; }
    const KVATUString& getLegalEntityNickname() const { return m_legalEntityNickname; }
    const KVATUString& getUsername() const { return m_userName; }
    const KVATUString& getPassword() const { return m_password; }
    void setPassword(const KVATUString& password) { m_password = password; }
    const KVATUString& getUserTag() const { return m_userTag; }
    unsigned int getSystemPref() const { return m_systemPreferences; }
    KVATIStatusCallback getSystemCallback() const { return m_systemCallback; }
    void* getUserData() const { return m_userData; }
    const KVATUString& getSessionId() const { return m_sessionId; }
    void setSessionId(const KVATUString& sessionId) { m_sessionId = sessionId; }
    unsigned int getPrivateLabelFlag() const { return m_privateLabelFlag; }

    // The trading-system queries answer null, false or 0 while there is no
    // list or when it does not hold the trading system.
    bool haveTradingSystem(unsigned int tradingSystemId) const;
    // "" for an empty description.
    const char* getTSDescription(unsigned int tradingSystemId) const;
    KVATI_FEATURE_LIST_DESC* getTSFeatures(unsigned int tradingSystemId) const;
    // The RFQ feature's tier id and permissions.
    unsigned short getRFQUserTierId(unsigned int tradingSystemId) const;
    unsigned int getRFQPermission(unsigned int tradingSystemId) const;
    // The list's null-terminated array.
    KVATI_TRADING_SYS_DESC** getSysList() const;
    // The list's lines (KVATITradingSystemList::writeToStream); nothing
    // without a list.
    void writeTSDetailsToStream(std::ostream& os) const;

protected:
    // Replace the trading-system list by one built from the details, or by
    // a copy of the list.
    void SetTradingSystemDetails(const KVTPtrSlist<KVATPTradingSystemDetails>& details);
    void SetTradingSystemDetails(const KVATITradingSystemList& list);

private:
    const KVATPTradingSystemDetails* findDetails(unsigned int tradingSystemId) const;

    std::unique_ptr<KVATITradingSystemList> m_systems;
    KVATPUserIdInfo m_userIdInfo;
    uint32_t m_legalEntityId = 0;
    KVATUString m_legalEntityName;
    KVATUString m_legalEntityNickname;
    KVATUString m_userName;
    KVATUString m_password;
    KVATUString m_userTag;
    uint32_t m_systemPreferences;
    KVATIStatusCallback m_systemCallback;
    void* m_userData;
    KVATUString m_sessionId;
    uint32_t m_privateLabelFlag = 0;
};

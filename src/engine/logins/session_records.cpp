/*
 * Fills the records of a login and of its trading-system connections from server replies. Each
 * record starts from the caller's arguments, and its SetSessionInfo then overwrites the parts a
 * reply grants. In the connection record the flag word is stored first, because later steps test
 * it and add to it. The login record owns its trading-system list through a unique pointer, so
 * copying is written by hand and the queries first check that a list exists. Lists are built
 * completely before they replace the old one, which keeps the former list when building fails.
 */
#include "engine/logins/session_records.h"

#include "protocol/session/connect_reply_message.h"
#include "protocol/session/system_reply_message.h"

#include <new>
#include <ostream>

namespace {

// Lets the login record take null texts from callers and replies: they are stored as empty
// strings, so its text members need no null state.
const char* TextOrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Instrument type 9 is SWAP.
const unsigned int kSwapInstType = 9;

// The futures and strategies of the exchanges: LIFFE future (32), the CBOT,
// CME, MATIF, SGXDT, SFE and second EUREX futures (34-39), and the LIFFE to
// EUREX strategies (41-47). Types 33 and 40 lie between them and are not.
bool IsExchangeInstType(unsigned int type)
{
    return type == 32 || (type >= 34 && type <= 39) || (type >= 41 && type <= 47);
}

// A new list built from details or copied from a list; out of memory is the
// list's own error.
template <class Source>
std::unique_ptr<KVATITradingSystemList> NewList(const Source& source)
{
    // The nothrow form makes a failed allocation of the list object come back as null, which the
    // next step turns into the library's exception. An exception thrown inside the list's
    // constructor passes through unchanged.
    std::unique_ptr<KVATITradingSystemList> list(new (std::nothrow) KVATITradingSystemList(source));
    if (list == nullptr)
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory for trading system list");
    return list;
}

}  // namespace

// ---------------------------------------------------------------- trading session

KVATITradingSessionInfo::KVATITradingSessionInfo(unsigned int tradingSystemId, unsigned int tradingPreferences,
                                                 const KVATI_TRADE_SETTINGS_DESC& tradeSettings,
                                                 KVATIStatusCallback tradingCallback, void* userData)
    : m_tradingSystemId(tradingSystemId), m_tradingPreferences(tradingPreferences), m_tradeSettings(tradeSettings),
      m_tradingCallback(tradingCallback), m_userData(userData)
{
}

KVATITradingSessionInfo::~KVATITradingSessionInfo() = default;

// Replaces the whole word rather than merging into it, so the exchange bit has to be added again
// each time. With m_exchange true, passing 0 stores just EXCHANGE_INSTRUMENTS; with it false the
// caller's word is stored as given.
void KVATITradingSessionInfo::setTradeControlFlags(unsigned int flags)
{
    m_tradeControlFlags = m_exchange ? (flags | EXCHANGE_INSTRUMENTS) : flags;
}

void KVATITradingSessionInfo::SetSessionInfo(const KVATPConnectReplyMessage& reply)
{
    const KVATPTSSessionId& ts = reply.GetTradingSessionId();
    m_tsSessionId.Reset(ts.GetExtSessionId(), ts.GetLegacyId());
    m_tradingSystemId = reply.GetTradingSystem();
    // Overwrites any exchange bit added earlier, and must come before the instrument types are
    // scanned and before the CHECKOUT_BROKER_USER tests below, which read this member and not the
    // reply.
    m_tradeControlFlags = reply.GetTradeFlags();
    m_internalTradeControlFlags = reply.GetInternalTradingProperties();
    m_externalTradeControlFlags = reply.GetExternalTradingProperties();
    m_tradeSettings = reply.GetTradeSettings();

    // The loop only raises the two flags. A reply that lists no swap or exchange type leaves them
    // as they were, so an exchange set earlier still gets its bit below.
    for (int i = 0; i < reply.GetNumTSInstTypes(); ++i) {
        const unsigned int type = reply.GetTSInstType(i);
        if (type == kSwapInstType)
            m_instTypeSwap = true;
        else if (IsExchangeInstType(type))
            m_exchange = true;
    }
    if (m_exchange)
        m_tradeControlFlags |= EXCHANGE_INSTRUMENTS;

    if (reply.GetTradingPref() != 0)
        m_supportedPreferences = reply.GetTradingPref();
    // The mask is applied only to a word taken from this reply; when the reply has 0, the stored
    // word stays exactly as it was. For a checkout broker user TRADE_MODIFIED is removed and the
    // other bits are kept.
    if (reply.GetTradingPref2() != 0) {
        m_supportedPreferences2 = reply.GetTradingPref2();
        if (IsTradeControlFlagSet(CHECKOUT_BROKER_USER))
            m_supportedPreferences2 &= ~TRADE_MODIFIED;
    }
    m_minOutrightTime = reply.GetMinOutrightTime();
    if (reply.GetTickerGroup() != nullptr)
        m_tickerGroup = reply.GetTickerGroup();
    m_tradeModifyFlags = IsTradeControlFlagSet(CHECKOUT_BROKER_USER) ? reply.GetTradeModifyFlags() : 0;
}

// ---------------------------------------------------------------- user session

KVATIUserSessionInfo::KVATIUserSessionInfo(const char* userName, const char* password, const char* userTag,
                                           unsigned int systemPreferences, KVATIStatusCallback systemCallback,
                                           void* userData, unsigned int userType)
    : m_userIdInfo(KVATUString(TextOrEmpty(userName))), m_userName(TextOrEmpty(userName)),
      m_password(TextOrEmpty(password)), m_userTag(TextOrEmpty(userTag)), m_systemPreferences(systemPreferences),
      m_systemCallback(systemCallback), m_userData(userData)
{
    // The user id info is constructed from the name alone, so the type is set in a second step.
    m_userIdInfo.userType(userType);
}

// Delegates to the ordinary constructor with empty values so that the members assignment will
// overwrite, the list pointer among them, already exist. The object then counts as constructed,
// and its destructor runs if the assignment throws.
KVATIUserSessionInfo::KVATIUserSessionInfo(const KVATIUserSessionInfo& other)
    : KVATIUserSessionInfo(nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0)
{
    *this = other;
}

KVATIUserSessionInfo& KVATIUserSessionInfo::operator=(const KVATIUserSessionInfo& other)
{
    if (this == &other)
        return *this;
    // The list is copied before any member changes, so running out of memory for it leaves this
    // record untouched. If the other record has no list, the pointer stays null and the move below
    // drops this record's list.
    std::unique_ptr<KVATITradingSystemList> systems;
    if (other.m_systems != nullptr)
        systems = NewList(*other.m_systems);
    m_systems = std::move(systems);
    m_userIdInfo = other.m_userIdInfo;
    m_legalEntityId = other.m_legalEntityId;
    m_legalEntityName = other.m_legalEntityName;
    m_legalEntityNickname = other.m_legalEntityNickname;
    m_userName = other.m_userName;
    m_password = other.m_password;
    m_userTag = other.m_userTag;
    m_systemPreferences = other.m_systemPreferences;
    m_systemCallback = other.m_systemCallback;
    m_userData = other.m_userData;
    m_sessionId = other.m_sessionId;
    m_privateLabelFlag = other.m_privateLabelFlag;
    return *this;
}

KVATIUserSessionInfo::~KVATIUserSessionInfo() = default;

void KVATIUserSessionInfo::SetSessionInfo(KVATPSystemReplyMessage& reply)
{
    const KVATI_LEGAL_ENTITY_DESC* legalEntity = reply.GetLegalEntity();
    m_legalEntityId = legalEntity->legalEntityId;
    m_legalEntityName = TextOrEmpty(legalEntity->name);
    m_legalEntityNickname = TextOrEmpty(legalEntity->shortName);
    m_userIdInfo = reply.GetUserIdInfo();
    // Can throw when memory runs out. The session id and password are set after it, so in that
    // case they keep their former values even though the legal entity and user id info are already
    // new.
    SetTradingSystemDetails(reply.GetTradingSystems());
    switch (reply.GetCmd()) {
    case LOGIN_ACCEPTED: m_sessionId = TextOrEmpty(reply.GetSessionId()); break;
    case TRADER_AUTHENTICATED: m_password = TextOrEmpty(reply.GetPassword()); break;
    default: break;
    }
}

// The new list is complete before the assignment destroys the old one. This holds for the overload
// below too, so even a copy of the record's own list can be passed.
void KVATIUserSessionInfo::SetTradingSystemDetails(const KVTPtrSlist<KVATPTradingSystemDetails>& details)
{
    m_systems = NewList(details);
}

void KVATIUserSessionInfo::SetTradingSystemDetails(const KVATITradingSystemList& list) { m_systems = NewList(list); }

bool KVATIUserSessionInfo::haveTradingSystem(unsigned int tradingSystemId) const
{
    return m_systems != nullptr && m_systems->ContainsTSDetails(tradingSystemId);
}

// Folds the two misses, no list and an unknown trading system, into one null, so its callers need
// a single test.
const KVATPTradingSystemDetails* KVATIUserSessionInfo::findDetails(unsigned int tradingSystemId) const
{
    return m_systems != nullptr ? m_systems->getTSDetails(tradingSystemId) : nullptr;
}

// The text is not copied: the pointer leads into the details' own string and is good only while
// those details live unchanged. Null means an unknown trading system, as distinct from an empty
// description.
const char* KVATIUserSessionInfo::getTSDescription(unsigned int tradingSystemId) const
{
    const KVATPTradingSystemDetails* details = findDetails(tradingSystemId);
    return details != nullptr ? details->description.c_str() : nullptr;
}

KVATI_FEATURE_LIST_DESC* KVATIUserSessionInfo::getTSFeatures(unsigned int tradingSystemId) const
{
    return m_systems != nullptr ? m_systems->getFeatureList(tradingSystemId) : nullptr;
}

// A 0 may be the stored tier or mean that the trading system is unknown; haveTradingSystem tells
// the two apart. The same goes for getRFQPermission.
unsigned short KVATIUserSessionInfo::getRFQUserTierId(unsigned int tradingSystemId) const
{
    const KVATPTradingSystemDetails* details = findDetails(tradingSystemId);
    return details != nullptr ? details->featureSetInfo.getRFQInfo().RFQTierId() : 0;
}

unsigned int KVATIUserSessionInfo::getRFQPermission(unsigned int tradingSystemId) const
{
    const KVATPTradingSystemDetails* details = findDetails(tradingSystemId);
    return details != nullptr ? details->featureSetInfo.getRFQInfo().permissions() : 0;
}

// Without a list the result itself is null, not an empty array, so test it before walking the
// entries.
KVATI_TRADING_SYS_DESC** KVATIUserSessionInfo::getSysList() const
{
    return m_systems != nullptr ? m_systems->getSysList() : nullptr;
}

void KVATIUserSessionInfo::writeTSDetailsToStream(std::ostream& os) const
{
    if (m_systems != nullptr)
        m_systems->writeToStream(os);
}

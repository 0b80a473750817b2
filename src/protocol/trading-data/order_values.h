#pragma once
// KVATPOrder and KVATPMarket: an order and a market as self-contained values
// for applications that prefer them to the plain structs KVATI_ORDER_DESC and
// KVATI_MARKET_DESC. Each holds its texts and user-data buffers as copies of
// its own, builds itself from a struct, fills a struct back, matches itself
// against another order or market and answers preference predicates. The
// library itself builds neither.
//
// The texts and buffers that a fill puts into a struct are the object's own:
// the struct is valid while the object lives and is not changed, and needs no
// release. A user-data buffer holds at most 65,535 bytes (its length is
// 16-bit); a longer text is cut there.
//
// Plain values: copies are deep, nothing is shared between objects. Not
// synchronised; an object is used by one thread at a time.

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "utilities/text/double_value.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <string>

// What an order and a market share: the instrument, price, size and side (an
// order's indicator), the preference words, the trade done, the ids and the
// user data, with the accessors and predicates of both classes.
class OMBX_EXPORT KVATPOrderMarketValues {
public:
    // Preference bits the predicates read; GOOD_UNTIL_TIME is a bit of the
    // second word, the others of the first.
    static constexpr uint32_t MARKET_LIMIT_PRICE = 0x1;
    static constexpr uint32_t MARKET_SIZE_IS_INCREMENTAL = 0x2;
    static constexpr uint32_t MARKET_SIZE_IS_TOTAL = 0x4;
    static constexpr uint32_t MARKET_ALL_OR_NONE = 0x8;
    static constexpr uint32_t MARKET_CANCEL_ALL_FOR_ISSUE = 0x10;
    static constexpr uint32_t ORDER_COMPLETE_FILL_ONLY = 0x20;
    static constexpr uint32_t TRADE_AT_MARKET_PRICE = 0x40;
    static constexpr uint32_t TRADE_AT_MARKET_SIZE = 0x80;
    static constexpr uint32_t ORDER_CANCEL_ALL_FOR_ISSUE = 0x100;
    static constexpr uint32_t ORDER_SIZE_IS_INCREMENTAL = 0x200;
    static constexpr uint32_t ORDER_SIZE_IS_TOTAL = 0x400;
    static constexpr uint32_t ORDER_IS_TRIGGERED = 0x800;
    static constexpr uint32_t MARKET_GOOD_TILL_CANCEL = 0x8000;
    static constexpr uint32_t ORDER_STOP = 0x10000;
    static constexpr uint32_t ORDER_MIT = 0x20000;
    static constexpr uint32_t GOOD_UNTIL_TIME = 0x1;
    // The preferences of an order made empty or from a struct without any.
    static constexpr uint32_t DEFAULT_ORDER_PREFERENCES = MARKET_SIZE_IS_TOTAL | ORDER_SIZE_IS_TOTAL;
    static constexpr unsigned int MAX_USER_DATA = 0xFFFF;

    const KVATUString& GetInstrument() const { return m_instrument; }
    void SetInstrument(const KVATUString& v) { m_instrument = v; }
    const KVDouble& GetPrice() const { return m_price; }
    void SetPrice(const KVDouble& v) { m_price = v; }
    const KVDouble& GetSize() const { return m_size; }
    void SetSize(const KVDouble& v) { m_size = v; }
    unsigned int GetPreferences() const { return m_preferences; }
    void SetPreferences(unsigned int v) { m_preferences = v; }
    void AddPreference(unsigned int bits) { m_preferences |= bits; }
    void RemovePreference(unsigned int bits) { m_preferences &= ~bits; }
    unsigned int GetPreferences2() const { return m_preferences2; }
    void SetPreferences2(unsigned int v) { m_preferences2 = v; }
    void AddPreference2(unsigned int bits) { m_preferences2 |= bits; }
    void RemovePreference2(unsigned int bits) { m_preferences2 &= ~bits; }
    void SetTradeId(const KVATUString& v) { m_tradeId = v; }
    const KVDouble& GetTradeSize() const { return m_tradeSize; }
    void SetTradeSize(const KVDouble& v) { m_tradeSize = v; }
    void SetTradeTime(int32_t v) { m_tradeTime = v; }
    unsigned int GetId() const { return m_id; }
    void SetId(unsigned int v) { m_id = v; }
    unsigned int GetRequestId() const { return m_requestId; }
    void SetRequestId(unsigned int v) { m_requestId = v; }
    unsigned int GetTimeOffset() const { return m_timeOffset; }
    void SetTimeOffset(unsigned int v) { m_timeOffset = v; }
    void SetShortCode(const KVATUString& v) { m_shortCode = v; }
    // The buffer's bytes as a text (empty for an empty buffer).
    KVATUString GetUserData() const;
    KVATUString GetAppUserData() const;
    // The text's bytes without its terminator, at most MAX_USER_DATA of them.
    void SetUserData(const KVATUString& text);
    void SetAppUserData(const KVATUString& text);
    bool IsValid() const { return m_valid; }

    bool IsSizeIncremental() const
    {
        return (m_preferences & (MARKET_SIZE_IS_INCREMENTAL | ORDER_SIZE_IS_INCREMENTAL)) != 0;
    }
    bool IsSizeTotal() const { return !IsSizeIncremental(); }
    bool IsOmbrixLimit() const { return (m_preferences & MARKET_LIMIT_PRICE) != 0; }
    bool IsOmbrixGoodTillCancel() const { return (m_preferences & MARKET_GOOD_TILL_CANCEL) != 0; }
    bool IsOmbrixTradeAtPrice() const { return (m_preferences & TRADE_AT_MARKET_PRICE) != 0; }
    bool IsOmbrixTradeAtSize() const { return (m_preferences & TRADE_AT_MARKET_SIZE) != 0; }
    bool IsGoodUntilTime() const { return (m_preferences2 & GOOD_UNTIL_TIME) != 0; }

protected:
    explicit KVATPOrderMarketValues(uint32_t preferences) : m_preferences(preferences) {}
    KVATPOrderMarketValues(const KVATPOrderMarketValues&) = default;
    KVATPOrderMarketValues& operator=(const KVATPOrderMarketValues&) = default;
    ~KVATPOrderMarketValues() = default;

    // The members both structs carry, from a struct: absent texts become
    // empty, a buffer behind a null pointer empty; a struct without
    // preferences takes `defaultPreferences`, or the default order
    // preferences when that is 0 too.
    template <class Desc>
    void takeShared(const Desc& d, unsigned int defaultPreferences)
    {
        m_instrument = TextOf(d.instrument);
        m_price = d.price;
        m_size = d.size;
        m_preferences = d.preferences != 0 ? d.preferences : defaultPreferences;
        if (m_preferences == 0)
            m_preferences = DEFAULT_ORDER_PREFERENCES;
        m_preferences2 = d.preferences2;
        m_tradeId = TextOf(d.tradeId);
        m_tradeSize = d.tradeSize;
        m_tradeTime = d.tradeTime;
        m_id = d.id;
        m_shortCode = TextOf(d.shortCode);
        m_requestId = d.requestId;
        m_timeOffset = d.goodUntilTimeOffset;
        m_tradingSystemId = d.tradingSystemId;
        m_userData = BytesOf(d.userData, d.userDataLength);
        m_appUserData = BytesOf(d.appUserData, d.appUserDataLength);
    }
    // Zeroes the struct and fills the shared members: the instrument always
    // (an empty text for an empty string), the trade id and short code only
    // when not empty, the buffers as pointer and length (null for none).
    template <class Desc>
    void fillShared(Desc& d) const
    {
        d = Desc();
        d.instrument = m_instrument.c_str();
        d.price = m_price.GetValue();
        d.size = m_size.GetValue();
        d.preferences = m_preferences;
        d.preferences2 = m_preferences2;
        d.tradeId = TextOrNull(m_tradeId);
        d.tradeSize = m_tradeSize.GetValue();
        d.tradeTime = m_tradeTime;
        d.id = m_id;
        d.shortCode = TextOrNull(m_shortCode);
        d.requestId = m_requestId;
        d.goodUntilTimeOffset = m_timeOffset;
        d.userData = BytesOrNull(m_userData);
        d.userDataLength = static_cast<uint16_t>(m_userData.size());
        d.appUserData = BytesOrNull(m_appUserData);
        d.appUserDataLength = static_cast<uint16_t>(m_appUserData.size());
    }
    // A non-zero other id decides alone; otherwise side, price (within the
    // tolerance of KVDouble) and instrument (exactly; null as empty) must all
    // be equal.
    bool matches(unsigned int otherId, uint8_t otherSide, double otherPrice, const char* otherInstrument) const;

    static KVATUString TextOf(const char* text) { return KVATUString(text != nullptr ? text : ""); }
    static const char* TextOrNull(const KVATUString& s) { return s.empty() ? nullptr : s.c_str(); }
    static std::string BytesOf(const char* data, unsigned int len);
    static const char* BytesOrNull(const std::string& b) { return b.empty() ? nullptr : b.data(); }

    KVATUString m_instrument;
    KVDouble m_price;
    KVDouble m_size;
    uint8_t m_side = 0;  // an order's indicator
    uint32_t m_preferences;
    uint32_t m_preferences2 = 0;
    KVATUString m_tradeId;
    KVDouble m_tradeSize;
    int32_t m_tradeTime = 0;
    uint32_t m_id = 0;
    KVATUString m_shortCode;
    uint32_t m_requestId = 0;
    uint32_t m_timeOffset = 0;
    uint32_t m_tradingSystemId = 0;
    bool m_valid = false;
    std::string m_userData;
    std::string m_appUserData;
};

class OMBX_EXPORT KVATPOrder : public KVATPOrderMarketValues {
public:
    // Empty; preferences DEFAULT_ORDER_PREFERENCES.
    KVATPOrder();
    // A copy of the struct's members (see takeShared for the preferences);
    // never valid. The last argument has no effect.
    explicit KVATPOrder(const KVATI_ORDER_DESC& order, unsigned int defaultPreferences = 0, unsigned int = 0);
    KVATPOrder(const KVATPOrder& other) = default;
    KVATPOrder& operator=(const KVATPOrder& other) = default;
    virtual ~KVATPOrder();

    // A new copy; the caller deletes it.
    virtual KVATPOrder* Clone() const;
    // Zeroes `order` and points it at this object's values; the comments only
    // with `withComments`. Subsystem, settlement method and trading system
    // stay 0.
    virtual void FillOrder(KVATI_ORDER_DESC& order, bool withComments);
    // Nothing to release: a fill shares this object's own texts.
    virtual void ReleaseOrder(KVATI_ORDER_DESC& order);
    virtual bool Match(const KVATPOrder& other) const;
    virtual bool Match(const KVATI_ORDER_DESC& other) const;

    void SetIndicator(uint8_t v) { m_side = v; }
    const KVATUString& GetTradeId() const { return m_tradeId; }
    int32_t GetTradeTime() const { return m_tradeTime; }
    const KVATUString& GetShortCode() const { return m_shortCode; }
    const KVDouble& GetTradePrice() const { return m_tradePrice; }
    void SetTradePrice(const KVDouble& v) { m_tradePrice = v; }
    int32_t GetTradeSettlement() const { return m_tradeSettlement; }
    void SetTradeSettlement(int32_t v) { m_tradeSettlement = v; }
    const KVATUString& GetUserName() const { return m_userName; }
    void SetUserName(const KVATUString& v) { m_userName = v; }
    const KVDouble& GetAltPrice1() const { return m_altPrice1; }
    void SetAltPrice1(const KVDouble& v) { m_altPrice1 = v; }
    const KVDouble& GetAltPrice2() const { return m_altPrice2; }
    void SetAltPrice2(const KVDouble& v) { m_altPrice2 = v; }
    int32_t GetEndDate() const { return m_endDate; }
    void SetEndDate(int32_t v) { m_endDate = v; }
    unsigned int GetInstrumentIdType() const { return m_instrumentIdType; }
    void SetInstrumentIdType(unsigned int v) { m_instrumentIdType = v; }
    const KVATUString& GetInstrumentId() const { return m_instrumentId; }
    void SetInstrumentId(const KVATUString& v) { m_instrumentId = v; }
    const KVATUString& GetTradeComments() const { return m_tradeComments; }
    void SetTradeComments(const KVATUString& v) { m_tradeComments = v; }
    unsigned int GetTradeInfoType() const { return m_tradeInfoType; }
    void SetTradeInfoType(unsigned int v) { m_tradeInfoType = v; }
    const KVATUString& GetTradeInfo() const { return m_tradeInfo; }
    void SetTradeInfo(const KVATUString& v) { m_tradeInfo = v; }
    unsigned int GetSettlementType() const { return m_settlementType; }
    void SetSettlementType(unsigned int v) { m_settlementType = v; }
    const KVATUString& GetCounterpartyName() const { return m_counterpartyName; }
    void SetCounterpartyName(const KVATUString& v) { m_counterpartyName = v; }
    unsigned int GetCounterpartyId() const { return m_counterpartyId; }
    void SetCounterpartyId(unsigned int v) { m_counterpartyId = v; }
    const KVATUString& GetContactName() const { return m_contactName; }
    void SetContactName(const KVATUString& v) { m_contactName = v; }
    const KVATUString& GetContactTelephoneNumber() const { return m_contactTelephoneNumber; }
    void SetContactTelephoneNumber(const KVATUString& v) { m_contactTelephoneNumber = v; }
    unsigned int GetRejectionId() const { return m_rejectionId; }
    void SetRejectionId(unsigned int v) { m_rejectionId = v; }
    unsigned int GetTradingSystemId() const { return m_tradingSystemId; }
    void SetTradingSystemId(unsigned int v) { m_tradingSystemId = v; }
    const KVATUString& GetSettlementMethod() const { return m_settlementMethod; }
    void SetSettlementMethod(const KVATUString& v) { m_settlementMethod = v; }
    const KVDouble& GetBrokerage() const { return m_brokerage; }
    void SetBrokerage(const KVDouble& v) { m_brokerage = v; }
    int32_t GetPaymentDate() const { return m_paymentDate; }
    void SetPaymentDate(int32_t v) { m_paymentDate = v; }
    unsigned int GetInstProperties() const { return m_instProperties; }
    unsigned int GetTradeProperties() const { return m_tradeProperties; }
    void SetTradeProperties(unsigned int v) { m_tradeProperties = v; }
    double GetAssetSwapLevel() const { return m_assetSwapLevel; }
    void SetAssetSwapLevel(double v) { m_assetSwapLevel = v; }

    // The indicator's buy bit 0x4.
    bool IsBuy() const { return (m_side & 0x4) != 0; }
    bool IsSell() const { return !IsBuy(); }
    bool IsOmbrixAllOrNone() const { return (m_preferences & ORDER_COMPLETE_FILL_ONLY) != 0; }
    bool IsCancelAll() const { return (m_preferences & ORDER_CANCEL_ALL_FOR_ISSUE) != 0; }
    bool IsOmbrixTriggered() const { return (m_preferences & ORDER_IS_TRIGGERED) != 0; }
    bool IsOmbrixStop() const { return (m_preferences & ORDER_STOP) != 0; }
    bool IsOmbrixMIT() const { return (m_preferences & ORDER_MIT) != 0; }

private:
    uint8_t m_tradeSide = 0;
    KVDouble m_tradePrice;
    int32_t m_tradeSettlement = 0;
    KVATUString m_userName;
    KVDouble m_altPrice1;
    KVDouble m_altPrice2;
    int32_t m_endDate = 0;
    uint32_t m_instrumentIdType = 0;
    KVATUString m_instrumentId;
    KVATUString m_tradeComments;
    uint32_t m_tradeInfoType = 0;
    KVATUString m_tradeInfo;
    uint32_t m_settlementType = 0;
    KVATUString m_counterpartyName;
    uint32_t m_counterpartyId = 0;
    KVATUString m_contactName;
    KVATUString m_contactTelephoneNumber;
    uint32_t m_rejectionId = 0;
    KVDouble m_brokerage;
    KVATUString m_settlementMethod;
    int32_t m_paymentDate = 0;
    uint32_t m_instProperties = 0;
    uint32_t m_tradeProperties = 0;
    double m_assetSwapLevel = 0.0;
};

class OMBX_EXPORT KVATPMarket : public KVATPOrderMarketValues {
public:
    // Empty, not valid; preferences MARKET_SIZE_IS_TOTAL.
    KVATPMarket();
    // A copy of the struct's members (see takeShared for the preferences);
    // valid. The last argument has no effect.
    explicit KVATPMarket(const KVATI_MARKET_DESC& market, unsigned int defaultPreferences = 0, unsigned int = 0);
    // The given values, everything else empty; valid. Preferences 0 become
    // DEFAULT_ORDER_PREFERENCES.
    KVATPMarket(const KVATUString& instrument, const KVDouble& price, const KVDouble& size, uint8_t side,
                unsigned int preferences, unsigned int preferences2);
    KVATPMarket(const KVATPMarket& other) = default;
    KVATPMarket& operator=(const KVATPMarket& other) = default;
    virtual ~KVATPMarket();

    // A new copy; the caller deletes it.
    virtual KVATPMarket* Clone() const;
    // Zeroes `market` and points it at this object's values.
    virtual void FillMarket(KVATI_MARKET_DESC& market);
    // Nothing to release: a fill shares this object's own texts.
    virtual void ReleaseMarket(KVATI_MARKET_DESC& market);
    virtual bool Match(const KVATPMarket& other) const;
    virtual bool Match(const KVATI_MARKET_DESC& other) const;

    uint8_t GetSide() const { return m_side; }
    void SetSide(uint8_t v) { m_side = v; }

    // Side 1 is the bid.
    bool IsBid() const { return m_side == 1; }
    bool IsAsk() const { return !IsBid(); }
    bool IsOmbrixAllOrNone() const { return (m_preferences & MARKET_ALL_OR_NONE) != 0; }
    bool IsCancelAll() const { return (m_preferences & MARKET_CANCEL_ALL_FOR_ISSUE) != 0; }
};

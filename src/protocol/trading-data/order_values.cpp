/*
 * Copies order and market structs into self-contained objects and points structs back at the
 * values those objects hold. The struct constructors run takeShared for the common members, then
 * copy what only their own struct type has; FillOrder and FillMarket go the other way, with
 * fillShared first. Texts in a filled struct are pointers into the object, so a setter called
 * afterwards can leave them dangling. All Match overloads end in the one matches rule.
 */
#include "protocol/trading-data/order_values.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------- shared

std::string KVATPOrderMarketValues::BytesOf(const char* data, unsigned int len)
{
    // A null pointer gives an empty buffer whatever the length says, since building a string from
    // null with a non-zero length is undefined.
    if (data == nullptr)
        return std::string();
    // The cap keeps the size within the 16-bit length that fillShared writes: 70,000 bytes are cut
    // to 65,535, where an uncut length would wrap to 4,464.
    return std::string(data, std::min(len, MAX_USER_DATA));
}

KVATUString KVATPOrderMarketValues::GetUserData() const { return KVATUString(m_userData); }

KVATUString KVATPOrderMarketValues::GetAppUserData() const { return KVATUString(m_appUserData); }

void KVATPOrderMarketValues::SetUserData(const KVATUString& text) { m_userData = BytesOf(text.data(), text.length()); }

void KVATPOrderMarketValues::SetAppUserData(const KVATUString& text)
{
    m_appUserData = BytesOf(text.data(), text.length());
}

bool KVATPOrderMarketValues::matches(unsigned int otherId, uint8_t otherSide, double otherPrice,
                                     const char* otherInstrument) const
{
    // Only the other side's id is tested for zero, so the rule is not symmetric. With own id 0 and
    // other id 7 the answer is false without a look at the price; with own id 7 and other id 0 the
    // values are compared.
    if (otherId != 0)
        return m_id == otherId;
    return m_side == otherSide && m_price == otherPrice &&
           std::strcmp(m_instrument.c_str(), otherInstrument != nullptr ? otherInstrument : "") == 0;
}

// ---------------------------------------------------------------- order

KVATPOrder::KVATPOrder() : KVATPOrderMarketValues(DEFAULT_ORDER_PREFERENCES) {}

KVATPOrder::KVATPOrder(const KVATI_ORDER_DESC& o, unsigned int defaultPreferences, unsigned int)
    : KVATPOrderMarketValues(0)
{
    // The base can start with preferences 0 because takeShared replaces them: the struct's own
    // word, else defaultPreferences, else 0x4 | 0x400 = 0x404.
    takeShared(o, defaultPreferences);
    m_side = o.indicator;
    m_tradeSide = o.tradeSide;
    m_tradePrice = o.tradePrice;
    m_tradeSettlement = o.tradeSettlement;
    m_userName = TextOf(o.userName);
    m_altPrice1 = o.altPrice1;
    m_altPrice2 = o.altPrice2;
    m_endDate = o.endDate;
    m_instrumentIdType = o.instrumentIdType;
    m_instrumentId = TextOf(o.instrumentId);
    m_tradeComments = TextOf(o.tradeComments);
    m_tradeInfoType = o.tradeInfoType;
    m_tradeInfo = TextOf(o.tradeInfo);
    m_settlementType = o.settlementType;
    m_counterpartyName = TextOf(o.counterpartyName);
    m_counterpartyId = o.counterpartyId;
    m_contactName = TextOf(o.contactName);
    m_contactTelephoneNumber = TextOf(o.contactTelNo);
    m_rejectionId = o.rejectionId;
    m_brokerage = o.brokerage;
    m_settlementMethod = TextOf(o.settlementMethod);
    m_paymentDate = o.paymentDate;
    m_instProperties = o.instProperties;
    m_tradeProperties = o.tradeProperties;
    m_assetSwapLevel = o.assetSwapLevel;
}

KVATPOrder::~KVATPOrder() = default;

KVATPOrder* KVATPOrder::Clone() const { return new KVATPOrder(*this); }

void KVATPOrder::FillOrder(KVATI_ORDER_DESC& o, bool withComments)
{
    // Must come first: it resets the whole struct, so members assigned earlier would be lost. The
    // reset is also what leaves tradeComments null when withComments is false.
    fillShared(o);
    o.indicator = m_side;
    o.tradeSide = m_tradeSide;
    o.tradePrice = m_tradePrice.GetValue();
    o.tradeSettlement = m_tradeSettlement;
    o.userName = TextOrNull(m_userName);
    o.altPrice1 = m_altPrice1.GetValue();
    o.altPrice2 = m_altPrice2.GetValue();
    o.endDate = m_endDate;
    o.instrumentIdType = m_instrumentIdType;
    o.instrumentId = TextOrNull(m_instrumentId);
    if (withComments)
        o.tradeComments = TextOrNull(m_tradeComments);
    o.tradeInfoType = m_tradeInfoType;
    o.tradeInfo = TextOrNull(m_tradeInfo);
    o.settlementType = m_settlementType;
    o.counterpartyName = TextOrNull(m_counterpartyName);
    o.counterpartyId = m_counterpartyId;
    o.contactName = TextOrNull(m_contactName);
    o.contactTelNo = TextOrNull(m_contactTelephoneNumber);
    o.rejectionId = m_rejectionId;
    o.brokerage = m_brokerage.GetValue();
    o.paymentDate = m_paymentDate;
    o.instProperties = m_instProperties;
    o.tradeProperties = m_tradeProperties;
    o.assetSwapLevel = m_assetSwapLevel;
}

void KVATPOrder::ReleaseOrder(KVATI_ORDER_DESC&) {}

bool KVATPOrder::Match(const KVATPOrder& other) const
{
    return matches(other.m_id, other.m_side, other.m_price.GetValue(), other.m_instrument.c_str());
}

bool KVATPOrder::Match(const KVATI_ORDER_DESC& other) const
{
    return matches(other.id, other.indicator, other.price, other.instrument);
}

// ---------------------------------------------------------------- market

KVATPMarket::KVATPMarket() : KVATPOrderMarketValues(MARKET_SIZE_IS_TOTAL) {}

KVATPMarket::KVATPMarket(const KVATI_MARKET_DESC& m, unsigned int defaultPreferences, unsigned int)
    : KVATPOrderMarketValues(0)
{
    takeShared(m, defaultPreferences);
    m_side = m.side;
    // Set whatever the struct contains, as no member is checked; an order built from a struct
    // leaves the flag false.
    m_valid = true;
}

// Zero preferences turn into 0x404, so a caller who wants no bits at all has to call
// SetPreferences(0) afterwards. The second word is kept as given, 0 included.
KVATPMarket::KVATPMarket(const KVATUString& instrument, const KVDouble& price, const KVDouble& size, uint8_t side,
                         unsigned int preferences, unsigned int preferences2)
    : KVATPOrderMarketValues(preferences != 0 ? preferences : DEFAULT_ORDER_PREFERENCES)
{
    m_instrument = instrument;
    m_price = price;
    m_size = size;
    m_side = side;
    m_preferences2 = preferences2;
    m_valid = true;
}

KVATPMarket::~KVATPMarket() = default;

KVATPMarket* KVATPMarket::Clone() const { return new KVATPMarket(*this); }

void KVATPMarket::FillMarket(KVATI_MARKET_DESC& m)
{
    fillShared(m);
    m.side = m_side;
}

void KVATPMarket::ReleaseMarket(KVATI_MARKET_DESC&) {}

bool KVATPMarket::Match(const KVATPMarket& other) const
{
    return matches(other.m_id, other.m_side, other.m_price.GetValue(), other.m_instrument.c_str());
}

bool KVATPMarket::Match(const KVATI_MARKET_DESC& other) const
{
    return matches(other.id, other.side, other.price, other.instrument);
}

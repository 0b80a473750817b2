/*
 * Pins down the memory layout of the public descriptors, partly while compiling and partly in
 * tests. One macro list of types is expanded twice: into a static_assert per type, and into a
 * table of names whose length a test compares with a fixed number. The remaining tests take member
 * offsets and either pass them to a shared helper that demands strictly rising order, or check
 * exact distances, alignment and access through a pointer. They call no function of the API and
 * share no changing state, so their order does not matter.
 */
#include "api/ombx_api.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <type_traits>

namespace {

// Every descriptor of the public header, by name: a missing one fails the
// build, and each must stay plain data that C code can fill and copy.
#define OMBX_DESCRIPTORS(X)                                                                                                                          \
    X(KVATI_CMD_STATUS_DESC)                                                                                                                         \
    X(KVATI_ORDER_DESC) X(KVATI_MARKET_DESC) X(KVATI_ORDER_GROUP_DESC) X(KVATI_2WAY_ORDER_DESC) X(KVATI_TRADE_SETTINGS_DESC) X(                      \
        KVATI_PI_BENEFIT_DESC) X(KVATI_INSTRUMENT_DATA_DESC) X(KVATI_FIELD_DESC) X(KVATI_FIELD_VALUE) X(KVATI_DECODE_DATA_DESC)                      \
        X(KVATI_CLASSIFICATION_DESC) X(KVATI_TIER_AVAILABILITY_DESC) X(KVATI_MARKET_AVAILABILITY_DESC) X(                                            \
            KVATI_TRACE_HOP_DESC) X(KVATI_MARKET_TRACE_ROUTE_DESC) X(KVATI_BLOCK_TRADE_DESC) X(KVATI_SALESMAN_ORDER_DESC)                            \
            X(KVATI_CREDIT_REJECT_DETAILS_DESC) X(KVATI_EXT_PROPERTY_ORDERINFO_DESC) X(KVATI_EXT_PROPERTY_DESC) X(                                   \
                KVATI_ENERGY_TRADE_DESC) X(KVATI_FX_TRADE_DESC) X(KVATI_FX_OPTION_TRADE_DESC) X(KVATI_TSWAP_DESC)                                    \
                X(KVATI_RQBX_ORDER_DESC) X(KVATI_BELLAM_REPO_DESC) X(KVATI_OMBX_REPO_DESC) X(KVATI_OMBX_REPO_TRADE_DESC) X(                          \
                    KVATI_IRD_TRADE_DESC) X(KVATI_IRD_PRODUCT_DESC) X(KVATI_IRD_IRS_TRADE_DESC) X(KVATI_IRD_OIS_TRADE_DESC)                          \
                    X(KVATI_IRD_FRA_TRADE_DESC) X(KVATI_IRD_SWAPTION_TRADE_DESC) X(KVATI_IRD_CAPSFLOORS_TRADE_DESC) X(                               \
                        KVATI_CDS_TRADE_DESC) X(KVATI_CDS_INDEX_OPTION_TRADE_DESC) X(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC)                             \
                        X(KVATI_COMMISSION_DESC) X(KVATI_UST_COMMISSION_DESC) X(KVATI_UST_COMMISSION_ENTRY_DESC) X(                                  \
                            KVATI_DD_REQUEST_DESC) X(KVATI_DD_QUOTE_DESC) X(KVATI_DD_RANK_DESC) X(KVATI_DD_QUOTE_RANK_DESC)                          \
                            X(KVATI_DD_DETAILS_DESC) X(KVATI_TEXTNOTIFY_DESC) X(KVATI_INSTRUMENTNOTIFY_DESC) X(                                      \
                                KVATI_INSTRUMENT_DESC) X(KVATI_INSTRUMENT_LIST_DESC) X(KVATI_INSTRUMENT_QUERY_DESC)                                  \
                                X(KVATI_INSTRUMENT_QUERY_RESULT) X(KVATI_QUERY_DESC) X(KVATI_QUERY_PARAMS) X(                                        \
                                    KVATI_QUERY_INSTRUMENT_PARAMS) X(KVATI_QUERY_TRADE_PARAMS) X(KVATI_QUERY_CALCULATION_PARAMS)                     \
                                    X(KVATI_QUERY_LIST_PARAMS) X(KVATI_SNAPSHOT_QUERY_DESC) X(KVATI_TRADE_BROKER_QUERY_DESC) X(                      \
                                        KVATI_QUERY_RESULT_DESC) X(KVATI_COMMISSION_TABLE_ENTRY_DESC) X(KVATI_CUSTOMER_TYPE_DESC)                    \
                                        X(KVATI_CUSTOMER_TYPE_LIST_DESC) X(KVATI_SWAP_INST_TYPE_DESC) X(                                             \
                                            KVATI_SWAP_INST_TYPE_LIST_DESC) X(KVATI_LTI_STRIKE_PRICE_LIST_DESC)                                      \
                                            X(KVATI_LTI_PROBABILITY_DESC) X(KVATI_LTI_PROBABILITY_LIST_DESC) X(                                      \
                                                KVATI_LTI_LIMIT_ORDER_DESC) X(KVATI_LTI_LIMIT_ORDER_BOOK_DESC)                                       \
                                                X(KVATI_TRADE_LIST_DESC) X(KVATI_LTI_QUERY_DESC) X(                                                  \
                                                    KVATI_CUSTOM_INSTRUMENT_DESC) X(KVATI_CUSTOM_INST_ATTRIBUTE_DESC)                                \
                                                    X(KVATI_CUSTOM_INST_DEFINITION_DESC) X(KVATI_WATERFALL_DESC) X(                                  \
                                                        KVATI_WATERFALL_PARTICIPANTS_DESC) X(KVATI_IDENTIFICATION_DESC)                              \
                                                        X(KVATI_INTERNAL_IDENTIFICATION_DESC) X(KVATI_API_CONNECTION_INFO_DESC) X(                   \
                                                            KVATI_PRIVATE_LOGIN_INFO_DESC) X(KVATI_LOGIN_LEGAL_ENTITY_DESC)                          \
                                                            X(KVATI_TRADING_SYS_DESC) X(KVATI_FEATURE_LIST_DESC) X(                                  \
                                                                KVATI_FEATURE_SET_DESC) X(KVATI_INTERNAL_CONNECT_INFO)                               \
                                                                X(KVATI_CHECKOUT_BUSINESS_INFO_DESC) X(                                              \
                                                                    KVATI_EXCHANGE_INFO_DESC) X(KVATI_COMPONENT_VERSION_DESC)                        \
                                                                    X(KVATI_APP_RELEASE_INFO_DESC) X(                                                \
                                                                        KVATI_USER_INFO_DESC) X(KVATI_LE_INFO_DESC)                                  \
                                                                        X(KVATI_LEGAL_ENTITY_DESC) X(                                                \
                                                                            KVATI_LEGAL_ENTITY_LIST_DESC)                                            \
                                                                            X(KVATI_OBSERVER_USER_INFO_DESC) X(                                      \
                                                                                KVATI_USER_DETAILS_DESC)                                             \
                                                                                X(KVATI_USER_ATTRIBUTE_DESC) X(                                      \
                                                                                    KVATI_STRING_LIST_DESC) X(KVATI_PARTICIPANT_DESC)                \
                                                                                    X(KVATI_PARTICIPANT_LIST_DESC) X(                                \
                                                                                        KVATI_FTX_REQUEST_DESC)                                      \
                                                                                        X(KVATI_FTX_STATUS_DESC) X(                                  \
                                                                                            KVATI_SERVICE_LIST_DESC)                                 \
                                                                                            X(KVATI_SERVICE_DESC) X(                                 \
                                                                                                KVATI_TRADING_SESSION_INFO_DESC)                     \
                                                                                                X(KVATI_CREDIT_STATUS_DESC) X(                       \
                                                                                                    KVATI_EXCHANGE_ACCOUNT_DESC)                     \
                                                                                                    X(KVATI_EXCHANGE_ACCOUNT_LIST_DESC)              \
                                                                                                        X(KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC)     \
                                                                                                            X(KVATI_DD_SYSTEM_ATTRIBUTES_DESC)       \
                                                                                                                X(KVATI_SUBSCRIBED_USER_UPDATE_DESC) \
                                                                                                                    X(KVATI_USER_TRACE_ROUTE_DESC)

// Trivial means that the type needs no constructor and can be cleared with memset or copied byte
// by byte. Standard layout means that offsetof is well defined and that the first member starts at
// the address of the whole. A default member initialiser, a std::string member or a virtual
// function in a descriptor would stop the build here. The type name is turned into text and joined
// to the rest of the message, so the compiler names the offending type.
#define OMBX_PLAIN_DATA(T) static_assert(std::is_trivial_v<T> && std::is_standard_layout_v<T>, #T " is not plain data");
// The semicolon is part of the macro, so the list expands to complete declarations and needs none
// at the end. A type that is only forward declared fails too, because both traits need its full
// definition.
OMBX_DESCRIPTORS(OMBX_PLAIN_DATA)
#undef OMBX_PLAIN_DATA

#define OMBX_NAME(T) #T,
const char* const kDescriptorNames[] = {OMBX_DESCRIPTORS(OMBX_NAME)};
#undef OMBX_NAME

// Adding a type to the list means raising this number in the same change, and removing one means
// lowering it. The literal is unsigned because std::size returns an unsigned type, which avoids a
// comparison of mixed signs.
TEST(DescriptorHeader, DeclaresEveryDescriptorOnceAsPlainData)
{
    // The list above is the header's inventory; the static_asserts did the
    // checking, this keeps the count in sight when a family grows.
    EXPECT_EQ(std::size(kDescriptorNames), 114u);
}

// True when the offsets strictly ascend: the members lie in the listed order.
bool Ascending(std::initializer_list<std::size_t> offsets)
{
    // Null means that no offset has been seen yet. A special starting number would not do, since 0
    // is a valid offset for a first member.
    const std::size_t* previous = nullptr;
    // The loop variable must stay a reference. Its address is kept for the next round, and that
    // address has to lead to the list's own element, which lives for the whole call. With a copy,
    // the pointer would outlive the variable it came from.
    for (const std::size_t& offset : offsets) {
        // Equal offsets fail as well, so a member listed twice or two members sharing storage are
        // caught. For example, 0, 8, 16 passes, while 0, 8, 8 returns false at the third value.
        if (previous != nullptr && offset <= *previous)
            return false;
        previous = &offset;
    }
    // Lists with no element or just one also end here and count as ascending.
    return true;
}

// Guards the relative order of members in the order and market descriptors. Moving a member in the
// header would still let callers compile, yet a program built earlier would keep writing to the
// old places. Only order is compared: a new member between two listed ones shifts the offsets and
// still passes, whereas a renamed or removed one stops the build.
TEST(DescriptorHeader, OrderMembersLieInDeclaredOrder)
{
#define O(m) offsetof(KVATI_ORDER_DESC, m)
    // The braces sit inside the parentheses of the helper call, which keeps the preprocessor from
    // splitting the list at its commas. The helper returns one bool, so a failure does not say
    // which pair is out of order. The market check below still runs, because EXPECT_TRUE does not
    // end the test.
    EXPECT_TRUE(Ascending({O(instrument),
                           O(price),
                           O(size),
                           O(indicator),
                           O(preferences),
                           O(preferences2),
                           O(tradeId),
                           O(tradeSize),
                           O(tradeTime),
                           O(tradeSide),
                           O(tradePrice),
                           O(tradeSettlement),
                           O(settlementDate),
                           O(tradeReference),
                           O(tradeConfirmOperation),
                           O(legId),
                           O(legCount),
                           O(tradeVersion),
                           O(id),
                           O(subsystem),
                           O(userData),
                           O(userDataLength),
                           O(appUserData),
                           O(appUserDataLength),
                           O(userName),
                           O(shortCode),
                           O(toPrice),
                           O(altPrice1),
                           O(altPrice2),
                           O(requestId),
                           O(repoEndDate),
                           O(endDate),
                           O(instrumentIdType),
                           O(instrumentId),
                           O(tradeComments),
                           O(tradeInfoType),
                           O(tradeInfo),
                           O(settlementType),
                           O(orderInfoType),
                           O(orderInfo),
                           O(counterpartyName),
                           O(counterpartyId),
                           O(contactName),
                           O(contactTelNo),
                           O(rejectionId),
                           O(tradingSystemId),
                           O(settlementMethod),
                           O(brokerage),
                           O(paymentDate),
                           O(instProperties),
                           O(tradeProperties),
                           O(priceImprovement),
                           O(clientCheckoutFlags),
                           O(traderId),
                           O(basketId),
                           O(basketActions),
                           O(requestorName),
                           O(originatorName),
                           O(instrumentData),
                           O(clearerTradeId),
                           O(piBenefit),
                           O(creationTime),
                           O(allocationInfo),
                           O(dealStructure),
                           O(tradeType),
                           O(pricingMethod),
                           O(executionPrice),
                           O(goodUntilTimeOffset),
                           O(tradeSettings),
                           O(assetSwapLevel),
                           O(reserveMinSize),
                           O(reserveMaxSize),
                           O(reserveInitialSize),
                           O(yield),
                           O(bicCode),
                           O(contraTradeReference),
                           O(firstPayerDtccId),
                           O(buyerDtccId),
                           O(sellerDtccId),
                           O(brokerDtccId)}));
#undef O
#define M(m) offsetof(KVATI_MARKET_DESC, m)
    // Members with the same name do not stand in the same relative place as in the order
    // descriptor. The alternative prices come after the request id here but before it there, and
    // the trade reference is last in this list but follows the settlement date in the other. One
    // list therefore cannot be derived from the other.
    EXPECT_TRUE(Ascending({M(instrument),
                           M(price),
                           M(size),
                           M(side),
                           M(preferences),
                           M(preferences2),
                           M(tradeId),
                           M(tradeSize),
                           M(tradeTime),
                           M(id),
                           M(subsystem),
                           M(userData),
                           M(userDataLength),
                           M(appUserData),
                           M(appUserDataLength),
                           M(shortCode),
                           M(requestId),
                           M(tradingSystemId),
                           M(priceImprovement),
                           M(marketInfoType),
                           M(marketInfo),
                           M(altPrice1),
                           M(altPrice2),
                           M(basketId),
                           M(basketActions),
                           M(userName),
                           M(requestorName),
                           M(originatorName),
                           M(creationTime),
                           M(allocationInfo),
                           M(executionPrice),
                           M(goodUntilTimeOffset),
                           M(tradeSettings),
                           M(reserveMinSize),
                           M(reserveMaxSize),
                           M(reserveInitialSize),
                           M(tradeReference)}));
#undef M
}

// Unlike the long lists above, some of these are selections. The request and the quote both have
// an instrument member that is not listed, so its position is not checked here. What is tested is
// how the listed members stand relative to each other.
TEST(DescriptorHeader, DealingAndConnectMembersKeepTheWireCodesOrder)
{
    // The owner's mapped user id stands before the owner type; the two-way
    // order keeps its trading system after the instrument.
#define R(m) offsetof(KVATI_DD_REQUEST_DESC, m)
    // In the request the owner comes after the counterparties, and so after the mapped user id and
    // the owner type.
    EXPECT_TRUE(Ascending({R(actionType), R(ownerUserId), R(ownerType), R(textNotify), R(wexaSpread), R(classification),
                           R(numCounterparties), R(counterparties), R(owner), R(counterpartyStateAsk),
                           R(instrumentClassification), R(userName), R(orderInfoType), R(orderInfo), R(creationTime),
                           R(allocationInfo)}));
#undef R
#define Q(m) offsetof(KVATI_DD_QUOTE_DESC, m)
    // In the quote the owner comes early, ahead of the mapped user id and the owner type, which is
    // the reverse of the request. Code that handles both must go by member names and not assume a
    // common block.
    EXPECT_TRUE(
        Ascending({Q(rfqId), Q(owner), Q(legalEntity), Q(legalEntityShortName), Q(ownerUserId), Q(ownerType), Q(spread),
                   Q(counterpartyStateBid), Q(counterpartyStateAsk), Q(instrumentClassification), Q(userName)}));
#undef Q
    // Other members may lie between these three. The propagation member, for one, is not in the
    // list.
    EXPECT_TRUE(
        Ascending({offsetof(KVATI_2WAY_ORDER_DESC, instrument), offsetof(KVATI_2WAY_ORDER_DESC, tradingSystemId),
                   offsetof(KVATI_2WAY_ORDER_DESC, priceSpread)}));
#define C(m) offsetof(KVATI_INTERNAL_CONNECT_INFO, m)
    // The trade settings and the checkout business are structures embedded by value. If one of
    // them grows, the members after it move, but this check still passes because it compares only
    // where members start.
    EXPECT_TRUE(Ascending({C(connectionId), C(tradingSystemId), C(tradingSystemDescription), C(tradeControlFlags),
                           C(externalTradeControlFlags), C(tradeSettings), C(supportedPreferences),
                           C(supportedPreferences2), C(internalTradeControlFlags), C(numInstrumentTypes),
                           C(instrumentTypes), C(numFeatures), C(features), C(checkoutBusiness), C(contributionMask),
                           C(minOutrightTime), C(tickerGroup), C(tradeModifyFlags), C(defaultInstrumentData)}));
#undef C
#define P(m) offsetof(KVATI_PARTICIPANT_DESC, m)
    // The reserved member is named as well, so it can be neither dropped nor moved past its
    // neighbours without a failure here or in the build.
    EXPECT_TRUE(
        Ascending({P(connectionId), P(size), P(flags), P(extValue), P(counterpartyState), P(reserved), P(extInfo)}));
#undef P
    // Strictly rising offsets also show that the parameters and the typeData pointer have separate
    // storage. Filling one leaves the other intact, which a union of the two would not allow.
    EXPECT_TRUE(Ascending({offsetof(KVATI_QUERY_DESC, queryType), offsetof(KVATI_QUERY_DESC, params),
                           offsetof(KVATI_QUERY_DESC, typeData)}));
}

// Goes beyond order and fixes exact distances for the two pairs of days and status. If the
// password days start at offset 40, the password status must be at 42, the user id days at 44 and
// the user id status at 46. Each pair then fills one four-byte word. On a little-endian machine
// with sixteen-bit members, 30 days and status 1 read as the single number 1 * 65536 + 30 = 65566.
TEST(DescriptorHeader, LoginRecordPairsTheStatusWithItsDaysInOneWord)
{
#define L(m) offsetof(KVATI_PRIVATE_LOGIN_INFO_DESC, m)
    EXPECT_TRUE(
        Ascending({L(sessionId), L(tradingSystems), L(connectionMode), L(userName), L(userType), L(lastLoginTime),
                   L(passwordHint), L(passwordDaysToExpiry), L(passwordStatus), L(userIdDaysToExpiry), L(userIdStatus),
                   L(legalEntityName), L(legalEntityShortName), L(fullUserName), L(legalEntity)}));
    // The distances below are not enough by themselves. A pair at offsets 42 and 44 would still be
    // two bytes apart but would straddle two words, so the start has to be a multiple of four.
    EXPECT_EQ(L(passwordDaysToExpiry) % 4, 0u);
    // A distance of two leaves no room for anything wider than sixteen bits in the days member.
    // Widening it would still pass the order check above and would fail here.
    EXPECT_EQ(L(passwordStatus), L(passwordDaysToExpiry) + 2);
    // The second word follows directly, which limits the password status to two bytes and rules
    // out a new member between the pairs.
    EXPECT_EQ(L(userIdDaysToExpiry), L(passwordDaysToExpiry) + 4);
    EXPECT_EQ(L(userIdStatus), L(userIdDaysToExpiry) + 2);
#undef L
}

// An option holds an ordinary trade as its first member, so code that knows only the trade can
// read an option through the same pointer. The test writes through the option and reads back
// through a trade pointer. Putting any member ahead of the embedded trade would break this.
TEST(DescriptorHeader, FxOptionReadsAsItsFxTrade)
{
    // The empty braces set all members to zero, so nothing read later is left over from the stack.
    KVATI_FX_OPTION_TRADE_DESC option{};
    option.fxTrade.productType = 3;
    option.fxTrade.buyAmount = 1.5e6;
    option.fxTrade.brokerageCurrency = "EUR";
    // This member belongs to the option and not to the trade. It is written last, so if its
    // storage overlapped the trade, the values read below could change.
    option.exerciseStyle = 2;
    EXPECT_EQ(offsetof(KVATI_FX_OPTION_TRADE_DESC, fxTrade), 0u);

    // Going through an untyped pointer drops the option's type, as happens when details are handed
    // over as a bare address. The cast back to a trade is valid because a standard layout
    // structure and its first member share one address.
    const void* info = &option;
    const KVATI_FX_TRADE_DESC* trade = static_cast<const KVATI_FX_TRADE_DESC*>(info);
    EXPECT_EQ(trade->productType, 3u);
    // Exact comparison works because 1500000 is a whole number that floating point represents
    // without rounding.
    EXPECT_EQ(trade->buyAmount, 1.5e6);
    // Compares the characters and not the addresses, so it does not depend on whether equal
    // literals share storage.
    EXPECT_STREQ(trade->brokerageCurrency, "EUR");
}

// Checks that these members start where a double may be stored. Where the alignment of double is
// 8, offsets 8 and 16 pass while 12 fails. Compilers insert the needed padding themselves for a
// member that contains a double, but a packing directive around the header could remove it. The
// four checks are independent, so one run reports all the members that are out of place.
TEST(DescriptorHeader, UnionsAndValuesSitOnDoubleBoundaries)
{
    // The id and type come first in a field, so padding may be needed before the value to reach
    // the boundary.
    EXPECT_EQ(offsetof(KVATI_FIELD_DESC, value) % alignof(double), 0u);
    EXPECT_EQ(offsetof(KVATI_IRD_TRADE_DESC, product) % alignof(double), 0u);
    EXPECT_EQ(offsetof(KVATI_CUSTOM_INST_ATTRIBUTE_DESC, value) % alignof(double), 0u);
    // Here a plain member is checked, and not a value chosen by a type code as in the lines above.
    EXPECT_EQ(offsetof(KVATI_INSTRUMENTNOTIFY_DESC, countdown) % alignof(double), 0u);
}

}  // namespace

/*
 * Exercises the record that turns an order struct into wire fields and back. Structs go through
 * pack under a command, and the ids, types and values written are compared with expected lists;
 * received fields go through decode, after which getOrder hands out the struct completed with the
 * descriptions gathered on the way. Extra order information comes in numbered kinds, and the tests
 * pin which kind wins and what is written for it. The remaining tests settle ownership: what a
 * wrapped struct, a copy and a clone borrow or own.
 */
#include "protocol/trading-data/order_desc_info.h"

#include "protocol/trading-data/cds_trade_desc.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/fx_trade_desc.h"
#include "protocol/trading-data/ird_trade_desc.h"
#include "protocol/trading-data/repo_desc.h"
#include "support/error_test_support.h"
#include "support/member_table_test_support.h"
#include "support/order_samples.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

typedef KVATPOrderDescInfo O;

// Pack chooses fields by command. Of these, kOrderExecuted and kTradeConfirmation bring in the
// trade group; the other three are used to show that it stays out.
constexpr unsigned int kSubmit = 1;
constexpr unsigned int kSubmitOrder = 4;
constexpr unsigned int kOrderRejected = 11;
constexpr unsigned int kOrderExecuted = 12;
constexpr unsigned int kTradeConfirmation = 14;

// Everything but price and size stays zero or null, and the zeros in Head() and TradeGroup()
// depend on that.
KVATI_ORDER_DESC Order()
{
    KVATI_ORDER_DESC o = {};
    o.price = 101.5;
    o.size = 5;
    return o;
}

// The record wrapped around the order is a temporary, so each call packs from a fresh state and
// nothing carries over between two commands.
std::vector<KVWritten> Packed(const KVATI_ORDER_DESC& order, unsigned int command)
{
    return Written([&](KVATUByteStream& s) { O(order).pack(s, command); });
}

// What pack writes for Order() under a command without the trade group, in wire order. Its zeros
// come from members that are written whatever their value, so a change to Order() has to be
// repeated here.
std::vector<KVWritten> Head()
{
    return {{O::MSGTYPE, KVATUField::Byte, "2"},       {O::PRICE, KVATUField::Decimal, "101.5"},
            {O::SIZE, KVATUField::Decimal, "5"},       {O::INDICATOR, KVATUField::Byte, "0"},
            {O::ID, KVATUField::UInt32, "0"},          {O::TRADE_PREF, KVATUField::UInt32, "0"},
            {O::TRADE_PREF2, KVATUField::UInt32, "0"}, {O::SUBSYSTEM, KVATUField::UInt32, "0"},
            {O::REQUEST_ID, KVATUField::UInt32, "0"}};
}

// The fields that follow the head for an execution or a confirmation of a zeroed order.
// TRADE_CONFIRM_OPERATION belongs here because 0 is written, whereas 1 is not.
std::vector<KVWritten> TradeGroup()
{
    return {{O::SIZE_DONE, KVATUField::Decimal, "0"},
            {O::TRADE_TIME, KVATUField::DateTime, "0"},
            {O::TRADE_SIDE, KVATUField::Byte, "0"},
            {O::TRADE_PRICE, KVATUField::Decimal, "0"},
            {O::TRADE_SETTLEMENT, KVATUField::DateTime, "0"},
            {O::SETTLEMENT_DATE, KVATUField::UInt32, "0"},
            {O::TRADE_CONFIRM_OPERATION, KVATUField::UInt16, "0"},
            {O::END_DATE, KVATUField::DateTime, "0"},
            {O::INSTRUMENT_ID_TYPE, KVATUField::UInt32, "0"},
            {O::TRADE_INFO_TYPE, KVATUField::UInt32, "0"}};
}

// The first list is taken by value and extended, so the caller's list keeps its content and calls
// can be nested.
std::vector<KVWritten> Joined(std::vector<KVWritten> a, const std::vector<KVWritten>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows written with `id`.
std::vector<KVWritten> WithId(const std::vector<KVWritten>& fields, uint16_t id)
{
    // The written order is kept, so repeated ids can be compared in sequence, and an empty result
    // means the id was not written at all.
    std::vector<KVWritten> out;
    for (const KVWritten& w : fields)
        if (w.id == id)
            out.push_back(w);
    return out;
}

// A record decoded from received fields, which it points into. MSGTYPE marks
// a record in a message and is the message's to read.
std::unique_ptr<O> Decoded(const std::unique_ptr<KVReceivedFields>& received)
{
    std::unique_ptr<O> record(new O());
    for (const KVATPField& f : received->fields()) {
        if (f.Id() != O::MSGTYPE) {
            // EXPECT and not ASSERT, because the fatal assertions of the test library can only
            // return from a function with no return value.
            EXPECT_TRUE(record->decode(f)) << std::hex << f.Id();
        }
    }
    return record;
}

// Packs the order and returns the result as received fields. The caller has to hold on to them for
// as long as it uses a record decoded from them.
std::unique_ptr<KVReceivedFields> Sent(const KVATI_ORDER_DESC& order, unsigned int command)
{
    return KVReceivedFields::Of([&](KVATUByteStream& s) { O(order).pack(s, command); });
}

}  // namespace

// ---------------------------------------------------------------- pack

TEST(OrderDescInfo, GoldenFieldsByCommandAndKind)
{
    // These two texts are null in the plain order. Once set, they appear in a confirmation between
    // the head and the trade group.
    KVATI_ORDER_DESC withCounterparty = Order();
    withCounterparty.counterpartyName = "CP";
    withCounterparty.settlementMethod = "SM";

    uint16_t ids[] = {5, 6, 7};
    // The array, its count 3 and the band 2. On the wire the band comes first, then one
    // COUNTERPARTY_ID field for each array entry: 5, 6, 7.
    KVATI_CREDIT_REJECT_DETAILS_DESC reject = {ids, 3, 2};
    KVATI_ORDER_DESC rejected = Order();
    rejected.orderInfoType = KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS;
    rejected.orderInfo = &reject;

    struct Row {
        const char* name;
        const KVATI_ORDER_DESC* order;
        unsigned int command;
        std::vector<KVWritten> expected;
    } rows[] = {
        {"plain order", nullptr, kSubmit, Head()},
        {"executed", nullptr, kOrderExecuted, Joined(Head(), TradeGroup())},
        {"not a trade command", nullptr, kSubmitOrder, Head()},
        {"confirmation", &withCounterparty, kTradeConfirmation,
         Joined(Joined(Head(), {{O::COUNTERPARTY_NAME, KVATUField::String, "CP"},
                                {O::SETTLEMENT_METHOD, KVATUField::String, "SM"}}),
                TradeGroup())},
        {"credit reject", &rejected, kOrderRejected,
         Joined(Head(), {{O::ORDER_INFO_TYPE, KVATUField::UInt32, "3"},
                         {O::CREDIT_BAND, KVATUField::UInt16, "2"},
                         {O::COUNTERPARTY_ID, KVATUField::UInt16, "5"},
                         {O::COUNTERPARTY_ID, KVATUField::UInt16, "6"},
                         {O::COUNTERPARTY_ID, KVATUField::UInt16, "7"},
                         {O::REJECTION_ID, KVATUField::Int32, "0"}})},
    };
    const KVATI_ORDER_DESC plain = Order();
    // A row with a null order uses the plain one, so only the rows that need special members name
    // a struct.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.expected, Packed(r.order ? *r.order : plain, r.command));
    }
    // A record that holds nothing writes nothing, not even MSGTYPE. That differs from a zeroed
    // order, whose always-written members go out as zeros.
    EXPECT_TRUE(Written([](KVATUByteStream& s) { O().pack(s, kSubmit); }).empty());
}

TEST(OrderDescInfo, AnEnergyCounterpartyIsWrittenOnceFromTheEnergyStruct)
{
    KVATI_ENERGY_TRADE_DESC energy = {};
    energy.energyCounterpartyName = "ENERGY CP";
    energy.energyCounterpartyId = 9;
    KVATI_ORDER_DESC o = Order();
    o.orderInfoType = KVATI_ORDER_INFO_ENERGY_TRADE;
    o.orderInfo = &energy;
    // Both structs carry a counterparty under the same two wire ids. The energy struct's name and
    // 9 must win, and the one-entry results below show that the order's name and 3 were not sent
    // as well.
    o.counterpartyName = "ORDER CP";
    o.counterpartyId = 3;
    o.contactName = "CONTACT";
    const std::vector<KVWritten> out = Packed(o, kTradeConfirmation);
    EXPECT_EQ((std::vector<KVWritten>{{O::COUNTERPARTY_NAME, KVATUField::String, "ENERGY CP"}}),
              WithId(out, O::COUNTERPARTY_NAME));
    EXPECT_EQ((std::vector<KVWritten>{{O::COUNTERPARTY_ID, KVATUField::UInt32, "9"}}), WithId(out, O::COUNTERPARTY_ID));
    // The energy struct's contact is null: the order's goes in the counterparty block.
    EXPECT_EQ((std::vector<KVWritten>{{O::CONTACT_NAME, KVATUField::String, "CONTACT"}}), WithId(out, O::CONTACT_NAME));
    // Its three always-written texts go as "" when null.
    for (uint16_t id : {O::ENERGY_SHORT_LOCATION, O::ENERGY_PRICE_MECHANISM, O::TIME_ZONE})
        EXPECT_EQ((std::vector<KVWritten>{{id, KVATUField::String, ""}}), WithId(out, id));
}

TEST(OrderDescInfo, ConditionsDecideWhichFieldsAreWritten)
{
    typedef std::function<void(KVATI_ORDER_DESC&)> Setup;
    // The execution time 77, then three texts of the buyer and three of the seller, each different
    // so that a mix-up of sides shows in the value.
    KVATI_BLOCK_TRADE_DESC block = {77, "BS", "BM", "BC", "SS", "SM", "SC"};
    KVATI_EXT_PROPERTY_DESC props[2] = {};
    props[0].propertyId = 1;
    props[0].propertyType = KVATUField::UInt32;
    props[0].value.u32 = 44;
    props[1].propertyId = 2;
    // Pack leaves out a property of this type, yet NUM_PREFERENCES still says 2: it gives the
    // length of the array, not the number of properties written.
    props[1].propertyType = KVATUField::EncryptedString;
    KVATI_EXT_PROPERTY_ORDERINFO_DESC ext = {2, props};
    // Builds a setup that differs only in the indicator: 4 writes no block fields, 5 the buyer's,
    // 6 the seller's and 7 both. The block is captured by reference and so has to outlive the
    // rows; the indicator is captured by value because the parameter is gone when the setup runs.
    const auto blockWith = [&](uint8_t indicator) {
        return Setup([&block, indicator](KVATI_ORDER_DESC& o) {
            o.indicator = indicator;
            o.orderInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
            o.orderInfo = &block;
        });
    };
    // An empty values list demands that the field is absent, while {"0"} demands a zero that is
    // really written. Many rows come in pairs that show a condition met and not met.
    struct Row {
        const char* name;
        Setup setup;
        unsigned int command;
        uint16_t id;
        std::vector<std::string> values;  // of every field with the id, in order
    } rows[] = {
        {"to price stands in", [](KVATI_ORDER_DESC& o) { o.toPrice = 99.25; }, kSubmit, O::ALT_PRICE_1, {"99.25"}},
        {"alt price wins",
         [](KVATI_ORDER_DESC& o) {
             // Both prices compete for one wire field. toPrice is used only when altPrice1 is not
             // set, so here 98 is sent and 99.25 is not.
             o.toPrice = 99.25;
             o.altPrice1 = 98;
         },
         kSubmit,
         O::ALT_PRICE_1,
         {"98"}},
        {"no alt price", [](KVATI_ORDER_DESC&) {}, kSubmit, O::ALT_PRICE_1, {}},
        {"NaN alt price counts as 0",
         [](KVATI_ORDER_DESC& o) {
             // NaN is not equal to 0, so a plain test for non-zero would take it for a set price.
             // Here it must count as unset and let 1.5 through.
             o.altPrice1 = std::numeric_limits<double>::quiet_NaN();
             o.toPrice = 1.5;
         },
         kSubmit,
         O::ALT_PRICE_1,
         {"1.5"}},
        {"reserve sizes when asked",
         [](KVATI_ORDER_DESC& o) { o.preferences2 = O::USE_RESERVE_SIZE; },
         kSubmit,
         O::RESERVE_MAX_SIZE,
         {"0"}},
        {"reserve sizes otherwise not",
         [](KVATI_ORDER_DESC& o) { o.reserveMaxSize = 4; },
         kSubmit,
         O::RESERVE_MAX_SIZE,
         {}},
        {"price improvement",
         [](KVATI_ORDER_DESC& o) { o.preferences = O::PRICE_IMPROVEMENT; },
         kSubmit,
         O::PI_INCREMENTS,
         {"0"}},
        {"requestor needs a managed order",
         [](KVATI_ORDER_DESC& o) { o.requestorName = "R"; },
         kSubmit,
         O::REQUESTOR_NAME,
         {}},
        {"requestor of a managed order",
         [](KVATI_ORDER_DESC& o) {
             // The name alone is not enough: without the MANAGED_ORDER bit, the row before this
             // one expects no field.
             o.requestorName = "R";
             o.preferences = O::MANAGED_ORDER;
         },
         kSubmit,
         O::REQUESTOR_NAME,
         {"R"}},
        {"good-until offset needs its preference",
         [](KVATI_ORDER_DESC& o) { o.goodUntilTimeOffset = 5; },
         kSubmit,
         O::GOOD_UNTIL_TIME_OFFSET,
         {}},
        {"basket id with actions", [](KVATI_ORDER_DESC& o) { o.basketActions = 1; }, kSubmit, O::BASKET_ID, {"0"}},
        {"new transaction not sent",
         [](KVATI_ORDER_DESC& o) { o.tradeConfirmOperation = 1; },
         kTradeConfirmation,
         O::TRADE_CONFIRM_OPERATION,
         {}},
        {"amend sent",
         [](KVATI_ORDER_DESC& o) { o.tradeConfirmOperation = 2; },
         kTradeConfirmation,
         O::TRADE_CONFIRM_OPERATION,
         {"2"}},
        {"cancel sent",
         [](KVATI_ORDER_DESC& o) { o.tradeConfirmOperation = 3; },
         kTradeConfirmation,
         O::TRADE_CONFIRM_OPERATION,
         {"3"}},
        {"repo end date stands in",
         [](KVATI_ORDER_DESC& o) { o.repoEndDate = 20240105; },
         kOrderExecuted,
         O::END_DATE,
         {"20240105"}},
        {"end date wins",
         [](KVATI_ORDER_DESC& o) {
             // Both dates share END_DATE, and repoEndDate is sent only while endDate is zero. The
             // 1 must therefore not appear.
             o.repoEndDate = 1;
             o.endDate = 20240106;
         },
         kOrderExecuted,
         O::END_DATE,
         {"20240106"}},
        {"user data without bytes", [](KVATI_ORDER_DESC& o) { o.userDataLength = 4; }, kSubmit, O::USERDATA, {}},
        {"block 4", blockWith(4), kSubmit, O::BLOCK_EXECUTION_TIME, {}},
        {"block 5", blockWith(5), kSubmit, O::BLOCK_BUY_SHORTCODE, {"BS"}},
        {"block 5 seller", blockWith(5), kSubmit, O::BLOCK_SELL_SHORTCODE, {}},
        {"block 6", blockWith(6), kSubmit, O::BLOCK_SELL_CTI_CODE, {"SC"}},
        {"block 7", blockWith(7), kSubmit, O::BLOCK_BUY_MEMBER, {"BM"}},
        {"block 7 time", blockWith(7), kSubmit, O::BLOCK_EXECUTION_TIME, {"77"}},
        {"extended properties count",
         [&](KVATI_ORDER_DESC& o) {
             // Kind 4 is the extended properties, so orderInfo has to point at that struct; the
             // number decides how the untyped pointer is read.
             o.orderInfoType = 4;
             o.orderInfo = &ext;
         },
         kSubmit,
         O::NUM_PREFERENCES,
         {"2"}},
        {"type 6 goes as Int32",
         [&](KVATI_ORDER_DESC& o) {
             o.orderInfoType = 4;
             o.orderInfo = &ext;
         },
         kSubmit,
         O::PREFERENCE_VALUE,
         {"44"}},
        {"type 12 is not written",
         [&](KVATI_ORDER_DESC& o) {
             o.orderInfoType = 4;
             o.orderInfo = &ext;
         },
         kSubmit,
         O::PREFERENCE_TYPE,
         {"6"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row sets up its own order, so a preference bit or pointer from one row can't
        // satisfy the condition of the next.
        KVATI_ORDER_DESC o = Order();
        r.setup(o);
        std::vector<std::string> values;
        for (const KVWritten& w : WithId(Packed(o, r.command), r.id))
            values.push_back(w.value);
        EXPECT_EQ(r.values, values);
    }
    // The rows above compare values only, so the wire type gets its own check: a UInt32 property
    // is sent as Int32, although PREFERENCE_TYPE still reports 6.
    KVATI_ORDER_DESC o = Order();
    o.orderInfoType = 4;
    o.orderInfo = &ext;
    EXPECT_EQ(KVATUField::Int32, WithId(Packed(o, kSubmit), O::PREFERENCE_VALUE).at(0).type);
}

TEST(OrderDescInfo, NullArraysCountAsEmpty)
{
    // A count of 5 over a null array must write no ids and must not read through the pointer.
    KVATI_CREDIT_REJECT_DETAILS_DESC reject = {nullptr, 5, 1};
    KVATI_ORDER_DESC o = Order();
    o.orderInfoType = KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS;
    o.orderInfo = &reject;
    EXPECT_TRUE(WithId(Packed(o, kSubmit), O::COUNTERPARTY_ID).empty());

    // The count sent is 0 and not the 3 in the struct, so a reader is not told to expect
    // properties that do not follow.
    KVATI_EXT_PROPERTY_ORDERINFO_DESC ext = {3, nullptr};
    o.orderInfoType = KVATI_ORDER_INFO_EXTENDED_PROPERTIES;
    o.orderInfo = &ext;
    EXPECT_EQ((std::vector<KVWritten>{{O::NUM_PREFERENCES, KVATUField::UInt32, "0"}}),
              WithId(Packed(o, kSubmit), O::NUM_PREFERENCES));
}

TEST(OrderDescInfo, ANaNIsSkippedInOptionalDecimalsAndRefusedInAlwaysWrittenOnes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The command matters as much as the member. tradePrice belongs to the trade group, so it can
    // only throw under a command that writes that group.
    struct Row {
        double KVATI_ORDER_DESC::*member;
        unsigned int command;
        bool throws;
    } rows[] = {{&KVATI_ORDER_DESC::altPrice2, kSubmit, false},
                {&KVATI_ORDER_DESC::yield, kSubmit, false},
                {&KVATI_ORDER_DESC::brokerage, kTradeConfirmation, false},
                {&KVATI_ORDER_DESC::executionPrice, kOrderExecuted, false},
                {&KVATI_ORDER_DESC::price, kSubmit, true},
                {&KVATI_ORDER_DESC::tradePrice, kOrderExecuted, true}};
    for (const Row& r : rows) {
        KVATI_ORDER_DESC o = Order();
        o.*(r.member) = nan;
        KVATUByteStream s;
        const KVThrown e = ErrorOf([&] { O(o).pack(s, r.command); });
        EXPECT_EQ(r.throws, e.thrown);
        // Without an exception the code stays 0, so this also catches an error code reported by a
        // row that should pass.
        EXPECT_EQ(r.throws ? KVATU_ERR_BAD_VALUE : 0, e.code);
    }
    KVATI_ORDER_DESC o = Order();
    o.price = nan;
    KVATUByteStream s;
    // The number is the field id in decimal, 0xFF0F in hexadecimal, and leads back to the price.
    EXPECT_EQ("is NaN [65295]", ErrorOf([&] { O(o).pack(s, kSubmit); }).text);
}

// ---------------------------------------------------------------- decode

TEST(OrderDescInfo, DecodePrecedenceOfTimesDatesAndRepeatedFields)
{
    // The fields of a row are decoded in the listed order. The two trade-time rows hold the same
    // pair both ways round: the GMT value 200 must win whether it comes first or last, which a
    // store that keeps the latest value would get wrong in the first row.
    struct Row {
        const char* name;
        std::vector<KVATPField> fields;
        std::function<void(const KVATI_ORDER_DESC&)> check;
    } rows[] = {
        {"GMT trade time stays",
         {KVATPField::DateTime(O::GMT_TRADE_TIME, 200), KVATPField::DateTime(O::TRADE_TIME, 100)},
         [](const KVATI_ORDER_DESC& o) { EXPECT_EQ(200, o.tradeTime); }},
        {"GMT trade time wins",
         {KVATPField::DateTime(O::TRADE_TIME, 100), KVATPField::DateTime(O::GMT_TRADE_TIME, 200)},
         [](const KVATI_ORDER_DESC& o) { EXPECT_EQ(200, o.tradeTime); }},
        {"end date sets both",
         {KVATPField::DateTime(O::END_DATE, 20240107)},
         [](const KVATI_ORDER_DESC& o) {
             // One wire field fills two members, the counterpart of pack, which sends whichever of
             // the two dates is set.
             EXPECT_EQ(20240107, o.endDate);
             EXPECT_EQ(20240107, o.repoEndDate);
         }},
        {"GMT settlement wins",
         {KVATPField::DateTime(O::TRADE_SETTLEMENT, 1), KVATPField::DateTime(O::GMT_TRADE_SETTLEMENT, 2)},
         [](const KVATI_ORDER_DESC& o) { EXPECT_EQ(2, o.tradeSettlement); }},
        {"side sets the indicator",
         {KVATPField::Byte(O::SIDE, 4)},
         [](const KVATI_ORDER_DESC& o) { EXPECT_EQ(4, o.indicator); }},
        {"settlement price dropped",
         {KVATPField::Decimal(O::SETTLEMENT_PRICE, 5.0)},
         [](const KVATI_ORDER_DESC& o) {
             // The field is accepted but its value is not kept. Comparing all bytes with a zeroed
             // order catches a store into any member, not just the likely one.
             const KVATI_ORDER_DESC zero = {};
             EXPECT_EQ(0, std::memcmp(&zero, &o, sizeof o));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        O record;
        for (const KVATPField& f : r.fields)
            EXPECT_TRUE(record.decode(f));
        r.check(record.getOrder());
    }

    O record;
    const std::unique_ptr<KVReceivedFields> settings = KVReceivedFields::Of([](KVATUByteStream& s) {
        KVATPTradeSettings(3, 0).serialise(s);
        KVATPTradeSettings(5, 2).serialise(s);
    });
    // Both settings count as decoded, but only the first is kept: the record shows 3 and 0, and
    // the later 5 and 2 change nothing.
    EXPECT_EQ(2u, settings->decodeInto(record));
    ASSERT_NE(nullptr, record.getOrder().tradeSettings);
    EXPECT_EQ(3u, record.getOrder().tradeSettings->retainRule);
    EXPECT_EQ(0u, record.getOrder().tradeSettings->priorityFollowRule);
}

TEST(OrderDescInfo, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    // Key 0 stands for the order's own members; the other keys are kinds of order information
    // whose members are described by a table of their own.
    std::vector<std::pair<unsigned int, KVATPMemberTable>> tables = {{0, O::Table()}};
    for (unsigned int kind : {1u, 2u, 5u, 8u, 9u})
        tables.push_back({kind, O::PlainKindTable(kind)});
    for (const auto& table : tables) {
        for (const KVATPMemberField& row : table.second) {
            if (table.first == KVATI_ORDER_INFO_ENERGY_TRADE &&
                (row.id == O::COUNTERPARTY_NAME || row.id == O::COUNTERPARTY_ID || row.id == O::CONTACT_NAME ||
                 row.id == O::CONTACT_TEL_NO))
                continue;  // the order's own members take them
            if (table.first == KVATI_ORDER_INFO_SALESMAN_ORDER && row.id == O::SALES_ORDER_ACTION)
                continue;  // sent only
            const std::unique_ptr<KVReceivedFields> every = EveryWireType(row.id);
            for (const KVATPField& f : every->fields()) {
                SCOPED_TRACE(testing::Message() << "kind " << table.first << " id " << std::hex << row.id << " wire "
                                                << int(f.TypeByte()));
                // A new record for each field is needed because the first kind of order
                // information stays, and because a value stored by an accepted type would spoil
                // the check for absence.
                O record;
                EXPECT_TRUE(record.decode(f));
                const KVATI_ORDER_DESC& o = record.getOrder();
                // Row offsets are relative to the struct the table describes, so for a kind's
                // table the check has to look into orderInfo and not into the order.
                const void* desc = table.first == 0 ? static_cast<const void*>(&o) : o.orderInfo;
                // Even a field with an unsuitable wire type creates the kind's struct, as the id
                // alone tells which kind it belongs to.
                ASSERT_NE(nullptr, desc);
                // For key 0 both sides are equal by construction; the comparison has force only
                // for the kinds.
                EXPECT_EQ(table.first, table.first == 0 ? table.first : o.orderInfoType);
                EXPECT_EQ(!RowAcceptsType(row, f.TypeByte()), MemberIsAbsent(desc, row));
            }
        }
    }
    // Buffers only from a Buffer, instrument data only from a list.
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(O::USERDATA);
    for (const KVATPField& f : every->fields()) {
        O record;
        record.decode(f);
        // A text or number under the same id must leave the pointer null, since only a Buffer
        // supplies the bytes that userData points to.
        EXPECT_EQ(f.TypeByte() == KVATUField::Buffer, record.getOrder().userData != nullptr) << int(f.TypeByte());
    }
    O record;
    // Decode answers true because it knows the id, although a number can't hold instrument data
    // and the description stays null.
    EXPECT_TRUE(record.decode(KVATPField::UInt32(O::INSTRUMENT_DATA, 5u)));
    EXPECT_EQ(nullptr, record.getOrder().instrumentData);
}

TEST(OrderDescInfo, TheFirstKindOfOrderInformationStays)
{
    // A typed type, then a block-trade field and a second type.
    O typed;
    // The type field fixes the kind before any of its members arrive. The block text and the
    // second type are then accepted without effect, and the FX field still reaches the FX struct.
    EXPECT_TRUE(typed.decode(KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_FX_TRADE)));
    EXPECT_TRUE(typed.decode(KVATPField::String(O::BLOCK_BUY_SHORTCODE, "B")));
    EXPECT_TRUE(typed.decode(KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_CDS_TRADE)));
    EXPECT_TRUE(typed.decode(KVATPField::UInt32(KVATPFXTradeDesc::FX_DEAL_TYPE, 8u)));
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_FX_TRADE}, typed.getOrder().orderInfoType);
    EXPECT_EQ(8u, static_cast<const KVATI_FX_TRADE_DESC*>(typed.getOrder().orderInfo)->dealType);

    // A plain field, then a type and another kind's field.
    O plain;
    // No type field is needed here: the id of a block-trade field is enough to choose the kind.
    // The energy type and location that follow answer true but are dropped.
    EXPECT_TRUE(plain.decode(KVATPField::String(O::BLOCK_BUY_SHORTCODE, "B")));
    EXPECT_TRUE(plain.decode(KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_ENERGY_TRADE)));
    EXPECT_TRUE(plain.decode(KVATPField::String(O::ENERGY_LOCATION, "L")));
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_BLOCK_TRADE}, plain.orderInfoType());
    EXPECT_STREQ("B", static_cast<const KVATI_BLOCK_TRADE_DESC*>(plain.getOrder().orderInfo)->buyShortCode);

    // A field of a plain kind that the typed kind also has goes to the typed object.
    O repo;
    // ALL_IN_PRICE is also a field of plain kind 9. With the repo type already chosen it must go
    // to the repo struct and not start the other kind.
    EXPECT_TRUE(repo.decode(KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_REPO_TRADE)));
    EXPECT_TRUE(repo.decode(KVATPField::Decimal(O::ALL_IN_PRICE, 99.5)));
    EXPECT_EQ(99.5, static_cast<const KVATI_OMBX_REPO_TRADE_DESC*>(repo.getOrder().orderInfo)->allInPrice);
}

TEST(OrderDescInfo, PIBenefitFieldsAreReadAfterATypedTypeToo)
{
    O record;
    EXPECT_TRUE(record.decode(KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_FX_TRADE)));
    // These fields do not belong to the order information, so the FX kind chosen just before must
    // not swallow them.
    EXPECT_TRUE(record.decode(KVATPField::Decimal(KVATPPIBenefitDesc::PI_BENEFIT_HELD, 0.75)));
    // An id that nothing in the record knows is what makes decode answer false; the value already
    // read must survive it.
    EXPECT_FALSE(record.decode(KVATPField::UInt32(0xFFFE, 1u)));
    ASSERT_NE(nullptr, record.getOrder().piBenefit);
    EXPECT_EQ(0.75, record.getOrder().piBenefit->held);
}

TEST(OrderDescInfo, GetOrderAttachesWhatWasDecoded)
{
    // Only the currency is set, and it comes back through orderInfo, which shows that getOrder
    // attaches the decoded description as well as its type.
    KVATI_CDS_TRADE_DESC cds = {};
    cds.currency = "USD";
    KVATI_ENERGY_TRADE_DESC energy = {};
    KVATI_ORDER_DESC o = Order();
    o.instrument = "INST";
    o.tradingSystemId = 3;
    o.orderInfoType = KVATI_ORDER_INFO_CDS_TRADE;
    o.orderInfo = &cds;
    const std::unique_ptr<KVReceivedFields> received = Sent(o, kSubmit);
    const std::unique_ptr<O> record = Decoded(received);
    const KVATI_ORDER_DESC& back = record->getOrder();
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_CDS_TRADE}, back.orderInfoType);
    EXPECT_STREQ("USD", static_cast<const KVATI_CDS_TRADE_DESC*>(back.orderInfo)->currency);

    o.orderInfoType = KVATI_ORDER_INFO_ENERGY_TRADE;
    o.orderInfo = &energy;
    // The energy struct's own counterparty name is null, so the name goes out from the order.
    o.counterpartyName = "CP";
    const std::unique_ptr<KVReceivedFields> energyFields = Sent(o, kTradeConfirmation);
    const std::unique_ptr<O> energyRecord = Decoded(energyFields);
    const KVATI_ORDER_DESC& e = energyRecord->getOrder();
    // One received name ends up in two places: decode gives it to the order's member, and the
    // completed energy struct shows it as well.
    EXPECT_STREQ("CP", e.counterpartyName);
    EXPECT_STREQ("CP", static_cast<const KVATI_ENERGY_TRADE_DESC*>(e.orderInfo)->energyCounterpartyName);
}

TEST(OrderDescInfo, InstrumentDataTakesTheOrdersNameAndTradingSystemWhenItHasNone)
{
    // The description gets a field but neither a name nor a trading system, the two values that
    // the order is to supply.
    KVATPInstrumentDataDesc data;
    data.addField(5, 7u);
    KVATI_ORDER_DESC o = Order();
    o.instrument = "INST";
    o.instrumentData = &data.getAsStruct();
    const std::unique_ptr<KVReceivedFields> received = Sent(o, kSubmit);
    const std::unique_ptr<O> record = Decoded(received);
    EXPECT_TRUE(record->decode(KVATPField::UInt32(O::TRADE_PREF, 1u)));
    // The setter runs after the instrument data was decoded, and its 6 still reaches the
    // description. The gaps are therefore filled by getOrder and not at the moment of decoding.
    record->tradingSystemId(6);
    const KVATI_INSTRUMENT_DATA_DESC* back = record->getOrder().instrumentData;
    ASSERT_NE(nullptr, back);
    EXPECT_STREQ("INST", back->name);
    EXPECT_EQ(6u, back->tradingSystemId);
    // The supplied name and trading system are members of the description and do not add to its
    // list of fields.
    ASSERT_EQ(1, back->numFields);
    EXPECT_EQ(7u, back->fields[0].value.u32);
}

TEST(OrderDescInfo, ClearStartsDecodingAfreshDescriptionsIncluded)
{
    // The order carries three separate descriptions, because clear has to reset each of them along
    // with the order struct itself.
    KVATPInstrumentDataDesc data;
    data.addField(5, 7u);
    KVATI_PI_BENEFIT_DESC benefit = {1.0, 0.0, 0.0};
    KVATI_TRADE_SETTINGS_DESC settings = {3, 0};
    KVATI_ORDER_DESC o = Order();
    o.instrumentData = &data.getAsStruct();
    o.piBenefit = &benefit;
    o.tradeSettings = &settings;
    const std::unique_ptr<KVReceivedFields> received = Sent(o, kSubmit);
    O record;
    received->decodeInto(record);
    // Completing the struct first makes it point at the descriptions, so clear has to undo that
    // step as well as the decoding.
    record.getOrder();
    record.clear();
    received->decodeInto(record);
    const KVATI_ORDER_DESC& back = record.getOrder();
    ASSERT_NE(nullptr, back.instrumentData);
    // One field and not two: if the first reading were still there, the second would add to it.
    EXPECT_EQ(1, back.instrumentData->numFields);
    ASSERT_NE(nullptr, back.piBenefit);
    EXPECT_EQ(1.0, back.piBenefit->straight);
    EXPECT_EQ(3u, back.tradeSettings->retainRule);
    record.clear();
    // With nothing decoded since clear, the pointer must be null again and not lead to an emptied
    // description.
    EXPECT_EQ(nullptr, record.getOrder().piBenefit);
}

// ---------------------------------------------------------------- ownership

TEST(OrderDescInfo, GetOrderLeavesAWrappedStructAsTheCallerGaveIt)
{
    KVATI_TRADE_SETTINGS_DESC settings = {4, 2};
    KVATI_FX_TRADE_DESC fx = {};
    KVATI_ORDER_DESC o = Order();
    o.tradeSettings = &settings;
    o.orderInfoType = KVATI_ORDER_INFO_FX_TRADE;
    o.orderInfo = &fx;
    // A name on the order and none in the FX struct, together with trade settings, gives getOrder
    // something it might be tempted to complete.
    o.counterpartyName = "CP";
    const KVATI_ORDER_DESC before = o;
    O wrapped(o);
    // The same address means that reading a wrapped struct makes no copy.
    EXPECT_EQ(&o, &wrapped.getOrder());
    wrapped.getOrder();
    EXPECT_EQ(0, std::memcmp(&before, &o, sizeof o));

    // Decoding and the setters work on the record's own copy.
    EXPECT_TRUE(wrapped.decode(KVATPField::Decimal(O::PRICE, 1.0)));
    // 0x404 differs from the caller's 0, so a setter that wrote through to the wrapped struct
    // would show in the comparison below.
    wrapped.preferences(0x404);
    EXPECT_EQ(0, std::memcmp(&before, &o, sizeof o));
    EXPECT_EQ(1.0, wrapped.getOrder().price);
    EXPECT_EQ(0x404u, wrapped.getOrder().preferences);
    // The copy extends to the trade settings: a pointer of the record's own, with the caller's
    // value 4 behind it.
    EXPECT_NE(&settings, wrapped.getOrder().tradeSettings);
    EXPECT_EQ(4u, wrapped.getOrder().tradeSettings->retainRule);
}

TEST(OrderDescInfo, GetOrderKeepsOneTradeSettingsCopy)
{
    O record;
    record.decode(
        ListField(KVATPTradeSettings::TRADE_SETTINGS, {KVATPField::UInt32(KVATPTradeSettings::RETAIN_RULE, 2u)}));
    // The pointer is compared across two calls, because a new copy per call would leave the first
    // one dangling or leaked.
    const KVATI_TRADE_SETTINGS_DESC* first = record.getOrder().tradeSettings;
    const KVATI_TRADE_SETTINGS_DESC* second = record.getOrder().tradeSettings;
    EXPECT_EQ(first, second);  // LSan: no copy per call
    EXPECT_EQ(2u, second->retainRule);
}

TEST(OrderDescInfo, ACopySharesTextsButOwnsItsOrderInformation)
{
    KVATI_OMBX_REPO_DESC repo = {"COLL", 1, 2, 3};
    KVATI_ORDER_DESC o = Order();
    o.instrument = "INST";
    o.orderInfoType = KVATI_ORDER_INFO_REPO;
    o.orderInfo = &repo;
    // Both records are const, so what the copy holds has to come from the copy constructor and not
    // from a later decode or setter.
    const O wrapped(o);
    const O copy(wrapped);
    const KVATI_ORDER_DESC& c = copy.getOrder();
    // Comparing char pointers checks the address and not the characters. The caller's text must
    // therefore outlive the copy as well as the original.
    EXPECT_EQ(o.instrument, c.instrument);  // the same text
    EXPECT_NE(static_cast<void*>(&repo), c.orderInfo);
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_REPO}, c.orderInfoType);
    // The struct is duplicated one level deep: orderInfo is new, but the text inside it is still
    // the caller's.
    EXPECT_EQ(repo.collateral, static_cast<const KVATI_OMBX_REPO_DESC*>(c.orderInfo)->collateral);
}

TEST(OrderDescInfo, RoundTripOfAFullOrderWritesWhatItRead)
{
    KVATPInstrumentDataDesc data;
    data.instrumentName("DATA");
    data.addField(5, "value");
    KVATI_SALESMAN_ORDER_DESC salesman = {1, 2, 3, "WORK", 5, 6};
    const KVFullOrderSample full;
    KVATI_ORDER_DESC o = full.order;
    // Every text a text of its own.
    std::vector<std::string> texts;
    // Short strings keep their characters inside the string object, so a growing vector would move
    // them and break the c_str pointers already stored. The reserve keeps them in place as long as
    // the table has no more than 40 text rows.
    texts.reserve(40);
    unsigned int i = 0;
    for (const KVATPMemberField& row : O::Table())
        if (row.kind == KVATPMemberKind::Text) {
            texts.push_back("text " + std::to_string(++i));
            *reinterpret_cast<const char**>(reinterpret_cast<char*>(&o) + row.offset) = texts.back().c_str();
        }
    // These bits open the fields that pack writes only on request, such as the reserve sizes and
    // the requestor, so that the round trip covers them too.
    o.preferences = O::PRICE_IMPROVEMENT | O::MANAGED_ORDER;
    o.preferences2 = O::USE_RESERVE_SIZE | O::GOOD_UNTIL_TIME;
    o.instrumentData = &data.getAsStruct();
    o.orderInfoType = KVATI_ORDER_INFO_SALESMAN_ORDER;
    o.orderInfo = &salesman;
    // A confirmation brings in the trade group, while 49 is one of the commands under which a
    // salesman order sends its work trader.
    for (unsigned int command : {kTradeConfirmation, 49u}) {
        SCOPED_TRACE(command);
        const std::unique_ptr<KVReceivedFields> received = Sent(o, command);
        const std::unique_ptr<O> back = Decoded(received);
        // The decoded record is packed under the same command and compared with the original, so a
        // field lost, doubled or moved on the way shows up without listing any expected values.
        EXPECT_EQ(Packed(o, command), Written([&](KVATUByteStream& s) { back->pack(s, command); }));
    }
}

TEST(OrderDescInfo, ACloneOutlivesItsSourceAndMessageForEveryKindOfOrderInformation)
{
    KVATI_BLOCK_TRADE_DESC block = {5, "BS", "BM", "BC", "SS", "SN", "SC"};
    KVATI_SALESMAN_ORDER_DESC salesman = {1, 2, 3, "WORK", 0, 4};
    // The ids sit in an array outside the struct, so a clone that copied just the pointer would
    // still lean on this one.
    uint16_t ids[] = {4, 5};
    KVATI_CREDIT_REJECT_DETAILS_DESC reject = {ids, 2, 1};
    KVATI_ENERGY_TRADE_DESC energy = {};
    energy.location = "LOC";
    energy.timeZone = "TZ";
    KVATI_TSWAP_DESC tswap = {1, 2, 3, 4};
    KVATI_RQBX_ORDER_DESC rqbx = {1, 2, 3};
    KVATI_EXT_PROPERTY_DESC prop = {};
    prop.propertyId = 1;
    prop.propertyType = KVATUField::String;
    prop.value.str = "PROP";
    KVATI_EXT_PROPERTY_ORDERINFO_DESC ext = {1, &prop};
    KVATI_FX_OPTION_TRADE_DESC fxOption = {};
    fxOption.triggerAgent = "AGENT";
    // A text in a nested struct, checked next to one at the top level, since a deep copy has to
    // reach both.
    fxOption.fxTrade.buyCurrency = "EUR";
    KVATI_IRD_TRADE_DESC ird = {};
    ird.productType = 2;
    ird.myEntity = "ME";
    ird.product.ois.floatingCurrency = "JPY";
    KVATI_OMBX_REPO_TRADE_DESC repoTrade = {};
    repoTrade.collateralId = "CID";
    KVATI_CDS_INDEX_TRANCHE_TRADE_DESC tranche = {};
    tranche.brokerageCurrency = "GBP";

    typedef std::function<void(const void*)> Check;
    // Each check looks at a text or value deep in its kind, mostly one that a copy of pointers
    // alone would leave borrowed.
    struct Row {
        unsigned int type;
        void* info;
        Check check;
        // Used unless a row names its own command. Only the salesman row does: it needs 49 for its
        // work trader to be sent.
        unsigned int command = kTradeConfirmation;
    } rows[] = {
        {1, &block,
         [](const void* p) { EXPECT_STREQ("SC", static_cast<const KVATI_BLOCK_TRADE_DESC*>(p)->sellCtiCode); }},
        {2, &salesman,
         [](const void* p) { EXPECT_STREQ("WORK", static_cast<const KVATI_SALESMAN_ORDER_DESC*>(p)->workTrader); }, 49},
        {3, &reject,
         [](const void* p) {
             EXPECT_EQ(5, static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(p)->counterpartyIds[1]);
         }},
        {4, &ext,
         [](const void* p) {
             EXPECT_STREQ("PROP", static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(p)->properties[0].value.str);
         }},
        {5, &energy,
         [](const void* p) { EXPECT_STREQ("TZ", static_cast<const KVATI_ENERGY_TRADE_DESC*>(p)->timeZone); }},
        {8, &tswap, [](const void* p) { EXPECT_EQ(4.0, static_cast<const KVATI_TSWAP_DESC*>(p)->currentLockPrice); }},
        {9, &rqbx,
         [](const void* p) { EXPECT_EQ(3.0, static_cast<const KVATI_RQBX_ORDER_DESC*>(p)->repoPriceAdjustment); }},
        {10, &fxOption,
         [](const void* p) {
             EXPECT_STREQ("AGENT", static_cast<const KVATI_FX_OPTION_TRADE_DESC*>(p)->triggerAgent);
             EXPECT_STREQ("EUR", static_cast<const KVATI_FX_OPTION_TRADE_DESC*>(p)->fxTrade.buyCurrency);
         }},
        {12, &ird,
         [](const void* p) {
             EXPECT_STREQ("ME", static_cast<const KVATI_IRD_TRADE_DESC*>(p)->myEntity);
             EXPECT_STREQ("JPY", static_cast<const KVATI_IRD_TRADE_DESC*>(p)->product.ois.floatingCurrency);
         }},
        {13, &repoTrade,
         [](const void* p) { EXPECT_STREQ("CID", static_cast<const KVATI_OMBX_REPO_TRADE_DESC*>(p)->collateralId); }},
        {17, &tranche,
         [](const void* p) {
             EXPECT_STREQ("GBP", static_cast<const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC*>(p)->brokerageCurrency);
         }},
    };
    // Each kind is cloned once, its sources are overwritten or destroyed, and only then is the
    // clone read.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        std::string instrument = "INSTRUMENT";
        std::string user = "USERDATA";
        KVATPInstrumentDataDesc data;
        data.addField(5, "FIELD");
        KVATI_PI_BENEFIT_DESC benefit = {0.5, 0.0, 0.0};
        KVATI_ORDER_DESC o = Order();
        o.instrument = instrument.c_str();
        o.userData = user.c_str();
        o.userDataLength = static_cast<uint16_t>(user.size());
        // Indicator 7 sends both sides of a block trade; with 5 the seller's text that the first
        // row checks would be missing.
        o.indicator = 7;
        o.orderInfoType = r.type;
        o.orderInfo = r.info;
        o.instrumentData = &data.getAsStruct();
        o.piBenefit = &benefit;
        std::unique_ptr<O> clone;
        if (r.type == KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS) {
            std::unique_ptr<O> wrapped(new O(o));  // not read back: cloned from the caller's struct
            clone.reset(wrapped->Clone());
        } else {
            // Both the fields and the decoded record end with this block, so the clone can't lean
            // on either of them.
            std::unique_ptr<KVReceivedFields> received = Sent(o, r.command);
            std::unique_ptr<O> decoded = Decoded(received);
            // Completing the record first means that the clone is taken with the descriptions
            // already attached.
            decoded->getOrder();
            clone.reset(decoded->Clone());
        }
        // Filling the sources with the same number of other characters makes a borrowed pointer
        // show up as wrong text and not by luck as the old one.
        instrument.assign(instrument.size(), '#');
        user.assign(user.size(), '#');
        data.clear();
        benefit.straight = 0;
        const KVATI_ORDER_DESC& c = clone->getOrder();
        EXPECT_STREQ("INSTRUMENT", c.instrument);
        // The length is passed explicitly, because user data is a counted run of bytes and need
        // not end in a zero.
        EXPECT_EQ(std::string("USERDATA"), std::string(c.userData, c.userDataLength));
        ASSERT_NE(nullptr, c.instrumentData);
        EXPECT_STREQ("FIELD", c.instrumentData->fields[0].value.str);
        ASSERT_NE(nullptr, c.piBenefit);
        EXPECT_EQ(0.5, c.piBenefit->straight);
        EXPECT_EQ(r.type, c.orderInfoType);
        ASSERT_NE(nullptr, c.orderInfo);
        // The struct must be a new one even where the clone was taken straight from the caller's
        // order.
        EXPECT_NE(r.info, c.orderInfo);
        r.check(c.orderInfo);
        clone->getOrder();  // completing a clone again keeps its copies its own (LSan, ASan)
    }
}

TEST(OrderDescInfo, PlainKindsWriteTheirFieldsInTheirOrder)
{
    KVATI_SALESMAN_ORDER_DESC salesman = {1, 2, 3, "WORK", 4, 5};
    KVATI_RQBX_ORDER_DESC rqbx = {1.5, 2.5, 3.5};
    KVATI_ENERGY_TRADE_DESC energy = {};
    std::vector<std::string> texts;
    // The rows below store pointers into these strings, so the vector must not grow past its
    // reserve and move them.
    texts.reserve(40);
    // Every text of the energy struct is set, because a null one can be left out and would be
    // missing from the expected sequence.
    for (const KVATPMemberField& row : O::PlainKindTable(KVATI_ORDER_INFO_ENERGY_TRADE))
        if (row.kind == KVATPMemberKind::Text) {
            texts.push_back("t");
            *reinterpret_cast<const char**>(reinterpret_cast<char*>(&energy) + row.offset) = texts.back().c_str();
        }
    // The id is given a value too, so that it follows the counterparty name in the list.
    energy.energyCounterpartyId = 8;
    // The expected ids run to the end of the packed fields, so a row also fails on an extra field.
    // For the salesman kind the command alone decides the set: plain submission sends just the
    // reference id, 62 adds action and status.
    struct Row {
        unsigned int type;
        void* info;
        unsigned int command;
        std::vector<uint16_t> ids;  // after ORDER_INFO_TYPE
    } rows[] = {
        {2, &salesman, 48, {O::SALES_ORDER_REF_ID, O::SALES_ORDER_STATUS}},
        {2, &salesman, 49, {O::SALES_ORDER_REF_ID, O::SALES_ORDER_TRADE_SOURCE, O::SALES_ORDER_WORK_TRADER}},
        {2, &salesman, 50, {O::SALES_ORDER_REF_ID, O::SALES_ORDER_WORK_TRADER}},
        {2, &salesman, 51, {O::SALES_ORDER_REF_ID, O::SALES_ORDER_TRADE_REJECT_SOURCE, O::SALES_ORDER_WORK_TRADER}},
        {2, &salesman, 62, {O::SALES_ORDER_REF_ID, O::SALES_ORDER_ACTION, O::SALES_ORDER_STATUS}},
        {2, &salesman, kSubmit, {O::SALES_ORDER_REF_ID}},
        {9, &rqbx, kSubmit, {O::ALL_IN_PRICE, O::ACCRUED_INTEREST, O::REPO_PRICE_ADJUSTMENT}},
        {5,
         &energy,
         kSubmit,
         {O::ENERGY_SETTLEMENT_TYPE,
          O::ENERGY_DURATION_DAYS,
          O::ENERGY_DURATION_HOURS,
          O::ENERGY_INDEX_TYPE_ID,
          O::ENERGY_INDEX_TYPE,
          O::ENERGY_LOCATION,
          O::ENERGY_COMMODITY,
          O::CONTACT_NAME,
          O::CONTACT_TEL_NO,
          O::COUNTERPARTY_NAME,
          O::COUNTERPARTY_ID,
          O::ENERGY_START_CALENDAR_DATE,
          O::ENERGY_END_CALENDAR_DATE,
          O::ENERGY_CONTRACT_TYPE,
          O::ENERGY_TRADER_ID,
          O::ENERGY_TRADER_NAME,
          O::COUNTERPARTY_TRADER_ID,
          O::COUNTERPARTY_TRADER_NAME,
          O::ENERGY_POINT_NAME,
          O::ENERGY_POINT_NUMBER,
          O::ENERGY_TOTAL_QUANTITY,
          O::ENERGY_QUANTITY_UNIT,
          O::CURRENCY,
          O::ENERGY_PRICE_TYPE,
          O::ENERGY_INDEX_NAME,
          O::ENERGY_LOAD_PROFILE,
          O::ENERGY_SHORT_INDEX_NAME,
          O::ENERGY_START_HOUR,
          O::ENERGY_END_HOUR,
          O::ENERGY_HOLIDAY_FLAG,
          O::ENERGY_PRODUCT_PERIOD,
          O::ENERGY_SHORT_LOCATION,
          O::ENERGY_PRICE_MECHANISM,
          O::TIME_ZONE,
          O::CONTACT_NAME_ID,
          O::ENERGY_INDEX_TYPE_ID_2,
          O::ENERGY_INDEX_TYPE_2,
          O::ENERGY_INDEX_NAME_2,
          O::ENERGY_SHORT_INDEX_NAME_2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " command " << r.command);
        KVATI_ORDER_DESC o = Order();
        o.orderInfoType = r.type;
        o.orderInfo = r.info;
        const std::vector<uint16_t> ids = IdsOf(Packed(o, r.command));
        const auto type = std::find(ids.begin(), ids.end(), O::ORDER_INFO_TYPE);
        // A fatal check is needed, because stepping past the end iterator below would be undefined
        // if the type had not been written.
        ASSERT_NE(ids.end(), type);
        // The fields of the order itself come before the type and are left out of the comparison.
        EXPECT_EQ(r.ids, std::vector<uint16_t>(type + 1, ids.end()));
    }
}

TEST(OrderDescInfo, DecodingIntoAWrappedRecordLeavesTheCallersInstrumentDataAlone)
{
    KVATPInstrumentDataDesc data;
    data.addField(5, 1u);
    KVATI_ORDER_DESC o = Order();
    o.instrumentData = &data.getAsStruct();
    // This is a shallow copy: the later comparison covers the struct's own members, including its
    // count and pointers, but not the fields they lead to.
    const KVATI_INSTRUMENT_DATA_DESC before = *o.instrumentData;
    O wrapped(o);
    // A trading system and a new field id 6, so that writing through to the caller's description
    // would change its members.
    const ListField received(O::INSTRUMENT_DATA,
                             {KVATPField::UInt32(KVATPInstrumentDataDesc::TS_ID, 9u), KVATPField::UInt32(6, 2u)});
    EXPECT_TRUE(wrapped.decode(received));
    EXPECT_EQ(0, std::memcmp(&before, &data.getAsStruct(), sizeof before));
    const KVATI_INSTRUMENT_DATA_DESC* own = wrapped.getOrder().instrumentData;
    ASSERT_NE(nullptr, own);
    // A separate address together with the received 9 shows that the record moved to a description
    // of its own before it stored anything.
    EXPECT_NE(&data.getAsStruct(), own);
    EXPECT_EQ(9u, own->tradingSystemId);
}

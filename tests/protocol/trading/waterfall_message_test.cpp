/*
 * Checks the waterfall message, whose body is built step by step: the constructor writes the
 * routing head, PackWaterfallDesc appends the execution with its instrument data, and separate
 * calls append the four party fields. Because these calls append, their order is the order on the
 * wire. Sent prepares such a message, and Snapshot() turns what a receiver decodes into one
 * string. Further tests cover null and NaN input, fields in other wire types, repeated decoding
 * and damaged frames.
 */
#include "protocol/trading/waterfall_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPWaterfallMessage M;
typedef KVATPRoutableMessage R;

enum : uint8_t {
    U8 = KVATUField::Byte,
    U32 = KVATUField::UInt32,
    TIME = KVATUField::DateTime,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

const unsigned short kMarketField = 0x7FFF;  // a market-data field of the dictionary

// What the constructor alone writes. A message whose packing was refused must still hold exactly
// these three fields.
const std::vector<KVWritten> kHead = {{R::TS_ID, U32, "7"}, {R::ROUTE_TYPE, U8, "2"}, {R::DESTINATION, U8, "1"}};

// An execution on ABC with instrument data of one market field, and the four
// party fields.
struct Sent {
    // These structs are linked by pointers within the same object: desc points to data and data to
    // field. A copied Sent would therefore still refer to the original's members.
    KVATI_INSTRUMENT_DATA_DESC data = {};
    KVATI_FIELD_DESC field = {};
    KVATI_WATERFALL_DESC desc = {};
    M message{M::MESSAGE_TYPE, 7};

    // The packing calls write no command, so one is appended by hand when a test wants it.
    explicit Sent(bool withCmd = false)
    {
        field.id = kMarketField;
        field.type = KVATUField::UInt32;
        field.value.u32 = 5;
        data.name = "ABC";
        // The single field object serves as an array of one, so this count has to stay 1.
        data.numFields = 1;
        data.fields = &field;
        desc.instrument = "ABC";
        desc.sendTime = 1700000000;
        desc.tradePrice = 101.5;
        desc.sizeDone = 3.0;
        desc.tradeComments = "late";
        desc.instrumentData = &data;
        // Comes before the party calls because each call appends; another sequence would change
        // the field order expected below.
        message.PackWaterfallDesc(desc);
        message.PackBuyerId(11);
        message.PackBuyerLE(12);
        message.PackSellerId(21);
        message.PackSellerLE(22);
        if (withCmd)
            message << KVATPField::UInt32(R::CMD, 300u);
    }
};

// The caller's null texts show as <null>, and a command that was not sent shows as cmd 0.
std::string Snapshot(M& m)
{
    const KVATI_WATERFALL_DESC& d = m.GetWaterfallDesc();
    std::string s = TextOrNull(d.instrument) + "|" + std::to_string(d.sendTime) + "|" + std::to_string(d.tradePrice) +
                    "|" + std::to_string(d.sizeDone) + "|" + TextOrNull(d.tradeComments) + "|" +
                    std::to_string(m.GetBuyerId()) + "/" + std::to_string(m.GetBuyerLE()) + "/" +
                    std::to_string(m.GetSellerId()) + "/" + std::to_string(m.GetSellerLE()) + "|cmd " +
                    std::to_string(m.GetCmd());
    // Leaves before the instrument data is dereferenced; without the INSTRUMENT_DATA field the
    // pointer is null.
    if (d.instrumentData == nullptr)
        return s + "|no data";
    s += "|" + TextOrNull(d.instrumentData->name);
    // Prints each market field as id=value, for example 32767=5, reading u32 because the fixture
    // sends a UInt32.
    for (uint32_t i = 0; i < d.instrumentData->numFields; ++i)
        s += "|" + std::to_string(d.instrumentData->fields[i].id) + "=" +
             std::to_string(d.instrumentData->fields[i].value.u32);
    // Adds a mark just when participants are set, so expected texts without it also state that the
    // pointer is null.
    return s + (d.participants == nullptr ? "" : "|participants");
}

}  // namespace

TEST(WaterfallMessage, GoldenFieldOrderWithoutACommand)
{
    Sent sent;
    EXPECT_EQ(71, sent.message.GetType());
    EXPECT_EQ(R::ROUTABLE, sent.message.GetFlags() & R::ROUTABLE);
    std::vector<KVWritten> expected = kHead;
    // The size precedes the price here although the fixture sets the price first: the message
    // fixes the order. {2} counts the nested instrument name and the one market field.
    for (const KVWritten& w : std::vector<KVWritten>{{M::INSTNAME, TEXT, "ABC"},
                                                     {M::SENDTIME, TIME, "1700000000"},
                                                     {M::SIZE_DONE, DEC, "3"},
                                                     {M::TRADE_PRICE, DEC, "101.5"},
                                                     {M::TRADE_COMMENTS, TEXT, "late"},
                                                     {M::INSTRUMENT_DATA, LIST, "{2}"},
                                                     {M::BUYER_ID, U32, "11"},
                                                     {M::BUYER_LE, U32, "12"},
                                                     {M::SELLER_ID, U32, "21"},
                                                     {M::SELLER_LE, U32, "22"}})
        expected.push_back(w);
    EXPECT_EQ(expected, WrittenOf(sent.message.GetByteStream()));

    // Index 8 is INSTRUMENT_DATA: three head fields take 0 to 2, and name, time, size, price and
    // comments take 3 to 7.
    const std::vector<KVATPField> fields = FieldsOf(sent.message);
    EXPECT_EQ((std::vector<KVWritten>{{M::INSTNAME, TEXT, "ABC"}, {kMarketField, U32, "5"}}), NestedWritten(fields[8]));
}

TEST(WaterfallMessage, NullTextsAndNoInstrumentDataPackAsEmpty)
{
    M m(M::MESSAGE_TYPE, 7);
    // With everything zero or null the six execution fields are still written: null texts as empty
    // strings, null instrument data as an empty list. The party fields do not appear because they
    // have calls of their own.
    const KVATI_WATERFALL_DESC none = {};
    m.PackWaterfallDesc(none);
    std::vector<KVWritten> expected = kHead;
    for (const KVWritten& w : std::vector<KVWritten>{{M::INSTNAME, TEXT, ""},
                                                     {M::SENDTIME, TIME, "0"},
                                                     {M::SIZE_DONE, DEC, "0"},
                                                     {M::TRADE_PRICE, DEC, "0"},
                                                     {M::TRADE_COMMENTS, TEXT, ""},
                                                     {M::INSTRUMENT_DATA, LIST, "{0}"}})
        expected.push_back(w);
    EXPECT_EQ(expected, WrittenOf(m.GetByteStream()));

    // A NaN decimal is refused before any field of the execution is appended.
    for (double KVATI_WATERFALL_DESC::*member : {&KVATI_WATERFALL_DESC::tradePrice, &KVATI_WATERFALL_DESC::sizeDone}) {
        // A new message for each member, so the second case does not start from the first one's
        // body.
        M nan(M::MESSAGE_TYPE, 7);
        KVATI_WATERFALL_DESC d = {};
        d.*member = std::numeric_limits<double>::quiet_NaN();
        const KVThrown e = ErrorOf([&] { nan.PackWaterfallDesc(d); });
        ASSERT_TRUE(e.thrown);
        EXPECT_EQ(10019, e.code);
        // The name and the send time come before both decimals in the body, so checking a decimal
        // just when its turn came would leave those two behind the head.
        EXPECT_EQ(kHead, WrittenOf(nan.GetByteStream()));
    }
}

TEST(WaterfallMessage, ReceivedMessagesReachTheirInstrumentDataThroughTheStruct)
{
    Sent sent;
    std::unique_ptr<M> in = RoundTrip<M>(sent.message);
    ASSERT_NE(nullptr, in);
    // 32767 is kMarketField in decimal, and cmd 0 shows that no command was sent.
    EXPECT_EQ("ABC|1700000000|101.500000|3.000000|late|11/12/21/22|cmd 0|ABC|32767=5", Snapshot(*in));
    EXPECT_EQ(7u, in->GetTsId());

    Sent withCmd(true);
    // The temporary message lives until the end of the full expression, long enough for Snapshot
    // to copy its texts into the string.
    EXPECT_EQ("ABC|1700000000|101.500000|3.000000|late|11/12/21/22|cmd 300|ABC|32767=5",
              Snapshot(*RoundTrip<M>(withCmd.message)));

    // Without INSTRUMENT_DATA the struct points at no data.
    KVATUByteStream body;
    // With just a name in the body, the trade comments read as null here, whereas a packed null
    // comes as an empty text.
    KVATPField::String(M::INSTNAME, "XYZ") >> body;
    EXPECT_EQ("XYZ|0|0.000000|0.000000|<null>|0/0/0/0|cmd 0|no data", Snapshot(*ReceiveBody<M>(M::MESSAGE_TYPE, body)));
}

TEST(WaterfallMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // Makes a reader from a pointer to a getter. The pointer is captured by value because the
    // returned lambda outlives this call's parameter.
    auto number = [](unsigned int (M::*get)()) { return [get](M& m) { return std::to_string((m.*get)()); }; };
    // The instrument data row tests the pointer itself: in a wrong wire type it must stay null,
    // not point at an empty record. SENDTIME is written as a DateTime but is listed with the
    // integer types.
    const std::vector<KVDecodedField<M>> fields = {
        {M::INSTNAME, {KVATUField::String}, [](M& m) { return TextOrNull(m.GetWaterfallDesc().instrument); }, "<null>"},
        {M::TRADE_COMMENTS,
         {KVATUField::String},
         [](M& m) { return TextOrNull(m.GetWaterfallDesc().tradeComments); },
         "<null>"},
        {M::SENDTIME, IntegerTypes(), [](M& m) { return std::to_string(m.GetWaterfallDesc().sendTime); }, "0"},
        {M::TRADE_PRICE,
         {KVATUField::Decimal},
         [](M& m) { return std::to_string(m.GetWaterfallDesc().tradePrice); },
         std::to_string(0.0)},
        {M::SIZE_DONE,
         {KVATUField::Decimal},
         [](M& m) { return std::to_string(m.GetWaterfallDesc().sizeDone); },
         std::to_string(0.0)},
        {M::INSTRUMENT_DATA,
         {KVATUField::ByteStream},
         [](M& m) { return std::string(m.GetWaterfallDesc().instrumentData == nullptr ? "none" : "data"); },
         "none"},
        {M::BUYER_ID, IntegerTypes(), number(&M::GetBuyerId), "0"},
        {M::BUYER_LE, IntegerTypes(), number(&M::GetBuyerLE), "0"},
        {M::SELLER_ID, IntegerTypes(), number(&M::GetSellerId), "0"},
        {M::SELLER_LE, IntegerTypes(), number(&M::GetSellerLE), "0"},
        {R::CMD, IntegerTypes(), number(&M::GetCmd), "0"},
    };
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE, fields);
}

TEST(WaterfallMessage, DecodingTwiceGivesTheSameValues)
{
    // The command is included, so the comparison covers the routable part as well as the
    // execution.
    Sent sent(true);
    std::unique_ptr<M> m = RoundTrip<M>(sent.message);
    const std::string first = Snapshot(*m);
    // Decodes once more on the same body, before the append below changes it.
    m->GetFieldData();
    EXPECT_EQ(first, Snapshot(*m));
    *m << KVATPField::UInt32(0x7A01, 1u);  // frees what was decoded
    EXPECT_EQ(first, Snapshot(*m));
}

TEST(WaterfallMessage, DamagedBodiesAreSafe)
{
    Sent sent(true);
    // The snapshot follows the pointer to the instrument data and loops over its fields, which a
    // damaged count or list would affect first.
    ExpectDamagedFramesAreSafe<M>(FrameOf(sent.message), [](M& m) {
        (void)Snapshot(m);
        DescribeAtEveryLevel(m);
    });
}

TEST(WaterfallMessage, DescribesEveryCommandAsTheExecutionWaterfall)
{
    Sent plain;
    // Command 300 is set here, yet the text must be the same as without one: the description does
    // not depend on the command.
    Sent withCmd(true);
    std::unique_ptr<M> in = RoundTrip<M>(withCmd.message);
    // Covers a message as built and one as received; Level1 and Level2 give the same words, and
    // Level0 the shorter type name.
    ExpectDescriptions({
        {&plain.message, KVATUMessage::Level1, "Execution Waterfall"},
        {&plain.message, KVATUMessage::Level2, "Execution Waterfall"},
        {in.get(), KVATUMessage::Level1, "Execution Waterfall"},
        {in.get(), KVATUMessage::Level0, "Waterfall"},
    });
}

TEST(WaterfallMessage, CreatesOnlyItsOwnType)
{
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(71));
    ASSERT_NE(nullptr, dynamic_cast<M*>(own.get()));
    EXPECT_EQ(71, own->GetType());
    // An instance returned against expectation would be freed by the unique_ptr, and the thrown
    // flag is asserted before the code and text are read.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(M::CreateInstance(68)); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [68] Expecting [71]", e.text);
}

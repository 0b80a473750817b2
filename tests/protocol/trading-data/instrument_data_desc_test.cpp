/*
 * Tests a growing list of typed field values with an optional instrument name and trading system
 * id, which can be built by addField(), borrowed from a caller's struct or decoded from a message.
 * Most cases are about who owns the memory: a borrowed struct is copied before it is changed,
 * deepCopyFieldValues() cuts values loose from their source, and clear() releases those copies.
 * pack() and decode() form the wire side, and fillStruct() gives a caller an array that
 * releaseStruct() must take back.
 */
#include "protocol/trading-data/instrument_data_desc.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

typedef KVATPInstrumentDataDesc D;

KVATI_FIELD_DESC Desc(uint16_t id, uint8_t type)
{
    KVATI_FIELD_DESC d;
    // With all bytes zero, a descriptor of a text or buffer type starts with a null pointer and
    // length 0.
    std::memset(&d, 0, sizeof d);
    d.id = id;
    d.type = type;
    return d;
}

}  // namespace

TEST(InstrumentDataDesc, FieldArrayGrowsByTenAndACopyStartsAtItsCount)
{
    D data;
    EXPECT_FALSE(data.hasInstrumentDataFields());
    // Indexed by i / 10: additions 0 to 9 leave room for 10, addition 10 raises it to 20 and
    // addition 20 to 30. Capacity grows only when an addition finds the array full.
    const uint32_t expected[] = {10, 20, 30};
    for (unsigned int i = 0; i < 25; ++i) {
        data.addField(100 + i, static_cast<int>(i));
        EXPECT_EQ(expected[i / 10], data.capacity()) << i;
    }
    EXPECT_TRUE(data.hasInstrumentDataFields());
    EXPECT_EQ(25, data.getAsStruct().numFields);

    D three;
    three.addField(1, 1u);
    three.addField(2, 2u);
    three.addField(3, 3u);
    D copy(three);
    // A copy gets exactly the 3 slots it needs, not the source's 10, so its first addition has to
    // grow by ten, to 13.
    EXPECT_EQ(3u, copy.capacity());
    copy.addField(4, 4u);
    EXPECT_EQ(13u, copy.capacity());
    EXPECT_EQ(4, copy.getAsStruct().numFields);
    EXPECT_EQ(3, three.getAsStruct().numFields);
}

TEST(InstrumentDataDesc, AddingToABorrowedStructWorksOnAnOwnedCopy)
{
    KVATI_FIELD_DESC fields[2] = {Desc(10, KVATUField::UInt32), Desc(11, KVATUField::UInt32)};
    fields[0].value.u32 = 7;
    KVATI_INSTRUMENT_DATA_DESC caller = {"BOND", 4, 2, fields};
    const KVATI_INSTRUMENT_DATA_DESC before = caller;
    {
        D data(&caller);
        data.addField(12, 9u);  // the stack array is never reallocated
        const KVATI_INSTRUMENT_DATA_DESC& own = data.getAsStruct();
        EXPECT_NE(&caller, &own);
        ASSERT_EQ(3, own.numFields);
        EXPECT_EQ(7u, own.fields[0].value.u32);
        EXPECT_STREQ("BOND", own.name);
        EXPECT_EQ(4u, own.tradingSystemId);
        data.deepCopyFieldValues();
    }
    // The comparison covers only the struct's own bytes, which is enough to catch a changed count
    // or a replaced pointer. The array behind the pointer is checked separately. Both come after
    // the inner block so that the wrapper's destructor has run as well.
    EXPECT_EQ(0, std::memcmp(&before, &caller, sizeof caller));
    EXPECT_EQ(7u, fields[0].value.u32);
}

TEST(InstrumentDataDesc, PackWritesTheHeaderFieldsOnlyWhenSetAndSkipsTypesWithoutAValue)
{
    // FixedDecimal and Empty have no value to write, so with the empty buffer three of the six
    // fields drop out. The others keep their order.
    KVATI_FIELD_DESC fields[6] = {Desc(20, KVATUField::FixedDecimal), Desc(21, KVATUField::Empty),
                                  Desc(22, KVATUField::String),       Desc(23, KVATUField::Buffer),
                                  Desc(24, KVATUField::Decimal),      Desc(25, KVATUField::DateTime)};
    fields[4].value.d = 99.5;
    fields[5].value.i32 = -1;
    KVATI_INSTRUMENT_DATA_DESC caller = {nullptr, 0, 6, fields};
    const D data(&caller);
    // The null text goes as "", the buffer without bytes not at all.
    EXPECT_EQ((std::vector<KVWritten>{
                  {22, KVATUField::String, ""}, {24, KVATUField::Decimal, "99.5"}, {25, KVATUField::DateTime, "-1"}}),
              Written([&](KVATUByteStream& s) { data.pack(s); }));

    // The wrapper still borrows the struct, so these edits take effect in the next pack(). The
    // count of 0 silences the fields while the array stays attached.
    caller.name = "INST";
    caller.tradingSystemId = 3;
    caller.numFields = 0;
    EXPECT_EQ((std::vector<KVWritten>{{D::TS_ID, KVATUField::UInt32, "3"}, {D::INSTNAME, KVATUField::String, "INST"}}),
              Written([&](KVATUByteStream& s) { data.pack(s); }));
    EXPECT_TRUE(Written([](KVATUByteStream& s) { D().pack(s); }).empty());

    // NaN has no decimal form on the wire, so pack() raises an error instead of leaving the field
    // out. The count goes back to 6 to bring field 24 into play again.
    fields[4].value.d = std::numeric_limits<double>::quiet_NaN();
    caller.numFields = 6;
    KVATUByteStream s;
    EXPECT_EQ(KVATU_ERR_BAD_VALUE, ErrorOf([&] { data.pack(s); }).code);
}

TEST(InstrumentDataDesc, RoundTripKeepsTypesAndCopiedValuesOutliveTheMessage)
{
    D sent;
    sent.instrumentName("UST 10Y");
    sent.tradingSystemID(12);
    // The argument's C++ type selects the field type, hence the casts: a plain 250 or 60000 would
    // be an int and be stored as Int32.
    sent.addField(1, static_cast<char>(-3));
    sent.addField(2, static_cast<unsigned char>(250));
    sent.addField(3, static_cast<short>(-300));
    sent.addField(4, static_cast<unsigned short>(60000));
    sent.addField(5, -70000);
    sent.addField(6, 70000u);
    // A time is held as a signed 32-bit integer, so it needs a method of its own; through
    // addField() it would become an ordinary Int32.
    sent.addDateTimeField(7, 1700000000);
    sent.addField(8, "text");
    sent.addField(9, "bytes", 5);
    sent.addField(10, 101.25);
    KVATUByteStream nested;
    KVATPField::UInt32(11, 5u) >> nested;
    sent.addField(15, nested);

    D back;
    {
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { sent.pack(s); });
        EXPECT_EQ(received->fields().size(), received->decodeInto(back));
        // The copy is made while the message still exists, since everything below reads the values
        // after it has been destroyed.
        back.deepCopyFieldValues();
    }
    const KVATI_INSTRUMENT_DATA_DESC& d = back.getAsStruct();
    EXPECT_STREQ("UST 10Y", d.name);
    EXPECT_EQ(12u, d.tradingSystemId);
    ASSERT_EQ(11, d.numFields);
    // The ids given above were chosen equal to the expected type numbers, 1 to 10 and then 15 for
    // the nested stream.
    const uint8_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};
    for (unsigned int i = 0; i < 11; ++i)
        EXPECT_EQ(types[i], d.fields[i].type) << i;
    EXPECT_EQ(-3, d.fields[0].value.i8);
    EXPECT_EQ(-70000, d.fields[4].value.i32);
    EXPECT_EQ(1700000000, d.fields[6].value.i32);
    EXPECT_STREQ("text", d.fields[7].value.str);
    EXPECT_EQ(std::string("bytes"), std::string(d.fields[8].value.buffer.data, d.fields[8].value.buffer.len));
    EXPECT_EQ(101.25, d.fields[9].value.d);
    // A nested stream is stored as raw bytes with its own field count, so the comparison needs
    // count, length and content.
    EXPECT_EQ(1, d.fields[10].value.stream.numFields);
    EXPECT_EQ(nested.GetStreamSize(), d.fields[10].value.stream.len);
    EXPECT_EQ(0, std::memcmp(nested.GetData(), d.fields[10].value.stream.data, nested.GetStreamSize()));
}

TEST(InstrumentDataDesc, DecodeTakesTheHeaderAndMarketDataFieldsOnly)
{
    std::unique_ptr<D> data(new D());
    {
        const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([](KVATUByteStream& s) {
            KVATPField::String(D::INSTNAME, "NAME") >> s;
            KVATPField::UInt32(D::TS_ID, 9u) >> s;
            KVATPField::UInt32(0x7FFF, 1u) >> s;
            KVATPField::UInt32(0xFF10, 2u) >> s;  // a protocol field
        });
        EXPECT_TRUE(data->decode((*received)[0]));
        EXPECT_TRUE(data->decode((*received)[1]));
        EXPECT_TRUE(data->decode((*received)[2]));
        EXPECT_FALSE(data->decode((*received)[3]));
    }
    // The name is the wrapper's own copy.
    EXPECT_STREQ("NAME", data->getAsStruct().name);
    EXPECT_EQ(9u, data->getAsStruct().tradingSystemId);
    // The array holds only id 0x7FFF. The name and the system id went to members of their own and
    // do not count as fields.
    EXPECT_EQ(1, data->getAsStruct().numFields);

    // A name that is no text sets nothing.
    D other;
    // The id is known, so the field is accepted, but its number must not be taken for a text
    // address.
    EXPECT_TRUE(other.decode(KVATPField::UInt32(D::INSTNAME, 0x41414141u)));
    EXPECT_FALSE(other.hasInstrumentName());
}

TEST(InstrumentDataDesc, ACompressedListValueIsStoredInflated)
{
    KVATUByteStream inner;
    // Two hundred equal characters shrink well, so compression pays off and the received field
    // really arrives compressed. The assertion below checks that before the rest relies on it.
    KVATPField::String(3, std::string(200, 'z').c_str()) >> inner;
    D data;
    {
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPField(300, inner, KVATUField::CompressOnBuild) >> s; });
        ASSERT_TRUE((*received)[0].IsCompressed());
        EXPECT_TRUE(data.decode((*received)[0]));
    }
    // The message is gone by now and no deep copy was asked for, so the inflated bytes must belong
    // to the wrapper itself.
    const KVATI_FIELD_DESC& d = data.getAsStruct().fields[0];
    EXPECT_EQ(KVATUField::ByteStream, d.type);
    ASSERT_EQ(inner.GetStreamSize(), d.value.stream.len);
    EXPECT_EQ(0, std::memcmp(inner.GetData(), d.value.stream.data, d.value.stream.len));
}

TEST(InstrumentDataDesc, FillStructCopiesTheArrayAndTheNameForTheCaller)
{
    D empty;
    KVATI_INSTRUMENT_DATA_DESC out;
    // The junk pattern exposes a member that fillStruct() forgets to set; over a zeroed struct
    // such a gap would go unnoticed.
    std::memset(&out, 0xA5, sizeof out);
    empty.fillStruct(out);
    EXPECT_EQ(nullptr, out.name);
    EXPECT_EQ(0u, out.tradingSystemId);
    EXPECT_EQ(0, out.numFields);
    D::releaseStruct(out);

    D full;
    full.instrumentName("X");
    full.addField(5, 5u);
    full.fillStruct(out);
    // Clearing the source before reading shows that out shares neither the array nor the name with
    // it.
    full.clear();
    EXPECT_STREQ("X", out.name);
    ASSERT_EQ(1, out.numFields);
    EXPECT_EQ(5u, out.fields[0].value.u32);
    D::releaseStruct(out);
    EXPECT_EQ(nullptr, out.fields);
}

TEST(InstrumentDataDesc, CopiedValuesAreReleasedByClearAndFieldsBeyondTheCountAreRefused)
{
    D data;
    data.addField(1, "copied");
    data.deepCopyFieldValues();
    data.deepCopyFieldValues();  // once only
    // The new literal joins a list whose earlier value was already copied. clear() then has to
    // free what was allocated without ever freeing a literal.
    data.addField(2, "added after");
    data.clear();  // LSan: the copies go with it
    EXPECT_FALSE(data.hasInstrumentDataFields());

    D full;
    for (uint32_t i = 0; i < D::MAX_FIELDS; ++i)
        full.addField(1, 1u);
    // The list is at its limit of 65535. The refused addition must leave the count as it was
    // instead of wrapping a 16-bit number to 0.
    const KVThrown e = ErrorOf([&] { full.addField(1, 1u); });
    EXPECT_EQ(KVATU_ERR_NO_MEMORY, e.code);
    EXPECT_EQ(65535, full.getAsStruct().numFields);
}

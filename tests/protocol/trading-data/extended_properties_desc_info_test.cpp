/*
 * Checks an order-info record holding a list of typed properties, from both ends: entries written
 * as a count plus tagged fields, and entries rebuilt from fields given to decode() one by one.
 * Decoding keeps state, since the count sizes the array and later fields go to the entry being
 * filled, so the calls in a test depend on their order. The later tests follow ownership of the
 * array: deepCopyStrings() detaches it from a received message, freeStrings() drops it and
 * duplicate() shares it with the source.
 */
#include "protocol/trading-data/extended_properties_desc_info.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

typedef KVATPExtendedPropertiesDescInfo E;

KVATI_EXT_PROPERTY_DESC Property(uint32_t id, uint32_t type)
{
    // Zeroing everything leaves the text and byte pointers null and the lengths 0, so a String or
    // Buffer property has no data until a test sets some.
    KVATI_EXT_PROPERTY_DESC p;
    std::memset(&p, 0, sizeof p);
    p.propertyId = id;
    p.propertyType = type;
    return p;
}

const KVATI_EXT_PROPERTY_ORDERINFO_DESC& Info(E& e)
{
    // infoStruct() is untyped, so the cast holds only because E keeps its entries in this struct.
    // The reference points into e and must not be used after e is gone.
    return *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(e.infoStruct());
}

}  // namespace

TEST(ExtendedPropertiesDescInfo, WritesTheCountThenIdTypeAndValueOfEachWritableEntry)
{
    KVATI_EXT_PROPERTY_DESC props[4] = {Property(1, KVATUField::UInt32), Property(2, KVATUField::String),
                                        Property(3, KVATUField::EncryptedString), Property(4, KVATUField::Buffer)};
    props[0].value.u32 = 77;
    // props[1] has a null text, written as ""; props[2]'s type has no value;
    // props[3]'s bytes are null: neither is written at all.
    const KVATI_EXT_PROPERTY_ORDERINFO_DESC info = {4, props};
    // The count goes out as numProperties, 4, although only properties 1 and 2 follow. A reader
    // therefore can't wait for as many entries as were announced.
    EXPECT_EQ((std::vector<KVWritten>{{E::NUM_PREFERENCES, KVATUField::UInt32, "4"},
                                      {E::PREFERENCE_ID, KVATUField::UInt32, "1"},
                                      {E::PREFERENCE_TYPE, KVATUField::UInt32, "6"},
                                      {E::PREFERENCE_VALUE, KVATUField::UInt32, "77"},
                                      {E::PREFERENCE_ID, KVATUField::UInt32, "2"},
                                      {E::PREFERENCE_TYPE, KVATUField::UInt32, "8"},
                                      {E::PREFERENCE_VALUE, KVATUField::String, ""}}),
              Written([&](KVATUByteStream& s) { E(info).serialise(s); }));

    // A count of 3 over a null array writes nothing at all, not even the count field.
    const KVATI_EXT_PROPERTY_ORDERINFO_DESC noArray = {3, nullptr};
    EXPECT_TRUE(Written([&](KVATUByteStream& s) { E(noArray).serialise(s); }).empty());
}

TEST(ExtendedPropertiesDescInfo, EntryFieldsMayComeInAnyOrder)
{
    // An entry is complete once it has an id, a type and a value; the next field then opens the
    // next entry. Here value 2.5, id 11 and type Decimal make entry 0, and type Byte, value 4 and
    // id 12 make entry 1. Id 13 finds both entries complete and is dropped.
    E e;
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::PREFERENCE_ID, 9u)));  // before the count: ignored
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::NUM_PREFERENCES, 2u)));
    EXPECT_TRUE(e.decode(KVATPField::Decimal(E::PREFERENCE_VALUE, 2.5)));
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::PREFERENCE_ID, 11u)));
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::PREFERENCE_TYPE, KVATUField::Decimal)));
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::PREFERENCE_TYPE, KVATUField::Byte)));
    EXPECT_TRUE(e.decode(KVATPField::Byte(E::PREFERENCE_VALUE, 4)));
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::PREFERENCE_ID, 12u)));
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::PREFERENCE_ID, 13u)));  // all announced are complete
    // False is the answer for an id the record does not know. The ignored ids 9 and 13 above still
    // returned true, so true does not mean that a value was stored.
    EXPECT_FALSE(e.decode(KVATPField::UInt32(0xFF10, 1u)));

    const KVATI_EXT_PROPERTY_ORDERINFO_DESC& info = Info(e);
    ASSERT_EQ(2, info.numProperties);
    EXPECT_EQ(11u, info.properties[0].propertyId);
    EXPECT_EQ(uint32_t{KVATUField::Decimal}, info.properties[0].propertyType);
    EXPECT_EQ(2.5, info.properties[0].value.d);
    EXPECT_EQ(12u, info.properties[1].propertyId);
    EXPECT_EQ(4, info.properties[1].value.u8);
}

TEST(ExtendedPropertiesDescInfo, AnEntryKeepsTheTypeItsValueCameIn)
{
    // Each row announces one type and then delivers a value of another. The kept type tells a
    // reader which value member to use, so it has to fit what was stored: a leftover String on the
    // first row would have 0x41414141 taken for a text. The second row shows that an Int32 value
    // still ends as UInt32.
    struct Row {
        uint32_t announced;
        KVATPField value;
        uint32_t kept;
    } rows[] = {
        {KVATUField::String, KVATPField::UInt32(E::PREFERENCE_VALUE, 0x41414141u), KVATUField::UInt32},
        {KVATUField::UInt32, KVATPField::Int32(E::PREFERENCE_VALUE, 5), KVATUField::UInt32},
        {KVATUField::Int32, KVATPField::UInt32(E::PREFERENCE_VALUE, 5u), KVATUField::UInt32},
        {KVATUField::Buffer, KVATPField::Decimal(E::PREFERENCE_VALUE, 1.0), KVATUField::Decimal},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.announced);
        E e;
        e.decode(KVATPField::UInt32(E::NUM_PREFERENCES, 1u));
        e.decode(KVATPField::UInt32(E::PREFERENCE_TYPE, r.announced));
        e.decode(r.value);
        e.decode(KVATPField::UInt32(E::PREFERENCE_ID, 1u));
        EXPECT_EQ(r.kept, Info(e).properties[0].propertyType);
    }
}

TEST(ExtendedPropertiesDescInfo, AHugeCountAllocatesNoMoreThanAMessageCanHold)
{
    E e;
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::NUM_PREFERENCES, 0xFFFFFFFFu)));
    // The announced 0xFFFFFFFF would be -1 in the signed numProperties. It is capped before the
    // array is made, so a few received bytes can't demand a huge allocation.
    EXPECT_EQ(static_cast<int32_t>(E::MAX_DECODED_ENTRIES), Info(e).numProperties);
    // A second count starts again.
    EXPECT_TRUE(e.decode(KVATPField::UInt32(E::NUM_PREFERENCES, 1u)));
    EXPECT_EQ(1, Info(e).numProperties);
}

TEST(ExtendedPropertiesDescInfo, CopiedEntriesOutliveTheMessageAndAreReleasedOnce)
{
    std::unique_ptr<E> e(new E());
    {
        const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([](KVATUByteStream& s) {
            KVATPField::UInt32(E::NUM_PREFERENCES, 2u) >> s;
            KVATPField::UInt32(E::PREFERENCE_ID, 1u) >> s;
            KVATPField::UInt32(E::PREFERENCE_TYPE, KVATUField::String) >> s;
            KVATPField::String(E::PREFERENCE_VALUE, "value one") >> s;
            KVATPField::UInt32(E::PREFERENCE_ID, 2u) >> s;
            KVATPField::UInt32(E::PREFERENCE_TYPE, KVATUField::Buffer) >> s;
            KVATPField::Buffer(E::PREFERENCE_VALUE, "\x01\x02", 2, false) >> s;
        });
        // The decoded text and bytes may still point into the received message, so the copy has to
        // be made before this block ends and destroys it. The second deepCopyStrings() must leave
        // the first copies in place.
        received->decodeInto(*e);
        e->deepCopyStrings();
        e->deepCopyStrings();
    }
    const KVATI_EXT_PROPERTY_ORDERINFO_DESC& info = Info(*e);
    EXPECT_STREQ("value one", info.properties[0].value.str);
    // Buffer data carries no terminator, so the two bytes are compared by explicit length.
    EXPECT_EQ(std::string("\x01\x02"), std::string(info.properties[1].value.buffer.data, 2));
    // Entry fields after the copy do not write into the copied array.
    EXPECT_TRUE(e->decode(KVATPField::UInt32(E::PREFERENCE_ID, 5u)));
    e->freeStrings();
    e->freeStrings();
    EXPECT_EQ(nullptr, Info(*e).properties);
}

TEST(ExtendedPropertiesDescInfo, ACopyBorrowsTheArrayAndNeverFreesIt)
{
    std::unique_ptr<E> source(new E());
    source->decode(KVATPField::UInt32(E::NUM_PREFERENCES, 1u));
    // The duplicate is held and deleted through its base type, as a holder that knows only
    // KVATPOrderInfoType would do it.
    std::unique_ptr<KVATPOrderInfoType> copy(source->duplicate());
    EXPECT_EQ(Info(*source).properties,
              static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(copy->infoStruct())->properties);
    // The copy goes first on purpose: the source must still be able to read its array afterwards,
    // and frees it itself at the end of the test. A source therefore has to outlive its
    // duplicates.
    copy.reset();
    EXPECT_EQ(1, Info(*source).numProperties);  // still the source's (ASan: not freed twice)
}

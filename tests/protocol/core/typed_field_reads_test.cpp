/*
 * Checks the helpers that read single values out of received fields, walk the fields nested in a
 * list field, and pack values back into a stream. The readers are strict about type: a field of
 * another type gives null or zero and not an error or a conversion. Values that have to be
 * inflated or deciphered need storage of their own, which the caller supplies as a KVATPKeptBytes
 * and keeps alive as long as the returned pointers are in use. The packing tests read their output
 * back through WrittenOf or Written and compare id, type and value text.
 */
#include "protocol/core/typed_field_reads.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// In decimal this is 64256, the number that appears in the error text for NaN further down.
constexpr uint16_t kId = 0xFB00;

}  // namespace

TEST(TypedFieldReads, EachReaderTakesOnlyTheTypesThatHoldItsValue)
{
    // The record owns the fields and stays in scope for the whole loop. Running every reader over
    // every field proves the refusals as well as the matches.
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(kId);
    for (const KVATPField& f : every->fields()) {
        const uint8_t t = f.TypeByte();
        SCOPED_TRACE(static_cast<int>(t));
        const char* text = KVATPReadText(f);
        if (t == KVATUField::String)
            EXPECT_STREQ("text", text);
        else
            EXPECT_EQ(nullptr, text);

        const KVATUDataBuf bytes = KVATPReadBuffer(f);
        if (t == KVATUField::Buffer) {
            // The length is passed explicitly because a buffer need not end in a zero byte.
            EXPECT_EQ(std::string("buf"), std::string(bytes.data, bytes.len));
        } else {
            EXPECT_EQ(nullptr, bytes.data);
            EXPECT_EQ(0, bytes.len);
        }

        const unsigned int byte = KVATPReadByte(f);
        // A signed byte is sign-extended before it becomes unsigned, so -5 reads as 0xFFFFFFFB. An
        // unsigned byte of 200 stays 200.
        EXPECT_EQ(t == KVATUField::Int8 ? 0xFFFFFFFBu : t == KVATUField::Byte ? 200u : 0u, byte);

        // Zero is the expected answer for the types not listed in the switch, the two byte types
        // included. The signed cases are widened with their sign: -2 gives 0xFFFFFFFE and -7 gives
        // 0xFFFFFFF9.
        unsigned int number = 0;
        switch (t) {
        case KVATUField::Int16: number = 0xFFFFFFFEu; break;
        case KVATUField::UInt16: number = 40000u; break;
        case KVATUField::Int32: number = 0xFFFFFFF9u; break;
        case KVATUField::UInt32: number = 0x12345678u; break;
        case KVATUField::DateTime: number = 123u; break;
        default: break;
        }
        EXPECT_EQ(number, KVATPReadNumber(f));
        EXPECT_EQ(t == KVATUField::UInt16 ? 40000u : 0u, KVATPReadUInt16Only(f));
        EXPECT_EQ(t == KVATUField::Decimal ? 1.5 : 0.0, KVATPReadDecimal(f));
    }
}

TEST(TypedFieldReads, AFixedDecimalArrivesScaledAsADecimal)
{
    // The field makes a trip through a stream first. KVATPReadDecimal accepts only the type
    // Decimal, so the fixed form must already have been turned into one on arrival. The comparison
    // allows for rounding in the scaling.
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of(
        [](KVATUByteStream& s) { KVATPField::DecimalCategory(kId, 2.5, KVATUField::FourDecimals) >> s; });
    EXPECT_DOUBLE_EQ(2.5, KVATPReadDecimal((*received)[0]));
}

TEST(TypedFieldReads, PlainValueKeepsItsOwnTypeAndDeciphersIntoKeptBytes)
{
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(kId);
    // One store serves all the fields, and it outlives each value read in the loop, since a
    // deciphered text or buffer in v points to bytes held there.
    KVATPKeptBytes keep;
    for (const KVATPField& f : every->fields()) {
        SCOPED_TRACE(static_cast<int>(f.TypeByte()));
        KVATI_FIELD_VALUE v;
        const uint8_t type = KVATPReadPlainValue(f, keep, v);
        // The answer is compared with Type(), not with the raw type byte used in the first test.
        // An enciphered value is reported as the plain type it holds, which is why "secret" is
        // accepted beside "text" and "buf".
        EXPECT_EQ(f.Type(), type);
        if (type == KVATUField::String) {
            EXPECT_TRUE(std::strcmp("text", v.str) == 0 || std::strcmp("secret", v.str) == 0);
        } else if (type == KVATUField::Buffer) {
            const std::string bytes(v.buffer.data, v.buffer.len);
            EXPECT_TRUE(bytes == "buf" || bytes == "secret") << bytes;
        } else if (type == KVATUField::FixedDecimal || type == KVATUField::Int64 || type == KVATUField::Empty) {
            // These types have no member of the value to fill, so the number must read as 0 and
            // not as what was left in memory.
            EXPECT_EQ(0u, v.u32);
        }
    }
    EXPECT_FALSE(keep.empty());  // the two enciphered values
}

TEST(TypedFieldReads, ListWalkStopsAtItsCountAndAtTheEndOfItsBytes)
{
    KVATUByteStream inner;
    for (unsigned int i = 1; i <= 3; ++i)
        KVATPField::UInt32(0xFC2D, i) >> inner;
    // The first number is the count that the list claims, while its bytes always hold three
    // fields. A smaller count stops the walk early; a count of 40 ends quietly after the third
    // field, when the bytes run out.
    struct Row {
        int count;
        unsigned int expected;
    } rows[] = {{3, 3}, {2, 2}, {0, 0}, {40, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        KVATUByteStream claimed(inner.GetData(), inner.GetStreamSize(), r.count);
        KVATPField list(kId, claimed, KVATUField::NotCompressed);
        KVATPKeptBytes keep;
        unsigned int seen = 0;
        // The fields carry the values 1, 2 and 3 in order, so the last value seen is also the
        // number of fields visited.
        EXPECT_TRUE(KVATPForEachListField(list, keep, [&](const KVATPField& g) { seen = KVATPReadNumber(g); }));
        EXPECT_EQ(r.expected, seen);
    }
}

TEST(TypedFieldReads, ListWalkInflatesAndDeciphersAndTheTextsOutliveTheField)
{
    KVATUByteStream inner;
    // A long run of one letter shrinks well, so the list is really compressed when it is built.
    // The assertion on IsCompressed makes sure that the inflating path is the one tested.
    KVATPField::String(0xFCCC, std::string(300, 'x').c_str()) >> inner;
    KVATPField hidden = KVATPField::String(0xFCCE, "hidden");
    hidden.Encrypt();
    hidden >> inner;
    // This is declared outside the inner block on purpose. The received record is destroyed at the
    // end of that block, and the collected pointers stay valid only because the inflated list and
    // the deciphered text live here.
    KVATPKeptBytes keep;
    std::vector<const char*> texts;
    {
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPField(kId, inner, KVATUField::CompressOnBuild) >> s; });
        ASSERT_TRUE((*received)[0].IsCompressed());
        EXPECT_TRUE(KVATPForEachListField((*received)[0], keep,
                                          [&](const KVATPField& g) { texts.push_back(KVATPReadText(g)); }));
    }
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(std::string(300, 'x'), texts[0]);
    EXPECT_STREQ("hidden", texts[1]);
}

TEST(TypedFieldReads, ListWalkRefusesWhatIsNoListAndThrowsOnACutField)
{
    KVATPKeptBytes keep;
    int calls = 0;
    const auto count = [&](const KVATPField&) { ++calls; };
    // A field that is no list is answered with false and without a call to the visitor. That
    // differs from an empty list, which is walked successfully with no calls.
    EXPECT_FALSE(KVATPForEachListField(KVATPField::UInt32(kId, 5u), keep, count));
    EXPECT_FALSE(KVATPForEachListField(KVATPField::String(kId, "list"), keep, count));

    // Marked compressed but not inflatable.
    char junk[] = {0, 40, 1, 2, 3, 4};
    KVATUByteStream bytes(junk, sizeof junk, 1);
    KVATPField broken(kId, bytes, KVATUField::AlreadyCompressed);
    EXPECT_FALSE(KVATPForEachListField(broken, keep, count));
    EXPECT_EQ(0, calls);

    KVATUByteStream inner;
    KVATPField::UInt32(0xFC2D, 1u) >> inner;
    KVATPField::UInt32(0xFC2E, 2u) >> inner;
    // One byte is missing from the second field while the count still says 2. The walk hands over
    // the first field before it meets the cut, so a visitor may have acted already when the
    // exception arrives.
    KVATUByteStream cut(inner.GetData(), inner.GetStreamSize() - 1, 2);
    const KVThrown e =
        ErrorOf([&] { KVATPForEachListField(KVATPField(kId, cut, KVATUField::NotCompressed), keep, count); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(KVATU_ERR_STREAM_SPACE, e.code);
    EXPECT_EQ(1, calls);
}

TEST(TypedFieldReads, PackFieldValueWritesEachTypeAndSkipsWhatHasNoValue)
{
    KVATI_FIELD_VALUE v;
    std::memset(&v, 0, sizeof v);
    // The flag nullBytes changes the input only for the Buffer type, where it decides between a
    // null pointer and "ab". A null String is still written, as an empty text, whereas a null
    // Buffer is skipped. A zero number counts as a value and is written.
    struct Row {
        uint8_t type;
        bool nullBytes;
        bool written;
        const char* value;
    } rows[] = {
        {KVATUField::Int8, false, true, "0"},
        {KVATUField::Byte, false, true, "0"},
        {KVATUField::Int16, false, true, "0"},
        {KVATUField::UInt16, false, true, "0"},
        {KVATUField::Int32, false, true, "0"},
        {KVATUField::UInt32, false, true, "0"},
        {KVATUField::DateTime, false, true, "0"},
        {KVATUField::String, true, true, ""},
        {KVATUField::Buffer, true, false, ""},
        {KVATUField::Buffer, false, true, "ab"},
        {KVATUField::Decimal, false, true, "0"},
        {KVATUField::FixedDecimal, false, false, ""},
        {KVATUField::EncryptedString, false, false, ""},
        {KVATUField::Date, false, false, ""},
        {KVATUField::ByteStream, true, false, ""},
        {KVATUField::Empty, false, false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.type));
        // The value is cleared for each row, so that bytes set for a Buffer row cannot show
        // through another member in a later one.
        std::memset(&v, 0, sizeof v);
        if (!r.nullBytes && r.type == KVATUField::Buffer) {
            v.buffer.data = "ab";
            v.buffer.len = 2;
        }
        KVATUByteStream s;
        EXPECT_EQ(r.written, KVATPPackFieldValue(s, kId, r.type, v));
        const std::vector<KVWritten> out = WrittenOf(s);
        // A skipped value must leave the stream without any field, not with an empty one.
        if (!r.written) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ((KVWritten{kId, r.type, r.value}), out[0]);
    }
}

TEST(TypedFieldReads, NotZeroDecimalRuleSkipsNaNAndAlwaysWrittenNaNThrows)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(KVATPDecimalIsSet(0.0));
    EXPECT_FALSE(KVATPDecimalIsSet(-0.0));
    // NaN compares unequal to 0, so a plain "not zero" test would count it as set. The rule must
    // exclude it explicitly. There is no tolerance around zero either, as 1e-300 counts as set.
    EXPECT_FALSE(KVATPDecimalIsSet(nan));
    EXPECT_TRUE(KVATPDecimalIsSet(-0.5));
    EXPECT_TRUE(KVATPDecimalIsSet(1e-300));

    KVATUByteStream s;
    // The optional writer drops the NaN silently. KVATPPackFieldValue has no such rule and passes
    // it on, so the same number ends in an exception that names the field id.
    KVATPPackDecimalIfSet(s, kId, nan);
    EXPECT_EQ(0, s.GetNumFields());
    KVATI_FIELD_VALUE v;
    std::memset(&v, 0, sizeof v);
    v.d = nan;
    const KVThrown e = ErrorOf([&] { KVATPPackFieldValue(s, kId, KVATUField::Decimal, v); });
    EXPECT_EQ(KVATU_ERR_BAD_VALUE, e.code);
    EXPECT_EQ("is NaN [64256]", e.text);
}

TEST(TypedFieldReads, TextWritersWriteANullTextAsEmptyOrNotAtAll)
{
    EXPECT_EQ((std::vector<KVWritten>{{kId, KVATUField::String, ""}}),
              Written([](KVATUByteStream& s) { KVATPPackText(s, kId, nullptr); }));
    // Only a null pointer means "absent" to the optional writer. An empty text is a value and is
    // written, as the next check shows.
    EXPECT_TRUE(Written([](KVATUByteStream& s) { KVATPPackOptionalText(s, kId, nullptr); }).empty());
    EXPECT_EQ((std::vector<KVWritten>{{kId, KVATUField::String, ""}}),
              Written([](KVATUByteStream& s) { KVATPPackOptionalText(s, kId, ""); }));
}

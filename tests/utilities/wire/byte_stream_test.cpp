/*
 * Checks KVATUByteStream, the buffer that KVATUField values are packed into with >> and read from
 * with <<. A stream either owns its storage, with optional reserved bytes in front of the data, or
 * wraps bytes of the caller. The tests cover how storage is sized and grown up to 65535 bytes, how
 * streams are copied and joined, and how the read position and field index are saved and restored.
 * The fixture captures the error log, so a refused request can be checked by its answer and its
 * message.
 */
#include "utilities/wire/byte_stream.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/wire_test_helpers.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/wire_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test captures what the byte stream reports to the error log.
class ByteStreamTest : public testing::Test {
protected:
    // Without a working capture the checks for an empty log would pass for the wrong reason, so
    // the test stops here.
    void SetUp() override { ASSERT_TRUE(errors.installed()); }
    // The texts of the records reported so far.
    std::vector<std::string> logged() const
    {
        std::vector<std::string> texts;
        for (const KVCapturedErrors::Record& r : errors.records())
            texts.push_back(r.text);
        return texts;
    }

    KVCapturedErrors errors;
};

constexpr char kUshrtMax[] = "[KVATUByteStream::SpaceAvailable] Cannot increase buffer size - already USHRT_MAX";

}  // namespace

TEST_F(ByteStreamTest, OwningConstructorsSizeTheDataArea)
{
    const char src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Without fields the capacity is at least one default block of 512 bytes less the reserve, 497
    // for a reserve of 15, and a larger body gets its exact size. With fields the capacity is the
    // body size. A body to be received starts with the position at its end, a copied one at 0.
    struct Row {
        const char* name;
        unsigned int reserve;
        unsigned short size, fields;
        bool withSource;
        unsigned int capacity, length;
        int loc;
    } rows[] = {
        {"empty message stream", 15, 0, 0, false, 497, 0, 0},
        {"empty nested stream", 0, 0, 0, false, 512, 0, 0},
        {"received body", 15, 10, 2, false, 10, 10, 10},
        {"copied body", 15, 10, 2, true, 10, 10, 0},
        {"small body without fields", 15, 100, 0, false, 497, 100, 0},
        {"large body without fields", 15, 1000, 0, false, 1000, 1000, 0},
        {"body without fields, copied", 0, 10, 0, true, 512, 10, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream s(r.reserve, 0, r.size, r.fields, r.withSource ? const_cast<char*>(src) : nullptr);
        EXPECT_EQ(r.capacity, s.GetDataSize());
        EXPECT_EQ(r.length, s.GetStreamSize());
        EXPECT_EQ(r.fields, s.GetNumFields());
        EXPECT_EQ(r.loc, s.Loc());
        // The reserve lies directly in front of the data in the same block.
        EXPECT_EQ(s.GetBuffer() + r.reserve, s.GetData());
        if (r.withSource) {
            EXPECT_EQ(0, std::memcmp(src, s.GetData(), r.size));
        }
        // The whole announced body must be writable (ASan checks the bounds).
        std::memset(s.GetData(), 0x5A, s.GetStreamSize());
    }
}

TEST_F(ByteStreamTest, DefaultStreamIsEmptyNestedStream)
{
    KVATUByteStream s;
    EXPECT_EQ(512u, s.GetDataSize());
    EXPECT_EQ(0u, s.GetStreamSize());
    EXPECT_EQ(0u, s.GetHeaderReserve());
    EXPECT_EQ(s.GetBuffer(), s.GetData());
}

TEST_F(ByteStreamTest, RefusesReserveThatLeavesNoRoomAndOversizedWrap)
{
    // 500 and 12 together use up the default block of 512 bytes, which leaves nothing for data.
    EXPECT_EQ(10003, ErrorOf([] { KVATUByteStream s(500, 12, 0, 0, nullptr); }).code);
    EXPECT_EQ(10003, ErrorOf([] {
                         static std::vector<char> big(65536);
                         KVATUByteStream s(big.data(), 65536u, 1);
                     }).code);
    static std::vector<char> max(65535);
    KVATUByteStream wrapped(max.data(), 65535u, 1);
    EXPECT_EQ(65535u, wrapped.GetStreamSize());
    // A wrapped stream has no buffer of its own, so GetBuffer is null while the size is still
    // known.
    EXPECT_EQ(nullptr, wrapped.GetBuffer());
}

TEST_F(ByteStreamTest, GrowsInStepsAndGoesStraightToFullCapacityOnLastStep)
{
    // With a reserve of 15 the capacity climbs by 497 and reaches 64610 after 130 steps. One more
    // step would give 65107, but the stream takes the full 65535 at once. With no reserve the step
    // is 512 and the last regular value 64512.
    struct Row {
        unsigned int reserve, step, lastBeforeFull;
    } rows[] = {{15, 497, 64610}, {0, 512, 64512}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reserve);
        KVATUByteStream s(r.reserve, 0, 0, 0, nullptr);
        std::vector<unsigned int> seen{s.GetDataSize()};
        while (s.GetDataSize() < 65535) {
            // The stream is empty, so asking for one byte more than the capacity forces exactly
            // one growth per round.
            ASSERT_EQ(1, s.SpaceAvailable(s.GetDataSize() + 1u));
            seen.push_back(s.GetDataSize());
        }
        // The last two values are left out of the loop: the one before the jump and the full
        // capacity are checked on their own below.
        for (size_t i = 0; i + 1 < seen.size() - 1; ++i)
            EXPECT_EQ(r.step * (i + 1), seen[i]);
        EXPECT_EQ(r.lastBeforeFull, seen[seen.size() - 2]);
        EXPECT_EQ(65535u, seen.back());
        EXPECT_TRUE(logged().empty());

        EXPECT_EQ(1, s.SpaceAvailable(65535u));
        // One byte above the maximum is refused with a single log record, and the capacity stays
        // as it is.
        EXPECT_EQ(0, s.SpaceAvailable(65536u));
        ASSERT_EQ(1u, logged().size());
        EXPECT_EQ(kUshrtMax, logged()[0]);
        EXPECT_EQ(65535u, s.GetDataSize());
        // The next row expects an empty log again after its growth.
        errors.forget();
    }
}

TEST_F(ByteStreamTest, GrowthKeepsDataAndMovesPositionToEnd)
{
    KVATUByteStream s(15, 0, 0, 0, nullptr);
    std::memset(s.GetBuffer(), 0x11, 15);
    for (int i = 0; i < 497; ++i)
        s.GetData()[i] = static_cast<char>(i);
    s.UpdatePosition(s.GetData() + 497);
    // The size is taken from the position, so the data area now counts as full and the next byte
    // must make it grow.
    s.UpdateSize();
    ASSERT_EQ(1, s.SpaceAvailable(1u));
    EXPECT_EQ(994u, s.GetDataSize());
    EXPECT_EQ(497, s.Loc());
    // The reserved bytes in front have to survive the growth as well as the data.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(0x11, s.GetBuffer()[i]);
    for (int i = 0; i < 497; ++i)
        ASSERT_EQ(static_cast<char>(i), s.GetData()[i]);
    // A request for nothing fits a stream that has room and must not add a step.
    EXPECT_EQ(1, s.SpaceAvailable(0u));
    EXPECT_EQ(994u, s.GetDataSize());
}

TEST_F(ByteStreamTest, AppendingOneBytePastTheDefaultGrowsOnce)
{
    KVATUByteStream s(15, 0, 0, 0, nullptr);
    ASSERT_EQ(1, s.SpaceAvailable(498u));
    EXPECT_EQ(994u, s.GetDataSize());
}

TEST_F(ByteStreamTest, StreamLongerThanItsCapacityAnswersZero)
{
    KVATUByteStream s;
    // The position fixes the length at 600 while the capacity is 512. SpaceAvailable answers 0 for
    // such a stream and does not try to grow it.
    s.UpdatePosition(s.GetData() + 600);
    s.UpdateSize();
    EXPECT_EQ(0, s.SpaceAvailable(1u));
    ASSERT_EQ(1u, logged().size());
    EXPECT_EQ("[KVATUByteStream::SpaceAvailable] Cannot increase buffer size - buffer invalid", logged()[0]);
}

TEST_F(ByteStreamTest, AppendAddsLengthsAndCountsAndKeepsPosition)
{
    KVATUByteStream a;
    KVATUField(1, static_cast<short>(5)) >> a;
    // The position is set to the start so that the append can be seen to leave it there, although
    // the new bytes go to the end.
    a.Start();
    KVATUByteStream b;
    KVATUField(2, "xy", KVATUField::String) >> b;
    KVATUField(3) >> b;
    a += b;
    // The three packed fields take 5, 6 and 3 bytes, 14 in all.
    EXPECT_EQ(5u + 6u + 3u, a.GetStreamSize());
    EXPECT_EQ(3u, a.GetNumFields());
    EXPECT_EQ(0, a.Loc());
    EXPECT_EQ(0, std::memcmp(a.GetData() + 5, b.GetData(), b.GetStreamSize()));

    KVATUByteStream c = a + b;
    EXPECT_EQ(a.GetStreamSize() + b.GetStreamSize(), c.GetStreamSize());
    EXPECT_EQ(5u, c.GetNumFields());
    EXPECT_EQ(3u, a.GetNumFields());

    // Source and target are the same object, so the length to copy must be the one from before the
    // append: 14 bytes become 28 with two equal halves.
    a += a;
    EXPECT_EQ(28u, a.GetStreamSize());
    EXPECT_EQ(0, std::memcmp(a.GetData(), a.GetData() + 14, 14));
}

TEST_F(ByteStreamTest, AppendWithoutRoomChangesNothing)
{
    // This stream already has the maximum length, so a single extra byte cannot fit. Size, field
    // count and data address must then stay as they were, with no half-done append.
    KVATUByteStream full(0, 0, 65535, 1, nullptr);
    const char one = 7;
    KVATUByteStream extra(&one, 1u, 1);
    char* data = full.GetData();
    full += extra;
    EXPECT_EQ(65535u, full.GetStreamSize());
    EXPECT_EQ(1u, full.GetNumFields());
    EXPECT_EQ(data, full.GetData());
}

TEST_F(ByteStreamTest, CopiesOwnTheirData)
{
    char bytes[4] = {1, 2, 3, 4};
    KVATUByteStream wrapped(bytes, 4u, 2);
    KVATUByteStream copy(wrapped);
    // Changing the caller's byte after the copy shows whether the copy still reads the wrapped
    // memory.
    bytes[0] = 9;
    ASSERT_NE(nullptr, copy.GetBuffer());
    EXPECT_EQ(1, copy.GetData()[0]);
    EXPECT_EQ(4u, copy.GetStreamSize());
    EXPECT_EQ(2u, copy.GetNumFields());
    // The copy's position is at the end of its 4 bytes.
    EXPECT_EQ(4, copy.Loc());

    KVATUByteStream owning(15, 0, 0, 0, nullptr);
    std::memset(owning.GetBuffer(), 0x22, 15);
    KVATUField(1, 'x') >> owning;
    KVATUByteStream assigned;
    assigned = owning;
    // Self-assignment must not free or clear the data before reading it; the checks below would
    // show the loss.
    assigned = assigned;
    EXPECT_EQ(15u, assigned.GetHeaderReserve());
    EXPECT_EQ(0x22, assigned.GetBuffer()[0]);
    EXPECT_EQ(4u, assigned.GetStreamSize());
    EXPECT_EQ(0, std::memcmp(owning.GetData(), assigned.GetData(), 4));

    // A null pointer is acceptable together with length 0, and copying such a stream gives an
    // empty one.
    KVATUByteStream emptyWrap(static_cast<const char*>(nullptr), 0u, 0);
    KVATUByteStream emptyCopy(emptyWrap);
    EXPECT_EQ(0u, emptyCopy.GetStreamSize());
}

TEST_F(ByteStreamTest, PackingIntoAWrappedStreamLeavesTheCallersBytesAlone)
{
    char bytes[4] = {0, 1, 2, 'a'};  // Byte field 1 = 'a'
    KVATUByteStream s(bytes, 4u, 1);
    // The position goes behind the existing field, so the new one is added after it.
    s.End();
    KVATUField(2, 'b') >> s;
    EXPECT_EQ(8u, s.GetStreamSize());
    // Packing needs room that the caller's 4 bytes do not have, so the stream moves to storage of
    // its own and leaves the old bytes untouched.
    EXPECT_NE(bytes, s.GetData());
    EXPECT_EQ('a', s.GetData()[3]);
    EXPECT_EQ('b', s.GetData()[7]);
    EXPECT_EQ('a', bytes[3]);
}

TEST_F(ByteStreamTest, UnwindRestoresThePositionOfFieldsWhoseSizeChangedOnReading)
{
    // Forty fields that differ only in their number repeat enough for compression to shrink them,
    // so the packed size differs from the unpacked one.
    KVATUByteStream nested;
    for (int i = 0; i < 40; ++i)
        KVATUField(0x100 + i, static_cast<unsigned int>(7), KVATUField::UInt32) >> nested;
    KVATUByteStream s;
    KVATUField(1, 'a') >> s;
    KVATUField(2, 1.23456789, KVATUField::FourDecimals, KVATUField::FixedDecimal) >> s;
    KVATUField(3, nested, KVATUField::CompressOnBuild) >> s;
    s.Start();

    KVATUField f(KVATUField::Unknown);
    f << s;
    for (int k = 0; k < 2; ++k) {
        char* before;
        unsigned short index;
        // Position and index are noted before the read, since Unwind has to bring back exactly
        // these two.
        s.SaveSettings(before, index);
        f << s;
        if (k == 0) {
            EXPECT_EQ(KVATUField::Decimal, f.Type());  // 9 bytes became a Decimal
        }
        if (k == 1) {
            ASSERT_TRUE(f.IsCompressed());
            f.Uncompress();
            ASSERT_FALSE(f.IsCompressed());
        }
        // WireSize is what the field took up in the stream, Size what it takes after conversion or
        // unpacking. Going back by Size would miss the start of the field.
        EXPECT_NE(f.WireSize(), f.Size());
        s.Unwind(f);
        EXPECT_EQ(before, s.GetPosition());
        EXPECT_EQ(index, s.GetIndex());
        // Reading the field again moves past it, so the next round starts at the following field.
        f << s;
    }
}

TEST_F(ByteStreamTest, PrintingLeavesPositionAndIndexAlsoWhenAFieldIsBad)
{
    KVATUByteStream s;
    KVATUField(0x10, "abc", KVATUField::String) >> s;
    KVATUField(0x11, static_cast<short>(-2)) >> s;
    // A short field has 5 bytes with its type in the third, which is the third byte from the end.
    // The value 25 is no known type.
    s.GetData()[s.GetStreamSize() - 3] = 25;  // second field: unknown type
    s.Start();
    KVATUField first(KVATUField::Unknown);
    // Reading one field gives a position and an index other than zero, so a print that reset them
    // to the start would be noticed.
    first << s;
    const int loc = s.Loc();

    std::ostringstream out;
    out << s;
    EXPECT_EQ(loc, s.Loc());
    EXPECT_EQ(1u, s.GetIndex());
    // Printing begins at the first field although the position is already behind it. The bad field
    // gives an error line in its place and ends the output.
    EXPECT_EQ("\t0x10 (String) \"abc\"\n[ERR] Cannot unpack unknown field type from byte stream : 25\n", out.str());
}

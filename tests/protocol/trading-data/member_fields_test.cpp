/*
 * Checks the table-driven packing and decoding of struct members on a small struct of mixed
 * widths. One table of rows ties each member to a wire id, a wire type, a storage kind and a write
 * rule; the tests pack whole structs, feed single fields to the decoder and compare the results
 * with literal values. Later tests cover who owns decoded texts, a table packed inside one list
 * field, and an index that must pick the same row as a walk of the table. Structs start zeroed or
 * fully listed, so a member that no field reached still reads as zero or null.
 */
#include "protocol/trading-data/member_fields.h"

#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/order_desc_info.h"
#include "support/error_test_support.h"
#include "support/member_table_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The brace-initialised samples in the tests list their values in this member order, so moving or
// inserting a member here shifts them.
struct Sample {
    uint8_t byteValue;
    uint16_t shortValue;
    uint32_t always;
    uint32_t whenSet;
    int32_t time;
    double decimal;
    double optional;
    double positive;
    const char* text;
    const char* optionalText;
    uint32_t readOnly;
    uint16_t basis;
};

// A row names struct, member, wire id, wire type, storage kind and write rule. Always writes zeros
// too, WhenSet leaves out zero and null, WhenPositive leaves out 0, and Never keeps a member out
// of packing although it still decodes. The extra word in the last row narrows what it reads: a
// UInt32 field leaves basis at 0.
const KVATPMemberField kRows[] = {
    KVATP_MEMBER(Sample, byteValue, 0xA001, Byte, U8, Always),
    KVATP_MEMBER(Sample, shortValue, 0xA002, UInt16, U16, Always),
    KVATP_MEMBER(Sample, always, 0xA003, UInt32, U32, Always),
    KVATP_MEMBER(Sample, whenSet, 0xA004, UInt32, U32, WhenSet),
    KVATP_MEMBER(Sample, time, 0xA005, DateTime, I32, WhenSet),
    KVATP_MEMBER(Sample, decimal, 0xA006, Decimal, Double, Always),
    KVATP_MEMBER(Sample, optional, 0xA007, Decimal, Double, WhenSet),
    KVATP_MEMBER(Sample, positive, 0xA008, Decimal, Double, WhenPositive),
    KVATP_MEMBER(Sample, text, 0xA009, String, Text, Always),
    KVATP_MEMBER(Sample, optionalText, 0xA00A, String, Text, WhenSet),
    KVATP_MEMBER(Sample, readOnly, 0xA00B, UInt32, U32, Never),
    KVATP_MEMBER_READ(Sample, basis, 0xA00C, UInt16, U16, Always, UInt16Only),
};
const KVATPMemberTable kTable = KVATPTableOf(kRows);

}  // namespace

TEST(MemberFields, PackWritesEachRowByItsWireTypeAndRule)
{
    // A zeroed struct yields just the six Always rows. The null text among them goes out as an
    // empty string, so on the wire null and empty look the same for such a row.
    Sample zero = {};
    EXPECT_EQ((std::vector<KVWritten>{{0xA001, KVATUField::Byte, "0"},
                                      {0xA002, KVATUField::UInt16, "0"},
                                      {0xA003, KVATUField::UInt32, "0"},
                                      {0xA006, KVATUField::Decimal, "0"},
                                      {0xA009, KVATUField::String, ""},
                                      {0xA00C, KVATUField::UInt16, "0"}}),
              Written([&](KVATUByteStream& s) { KVATPPackMembers(s, &zero, kTable); }));

    // WhenSet asks for non-zero or non-null, not for positive or non-empty: -3, -0.5 and the empty
    // optionalText are all written. readOnly holds 9 and still produces no field.
    Sample set = {7, 513, 1, 2, -3, 1.25, -0.5, 0.75, "a", "", 9, 4};
    EXPECT_EQ((std::vector<KVWritten>{{0xA001, KVATUField::Byte, "7"},
                                      {0xA002, KVATUField::UInt16, "513"},
                                      {0xA003, KVATUField::UInt32, "1"},
                                      {0xA004, KVATUField::UInt32, "2"},
                                      {0xA005, KVATUField::DateTime, "-3"},
                                      {0xA006, KVATUField::Decimal, "1.25"},
                                      {0xA007, KVATUField::Decimal, "-0.5"},
                                      {0xA008, KVATUField::Decimal, "0.75"},
                                      {0xA009, KVATUField::String, "a"},
                                      {0xA00A, KVATUField::String, ""},
                                      {0xA00C, KVATUField::UInt16, "4"}}),
              Written([&](KVATUByteStream& s) { KVATPPackMembers(s, &set, kTable); }));
}

TEST(MemberFields, NaNIsSkippedWhereOptionalAndThrowsWhereAlwaysWritten)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double Sample::*member;
        bool throws;
    } rows[] = {{&Sample::optional, false}, {&Sample::positive, false}, {&Sample::decimal, true}};
    for (const Row& r : rows) {
        Sample s = {};
        s.*(r.member) = nan;
        // The stream is new for each row, so the count checked below comes from this one pack.
        KVATUByteStream out;
        const KVThrown e = ErrorOf([&] { KVATPPackMembers(out, &s, kTable); });
        EXPECT_EQ(r.throws, e.thrown);
        if (r.throws) {
            EXPECT_EQ(KVATU_ERR_BAD_VALUE, e.code);
            // 40966 is 0xA006, the id of the decimal row, so the message identifies the member
            // that failed.
            EXPECT_EQ("is NaN [40966]", e.text);
        } else {
            // These are the six Always rows; the member holding NaN adds nothing.
            EXPECT_EQ(6, out.GetNumFields());
        }
    }
}

TEST(MemberFields, EveryWrongWireTypeGivesTheAbsentValue)
{
    for (const KVATPMemberField& row : kTable) {
        const std::unique_ptr<KVReceivedFields> every = EveryWireType(row.id);
        for (const KVATPField& f : every->fields()) {
            SCOPED_TRACE(testing::Message() << std::hex << row.id << " type " << int(f.TypeByte()));
            // Decoding answers true even for an unsuitable wire type, because the answer concerns
            // the id alone. The struct is zeroed for each field, since a value stored by an
            // earlier, accepted type could be mistaken for this one's.
            Sample s = {};
            EXPECT_TRUE(KVATPDecodeMember(f, &s, kTable));
            EXPECT_EQ(!RowAcceptsType(row, f.TypeByte()), MemberIsAbsent(&s, row));
        }
    }
}

TEST(MemberFields, DecodeStoresWithTheMembersWidthAndRefusesUnknownIds)
{
    Sample s = {};
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::UInt32(0xA001, 0x1FFu), &s, kTable));
    EXPECT_EQ(0, s.byteValue);  // a byte member takes only 8-bit types
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::Char(0xA001, -1), &s, kTable));
    EXPECT_EQ(0xFF, s.byteValue);
    // Too wide a value is cut to the member's 16 low bits: 0x12345 leaves 0x2345.
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::UInt32(0xA002, 0x12345u), &s, kTable));
    EXPECT_EQ(0x2345, s.shortValue);
    // A signed source is sign-extended to 32 bits before it is stored, so -1 becomes 0xFFFFFFFF
    // and not 0xFFFF.
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::Int16(0xA003, -1), &s, kTable));
    EXPECT_EQ(0xFFFFFFFFu, s.always);
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::UInt32(0xA00C, 7u), &s, kTable));
    EXPECT_EQ(0, s.basis);
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::UInt32(0xA00B, 5u), &s, kTable));
    EXPECT_EQ(5u, s.readOnly);
    // The fourth argument is the text stored when the field holds none, here an empty string in
    // place of null.
    EXPECT_TRUE(KVATPDecodeMember(KVATPField::UInt32(0xA009, 5u), &s, kTable, ""));
    EXPECT_STREQ("", s.text);

    // Comparing the whole struct shows that a refused id changes no member, not just the ones
    // checked above.
    Sample before = s;
    EXPECT_FALSE(KVATPDecodeMember(KVATPField::UInt32(0xA0FF, 5u), &s, kTable));
    EXPECT_EQ(0, std::memcmp(&before, &s, sizeof s));
}

TEST(MemberFields, CopiedTextsAreOwnedAndDecodingThemKeepsThemOwned)
{
    std::string text = "first";
    Sample s = {};
    s.text = text.c_str();
    KVATPCopyMemberTexts(&s, kTable);
    // Reassigning the source shows whether the struct still borrows it; the copied member must
    // keep the old text.
    text = "gone";
    EXPECT_STREQ("first", s.text);
    EXPECT_EQ(nullptr, s.optionalText);
    // A texts-owning struct copies what decoding gives it and frees the old copy.
    {
        // The field is gone at the end of this block, so the text read afterwards has to be the
        // struct's own copy.
        KVATPField field = KVATPField::String(0xA009, "second");
        EXPECT_TRUE(KVATPDecodeMember(field, &s, kTable, nullptr, true));
    }
    EXPECT_STREQ("second", s.text);
    // Freeing also resets the pointer to null, so no dangling text is left in the struct.
    KVATPFreeMemberTexts(&s, kTable);
    EXPECT_EQ(nullptr, s.text);
}

TEST(MemberFields, NestedMembersRoundTripAndAnUnknownInnerIdAnswersFalse)
{
    Sample sent = {1, 2, 3, 4, 5, 6.5, 0.0, 0.0, "t", nullptr, 0, 0};
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPPackNestedMembers(s, 0xB000, &sent, kTable); });
    // The whole table travels as one outer field with id 0xB000, not as one field per member.
    ASSERT_EQ(1u, received->fields().size());
    KVATPKeptBytes keep;
    Sample back = {};
    EXPECT_TRUE(KVATPDecodeNestedMembers((*received)[0], &back, kTable, keep));
    EXPECT_EQ(6.5, back.decimal);
    EXPECT_STREQ("t", back.text);

    // The unknown id comes first on purpose: the 9 behind it must still be stored, although the
    // overall answer is false.
    const ListField mixed(0xB000, {KVATPField::UInt32(0xA0FF, 1u), KVATPField::UInt32(0xA003, 9u)});
    Sample partly = {};
    EXPECT_FALSE(KVATPDecodeNestedMembers(mixed, &partly, kTable, keep));
    EXPECT_EQ(9u, partly.always);
    // A field that is not a list answers false even with the right outer id.
    EXPECT_FALSE(KVATPDecodeNestedMembers(KVATPField::UInt32(0xB000, 1u), &partly, kTable, keep));
}

TEST(MemberFields, AnIndexFindsTheRowTheTableWalkFinds)
{
    // Ids out of order, one of them twice: the first row of an id is the one
    // that decodes it.
    const KVATPMemberField rows[] = {
        KVATP_MEMBER(Sample, always, 0xA003, UInt32, U32, Always),
        KVATP_MEMBER(Sample, byteValue, 0xA001, Byte, U8, Always),
        KVATP_MEMBER(Sample, whenSet, 0xA003, UInt32, U32, Always),
        KVATP_MEMBER(Sample, text, 0xA009, String, Text, Always),
    };
    const KVATPMemberTable table = KVATPTableOf(rows);
    const KVATPMemberIndex index(table);
    const KVATPField fields[] = {KVATPField::UInt32(0xA003, 7u),     KVATPField::Char(0xA001, 5),
                                 KVATPField::String(0xA009, "text"), KVATPField::UInt32(0xA002, 9u),
                                 KVATPField::UInt32(0xA00A, 9u),     KVATPField::UInt32(0x0001, 9u)};
    for (const KVATPField& f : fields) {
        SCOPED_TRACE(f.Id());
        // Both structs start zeroed and decode the same field, so comparing bytes also requires
        // the text pointers to be equal. The last three ids have no row: 0xA002 lies between known
        // ids, 0xA00A above them and 0x0001 below, the places where a search could go wrong.
        Sample walked = {}, indexed = {};
        EXPECT_EQ(KVATPDecodeMember(f, &walked, table), KVATPDecodeMember(f, &indexed, index));
        EXPECT_EQ(0, std::memcmp(&walked, &indexed, sizeof walked));
    }
    // Row 2 has the same id, but the index must return row 0, so 7 lands in always and not in
    // whenSet.
    EXPECT_EQ(&rows[0], index.find(0xA003));

    // Every id of the order's table, the largest the decoders look through.
    const KVATPMemberTable order = KVATPOrderDescInfo::Table();
    const KVATPMemberIndex orderIndex(order);
    for (const KVATPMemberField& row : order) {
        // Finds the first row with this id by a plain walk, so that a repeated id expects the
        // earlier row and not the one the outer loop is at.
        const KVATPMemberField* first = &row;
        for (const KVATPMemberField& other : order)
            if (other.id == row.id) {
                first = &other;
                break;
            }
        EXPECT_EQ(first, orderIndex.find(row.id)) << row.id;
    }
}

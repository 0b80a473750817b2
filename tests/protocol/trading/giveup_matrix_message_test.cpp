/*
 * Builds giveup matrix messages as image, update or delete and checks the fields they write and
 * the rows a receiver gets back. AddRow writes a row id followed by the row's bytes, and the
 * decoder pairs them again by order: bytes belong to the last id before them. Commands 54, 55 and
 * 56 tell the three kinds apart, and only an image carries the classification fields. RowsOf turns
 * the decoded rows into text so that whole messages can be compared. The remaining tests cover
 * rows that do not fit, odd field orders, wrong wire types and damaged frames.
 */
#include "protocol/trading/giveup_matrix_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPGiveupMatrixMessage M;

constexpr uint8_t U16 = KVATUField::UInt16;
constexpr uint8_t I32 = KVATUField::Int32;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t BUF = KVATUField::Buffer;

// The first word is the extended id and the second the legacy one: 0x00050002 is 327682 and
// 0x00500002 is 5242882, the numbers expected below.
const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// Makes a received message from loose fields, which allows orders that AddRow never writes.
std::unique_ptr<M> ReceivedOf(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<M>(M::MESSAGE_TYPE, fields);
}

// "id:bytes" of every row (bytes "<null>" when the row has none).
std::vector<std::string> RowsOf(const M& m)
{
    std::vector<std::string> rows;
    // The size is passed along with the pointer because rows are binary and may contain zero
    // bytes.
    for (unsigned short i = 0; i < m.GetRowCount(); ++i)
        rows.push_back(std::to_string(m.GetRowId(i)) + ":" + BytesOrNull(m.GetRow(i), m.GetRowSize(i)));
    return rows;
}

}  // namespace

TEST(GiveupMatrixMessage, GoldenFieldOrders)
{
    // The arguments after the matrix type are field id, maximum, minimum and step. The minimum is
    // 0 here, so no field for it appears in the list below.
    M image(12, kTs, M::MATRIX_IMAGE, 3, 201, 40, 0, 5);
    image.AddRow(7, "\xC0\x01", 2);
    image.AddRow(8, "\x80", 1);
    image.SetLastComponent();
    EXPECT_EQ(16, image.GetType());
    EXPECT_EQ(0, image.GetFlags());
    EXPECT_EQ((std::vector<KVWritten>{{KVATPTSSessionId::TS_SESSIONID, U32, "5242882"},
                                      {KVATPTSSessionId::EXT_TS_SESSIONID, U32, "327682"},
                                      {M::TS_ID, U32, "12"},
                                      {M::CMD, U32, "54"},
                                      {M::GIVEUP_MATRIX_TYPE, U32, "3"},
                                      {M::INSTRUMENT_CLASSIFICATION_FIELD_ID, U16, "201"},
                                      {M::INSTRUMENT_CLASSIFICATION_FIELD_MAX, U16, "40"},
                                      {M::INSTRUMENT_CLASSIFICATION_FIELD_STEP, U16, "5"},
                                      {M::GIVEUP_MATRIX_ROW_ID, U16, "7"},
                                      {M::GIVEUP_MATRIX_ROW, BUF, "\xC0\x01"},
                                      {M::GIVEUP_MATRIX_ROW_ID, U16, "8"},
                                      {M::GIVEUP_MATRIX_ROW, BUF, "\x80"},
                                      {M::LAST_MATRIX_COMPONENT, I32, "1"}}),
              Body(image));

    // A minimum goes only when not 0, the classification only with an image.
    M withMinimum(12, KVATPTSSessionId(), M::MATRIX_IMAGE, 1, 201, 40, 10, 5);
    // The minimum is the last classification field although the constructor takes it before the
    // step. The empty session id leaves out both session fields.
    EXPECT_EQ((std::vector<uint16_t>{M::TS_ID, M::CMD, M::GIVEUP_MATRIX_TYPE, M::INSTRUMENT_CLASSIFICATION_FIELD_ID,
                                     M::INSTRUMENT_CLASSIFICATION_FIELD_MAX, M::INSTRUMENT_CLASSIFICATION_FIELD_STEP,
                                     M::INSTRUMENT_CLASSIFICATION_FIELD_MIN}),
              IdsOf(Body(withMinimum)));
    // Given the same classification as the image above, yet none of it is written, because the
    // command is an update.
    M update(12, KVATPTSSessionId(), M::MATRIX_UPDATE, 1, 201, 40, 10, 5);
    EXPECT_EQ((std::vector<uint16_t>{M::TS_ID, M::CMD, M::GIVEUP_MATRIX_TYPE}), IdsOf(Body(update)));

    // No bytes, no row; a row too long for a 16-bit length is refused.
    update.AddRow(1, nullptr, 4);
    update.AddRow(1, "x", 0);
    EXPECT_EQ(3u, Body(update).size());
    ExpectRefusals({{"a row of 65,536 bytes",
                     [&] {
                         // One byte more than 65535, the largest length that 16 bits can hold.
                         static const std::vector<char> big(65536, '\x01');
                         update.AddRow(1, big.data(), static_cast<unsigned int>(big.size()));
                     },
                     20006, "Bad parameters for giveup matrix row"}});
    // The refusal comes before anything is written, so the message can still be used afterwards.
    EXPECT_EQ(3u, Body(update).size());

    // A row the message has no room left for adds neither its id nor its
    // bytes, so the message still decodes to whole rows.
    static const std::vector<char> large(40000, '\x01');
    // One row of 40,000 bytes fits, but a second would bring the message to more than 80,000. The
    // refusal has its own code, 10004, because the row itself is valid and only the room is
    // lacking.
    update.AddRow(1, large.data(), static_cast<unsigned int>(large.size()));
    const unsigned int full = update.GetByteStream().GetStreamSize();
    ExpectRefusals({{"a row past the end of the message",
                     [&] { update.AddRow(2, large.data(), static_cast<unsigned int>(large.size())); }, 10004,
                     "Cannot pack giveup matrix row past end of bytestream - insufficient space, row id=2"}});
    // Comparing the size in bytes catches a row id left behind without its row. The 5 fields are
    // the 3 of the head plus one id and one row.
    EXPECT_EQ(full, update.GetByteStream().GetStreamSize());
    EXPECT_EQ(5u, Body(update).size());
}

TEST(GiveupMatrixMessage, RoundTripsThroughTheCatalogue)
{
    M sent(12, kTs, M::MATRIX_IMAGE, 3, 201, 40, 2, 5);
    sent.AddRow(7, "\xC0\x01", 2);
    // Starts with a zero byte, so the row survives only if the given length is used and not the
    // terminator.
    sent.AddRow(9, "\x00\x80\xFF", 3);
    sent.SetLastComponent();
    std::unique_ptr<M> in = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(12u, in->GetTradingSystem());
    EXPECT_EQ(kTs, in->GetTradingSessionId());
    EXPECT_EQ(327682u, in->GetTradingSessionId().GetExtSessionId());
    EXPECT_EQ(54u, in->GetCmd());
    EXPECT_EQ(3u, in->GetMatrixType());
    EXPECT_EQ(201, in->GetMatrixFieldId());
    EXPECT_EQ(2, in->GetMatrixMinimum());
    EXPECT_EQ(40, in->GetMatrixMaximum());
    EXPECT_EQ(5, in->GetMatrixStep());
    EXPECT_TRUE(in->IsLastComponent());
    // The length 5 is two characters for "9:" plus three bytes of row; without it the expected
    // text would end at the zero byte.
    EXPECT_EQ((std::vector<std::string>{"7:\xC0\x01", std::string("9:\x00\x80\xFF", 5)}), RowsOf(*in));

    // An index past the last row has no bytes, size 0 and id 0.
    EXPECT_EQ(nullptr, in->GetRow(5));
    EXPECT_EQ(0u, in->GetRowId(5));
    EXPECT_EQ(0u, in->GetRowSize(2));

    // Decoding again after an append gives the same rows, not twice as many.
    *in << KVATPField::UInt32(0x7001, 1);
    EXPECT_EQ(2, in->GetRowCount());
    in->GetFieldData();
    EXPECT_EQ(2, in->GetRowCount());
    // Decoding has to leave the stream read to its end, with as many fields passed as the message
    // holds.
    EXPECT_EQ(in->GetNumFields(), in->GetByteStream().GetIndex());
}

TEST(GiveupMatrixMessage, AReceivedUpdateWithoutClassificationAndOddRows)
{
    // Row 4 is kept without bytes because the next id comes before any row. The number sent after
    // row 5 neither replaces its bytes nor adds a row, so three rows remain.
    std::unique_ptr<M> m = ReceivedOf({
        KVATPField::UInt32(M::CMD, 55),
        KVATPField::Buffer(M::GIVEUP_MATRIX_ROW, "\x01", 1, false),  // before any row id: dropped
        KVATPField::UInt16(M::GIVEUP_MATRIX_ROW_ID, 4),              // no row follows
        KVATPField::UInt16(M::GIVEUP_MATRIX_ROW_ID, 5), KVATPField::Buffer(M::GIVEUP_MATRIX_ROW, "\x02", 1, false),
        KVATPField::UInt32(M::GIVEUP_MATRIX_ROW, 0x41414141u),  // not a buffer: ignored
        KVATPField::UInt16(M::GIVEUP_MATRIX_ROW_ID, 6),
        KVATPField::Buffer(M::GIVEUP_MATRIX_ROW, "\x03\x04", 2, true),  // enciphered: deciphered
    });
    EXPECT_EQ(0, m->GetMatrixMinimum());
    EXPECT_EQ(0, m->GetMatrixMaximum());
    // With no classification received, the step falls back to 1 while minimum and maximum fall
    // back to 0.
    EXPECT_EQ(1, m->GetMatrixStep());
    EXPECT_FALSE(m->IsLastComponent());
    EXPECT_FALSE(m->GetTradingSessionId().IsValid());
    EXPECT_EQ((std::vector<std::string>{"4:<null>", "5:\x02", "6:\x03\x04"}), RowsOf(*m));
    EXPECT_EQ(0u, m->GetRowSize(0));

    // A built message decodes from step 0.
    M built(12, kTs, M::MATRIX_UPDATE, 1, 0, 0, 0, 9);
    EXPECT_EQ(0, built.GetMatrixStep());
}

TEST(GiveupMatrixMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<M>;
    // The type bytes from which the decoder accepts a number.
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::vector<D> fields = {
        {M::CMD, numbers, [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
        {M::TS_ID, numbers, [](M& m) { return std::to_string(m.GetTradingSystem()); }, "0"},
        {M::GIVEUP_MATRIX_TYPE, numbers, [](M& m) { return std::to_string(m.GetMatrixType()); }, "0"},
        {M::LAST_MATRIX_COMPONENT, numbers, [](M& m) { return std::to_string(m.IsLastComponent()); }, "0"},
        {M::INSTRUMENT_CLASSIFICATION_FIELD_ID, numbers, [](M& m) { return std::to_string(m.GetMatrixFieldId()); },
         "0"},
        {M::INSTRUMENT_CLASSIFICATION_FIELD_MIN, numbers, [](M& m) { return std::to_string(m.GetMatrixMinimum()); },
         "0"},
        {M::INSTRUMENT_CLASSIFICATION_FIELD_MAX, numbers, [](M& m) { return std::to_string(m.GetMatrixMaximum()); },
         "0"},
        {M::INSTRUMENT_CLASSIFICATION_FIELD_STEP, numbers, [](M& m) { return std::to_string(m.GetMatrixStep()); }, "0"},
        {KVATPTSSessionId::TS_SESSIONID, numbers,
         [](M& m) { return std::to_string(m.GetTradingSessionId().GetLegacyId()); }, "0"},
        {KVATPTSSessionId::EXT_TS_SESSIONID, numbers,
         [](M& m) { return std::to_string(m.GetTradingSessionId().GetExtSessionId()); }, "0"},
        {M::GIVEUP_MATRIX_ROW, {KVATUField::Buffer}, [](M& m) { return RowsOf(m).at(0); }, "1:<null>"},
        {M::GIVEUP_MATRIX_ROW_ID, numbers, [](M& m) { return std::to_string(m.GetRowId(1)); }, "0"},
    };
    // The extra row id 1 gives a row field something to attach to, so the bytes are judged by
    // their type and not dropped for want of an id. It also takes index 0, which is why the row id
    // case reads index 1.
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE, fields, {KVATPField::UInt16(M::GIVEUP_MATRIX_ROW_ID, 1)});
}

TEST(GiveupMatrixMessage, Descriptions)
{
    M image(12, kTs, M::MATRIX_IMAGE, 3, 201, 40, 0, 5);
    image.AddRow(7, "\xC0", 1);
    M update(12, kTs, M::MATRIX_UPDATE, 3, 0, 0, 0, 0);
    M withdrawn(12, kTs, M::MATRIX_DELETE, 3, 0, 0, 0, 0);
    // The expected texts are built from the name map, so the literal name at the end of the test
    // is what pins the wording for command 54.
    const std::string name54 = KVATPNameMap::SystemCommandToString(54);
    ExpectDescriptions({
        {&image, KVATUMessage::Level1, name54},
        {&image, KVATUMessage::Level2, name54 + " [1 rows]"},
        {&update, KVATUMessage::Level2, std::string(KVATPNameMap::SystemCommandToString(55)) + " [0 rows]"},
        {&withdrawn, KVATUMessage::Level2, KVATPNameMap::SystemCommandToString(56)},
        {&image, KVATUMessage::Level3, "TS:12 Id:327682:5242882"},
        {&image, KVATUMessage::Level0, "Giveup Matrix"},
    });
    EXPECT_EQ("Giveup Matrix Image", name54);
}

TEST(GiveupMatrixMessage, DamagedFramesAreSafe)
{
    // Has session, classification, two rows and the last flag, so that damage can reach each kind
    // of field.
    M sent(12, kTs, M::MATRIX_IMAGE, 3, 201, 40, 2, 5);
    sent.AddRow(7, "\xC0\x01", 2);
    sent.AddRow(9, "\x00\x80\xFF", 3);
    sent.SetLastComponent();
    ExpectDamagedFramesAreSafe<M>(FrameOf(sent), [](M& m) {
        // The results are dropped: damaged values cannot be predicted, and the calls serve to read
        // the row pointers with their sizes.
        RowsOf(m);
        m.GetTradingSessionId();
        DescribeAtEveryLevel(m);
    });
}

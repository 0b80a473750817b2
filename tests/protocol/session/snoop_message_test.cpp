/*
 * Checks that snoop messages carry copies of other protocol messages and give them back byte for
 * byte. CreateMessageSet spreads one message over parts that ExtractMessage joins again, while
 * CreateMultipleMessage starts a batch that AddNewMessage fills and ExtractMultipleMessage reads
 * by index. The round-trip tests wrap a user message from MessageOfDataSize, pass the result
 * through RoundTrip and compare the extracted message with the one they began with. In both forms
 * a SNOOP_DIRECTION field opens an entry, and the time, header and data that follow belong to it.
 */
#include "protocol/session/snoop_message.h"

#include "protocol/session/user_message.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using S = KVATPSnoopMessage;
using IdType = KVIdType;

constexpr uint8_t kText = KVATUField::String;
constexpr uint8_t kInt8 = KVATUField::Int8;
constexpr uint8_t kU16 = KVATUField::UInt16;
constexpr uint8_t kBuffer = KVATUField::Buffer;
// Length of the header copied from the front of GetBuffer. It counts against a part's 64,000
// bytes, so the first part has room for 64000 - 15 = 63985 bytes of data.
constexpr unsigned int kHeader = 15;

// A user message (type 14) whose body is exactly `dataSize` bytes: one
// USER_BUFFER of every byte value in turn.
std::unique_ptr<KVATPMessage> MessageOfDataSize(unsigned int dataSize, unsigned int seqno)
{
    auto m = std::make_unique<KVATPMessage>(KVATPUserMessage::MESSAGE_TYPE, 0, seqno);
    // The field itself takes 5 bytes of the body, so 100 bytes of data means a 95-byte buffer.
    // dataSize must be at least 5: the subtraction is unsigned and would wrap to a huge length
    // below that. At the other end 65535 leaves 65530, which still fits the unsigned short passed
    // as the field length.
    std::string bytes(dataSize - 5, '\0');
    // Since 7 is odd, 256 bytes in a row hold each byte value once, so zeros and high bytes are
    // copied too. The seqno shifts the pattern: byte 0 is 9 for seqno 9 and 11 for seqno 11.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + seqno);
    *m << KVATPField::Buffer(KVATPUserMessage::USER_BUFFER, bytes.data(), static_cast<unsigned short>(bytes.size()),
                             false);
    m->GetBuffer();
    return m;
}

std::string HeaderOf(KVATPMessage& m) { return std::string(m.GetBuffer(), kHeader); }
std::string DataOf(const KVATPMessage& m) { return std::string(m.GetData(), m.GetDataSize()); }

// The parts of a set, owned.
struct Set {
    // parts owns the messages and raw holds the same pointers in the same order, because
    // ExtractMessage takes an S** that a vector of unique_ptr cannot supply. Moving a Set keeps
    // raw valid, as the messages themselves stay where they are on the heap.
    std::vector<std::unique_ptr<S>> parts;
    std::vector<S*> raw;
    S** data() { return raw.data(); }
    int size() const { return static_cast<int>(raw.size()); }
};

// Takes over both allocations of a finished set: each part goes to a unique_ptr, and the array
// that held them is released with delete[]. The pointers must be copied out before the array goes.
Set Adopt(S** array, int count)
{
    Set s;
    for (int i = 0; i < count; ++i) {
        s.parts.emplace_back(array[i]);
        s.raw.push_back(array[i]);
    }
    delete[] array;
    return s;
}

Set CreateSet(KVATPMessage* m, const char* client = nullptr, const char* server = nullptr)
{
    // CreateMessageSet reports the number of parts through this reference. If it were left at -1,
    // Adopt's loop would not run and the Set would be empty.
    int count = -1;
    S** array = S::CreateMessageSet("v1", 'S', m, count, client, server);
    return Adopt(array, count);
}

// The same parts as a peer receives them, through the catalogue.
Set ReceivedParts(Set& sent)
{
    Set s;
    for (S* part : sent.raw) {
        std::unique_ptr<S> in = RoundTrip<S>(*part);
        // The raw pointer must be taken before the move, which leaves in null. Order is kept, so
        // raw[i] here is the received form of sent.raw[i].
        s.raw.push_back(in.get());
        s.parts.push_back(std::move(in));
    }
    return s;
}

void ExpectSameMessage(KVATPMessage& original, KVATPMessage* copy)
{
    // A failed ASSERT returns from this helper only, which keeps the comparisons below from
    // reading a null copy; the calling test goes on.
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(original.GetType(), copy->GetType());
    EXPECT_EQ(original.GetSeqno(), copy->GetSeqno());
    EXPECT_EQ(original.GetFlags(), copy->GetFlags());
    EXPECT_EQ(DataOf(original), DataOf(*copy));
}

}  // namespace

TEST(KVATPSnoopMessage, MessageSetOfASmallMessageIsOnePart)
{
    std::unique_ptr<KVATPMessage> m = MessageOfDataSize(100, 9);
    Set set = CreateSet(m.get());
    ASSERT_EQ(1, set.size());
    EXPECT_EQ(17, set.raw[0]->GetType());
    EXPECT_EQ((std::vector<IdType>{{S::SNOOP_VERSION, kText},
                                   {S::SNOOP_DIRECTION, kInt8},
                                   {S::SNOOP_MSG_ID, kU16},
                                   {S::SNOOP_MSG_COUNT, kU16},
                                   {S::SNOOP_HEADER, kBuffer},
                                   {S::SNOOP_DATA, kBuffer}}),
              BodyIdsAndTypes(*set.raw[0]));
    const std::vector<BodyField> body = BodyFields(*set.raw[0]);
    // Part ids count from 0, while the part count is the total, so a lone part is number 0 of 1.
    EXPECT_EQ(0u, body[2].number);
    EXPECT_EQ(1u, body[3].number);
    EXPECT_EQ(HeaderOf(*m), body[4].text);
    EXPECT_EQ(DataOf(*m), body[5].text);

    Set in = ReceivedParts(set);
    S& part = *in.raw[0];
    EXPECT_EQ("v1", TextOrNull(part.GetSnoopVersion()));
    EXPECT_EQ(0u, part.GetPartialMessageId());
    EXPECT_EQ(1u, part.GetPartialMessageCount());
    // A part also keeps its copy as one entry, so the batch getters work on it with index 0. Index
    // 1 is past the last entry and gives 0 or null.
    EXPECT_EQ(1u, part.GetMultipleMessageCount());
    EXPECT_EQ('S', part.GetDirection(0));
    EXPECT_EQ(kHeader, part.GetHeaderLen(0));
    EXPECT_EQ(100u, part.GetDataLen(0));
    EXPECT_EQ(0, part.GetDirection(1));
    EXPECT_EQ(nullptr, part.GetHeaderBuf(1));
    EXPECT_EQ("Snoop Message [contains 1 messages]", part.Describe(KVATUMessage::Level1).std());

    std::unique_ptr<KVATPMessage> back(S::ExtractMessage(in.data(), in.size()));
    ExpectSameMessage(*m, back.get());
    // Built, it is the user message that was copied.
    KVATPMessage::BuildInbound(back.get());
    // The cast shows that the object behind the base pointer is a real user message and not just a
    // message with type 14. Its length is the buffer's: 100 - 5 = 95.
    KVATPUserMessage* user = dynamic_cast<KVATPUserMessage*>(back.get());
    ASSERT_NE(nullptr, user);
    EXPECT_EQ(95u, user->GetLength());
}

// A part carries at most 64,000 bytes of the copy: the header and the data.
TEST(KVATPSnoopMessage, MessageSetsSplitAndRebuildByteExact)
{
    // The second part takes what the first cannot hold: 65535 - 63985 = 1550. It is started as
    // soon as the first is full, not only when bytes are left over, which is why 63985 gives two
    // parts.
    const struct {
        unsigned int dataSize;
        std::vector<unsigned int> parts;
    } rows[] = {
        {100, {100}},
        {63985, {63985, 0}},  // exactly 64,000 with the header: an empty last part
        {63986, {63985, 1}},
        {65535, {63985, 1550}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dataSize);
        std::unique_ptr<KVATPMessage> m = MessageOfDataSize(r.dataSize, 11);
        Set set = CreateSet(m.get());
        ASSERT_EQ(r.parts.size(), set.raw.size());
        Set in = ReceivedParts(set);
        for (size_t i = 0; i < r.parts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(i, in.raw[i]->GetPartialMessageId());
            EXPECT_EQ(r.parts.size(), in.raw[i]->GetPartialMessageCount());
            // Only the first part carries the header, so later ones report length 0.
            EXPECT_EQ(i == 0 ? kHeader : 0u, in.raw[i]->GetHeaderLen(0));
            EXPECT_EQ(r.parts[i], in.raw[i]->GetDataLen(0));
        }
        std::unique_ptr<KVATPMessage> back(S::ExtractMessage(in.data(), in.size()));
        ExpectSameMessage(*m, back.get());
    }
}

TEST(KVATPSnoopMessage, MessageSetWithoutAMessageOrWithDescriptions)
{
    // Without a message there is still one part, but it has no SNOOP_HEADER or SNOOP_DATA. Its
    // direction opens an entry with nothing to copy, and ExtractMessage gives null.
    Set none = CreateSet(nullptr);
    ASSERT_EQ(1, none.size());
    EXPECT_EQ((std::vector<IdType>{{S::SNOOP_VERSION, kText},
                                   {S::SNOOP_DIRECTION, kInt8},
                                   {S::SNOOP_MSG_ID, kU16},
                                   {S::SNOOP_MSG_COUNT, kU16}}),
              BodyIdsAndTypes(*none.raw[0]));
    EXPECT_EQ(nullptr, S::ExtractMessage(none.data(), none.size()));

    std::unique_ptr<KVATPMessage> m = MessageOfDataSize(100, 9);
    Set described = CreateSet(m.get(), "client end", "server end");
    EXPECT_EQ((std::vector<IdType>{{S::SNOOP_VERSION, kText},
                                   {S::SNOOP_DIRECTION, kInt8},
                                   {S::SNOOP_MSG_ID, kU16},
                                   {S::SNOOP_MSG_COUNT, kU16},
                                   {S::SNOOP_CLIENT_DESC, kText},
                                   {S::SNOOP_SERVER_DESC, kText},
                                   {S::SNOOP_HEADER, kBuffer},
                                   {S::SNOOP_DATA, kBuffer}}),
              BodyIdsAndTypes(*described.raw[0]));
    EXPECT_EQ("client end", TextOrNull(described.raw[0]->GetClientDesc()));
    EXPECT_EQ("server end", TextOrNull(described.raw[0]->GetServerDesc()));
}

// A part that cannot be built (descriptions too long for its 64,000 bytes
// of copy) throws its error; the parts already made are freed (LeakSanitizer).
TEST(KVATPSnoopMessage, AFailedMessageSetLeaksNothing)
{
    std::unique_ptr<KVATPMessage> m = MessageOfDataSize(65535, 3);
    // Two descriptions add 3,000 bytes to a first part that already holds 64,000 bytes of copy,
    // 67,000 in all before the other fields.
    const std::string description(1500, 'd');
    int count = -1;
    const KVThrown e = ErrorOf([&] {
        S** set = S::CreateMessageSet("v1", 'S', m.get(), count, description.c_str(), description.c_str());
        // Reached only if no error is thrown; Adopt then frees the set, so that a failing test
        // does not leak as well.
        Adopt(set, count);
    });
    EXPECT_EQ(10004, e.code) << e;
    // count keeps its starting value, so a caller must not use it after an error.
    EXPECT_EQ(-1, count);
}

// The copy is handed back only when the parts make one message exactly;
// anything else gives null without reading or writing out of bounds.
TEST(KVATPSnoopMessage, TamperedPartsGiveNull)
{
    std::unique_ptr<KVATPMessage> m = MessageOfDataSize(65535, 5);
    Set set = CreateSet(m.get());
    ASSERT_EQ(2, set.size());
    const std::string header = HeaderOf(*m);
    const std::string data = DataOf(*m);
    // The 1,550 bytes that belong in the second part. With the extra x they make 1,551, and the
    // joined data would be 65,536 bytes, one more than the message has.
    const std::string tail = data.substr(63985);

    // BuiltFrom makes a part from the fields listed, so it can have contents that CreateMessageSet
    // would not produce. The lists begin with the direction, except the one for noEntry, because a
    // header and data need an entry to belong to.
    auto part = [](const std::vector<KVATPField>& fields) { return std::make_unique<BuiltFrom<S>>(fields); };
    auto direction = KVATPField::Char(S::SNOOP_DIRECTION, 'S');
    const std::string longer = tail + "x";
    const std::string badHeader(kHeader, '\xFF');
    std::unique_ptr<S> extraByte =
        part({direction,
              KVATPField::Buffer(S::SNOOP_DATA, longer.data(), static_cast<unsigned short>(longer.size()), false)});
    std::unique_ptr<S> shortHeader = part({direction, KVATPField::Buffer(S::SNOOP_HEADER, header.data(), 14, false),
                                           KVATPField::Buffer(S::SNOOP_DATA, data.data(), 63985, false)});
    std::unique_ptr<S> refusedHeader =
        part({direction, KVATPField::Buffer(S::SNOOP_HEADER, badHeader.data(), kHeader, false),
              KVATPField::Buffer(S::SNOOP_DATA, data.data(), 63985, false)});
    std::unique_ptr<S> noEntry = part({KVATPField::String(S::SNOOP_VERSION, "v1")});

    KVCapturedErrors quiet;  // the refused header's error goes here
    const struct {
        const char* what;
        std::vector<S*> parts;
    } rows[] = {
        {"one byte extra", {set.raw[0], extraByte.get()}},
        {"a part missing", {set.raw[0]}},
        {"a 14-byte header", {shortHeader.get(), set.raw[1]}},
        {"a header the protocol refuses", {refusedHeader.get(), set.raw[1]}},
        {"a part without an entry", {set.raw[0], noEntry.get()}},
        {"a null part", {set.raw[0], nullptr}},
        {"parts in the wrong order", {set.raw[1], set.raw[0]}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // ExtractMessage takes a non-const S** and the row is const, so the pointers are copied
        // first. The messages stay owned by set and the unique_ptrs above.
        std::vector<S*> parts = r.parts;
        EXPECT_EQ(nullptr, S::ExtractMessage(parts.data(), static_cast<int>(parts.size())));
    }
    EXPECT_EQ(nullptr, S::ExtractMessage(nullptr, 2));
    EXPECT_EQ(nullptr, S::ExtractMessage(set.data(), 0));
    // The untouched parts still make the message.
    std::unique_ptr<KVATPMessage> back(S::ExtractMessage(set.data(), set.size()));
    ExpectSameMessage(*m, back.get());
}

TEST(KVATPSnoopMessage, MultipleSnoopHoldsThirtyMessagesBelow64000Bytes)
{
    std::unique_ptr<S> batch(S::CreateMultipleMessage("v2"));
    EXPECT_EQ((std::vector<IdType>{{S::SNOOP_VERSION, kText}}), BodyIdsAndTypes(*batch));
    std::unique_ptr<KVATPMessage> small = MessageOfDataSize(10, 1);
    // Thirty copies of 15 + 10 bytes are only 750 bytes of headers and data, so the refusal of the
    // 31st comes from the limit on the number of messages and not from the size.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(batch->AddNewMessage(*small, 1000 + i, 'C', 5)) << i;
    EXPECT_EQ(30u, batch->GetMultipleMessageCount());
    EXPECT_FALSE(batch->CanAddNewMessage(*small));
    EXPECT_FALSE(batch->AddNewMessage(*small, 0, 'C', 0));
    EXPECT_EQ(30u, batch->GetMultipleMessageCount());

    // The new data, the snoop's and two headers must stay below 64,000.
    std::unique_ptr<S> sized(S::CreateMultipleMessage("v2"));
    // room is the first size that no longer fits: room, two headers and the snoop's own data make
    // 64000 exactly, which is refused, while room - 1 gives 63999. The snoop's data size is not 0
    // at this point, because the version field is already in it.
    const unsigned int room = 64000 - 2 * kHeader - sized->GetDataSize();
    std::unique_ptr<KVATPMessage> fits = MessageOfDataSize(room - 1, 2);
    std::unique_ptr<KVATPMessage> tooBig = MessageOfDataSize(room, 2);
    // The large message goes first: a refusal must leave the snoop as it was, or the second
    // message, which uses the last free byte, would not fit.
    EXPECT_FALSE(sized->AddNewMessage(*tooBig, 0, 'C', 0));
    EXPECT_TRUE(sized->AddNewMessage(*fits, 0, 'C', 0));
    EXPECT_EQ(1u, sized->GetMultipleMessageCount());
}

TEST(KVATPSnoopMessage, BatchedMessagesAreExtractedOneByOne)
{
    std::unique_ptr<S> batch(S::CreateMultipleMessage("v2"));
    std::vector<std::unique_ptr<KVATPMessage>> sent;
    for (unsigned int i = 0; i < 3; ++i) {
        sent.push_back(MessageOfDataSize(20 + i * 100, 30 + i));
        // The direction is the i-th character of the literal. The third message's milliseconds are
        // 0x10007, too wide for the 16-bit field, to pin down what is kept.
        ASSERT_TRUE(batch->AddNewMessage(*sent.back(), static_cast<int32_t>(1700000000 + i), "CSC"[i],
                                         i == 2 ? 0x10000u + 7 : 100 + i));
    }
    // Field 0 is the version and each message then adds five fields, so positions 1 to 5 are the
    // first entry, with the direction that opens it in front.
    const std::vector<IdType> ids = BodyIdsAndTypes(*batch);
    EXPECT_EQ((std::vector<IdType>{{S::SNOOP_DIRECTION, kInt8},
                                   {S::SNOOP_HEADER, kBuffer},
                                   {S::SNOOP_DATA, kBuffer},
                                   {S::SNOOP_TIME, KVATUField::DateTime},
                                   {S::SNOOP_MILLI_SECONDS, kU16}}),
              std::vector<IdType>(ids.begin() + 1, ids.begin() + 6));

    std::unique_ptr<S> in = RoundTrip<S>(*batch);
    ASSERT_NE(nullptr, in);
    ASSERT_EQ(3u, in->GetMultipleMessageCount());
    EXPECT_EQ("Snoop Message [contains 3 messages]", in->Describe(KVATUMessage::Level2).std());
    for (unsigned int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("CSC"[i], in -> GetDirection(i));
        EXPECT_EQ(static_cast<int32_t>(1700000000 + i), in->GetTime(i));
        EXPECT_EQ(i == 2 ? 7u : 100u + i, in->GetMilliSeconds(i));  // the low 16 bits
        EXPECT_EQ(HeaderOf(*sent[i]), BytesOrNull(in->GetHeaderBuf(i), in->GetHeaderLen(i)));
        std::unique_ptr<KVATPMessage> back(in->ExtractMultipleMessage(i));
        ExpectSameMessage(*sent[i], back.get());
    }
    EXPECT_EQ(nullptr, in->ExtractMultipleMessage(3));
    EXPECT_EQ(0, in->GetDirection(3));
    EXPECT_EQ(0, in->GetTime(3));
    EXPECT_EQ(0u, in->GetDataLen(3));

    // An entry whose header and data disagree, or that has no header, gives null.
    const std::string header = HeaderOf(*sent[0]);
    const std::string data = DataOf(*sent[0]) + "x";
    // Three entries, each opened by its own direction field: one with a header for 20 bytes of
    // data but 21 present, one with a 14-byte header and no data, and one with only a direction.
    BuiltFrom<S> bad(
        {KVATPField::Char(S::SNOOP_DIRECTION, 'C'), KVATPField::Buffer(S::SNOOP_HEADER, header.data(), kHeader, false),
         KVATPField::Buffer(S::SNOOP_DATA, data.data(), static_cast<unsigned short>(data.size()), false),
         KVATPField::Char(S::SNOOP_DIRECTION, 'C'), KVATPField::Buffer(S::SNOOP_HEADER, header.data(), 14, false),
         KVATPField::Char(S::SNOOP_DIRECTION, 'C')});
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, bad.ExtractMultipleMessage(i)) << i;
}

TEST(KVATPSnoopMessage, SettersRoundTrip)
{
    std::unique_ptr<S> sent(S::CreateMultipleMessage("v3"));
    sent->SetTime(5, 6);  // before any entry: passed over
    sent->SetGMTTimeDiff(-60);
    sent->SetSender(0x7F000001u, 8080);
    sent->SetReceiver(0x0A000002u, 443);
    sent->SetClientDesc("client");
    sent->SetServerDesc("server");
    // Opens the entry that the next SetTime belongs to; swapping the two calls would leave entry 0
    // without a time.
    sent->SetDirection('S');
    sent->SetTime(1700000000, 999);
    // The early SetTime still writes its two fields to the body, right after the version; what is
    // passed over is the value, since no entry exists to hold it. GetTime(0) below returns
    // 1700000000, so decoding ignores the early pair as well.
    EXPECT_EQ((std::vector<IdType>{{S::SNOOP_VERSION, kText},
                                   {S::SNOOP_TIME, KVATUField::DateTime},
                                   {S::SNOOP_MILLI_SECONDS, kU16},
                                   {S::GMT_LOCAL_TIME_DIFFERENCE, KVATUField::Int16},
                                   {S::SNOOP_SENDER_ADDRESS, KVATUField::UInt32},
                                   {S::SNOOP_SENDER_PORT, kU16},
                                   {S::SNOOP_RECEIVER_ADDRESS, KVATUField::UInt32},
                                   {S::SNOOP_RECEIVER_PORT, kU16},
                                   {S::SNOOP_CLIENT_DESC, kText},
                                   {S::SNOOP_SERVER_DESC, kText},
                                   {S::SNOOP_DIRECTION, kInt8},
                                   {S::SNOOP_TIME, KVATUField::DateTime},
                                   {S::SNOOP_MILLI_SECONDS, kU16}}),
              BodyIdsAndTypes(*sent));
    std::unique_ptr<S> in = RoundTrip<S>(*sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("v3", TextOrNull(in->GetSnoopVersion()));
    EXPECT_EQ(-60, in->GetGMTTimeDiff());
    EXPECT_EQ(0x7F000001u, in->GetSenderAddress());
    EXPECT_EQ(8080u, in->GetSenderPort());
    EXPECT_EQ(0x0A000002u, in->GetReceiverAddress());
    EXPECT_EQ(443u, in->GetReceiverPort());
    EXPECT_EQ("client", TextOrNull(in->GetClientDesc()));
    EXPECT_EQ("server", TextOrNull(in->GetServerDesc()));
    ASSERT_EQ(1u, in->GetMultipleMessageCount());
    EXPECT_EQ(1700000000, in->GetTime(0));
    EXPECT_EQ(999u, in->GetMilliSeconds(0));
    EXPECT_EQ(nullptr, in->GetHeaderBuf(0));
    EXPECT_EQ(nullptr, in->ExtractMultipleMessage(0));

    // Decoding again rebuilds the entries rather than adding to them.
    in->GetFieldData();
    EXPECT_EQ(1u, in->GetMultipleMessageCount());
    in->SetDirection('C');
    EXPECT_EQ(2u, in->GetMultipleMessageCount());
}

TEST(KVATPSnoopMessage, Descriptions)
{
    std::unique_ptr<S> empty(S::CreateMultipleMessage("v1"));
    // Ids without a direction give a part with no entry, so the text falls back to the part's
    // number and count.
    BuiltFrom<S> part({KVATPField::UInt16(S::SNOOP_MSG_ID, 1), KVATPField::UInt16(S::SNOOP_MSG_COUNT, 2)});
    std::unique_ptr<KVATPMessage> m = MessageOfDataSize(100, 9);
    Set set = CreateSet(m.get());
    // Once there is an entry the text gives the number of messages instead, even though set.raw[0]
    // also has part id 0 and count 1. Level3 gives empty text and Level0 the bare name.
    ExpectDescriptions({
        {empty.get(), KVATUMessage::Level1, "Snoop Message [0 Of 0]"},
        {&part, KVATUMessage::Level1, "Snoop Message [1 Of 2]"},
        {&part, KVATUMessage::Level2, "Snoop Message [1 Of 2]"},
        {set.raw[0], KVATUMessage::Level1, "Snoop Message [contains 1 messages]"},
        {set.raw[0], KVATUMessage::Level3, ""},
        {set.raw[0], KVATUMessage::Level0, "Snoop"},
    });
}

TEST(KVATPSnoopMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    const std::set<unsigned char> text = {KVATUField::String};
    const std::set<unsigned char> buffer = {KVATUField::Buffer};
    ExpectWrongTypesReadAsAbsent<S>(
        17,
        {
            {S::SNOOP_VERSION, text, [](S& m) { return TextOrNull(m.GetSnoopVersion()); }, "<null>"},
            {S::SNOOP_CLIENT_DESC, text, [](S& m) { return TextOrNull(m.GetClientDesc()); }, "<null>"},
            {S::SNOOP_SENDER_ADDRESS, IntegerTypes(), [](S& m) { return std::to_string(m.GetSenderAddress()); }, "0"},
            {S::SNOOP_RECEIVER_PORT, IntegerTypes(), [](S& m) { return std::to_string(m.GetReceiverPort()); }, "0"},
            {S::GMT_LOCAL_TIME_DIFFERENCE, IntegerTypes(), [](S& m) { return std::to_string(m.GetGMTTimeDiff()); },
             "0"},
            {S::SNOOP_MSG_COUNT, IntegerTypes(), [](S& m) { return std::to_string(m.GetPartialMessageCount()); }, "0"},
            {S::SNOOP_DIRECTION, IntegerTypes(), [](S& m) { return std::to_string(int(m.GetDirection(0))); }, "0"},
        });
    // These fields belong to an entry, so a direction field is supplied as well. Without it the
    // getters would give 0 or null for want of an entry, whatever the type of the field, and the
    // rows would prove nothing.
    ExpectWrongTypesReadAsAbsent<S>(
        17,
        {
            {S::SNOOP_HEADER, buffer, [](S& m) { return std::to_string(m.GetHeaderLen(0)); }, "0"},
            {S::SNOOP_DATA, buffer, [](S& m) { return BytesOrNull(m.GetDataBuf(0), m.GetDataLen(0)); }, "<null>"},
            {S::SNOOP_TIME, IntegerTypes(), [](S& m) { return std::to_string(m.GetTime(0)); }, "0"},
            {S::SNOOP_MILLI_SECONDS, IntegerTypes(), [](S& m) { return std::to_string(m.GetMilliSeconds(0)); }, "0"},
        },
        {KVATPField::Char(S::SNOOP_DIRECTION, 'S')});
}

TEST(KVATPSnoopMessage, DamagedFramesAreSafe)
{
    std::unique_ptr<S> batch(S::CreateMultipleMessage("v2"));
    std::unique_ptr<KVATPMessage> a = MessageOfDataSize(12, 1);
    std::unique_ptr<KVATPMessage> b = MessageOfDataSize(8, 2);
    batch->AddNewMessage(*a, 1, 'C', 1);
    batch->AddNewMessage(*b, 2, 'S', 2);
    batch->SetClientDesc("client");
    KVCapturedErrors quiet;
    ExpectDamagedFramesAreSafe<S>(FrameOf(*batch), [](S& m) {
        TextOrNull(m.GetSnoopVersion());
        TextOrNull(m.GetClientDesc());
        // The <= also reads one index past the last entry, where ExtractMultipleMessage gives
        // null, so BuildInbound is called with null too.
        for (unsigned int i = 0; i <= m.GetMultipleMessageCount(); ++i) {
            BytesOrNull(m.GetHeaderBuf(i), m.GetHeaderLen(i));
            BytesOrNull(m.GetDataBuf(i), m.GetDataLen(i));
            std::unique_ptr<KVATPMessage> x(m.ExtractMultipleMessage(i));
            KVATPMessage::BuildInbound(x.get());
        }
        // ExtractMessage wants an array of parts; the address of one pointer serves as an array of
        // length 1.
        S* self = &m;
        std::unique_ptr<KVATPMessage> whole(S::ExtractMessage(&self, 1));
        DescribeAtEveryLevel(m);
    });
}

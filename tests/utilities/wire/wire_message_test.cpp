/*
 * Checks how wire messages are built, measured, copied, printed and read back, down to single
 * bytes where the layout matters. Fields streamed in with << are packed behind a 15-byte header,
 * and GetBuffer() hands out header and body as one block. A receiver builds its message from the
 * header, copies the body to GetData() and calls Start() before >> takes fields out. The tests
 * share one protocol instance through Protocol(), so a registration outlives the test that made
 * it.
 */
#include "utilities/wire/wire_message.h"

#include "support/captured_output.h"
#include "support/error_test_support.h"
#include "support/wire_test_helpers.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using wire_test::Bytes;

// CreateInstance() returns the existing instance after the first call, so tests can call this
// freely. The creator may be null because these tests construct messages directly and need just
// the name.
KVATUProtocol& Protocol()
{
    KVATUProtocol& p = KVATUProtocol::CreateInstance(0xABAB, 0x0105);
    if (!p.GetMessageDesc(1))
        p.Register(KVATUMessageDesc(1, nullptr, "Login"));
    return p;
}

// Lets a test choose id, version, field count and body size, including ones the receiving
// constructor must refuse. Sequence number, type and flags do not matter to the callers.
Bytes Header(unsigned short id, unsigned short version, unsigned short fields, unsigned short size)
{
    char header[15];
    Protocol().PackHeader(header, 77, 1, 0x01, fields, size, id, version);
    return Bytes(header, header + 15);
}

}  // namespace

TEST(WireMessage, EmptyMessageIsAHeaderWithNoFields)
{
    KVATUMessage m(Protocol(), 1, 0x01, 0x01020304);
    EXPECT_EQ(0u, m.GetDataSize());
    EXPECT_EQ(15u, m.GetBufferSize());
    const char* buffer = m.GetBuffer();
    // Big-endian, in this order: protocol id, version, sequence number, type, flags, field count,
    // body size; 2+2+4+2+1+2+2 = 15 bytes.
    EXPECT_EQ((Bytes{0xAB, 0xAB, 0x01, 0x05, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}),
              Bytes(buffer, buffer + 15));
    EXPECT_EQ(buffer + 15, m.GetData());
}

TEST(WireMessage, FieldsGoBehindTheHeaderInOneBlock)
{
    KVATUMessage m(Protocol(), 1, 0, 5);
    m << KVATUField(0x1234, "abc", KVATUField::String);
    // Two bytes of field id, one of type, three characters and the terminating null make 7; with
    // the header, 22.
    EXPECT_EQ(7u, m.GetDataSize());
    EXPECT_EQ(22u, m.GetBufferSize());
    EXPECT_EQ(1u, m.GetNumFields());
    const char* buffer = m.GetBuffer();
    EXPECT_EQ((Bytes{0xAB, 0xAB, 0x01, 0x05, 0,    0,    0,    5,   0x00, 0x01, 0x00,
                     0x00, 0x01, 0x00, 0x07, 0x12, 0x34, 0x08, 'a', 'b',  'c',  0x00}),
              Bytes(buffer, buffer + 22));
}

TEST(WireMessage, ReceivedMessageReadsBackWhatWasSent)
{
    KVATUMessage sent(Protocol(), 1, 0x10, 99);
    sent << KVATUField(1, static_cast<short>(-2)) << KVATUField(2, "text", KVATUField::String);
    sent.SetVersion(0x0106);  // a newer minor version still builds
    const char* buffer = sent.GetBuffer();

    KVATUMessage received(Protocol(), buffer, 15);
    // The header alone tells the body size, here 5 bytes for the Int16 and 8 for the string. That
    // room must exist before the memcpy writes straight into it.
    ASSERT_EQ(sent.GetDataSize(), received.GetDataSize());
    std::memcpy(received.GetData(), buffer + 15, received.GetDataSize());
    EXPECT_EQ(99u, received.GetSeqno());
    EXPECT_EQ(0x10, received.GetFlags());
    EXPECT_EQ(0x0106, received.GetVersion());
    EXPECT_EQ(2u, received.GetNumFields());

    received.Start();
    // Unknown fields take their type from the packed bytes. The third read finds all 13 bytes used
    // up and fails with 10004.
    KVATUField a(KVATUField::Unknown), b(KVATUField::Unknown), c(KVATUField::Unknown);
    received >> a >> b;
    EXPECT_EQ(-2, a.Data().i16);
    EXPECT_STREQ("text", b.Data().str);
    EXPECT_EQ(10004, ErrorOf([&] { received >> c; }).code);
}

TEST(WireMessage, HeaderProblemsRefuseTheMessage)
{
    // The length is given apart from the bytes, so a row can claim 14 or -1 although a full header
    // is there. Another major version is refused in either direction, while minor versions 4 and 6
    // pass against the protocol's 5. The texts show the version in decimal, 0x0205 as 517.
    struct Row {
        Bytes header;
        int length;
        int code;
        const char* text;
    } rows[] = {
        {Header(0xABAB, 0x0105, 0, 0), 14, 10006, "Cannot create message - header length 14too small"},
        {Header(0xABAB, 0x0105, 0, 0), -1, 10006, "Cannot create message - header length -1too small"},
        {Header(0xABAC, 0x0105, 0, 0), 15, 10007, "Cannot create message - invalid protocol version 261"},
        {Header(0xABAB, 0x0005, 0, 0), 15, 10010, "Cannot create message - invalid protocol version 5"},
        {Header(0xABAB, 0x0205, 0, 0), 15, 10011, "Cannot create message - invalid protocol version 517"},
        {Header(0xABAB, 0x0104, 0, 0), 15, 0, ""},
        {Header(0xABAB, 0x0106, 0, 0), 15, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const KVThrown e =
            ErrorOf([&] { KVATUMessage m(Protocol(), reinterpret_cast<const char*>(r.header.data()), r.length); });
        EXPECT_EQ(r.code, e.code);
        if (r.code) {
            EXPECT_EQ(r.text, e.text);
        }
    }
}

TEST(WireMessage, HeaderWithDataButNoFieldsStillGetsTheWholeBody)
{
    // A field count of zero must not be taken for an empty body. The room follows the size value,
    // up to the most its 16 bits can hold.
    for (unsigned short size : {100, 4000, 65535}) {
        SCOPED_TRACE(size);
        const Bytes header = Header(0xABAB, 0x0105, 0, size);
        KVATUMessage m(Protocol(), reinterpret_cast<const char*>(header.data()), 15);
        ASSERT_EQ(size, m.GetDataSize());
        std::memset(m.GetData(), 0x42, size);  // ASan checks the bounds
        EXPECT_EQ(size + 15u, m.GetBufferSize());
    }
}

TEST(WireMessage, BufferSizeCoversTheLargestBody)
{
    std::vector<char> body(65535, 0);
    KVATUMessage m(Protocol(), 1, 1, 0, 0, 65535, body.data());
    EXPECT_EQ(65535u, m.GetDataSize());
    // 65535 + 15 would wrap to 14 in 16 bits, so the buffer size needs a wider type. A body of
    // 65536 no longer fits the header's size value and is refused.
    EXPECT_EQ(65550u, m.GetBufferSize());
    EXPECT_EQ(10003, ErrorOf([&] { KVATUMessage big(Protocol(), 1, 1, 0, 0, 65536, body.data()); }).code);
}

TEST(WireMessage, WarnsWhenAFieldTakesTheMessagePastTheLimit)
{
    std::vector<char> body(65000, 0);
    KVATUMessage m(Protocol(), 1, 1, 0, 0, 65000, body.data());
    std::string text(600, 'x');
    KVCapturedOutput console;
    // With id, type and null the 600 characters take 604 bytes. The warning is about the whole
    // message, 65015 + 604 = 65619; the exception is about the body, which would reach 65604. The
    // refused field leaves the body size as it was.
    EXPECT_EQ(10004, ErrorOf([&] { m << KVATUField(3, text.c_str(), KVATUField::String); }).code);
    EXPECT_EQ("WARNING: KVATUMessage - Adding field with size[604] To Message with size [65015] "
              "Is greater that max size of [65535]\n",
              console.output());
    EXPECT_EQ(65000u, m.GetDataSize());

    // Past the 65,535-byte message but within the body: warned and packed.
    console.clear();
    m << KVATUField(4, std::string(530, 'y').c_str(), KVATUField::String);
    EXPECT_NE(std::string::npos, console.output().find("WARNING"));
    EXPECT_EQ(65534u, m.GetDataSize());
}

TEST(WireMessage, WarnsFromTheFirstByteOverTheLimitWithRoomInTheBody)
{
    // Bodies of 65,512 to 65,514 bytes with room to spare behind them: an Int32
    // (7 bytes) takes the message to 65,534, 65,535 and 65,536 bytes.
    const Bytes int32 = {0x00, 0x05, 0x05, 0x00, 0x00, 0x00, 0x2A};
    for (unsigned int length : {65512u, 65513u, 65514u}) {
        SCOPED_TRACE(length);
        const std::string blob(length, '\x11');
        KVATUMessage m(Protocol(), 1, 0, 0);
        m.AddData(blob.data(), length, 0);
        m.End();
        ASSERT_EQ(65535u, m.GetByteStream().GetDataSize());
        testing::internal::CaptureStdout();
        m << KVATUField(5, 42, KVATUField::Int32);
        const std::string out = testing::internal::GetCapturedStdout();
        // Only 65514 + 15 + 7 = 65536 may print; a message of exactly 65535 bytes is still within
        // the limit. The field is packed in all three cases.
        EXPECT_EQ(length + 15 + 7 > 65535, !out.empty()) << out;
        EXPECT_EQ(length + 7, m.GetDataSize());
        EXPECT_EQ(1u, m.GetNumFields());
        EXPECT_EQ(int32, Bytes(m.GetData() + length, m.GetData() + length + 7));
    }
}

TEST(WireMessage, AddDataAppendsPackedFields)
{
    KVATUMessage m(Protocol(), 1, 0, 0);
    m << KVATUField(1, 'a');
    KVATUByteStream more;
    KVATUField(2, 'b') >> more;
    KVATUField(3, 'c') >> more;
    // With the position back at the front, AddData() must still append and not overwrite the first
    // field. Both overloads also raise the count: 4 + 8 + 8 = 20 bytes, 1 + 2 + 2 = 5 fields.
    m.Start();
    m.AddData(more);
    m.AddData(more.GetData(), more.GetStreamSize(), more.GetNumFields());
    EXPECT_EQ(20u, m.GetDataSize());
    EXPECT_EQ(5u, m.GetNumFields());

    std::vector<char> body(65530, 0);
    KVATUMessage full(Protocol(), 1, 1, 0, 0, 65530, body.data());
    // 65530 + 8 bytes would pass 65535, so the whole addition is refused and neither size nor
    // count moves.
    EXPECT_EQ(10004, ErrorOf([&] { full.AddData(more); }).code);
    EXPECT_EQ(65530u, full.GetDataSize());
    EXPECT_EQ(1u, full.GetNumFields());
}

// The appended fields once stayed behind the position, so the next field
// packed over them.
TEST(WireMessage, FieldAddedAfterAddDataGoesBehindTheAppendedFields)
{
    KVATUMessage m(Protocol(), 1, 0, 0);
    m << KVATUField(1, 'a');
    KVATUByteStream more;
    KVATUField(2, 'b') >> more;
    m.AddData(more);
    m << KVATUField(3, 'c');
    EXPECT_EQ(12u, m.GetDataSize());
    EXPECT_EQ(3u, m.GetNumFields());
    EXPECT_EQ((Bytes{0x00, 0x01, 0x01, 'a', 0x00, 0x02, 0x01, 'b', 0x00, 0x03, 0x01, 'c'}),
              Bytes(m.GetData(), m.GetData() + 12));
}

TEST(WireMessage, CopiesKeepTheirIONumberAndReadFromTheStart)
{
    KVATUMessage m(Protocol(), 1, 0x04, 3);
    m << KVATUField(1, 'a');
    // The copy takes over the IO number and draws no new one, so the next message built gets
    // exactly one more. That holds only while no other thread makes messages. The copy can be read
    // without Start().
    KVATUMessage copy(m);
    EXPECT_EQ(m.GetIONumber(), copy.GetIONumber());
    EXPECT_EQ(0, copy.GetByteStream().Loc());
    EXPECT_NE(m.GetData(), copy.GetData());
    EXPECT_EQ(m.GetBufferSize(), copy.GetBufferSize());
    KVATUField f(KVATUField::Unknown);
    copy >> f;
    EXPECT_EQ('a', f.Data().i8);

    KVATUMessage next(Protocol(), 1, 0, 0);
    EXPECT_EQ(m.GetIONumber() + 1, next.GetIONumber());
    // Unlike the copy constructor, assignment leaves the target its own IO number; flags and body
    // come over.
    next = m;
    EXPECT_EQ(m.GetIONumber() + 1, next.GetIONumber());
    EXPECT_EQ(0x04, next.GetFlags());
    EXPECT_EQ(4u, next.GetDataSize());
}

TEST(WireMessage, ThreadsDrawDistinctIONumbers)
{
    constexpr int kThreads = 8, kEach = 500;
    // Each thread appends to its own inner vector and the outer one keeps its size, so no lock is
    // needed. A number drawn twice would collapse in the set and leave fewer than 4000.
    std::vector<std::vector<unsigned int>> numbers(kThreads);
    KVATUProtocol& protocol = Protocol();  // created at start-up, on one thread
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &numbers, &protocol] {
            for (int i = 0; i < kEach; ++i)
                numbers[t].push_back(KVATUMessage(protocol, 1, 0, 0).GetIONumber());
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::set<unsigned int> all;
    for (const auto& n : numbers)
        all.insert(n.begin(), n.end());
    EXPECT_EQ(static_cast<size_t>(kThreads * kEach), all.size());
}

TEST(WireMessage, NamesAndDescriptions)
{
    KVATUMessage login(Protocol(), 1, 0, 0);
    EXPECT_EQ("Login", login.GetName(false));
    EXPECT_EQ("Login " + std::to_string(login.GetIONumber()), std::string(login.GetName(true).c_str()));
    EXPECT_EQ("Login Login Login", login.DescribeFull());
    // Without a descriptor for the type, the name falls back to its decimal id.
    KVATUMessage other(Protocol(), 300, 0, 0);
    EXPECT_EQ("Id 300", other.GetName(false));
}

TEST(WireMessage, PrintsHeaderValuesThenFields)
{
    KVATUMessage m(Protocol(), 1, 0x1A, 12);
    m << KVATUField(0x20, static_cast<short>(7));
    std::ostringstream out;
    out << m;
    // Size counts the whole message: 15 bytes of header plus an Int16 field of 2 for the id, 1 for
    // the type and 2 for the value.
    EXPECT_EQ("Seqno 12, Flags 0x1a, Size 20, Data size 5, Fields 1, ID 0xabab, Version 0x105\n"
              "\t0x20 (Int16) 7\n",
              out.str());

    KVATUMessage headerOnly(Protocol());
    std::ostringstream bare;
    bare << headerOnly;
    EXPECT_EQ("Seqno 0, Flags 0x0, Size 15, Data size 0, Fields 0, ID 0xabab, Version 0x105\n", bare.str());
    EXPECT_EQ(10004, ErrorOf([&] { headerOnly << KVATUField(1); }).code);
}

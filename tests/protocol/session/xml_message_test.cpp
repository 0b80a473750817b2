/*
 * Builds XML messages, sends them through the round-trip helper or feeds hand-made field bodies to
 * the receiving side, and compares what the getters return. Str and Data turn pointers and buffers
 * into strings first, so a null pointer compares as plain text and cannot crash a check. The tests
 * cover what is written, what the constructor refuses, how odd bodies read, how the message
 * describes itself, and damaged frames.
 */
#include "protocol/session/xml_message.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using X = KVATPXMLMessage;

std::string Str(const char* s) { return s ? s : "<null>"; }

// The data as bytes, "<null>" for a view without a pointer.
std::string Data(const X& m)
{
    const KVATUDataBuf d = m.GetDataBuf();
    // The length follows "<null>", so a null view with a stray length differs from a plain null
    // one. A non-null view of length 0 gives "", which keeps "sent empty" apart from "not sent".
    return d.data != nullptr ? std::string(d.data, d.len) : "<null>:" + std::to_string(d.len);
}

}  // namespace

TEST(XMLMessage, WritesItsThreeFieldsAndReadsThemBack)
{
    std::string command = "getQuote";
    // The length is given because a zero byte sits at offset 10, where a string built from the
    // pointer alone would end.
    const std::string document("<q id=\"1\">\0\xff</q>", 14);
    const struct {
        const char* name;
        KVATUDataBuf data;
        std::string received;
    } rows[] = {
        {"a document with zero and 0xFF bytes",
         KVATUDataBuf(document.data(), static_cast<unsigned short>(document.size())), document},
        {"no bytes", KVATUDataBuf(), ""},
        {"an empty view over bytes", KVATUDataBuf(document.data(), 0), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // 4000000000 is above 2147483647, so a request id handled as a signed 32-bit number would
        // not come back equal.
        X sent(&command[0], 4000000000u, r.data);
        EXPECT_EQ(15, sent.GetType());
        EXPECT_EQ(0, sent.GetFlags());
        const std::vector<BodyField> fields = BodyFields(sent);
        ASSERT_EQ(3u, fields.size());
        EXPECT_EQ(X::XML_COMMAND, fields[0].id);
        EXPECT_EQ(KVATUField::String, fields[0].typeByte);
        EXPECT_EQ(X::XML_REQUEST_ID, fields[1].id);
        EXPECT_EQ(KVATUField::UInt32, fields[1].typeByte);
        EXPECT_EQ(X::XML_DATABUF, fields[2].id);
        EXPECT_EQ(KVATUField::Buffer, fields[2].typeByte);

        std::unique_ptr<X> in = RoundTrip<X>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ("getQuote", Str(in->GetCommand()));
        EXPECT_EQ(4000000000u, in->GetRequestID());
        // Both empty rows expect "" and not "<null>:0": a buffer field that arrives without bytes
        // still gives a non-null view.
        EXPECT_EQ(r.received, Data(*in));
        EXPECT_EQ(r.received.size(), in->GetDataBuf().len);
    }

    X empty;
    EXPECT_EQ(15, empty.GetType());
    EXPECT_EQ(nullptr, empty.GetCommand());
    EXPECT_EQ(0u, empty.GetRequestID());
    EXPECT_EQ("<null>:0", Data(empty));
}

TEST(XMLMessage, MissingCommandOrBytesAreRefused)
{
    std::string command = "c";
    // Only a length without a pointer is refused. A null view of length 0 is accepted, as the "no
    // bytes" row above shows.
    ExpectRefusals({
        {"no command", [] { X m(nullptr, 1, KVATUDataBuf()); }, 20006, "Bad parameters for XML message"},
        {"a length without bytes", [&] { X m(&command[0], 1, KVATUDataBuf(nullptr, 5)); }, 20006,
         "Bad parameters for XML message"},
    });
}

TEST(XMLMessage, ReceivedBodiesNoSenderWrites)
{
    // A body holding just the command is still accepted; the missing buffer reads as a null view.
    KVATUByteStream noData;
    KVATPField::String(X::XML_COMMAND, "c") >> noData;
    std::unique_ptr<X> bare = ReceiveBody<X>(15, noData);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ("<null>:0", Data(*bare));

    // Enciphered bytes are no data here: nothing in this message is deciphered.
    KVATUByteStream enciphered;
    KVATPField::Buffer(X::XML_DATABUF, "secret", 6, true) >> enciphered;
    std::unique_ptr<X> hidden = ReceiveBody<X>(15, enciphered);
    ASSERT_NE(nullptr, hidden);
    EXPECT_EQ("<null>:0", Data(*hidden));

    auto num = [](unsigned int v) { return std::to_string(v); };
    // Each row gives a field, the wire types its getter accepts, a reader, and the text expected
    // for any other type.
    ExpectWrongTypesReadAsAbsent<X>(
        15, {
                {X::XML_COMMAND, {KVATUField::String}, [](X& m) { return Str(m.GetCommand()); }, "<null>"},
                {X::XML_REQUEST_ID, IntegerTypes(), [&](X& m) { return num(m.GetRequestID()); }, "0"},
                {X::XML_DATABUF, {KVATUField::Buffer}, [](X& m) { return Data(m); }, "<null>:0"},
            });
}

TEST(XMLMessage, DescribesItselfByItsNameAtEveryLevel)
{
    std::string command = "c";
    X m(&command[0], 1, KVATUDataBuf("<a/>", 4));
    std::vector<KVDescription> rows;
    for (auto level : {KVATUMessage::Level0, KVATUMessage::Level1, KVATUMessage::Level2, KVATUMessage::Level3})
        rows.push_back({&m, level, "XML"});
    ExpectDescriptions(rows);
}

TEST(XMLMessage, CreatorRecordsAWrongTypeAndBuildsAnyway)
{
    // The capture has to be in place before CreateInstance runs, or the error record would be
    // missed.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    std::unique_ptr<KVATUMessage> m(X::CreateInstance(16));
    EXPECT_NE(nullptr, dynamic_cast<X*>(m.get()));
    EXPECT_EQ(15, m->GetType());
    const auto records = errors.records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(20002, records[0].code);
    EXPECT_EQ("Invalid message type [16] Expecting [15]", records[0].text);
}

TEST(XMLMessage, DamagedFramesAreSafe)
{
    std::string command = "getQuote";
    X sent(&command[0], 9, KVATUDataBuf("<doc/>", 6));
    // The results are dropped on purpose: Str and Data copy the bytes, so a bad pointer or length
    // would be touched here.
    ExpectDamagedFramesAreSafe<X>(FrameOf(sent), [](X& m) {
        Str(m.GetCommand());
        m.GetRequestID();
        Data(m);
        DescribeAtEveryLevel(m);
    });
}

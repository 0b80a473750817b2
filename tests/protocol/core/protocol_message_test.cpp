/*
 * Takes messages through sending and receiving and checks the bytes, the class chosen for each
 * type, and the errors told on the way. Send() has GetBuffer() encipher and then compress the body
 * as the flags ask; Receive() plays the peer, making the message from the 15-byte header, filling
 * in the body and letting BuildInbound() undo both steps. The test classes are registered once,
 * before the first test, in the protocol object that the whole run shares. Other shared state,
 * such as the routable creator, the field logging switch and the message key, is put back by the
 * test that changes it. Failures that do not throw are counted by their code in captured log
 * records.
 */
#include "protocol/core/protocol_message.h"

#include "protocol/session/ratify_message.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/random_wire_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/cipher_settings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Types outside the system's catalogue, so that the test's registrations count.
constexpr unsigned short kTestType = 200;      // registered below as "Plain"
constexpr unsigned short kSloppyType = 201;    // registered below as "Sloppy"
constexpr unsigned short kUnknownType = 99;    // never registered
constexpr unsigned short kWireOnlyType = 202;  // registered below as "Wire Only"

// A routable message class of the test, for received types nobody registered.
class TestRoutableMessage : public KVATPMessage {
public:
    // The form used for decoding sets no type and makes no body. CreateInbound() supplies both
    // from the header after the creator returns.
    TestRoutableMessage() = default;
    static KVATUMessage* CreateInstance(unsigned short) { return new TestRoutableMessage(); }
};

// A registered class whose decoding form wrongly builds a body.
class SloppyMessage : public KVATPMessage {
public:
    // Passing type, flags and sequence number is how an outgoing message is made, and that form
    // starts a body. On the receiving side the body must come from the header's size instead.
    SloppyMessage() : KVATPMessage(kSloppyType, 0, 0) {}
    static KVATUMessage* CreateInstance(unsigned short) { return new SloppyMessage(); }
};

// Adds no behaviour to its base. Its use is that typeid can tell a message made through the
// registration from a plain KVATPMessage.
class PlainTextMessage : public KVATPMessage {
public:
    PlainTextMessage() = default;
    static KVATUMessage* CreateInstance(unsigned short) { return new PlainTextMessage(); }
};

// A registered creator that makes a wire message of no protocol class.
KVATUMessage* CreateWireOnly(unsigned short) { return new KVATUMessage(KVATPMessage::Protocol()); }

class Registry : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Registrations stay for the whole run. A test that needs an unregistered type therefore
        // uses kUnknownType, which is left out here on purpose.
        KVATUProtocol& p = KVATPMessage::Protocol();
        p.Register(KVATUMessageDesc(kTestType, PlainTextMessage::CreateInstance, "Plain"));
        p.Register(KVATUMessageDesc(kSloppyType, SloppyMessage::CreateInstance, "Sloppy"));
        p.Register(KVATUMessageDesc(kWireOnlyType, CreateWireOnly, "Wire Only"));
        p.Register(KVATUFieldDesc(0xFF02, KVATUField::String, "PASSWORD"));
    }
};
// The variable itself is not read. Its initialiser adds the environment before the tests start,
// and googletest takes ownership of the object and deletes it.
const ::testing::Environment* const g_registry = ::testing::AddGlobalTestEnvironment(new Registry);

// Installs the routable creator for one test.
struct RoutableCreator {
    // The setter returns the creator it replaces. Keeping that and restoring it in the destructor
    // also covers a test that leaves early through a failed ASSERT.
    RoutableCreator() : before(KVATPMessage::SetRoutableMessageCreator(TestRoutableMessage::CreateInstance)) {}
    ~RoutableCreator() { KVATPMessage::SetRoutableMessageCreator(before); }
    KVATUMessageDesc::Creator before;
};

// No routable creator for one test.
struct NoRoutableCreator {
    NoRoutableCreator() : before(KVATPMessage::SetRoutableMessageCreator(nullptr)) {}
    ~NoRoutableCreator() { KVATPMessage::SetRoutableMessageCreator(before); }
    KVATUMessageDesc::Creator before;
};

struct AlwaysLogFields {
    AlwaysLogFields() { KVATPMessage::SetAlwaysLogFields(true); }
    // Switches the logging off rather than back to an earlier value, so two of these must not be
    // nested: the inner one would end the effect of the outer.
    ~AlwaysLogFields() { KVATPMessage::SetAlwaysLogFields(false); }
};

Bytes Header(unsigned int seqno, unsigned short type, unsigned char flags, unsigned short numFields,
             unsigned short dataSize, unsigned short version = 0x0105, unsigned short id = 0xABAB)
{
    char h[15];
    // PackHeader() takes the protocol id before the version, the reverse of this helper's own
    // order. In the packed header the flags are byte 10 and the field count bytes 11 and 12, which
    // the tests read directly.
    KVATPMessage::Protocol().PackHeader(h, seqno, type, flags, numFields, dataSize, id, version);
    return Bytes(h, h + 15);
}

// What a peer receives: header, then the body read into the message, then BuildInbound.
std::unique_ptr<KVATPMessage> Receive(const Bytes& wire)
{
    // CreateInbound() is given the header alone. It sizes the body from the length announced
    // there, so GetData() has room for the bytes copied below.
    std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(wire.data()), 15));
    EXPECT_EQ(wire.size() - 15, m->GetDataSize());
    if (wire.size() > 15)
        std::memcpy(m->GetData(), wire.data() + 15, wire.size() - 15);
    // Must come after the copy, since inflating and deciphering work on the body that has just
    // been filled in.
    KVATPMessage::BuildInbound(m.get());
    return m;
}

Bytes Send(KVATPMessage& m)
{
    // GetBuffer() has to run before GetBufferSize(), because compression changes the size. It
    // changes the message itself too, so a test that wants the plain body calls BodyOf() before
    // Send().
    const char* buffer = m.GetBuffer();
    return Bytes(buffer, buffer + m.GetBufferSize());
}

// Gives the body in its present state, which is enciphered or compressed once GetBuffer() has done
// so.
Bytes BodyOf(const KVATPMessage& m) { return Bytes(m.GetData(), m.GetData() + m.GetDataSize()); }

// A body of `count` fields of 100 repeated bytes each.
void AddRepetitiveFields(KVATPMessage& m, int count)
{
    // Each field packs to 2 + 1 + 2 + 100 = 105 bytes: id, type, length and data. The repetition
    // makes the body shrink when compressed.
    static const std::string block(100, 'r');
    for (int i = 0; i < count; ++i)
        m << KVATPField::Buffer(0xFF0E, block.data(), static_cast<unsigned short>(block.size()), false,
                                KVATUField::Buffer);
}

void AddRandomFields(KVATPMessage& m, int count, unsigned short size)
{
    // The fixed seed gives the same bytes on each run. Random bytes do not shrink, and each field
    // is packed into the body before the block is filled anew.
    std::mt19937 random(7);
    std::string block(size, '\0');
    for (int i = 0; i < count; ++i) {
        for (char& c : block)
            c = static_cast<char>(random());
        m << KVATPField::Buffer(0xFF0E, block.data(), size, false, KVATUField::Buffer);
    }
}

int CountRecords(const KVCapturedErrors& errors, int code)
{
    // Counts since the capture was installed, so in a test with several steps under one capture
    // the number grows from step to step.
    int n = 0;
    for (const auto& r : errors.records())
        if (r.code == code)
            ++n;
    return n;
}

std::string Printed(KVATPMessage& m)
{
    std::ostringstream os;
    os << m;
    return os.str();
}

}  // namespace

// The text is the protocol id and the version in hexadecimal, the same pair that Header() uses by
// default.
TEST(ProtocolMessage, IdentNamesThisProtocol) { EXPECT_STREQ("abab:0105", KVATPMessage::Ident()); }

TEST(ProtocolMessage, CreateInboundPicksTheClassOfTheType)
{
    // One capture serves the blocks below, so their warnings add up: one after the first block,
    // still one after the routable message, then two, and three at the end.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    {
        const Bytes h = Header(5, kUnknownType, 0, 0, 0);
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15));
        EXPECT_EQ(typeid(KVATPMessage), typeid(*m));
        EXPECT_EQ(kUnknownType, m->GetType());
        EXPECT_EQ(5u, m->GetSeqno());
        const auto records = errors.records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(20002, records[0].code);
        EXPECT_EQ(KVATUErr::WARNING, records[0].level);
        const std::string suffix = "creating using base class99";
        // Without this check a shorter text would make the unsigned subtraction below wrap around,
        // and substr would throw instead of giving a readable failure.
        ASSERT_GE(records[0].text.size(), suffix.size());
        EXPECT_EQ(suffix, records[0].text.substr(records[0].text.size() - suffix.size()));
    }
    {
        RoutableCreator routable;
        const Bytes h = Header(6, kUnknownType, KVATPMessage::ROUTABLE, 0, 0);
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15));
        // An unregistered type with the ROUTABLE flag goes to the installed creator. That is an
        // expected case, so it gives no warning.
        EXPECT_EQ(typeid(TestRoutableMessage), typeid(*m));
        EXPECT_EQ(1u, m->IsRoutable());
        EXPECT_EQ(1u, errors.records().size());  // no new warning
    }
    {
        // Before the registry gives a routable creator: a plain message, with the warning.
        NoRoutableCreator none;
        const Bytes h = Header(6, kUnknownType, KVATPMessage::ROUTABLE, 0, 0);
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15));
        EXPECT_EQ(typeid(KVATPMessage), typeid(*m));
        EXPECT_EQ(2, CountRecords(errors, 20002));
    }
    {
        const Bytes h = Header(7, kTestType, KVATPMessage::ROUTABLE, 2, 30);
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15));
        // A registered type gets its own class even with ROUTABLE in the header. The size of 30
        // and the count of 2 are known before any body has arrived.
        EXPECT_EQ(typeid(PlainTextMessage), typeid(*m));
        EXPECT_EQ(30, m->GetDataSize());
        EXPECT_EQ(2, m->GetNumFields());
        EXPECT_EQ(KVATPMessage::ROUTABLE, m->GetFlags());
    }
    {
        // A class whose decoding form made a body: reported, and replaced.
        const Bytes h = Header(8, kSloppyType, 0, 1, 4);
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15));
        EXPECT_EQ(kSloppyType, m->GetType());
        // The four bytes announced by the header replace whatever body the constructor had
        // started, and the type is the header's too.
        EXPECT_EQ(4, m->GetDataSize());
        EXPECT_EQ(1, CountRecords(errors, 20004));
    }
    {
        // A creator's message of no protocol class is deleted (LeakSanitizer
        // checks it) and a plain message made instead, with the warning.
        const Bytes h = Header(9, kWireOnlyType, 0, 0, 0);
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15));
        EXPECT_EQ(typeid(KVATPMessage), typeid(*m));
        EXPECT_EQ(kWireOnlyType, m->GetType());
        EXPECT_EQ(3, CountRecords(errors, 20002));
    }
}

TEST(ProtocolMessage, CreateInboundThrowsOnABadHeader)
{
    struct Row {
        const char* name;
        Bytes header;
        // Handed over apart from the header, so the first row can claim 14 bytes although 15 are
        // there.
        int len;
        int code;
        // The version appears in decimal: 0x0105 is 261, 0x0005 is 5 and 0x0205 is 517. Its high
        // byte is the major version, and a lower and a higher one have separate codes. A foreign
        // protocol id is reported with the version as well.
        const char* text;
    } rows[] = {
        {"short", Header(1, kTestType, 0, 0, 0), 14, 20001,
         "Cannot create inbound message - header length 14too small"},
        {"other protocol", Header(1, kTestType, 0, 0, 0, 0x0105, 0x1234), 15, 10007,
         "Cannot create message - invalid protocol version 261"},
        {"major lower", Header(1, kTestType, 0, 0, 0, 0x0005), 15, 10010,
         "Cannot create message - invalid protocol version 5"},
        {"major higher", Header(1, kTestType, 0, 0, 0, 0x0205), 15, 10011,
         "Cannot create message - invalid protocol version 517"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The delete frees the message if no exception comes, so a failing row does not leak as
        // well.
        const KVThrown e =
            ErrorOf([&] { delete KVATPMessage::CreateInbound(reinterpret_cast<const char*>(r.header.data()), r.len); });
        EXPECT_TRUE(e.thrown) << "no exception";
        EXPECT_EQ(r.code, e.code);
        EXPECT_EQ(r.text, e.text);
    }
    EXPECT_THROW(KVATPMessage::CreateInbound(nullptr, 15), KVATUException);
}

TEST(ProtocolMessage, MinorVersionMismatchIsLoggedOnce)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    for (int i = 0; i < 2; ++i) {
        // Major version 1 agrees and minor 4 differs from 5, so the message is accepted. The
        // second round must find the mismatch already logged, so that knowledge has to outlive a
        // single message.
        const Bytes h = Header(1, kTestType, 0, 0, 0, 0x0104);
        delete KVATPMessage::CreateInbound(reinterpret_cast<const char*>(h.data()), 15);
    }
    int mismatches = 0;
    for (const auto& r : errors.records())
        if (r.text == "Protocol minor version mismatch")
            ++mismatches;
    EXPECT_EQ(1, mismatches);
}

TEST(ProtocolMessage, CompressedBodyHasThreeFieldsAndIsRestored)
{
    // The flag asks for compression; the body stays plain until Send().
    KVATPMessage out(kTestType, KVATPMessage::COMPRESSED, 42);
    AddRepetitiveFields(out, 19);                               // 19 x 105 bytes
    out << KVATPField::UInt32(0xFF09, 7u, KVATUField::UInt32);  // and 7: 2,002 bytes
    const Bytes body = BodyOf(out);
    ASSERT_EQ(2002u, body.size());

    const Bytes wire = Send(out);
    unsigned short id, version, type, fields, size;
    unsigned int seqno;
    unsigned char flags;
    ASSERT_EQ(0u, KVATPMessage::Protocol().UnpackHeader(reinterpret_cast<const char*>(wire.data()), id, version, seqno,
                                                        type, flags, fields, size));
    EXPECT_EQ(KVATPMessage::COMPRESSED, flags);
    // The header now counts the three wrapping fields. The real count of 20 travels inside the
    // second of them.
    EXPECT_EQ(3, fields);
    // The wrapper takes 15 bytes before the data, and its last two are the length of the
    // compressed data, high byte first.
    const unsigned int m = (wire[15 + 13] << 8) | wire[15 + 14];
    EXPECT_EQ(15u + m, size);
    EXPECT_EQ(wire.size(), 15u + size);
    // The first field announces the original size, 0x07D2 or 2,002 bytes, the second the 20
    // original fields, and the third opens the compressed data. The receiver needs the first two
    // to size and check what it inflates.
    EXPECT_EQ((Bytes{0xFF, 0x4C, 0x04, 0x07, 0xD2, 0xFF, 0x4B, 0x04, 0x00, 0x14, 0xFF, 0x4D, 0x09}),
              Bytes(wire.begin() + 15, wire.begin() + 28));

    std::unique_ptr<KVATPMessage> in = Receive(wire);
    EXPECT_FALSE(in->IsCompressed());
    EXPECT_FALSE(in->IsMalformed());
    EXPECT_EQ(20, in->GetNumFields());
    EXPECT_EQ(body, BodyOf(*in));
    EXPECT_EQ(typeid(PlainTextMessage), typeid(*in));
}

TEST(ProtocolMessage, BodyThatDoesNotShrinkIsSentPlain)
{
    // The bodies have 2,050, 65,065 and 7 bytes. The last is shorter than the 15-byte wrapper
    // alone, so it cannot gain whatever its content is.
    struct Row {
        const char* name;
        int count;
        unsigned short size;
    } rows[] = {{"random", 10, 200}, {"near 64 KiB random", 13, 5000}, {"tiny", 1, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATPMessage out(kTestType, KVATPMessage::COMPRESSED, 1);
        AddRandomFields(out, r.count, r.size);
        const Bytes body = BodyOf(out);
        const Bytes wire = Send(out);
        // The flag has to be cleared when the body goes out plain, otherwise the peer would try to
        // inflate ordinary fields.
        EXPECT_EQ(0, wire[10] & KVATPMessage::COMPRESSED);
        EXPECT_EQ(body, Bytes(wire.begin() + 15, wire.end()));
        EXPECT_EQ(body, BodyOf(*Receive(wire)));
    }
}

TEST(ProtocolMessage, NearlyFullCompressibleBodyRoundTrips)
{
    KVATPMessage out(kTestType, KVATPMessage::COMPRESSED | KVATPMessage::ENCRYPTED, 1);
    // This is 435 bytes below 65,535, the most a 16-bit size can tell, and the same size has to be
    // reached again when the body is inflated.
    AddRepetitiveFields(out, 620);  // 65,100 bytes
    const Bytes body = BodyOf(out);
    const Bytes wire = Send(out);
    EXPECT_NE(0, wire[10] & KVATPMessage::COMPRESSED);
    EXPECT_LT(wire.size(), body.size());
    std::unique_ptr<KVATPMessage> in = Receive(wire);
    EXPECT_EQ(body, BodyOf(*in));
    EXPECT_EQ(620, in->GetNumFields());
}

TEST(ProtocolMessage, BrokenCompressedBodiesAreErrorsNotMessages)
{
    // A genuine compressed body to break in several ways.
    KVATPMessage out(kTestType, KVATPMessage::COMPRESSED, 1);
    // 20 fields of 105 bytes, so the untouched body announces 2,100 bytes. The rows below that
    // change the size start from this number.
    AddRepetitiveFields(out, 20);
    const Bytes good = Send(out);
    const Bytes goodBody(good.begin() + 15, good.end());

    // Works on a fresh copy and writes the value high byte first. Offset 3 is the announced
    // original size, right after the id and type of the first field.
    auto withU16 = [&](size_t at, unsigned int value) {
        Bytes b = goodBody;
        b[at] = static_cast<unsigned char>(value >> 8);
        b[at + 1] = static_cast<unsigned char>(value);
        return b;
    };
    // The length field still tells the full size, so the data ends five bytes before it should.
    Bytes truncated(goodBody.begin(), goodBody.end() - 5);
    Bytes garbage = goodBody;
    // Starts behind the 15-byte wrapper, so the three fields stay readable and the fault lies in
    // the data alone. The first byte becomes 15 x 31 = 465, cut to 0xD1, whose low half is 1 where
    // zlib requires 8.
    for (size_t i = 15; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 31);
    struct Row {
        const char* name;
        Bytes body;
    } rows[] = {
        {"shorter than the three fields", Bytes(goodBody.begin(), goodBody.begin() + 12)},
        {"data shorter than announced", truncated},
        {"inflates to fewer bytes than announced", withU16(3, 2100 + 50)},
        {"inflates to more bytes than announced", withU16(3, 1000)},
        {"announces nothing", withU16(3, 0)},
        {"not zlib data", garbage},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVCapturedErrors errors;
        ASSERT_TRUE(errors.installed());
        // The header gives the true length of the broken body, so the outer frame is right and the
        // error has to be found while inflating.
        Bytes wire = Header(1, kTestType, KVATPMessage::COMPRESSED, 3, static_cast<unsigned short>(r.body.size()));
        wire.insert(wire.end(), r.body.begin(), r.body.end());
        std::unique_ptr<KVATPMessage> in = Receive(wire);
        // The body is left compressed and marked as malformed. The message object still exists, so
        // a receiver has to ask before using it.
        EXPECT_TRUE(in->IsCompressed());
        EXPECT_TRUE(in->IsMalformed());
        EXPECT_EQ(1, CountRecords(errors, 20007));
        // The failure is told once: a later attempt does not report it again.
        in->Uncompress();
        EXPECT_EQ(1, CountRecords(errors, 20007));
        KVATPField f;
        // Reading a field from such a body throws, whereas Contains() simply answers no.
        EXPECT_THROW(*in >> f, KVATUException);
        EXPECT_FALSE(in->Contains(0xFF0E));
    }
}

TEST(ProtocolMessage, CompressedEmptyBodyIsRestoredAsEmpty)
{
    // A peer may compress a message without fields: the three fields announce
    // 0 bytes and 0 fields, and the data is zlib's form of nothing.
    Bytes zlibEmpty(64);
    // Goes in as the room available and comes back as the length written, which the hand-made body
    // below uses.
    uLongf m = zlibEmpty.size();
    ASSERT_EQ(Z_OK, compress(zlibEmpty.data(), &m, reinterpret_cast<const Bytef*>(""), 0));
    // Laid out as the sender does it, with size and count both zero. Zero is right here because
    // the data really inflates to nothing; the same announcement over a body with content is an
    // error, as the test above shows.
    Bytes body = {0xFF,
                  0x4C,
                  0x04,
                  0x00,
                  0x00,
                  0xFF,
                  0x4B,
                  0x04,
                  0x00,
                  0x00,
                  0xFF,
                  0x4D,
                  0x09,
                  static_cast<unsigned char>(m >> 8),
                  static_cast<unsigned char>(m)};
    body.insert(body.end(), zlibEmpty.begin(), zlibEmpty.begin() + m);

    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    Bytes wire = Header(1, kTestType, KVATPMessage::COMPRESSED, 3, static_cast<unsigned short>(body.size()));
    wire.insert(wire.end(), body.begin(), body.end());
    std::unique_ptr<KVATPMessage> in = Receive(wire);
    EXPECT_FALSE(in->IsCompressed());
    EXPECT_EQ(0, CountRecords(errors, 20007));
    EXPECT_EQ(0, in->GetDataSize());
    EXPECT_EQ(0, in->GetNumFields());
}

TEST(ProtocolMessage, EncipheredBodyXorsTheMessageKeyBehindAClearHeader)
{
    KVATPMessage out(kTestType, KVATPMessage::ENCRYPTED, 77);
    AddRandomFields(out, 2, 40);
    const Bytes body = BodyOf(out);
    const Bytes wire = Send(out);
    // The header is compared with one packed from the plain body's count and size: the cipher
    // replaces bytes one for one, so the length stays the same.
    EXPECT_EQ(Header(77, kTestType, KVATPMessage::ENCRYPTED, 2, static_cast<unsigned short>(body.size())),
              Bytes(wire.begin(), wire.begin() + 15));
    const unsigned char* key = KVATPMessage::EncryptionKey();
    EXPECT_EQ('G', key[0]);
    EXPECT_EQ(0, key[14]);
    // The key repeats every 15 bytes, its closing zero included, so body byte 15 meets key[0]
    // again. The count starts at the body, not at the header.
    for (size_t j = 0; j < body.size(); ++j)
        ASSERT_EQ(body[j] ^ key[j % 15], wire[15 + j]) << j;
    EXPECT_EQ(static_cast<unsigned char>(body[0] ^ 'G'), wire[15]);

    std::unique_ptr<KVATPMessage> in = Receive(wire);
    EXPECT_FALSE(in->IsEncrypted());
    EXPECT_EQ(body, BodyOf(*in));
}

TEST(ProtocolMessage, CompressionWrapsTheEncipheredBody)
{
    KVATPMessage out(kTestType, KVATPMessage::COMPRESSED | KVATPMessage::ENCRYPTED, 3);
    // Enciphering does not spoil the repetition. A field of 105 bytes is seven turns of the
    // 15-byte key, so each of the 30 equal fields is enciphered to the same bytes and the body
    // still shrinks.
    AddRepetitiveFields(out, 30);
    const Bytes body = BodyOf(out);
    const Bytes wire = Send(out);
    ASSERT_EQ(3, (wire[11] << 8) | wire[12]);

    // The compressed data inflates to the enciphered body.
    const unsigned int m = (wire[28] << 8) | wire[29];
    Bytes inflated(body.size());
    uLongf got = inflated.size();
    ASSERT_EQ(Z_OK, uncompress(inflated.data(), &got, wire.data() + 30, m));
    ASSERT_EQ(body.size(), got);
    const unsigned char* key = KVATPMessage::EncryptionKey();
    // Finding the XOR still in place after inflating fixes the order: encipher first, then
    // compress. The receiver therefore inflates before it deciphers.
    for (size_t j = 0; j < body.size(); ++j)
        ASSERT_EQ(body[j] ^ key[j % 15], inflated[j]) << j;

    std::unique_ptr<KVATPMessage> in = Receive(wire);
    EXPECT_EQ(body, BodyOf(*in));
    EXPECT_EQ(30, in->GetNumFields());
}

TEST(ProtocolMessage, MessageKeyIsASetting)
{
    EXPECT_FALSE(KVATUCipherSettings::SetMessageKey("too short"));
    // Fourteen characters and the terminator fill the 15 bytes of the key. The nine characters
    // tried above are refused.
    ASSERT_TRUE(KVATUCipherSettings::SetMessageKey("Fourteen chars"));
    KVATPMessage out(kTestType, KVATPMessage::ENCRYPTED, 1);
    out << KVATPField::UInt32(0xFF09, 0u, KVATUField::UInt32);
    const Bytes wire = Send(out);
    // The body starts with 0xFF, the high byte of the field id, and the first key byte is now 'F'.
    EXPECT_EQ(0xFF ^ 'F', wire[15]);
    // The key is shared by the whole process. Left changed, it would break the test that expects
    // 'G' as the first byte, depending on the order of the tests.
    ASSERT_TRUE(KVATUCipherSettings::SetMessageKey(KVATUCipherSettings::DEFAULT_MESSAGE_KEY));
}

TEST(ProtocolMessage, AcknowledgementOnlyWhenAskedFor)
{
    KVATPMessage quiet(kTestType, 0, 9);
    // Without the ACK_REQUESTED flag, or without a message, the result is null, so a caller has to
    // check it before sending.
    EXPECT_EQ(nullptr, KVATPMessage::CreateAcknowledgement(&quiet, 1, nullptr, 9));
    EXPECT_EQ(nullptr, KVATPMessage::CreateAcknowledgement(nullptr, 1, nullptr, 9));

    // Four different bytes in the sequence number make a swapped byte order visible in the
    // expected body.
    KVATPMessage asking(kTestType, KVATPMessage::ACK_REQUESTED, 0x01020304);
    asking << KVATPField::UInt32(0xFF09, 5u, KVATUField::UInt32);
    KVATI_CMD_STATUS_DESC status{3, "ok"};
    std::unique_ptr<KVATPMessage> ack(KVATPMessage::CreateAcknowledgement(&asking, 0x20, &status, 9));
    ASSERT_NE(nullptr, ack);
    EXPECT_EQ(typeid(KVATPRatifyMessage), typeid(*ack));
    EXPECT_EQ(11, ack->GetType());
    // The acknowledgement does not take over the flags of the request, so it does not ask for an
    // acknowledgement in turn.
    EXPECT_EQ(0, ack->GetFlags());
    EXPECT_EQ((Bytes{0xFF, 0x0D, 0x02, 9,                       // MSGTYPE
                     0xFF, 0x16, 0x06, 0x01, 0x02, 0x03, 0x04,  // SEQNO
                     0xFF, 0x05, 0x06, 0,    0,    0,    0x20,  // CMD
                     0xFF, 0x07, 0x05, 0,    0,    0,    3,     // CMDSTATUS
                     0xFF, 0x08, 0x08, 'o',  'k',  0}),         // STATUSTEXT
              BodyOf(*ack));
    // Any other kind is a negative acknowledgement.
    std::unique_ptr<KVATPMessage> nack(KVATPMessage::CreateAcknowledgement(&asking, 0, nullptr, 4));
    // Kind 4 becomes 10 in the first field. Command 0 and a null status leave their fields out
    // altogether, so the body ends after the sequence number.
    EXPECT_EQ((Bytes{0xFF, 0x0D, 0x02, 10, 0xFF, 0x16, 0x06, 0x01, 0x02, 0x03, 0x04}), BodyOf(*nack));
}

TEST(ProtocolMessage, AcknowledgementEchoesTheBodyWhenItFits)
{
    KVATPMessage asking(kTestType, KVATPMessage::ACK_REQUESTED | KVATPMessage::ACK_ECHOES_DATA, 2);
    asking << KVATPField::UInt32(0xFF09, 5u, KVATUField::UInt32) << KVATPField::Byte(0xFF0D, 7);
    std::unique_ptr<KVATPMessage> ack(KVATPMessage::CreateAcknowledgement(&asking, 0, nullptr, 9));
    const Bytes own{0xFF, 0x0D, 0x02, 9, 0xFF, 0x16, 0x06, 0, 0, 0, 2};
    Bytes expected = own;
    const Bytes echoed = BodyOf(asking);
    // The request's fields follow the acknowledgement's own without any wrapping. Both parts hold
    // an 0xFF0D here, and the first one found is the acknowledgement's.
    expected.insert(expected.end(), echoed.begin(), echoed.end());
    EXPECT_EQ(expected, BodyOf(*ack));
    EXPECT_EQ(4, ack->GetNumFields());

    // A nearly full message cannot be echoed: the acknowledgement goes without it.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVATPMessage full(kTestType, KVATPMessage::ACK_REQUESTED | KVATPMessage::ACK_ECHOES_DATA, 3);
    AddRandomFields(full, 13, 5000);
    AddRandomFields(full, 1, 460);  // 65,530 bytes: 6 too many behind the acknowledgement's 11
    std::unique_ptr<KVATPMessage> plain(KVATPMessage::CreateAcknowledgement(&full, 0, nullptr, 9));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ((Bytes{0xFF, 0x0D, 0x02, 9, 0xFF, 0x16, 0x06, 0, 0, 0, 3}), BodyOf(*plain));
    // The fields that do not fit are given up with one logged error instead of an exception, so
    // the sender still gets its answer.
    EXPECT_EQ(1, CountRecords(errors, 10004));
}

TEST(ProtocolMessage, FilteredMessageLeavesOutTheGivenIds)
{
    KVATPMessage m(kTestType, KVATPMessage::ROUTABLE, 4);
    // 0xFF09 appears twice with different values, so removing an id has to take each occurrence
    // and not stop at the first.
    m << KVATPField::UInt32(0xFF09, 1u, KVATUField::UInt32) << KVATPField::Byte(0xFF0D, 2)
      << KVATPField::UInt32(0xFF09, 3u, KVATUField::UInt32) << KVATPField::String(0xFF01, "u", KVATUField::String);
    struct Row {
        const char* name;
        std::vector<int> ids;
        int fieldsLeft;
    } rows[] = {{"none", {}, 4},
                {"one id twice present", {0xFF09}, 2},
                {"every id", {0xFF09, 0xFF0D, 0xFF01}, 0},
                {"unknown id", {0x1234}, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVTValSlist<int> ids;
        for (int id : r.ids)
            ids.append(id);
        std::unique_ptr<KVATPMessage> f(KVATPMessage::CreateFilteredMessage(&m, ids));
        ASSERT_NE(nullptr, f);
        // The source is a plain KVATPMessage, yet the result is a PlainTextMessage: the class
        // comes from the registration of the type, not from the object that is filtered.
        EXPECT_EQ(typeid(PlainTextMessage), typeid(*f));
        EXPECT_EQ(r.fieldsLeft, f->GetNumFields());
        EXPECT_EQ(m.GetFlags(), f->GetFlags());
        EXPECT_EQ(4u, f->GetSeqno());
        for (int id : r.ids)
            EXPECT_FALSE(f->Contains(static_cast<unsigned short>(id)));
    }
    KVTValSlist<int> none;
    std::unique_ptr<KVATPMessage> copy(KVATPMessage::CreateFilteredMessage(&m, none));
    // With nothing to leave out, the copied fields must pack to exactly the same bytes.
    EXPECT_EQ(BodyOf(m), BodyOf(*copy));
}

TEST(ProtocolMessage, ContainsKeepsTheReadPosition)
{
    KVATPMessage m(kTestType, 0, 1);
    m << KVATPField::Byte(0xFF0D, 1) << KVATPField::UInt16(0xFF17, 2)
      << KVATPField::UInt32(0xFF16, 3u, KVATUField::UInt32);
    // Moves the read position to the first field, since the message has been written to until now.
    m.StartOfData();
    KVATPField f;
    m >> f;
    EXPECT_TRUE(m.Contains(0xFF16));
    EXPECT_TRUE(m.Contains(0xFF17));
    // An unknown id makes the search run to the end of the body, the case where a position not put
    // back would do most harm. The next read must still give the second field.
    EXPECT_FALSE(m.Contains(0x0001));
    m >> f;
    EXPECT_EQ(0xFF17, f.Id());
    EXPECT_EQ(2, m.GetByteStream().GetIndex());
}

TEST(ProtocolMessage, CheckFieldTakesTheCommonFields)
{
    // A result of true means that the message has dealt with the field itself. The text "12" under
    // 0xFC20 is such a field, but it leaves the milliseconds at 0, as a text is not converted to a
    // number.
    struct Row {
        const char* name;
        KVATPField field;
        bool known;
        uint32_t gmt;
        int32_t ms;
    } rows[] = {
        {"gmt", KVATPField::DateTime(0xFC1F, 1700000000L), true, 1700000000, 0},
        {"ms int16", KVATPField::Int16(0xFC20, -3), true, 0, -3},
        {"ms uint32", KVATPField::UInt32(0xFC20, 999u, KVATUField::UInt32), true, 0, 999},
        {"ms as a string", KVATPField::String(0xFC20, "12", KVATUField::String), true, 0, 0},
        {"implementation", KVATPField::String(0xFF49, "x", KVATUField::String), true, 0, 0},
        {"checksum", KVATPField::UInt32(0xFF4A, 1u, KVATUField::UInt32), true, 0, 0},
        {"other", KVATPField::UInt32(0xFF09, 1u, KVATUField::UInt32), false, 0, 0},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new message for each row keeps a timestamp from one row out of the next.
        KVATPMessage m(kTestType, 0, 1);
        EXPECT_EQ(r.known, m.CheckField(r.field));
        EXPECT_EQ(r.gmt, m.GetTimestampDetails().timestampGMT);
        EXPECT_EQ(r.ms, m.GetTimestampDetails().timestampMS);
    }
}

TEST(ProtocolMessage, CloneKeepsClassBodyAndStates)
{
    KVATPMessage out(kTestType, KVATPMessage::ENCRYPTED | KVATPMessage::ACK_REQUESTED, 12);
    AddRandomFields(out, 3, 10);
    const Bytes plain = BodyOf(out);
    std::unique_ptr<KVATPMessage> in = Receive(Send(out));
    std::unique_ptr<KVATPMessage> clone(in->Clone());
    ASSERT_NE(nullptr, clone);
    // The sender's object was a plain KVATPMessage. The class was chosen on receipt from the type,
    // and the clone has to keep it.
    EXPECT_EQ(typeid(PlainTextMessage), typeid(*clone));
    EXPECT_EQ(12u, clone->GetSeqno());
    EXPECT_EQ(in->GetFlags(), clone->GetFlags());
    EXPECT_EQ(plain, BodyOf(*clone));
    EXPECT_FALSE(clone->IsEncrypted());

    // An enciphered body stays enciphered in the clone.
    out.GetBuffer();
    ASSERT_TRUE(out.IsEncrypted());
    std::unique_ptr<KVATPMessage> sealed(out.Clone());
    EXPECT_TRUE(sealed->IsEncrypted());
    // Both bodies are compared while enciphered, so the clone took the bytes as they were and did
    // not encipher them a second time.
    EXPECT_EQ(BodyOf(out), BodyOf(*sealed));

    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVATPMessage unknown(kUnknownType, 0, 1);
    unknown << KVATPField::Byte(0xFF0D, 1);
    std::unique_ptr<KVATPMessage> base(unknown.Clone());
    EXPECT_EQ(typeid(KVATPMessage), typeid(*base));
    EXPECT_EQ(BodyOf(unknown), BodyOf(*base));
    // Cloning looks the type up just as receiving does, so an unregistered type gives the base
    // class and the same warning.
    EXPECT_EQ(1, CountRecords(errors, 20002));
}

TEST(ProtocolMessage, PrintingChangesNothingAndHidesSecrets)
{
    KVATPMessage out(kTestType, KVATPMessage::COMPRESSED | KVATPMessage::ENCRYPTED, 5);
    // PASSWORD, NEW_PASSWORD, CONFIRMED_PASSWORD and PASSWORD_HINT.
    for (const unsigned short id : {0xFF02, 0xFFA5, 0xFFA6, 0xFB94})
        out << KVATPField::String(id, "hunter2", KVATUField::String);
    const char secret[] = {'t', 'o', 'p', 's', 'e', 'c'};
    out << KVATPField::Buffer(0xFF0E, secret, 6, true, KVATUField::Buffer);
    // The repeated blocks make sure that the body shrinks. Otherwise it would be sent plain and
    // the printer would not be tested on a compressed message.
    AddRepetitiveFields(out, 20);
    out << KVATPField::UInt32(0xFF09, 424242u, KVATUField::UInt32);
    const Bytes sent = Send(out);
    ASSERT_TRUE(out.IsCompressed());

    const std::string brief = Printed(out);
    // The message is named by its registration, "Plain" followed by "Message". 0xc is the
    // COMPRESSED and ENCRYPTED flags together, and a find result of 0 means that the text begins
    // with this.
    EXPECT_EQ(0u, brief.find("Plain Message\nSeqno 5, Flags 0xc, Size "));
    EXPECT_NE(std::string::npos, brief.find("[Compressed] [Encrypted]\n"));
    EXPECT_EQ(std::string::npos, brief.find("424242"));

    // Stays in force to the end of the test. The field values may be printed from here on, so the
    // secrets now depend on the masking alone.
    AlwaysLogFields on;
    const std::string full = Printed(out);
    // The number shows that the fields were really inflated, deciphered and printed, which gives
    // the checks for hidden text their meaning.
    EXPECT_NE(std::string::npos, full.find("424242"));
    EXPECT_EQ(std::string::npos, full.find("hunter2"));
    EXPECT_EQ(std::string::npos, full.find("746f70736563"));  // the buffer's own bytes in hex
    EXPECT_TRUE(out.IsCompressed());
    EXPECT_TRUE(out.IsEncrypted());
    // Calling GetBuffer() again on a body already enciphered and compressed must give the same
    // bytes. A second XOR would undo the first.
    EXPECT_EQ(sent, Bytes(out.GetBuffer(), out.GetBuffer() + out.GetBufferSize()));
    EXPECT_NE(0, out.GetFlags() & KVATPMessage::COMPRESSED);

    KVATPMessage unknown(kUnknownType, 0, 1);
    // A type without a registered name is shown by its number, or as "Routable Message" when that
    // flag is set.
    EXPECT_EQ(0u, Printed(unknown).find("Message 99\nSeqno 1, Flags 0x0"));
    KVATPMessage routable(kUnknownType, KVATPMessage::ROUTABLE, 1);
    EXPECT_EQ(0u, Printed(routable).find("Routable Message\n"));
}

TEST(ProtocolMessage, RetainedFieldDataOutlivesTheField)
{
    KVATPMessage out(kTestType, 0, 1);
    // Eight characters without the terminator, so the content is compared with memcmp and a fixed
    // length later on.
    out << KVATPField::Buffer(0xFF0E, "pw-bytes", 8, true, KVATUField::Buffer);
    KVATUByteStream nested;
    // Ten equal fields of 15 bytes each, 150 in all, which is repetitive enough to shrink when the
    // field is built.
    for (int i = 0; i < 10; ++i)
        KVATPField::String(0xFF01, "nested name", KVATUField::String) >> nested;
    out << KVATPField::DataBuffer(0xFB0E, nested, KVATUField::CompressOnBuild);
    std::unique_ptr<KVATPMessage> in = Receive(Send(out));

    const char* deciphered = nullptr;
    const char* inflated = nullptr;
    unsigned short inflatedLen = 0;
    in->StartOfData();
    for (int i = 0; i < 2; ++i) {
        KVATPField f;
        *in >> f;
        // The field dies at the end of this round, and its deciphered or inflated bytes would go
        // with it. This hands them to the message, so the pointers taken below stay good as long
        // as the message lives. Take them after this call, not before.
        in->RetainFieldData(f);
        if (f.Id() == 0xFF0E)
            deciphered = f.Data().buffer.data;
        if (f.Id() == 0xFB0E) {
            EXPECT_FALSE(f.IsCompressed());
            inflated = f.Data().stream.data;
            inflatedLen = f.Data().stream.len;
        }
    }
    ASSERT_NE(nullptr, deciphered);
    ASSERT_NE(nullptr, inflated);
    EXPECT_EQ(0, std::memcmp("pw-bytes", deciphered, 8));
    EXPECT_EQ(nested.GetStreamSize(), inflatedLen);
    EXPECT_EQ(0, std::memcmp(nested.GetData(), inflated, inflatedLen));
    // The received body itself still holds the enciphered bytes.
    EXPECT_NE(0, std::memcmp("pw-bytes", in->GetData() + 5, 8));
}

TEST(ProtocolMessage, ReceiveTimesAreKept)
{
    // Replaces the clock, so the time of receipt is known exactly.
    KVTestClock clock(1700000000, 250);
    KVATPMessage m(kTestType, 0, 1);
    KVATUTime t;
    // Starts at 1 so that the 0 expected below has to be written by the call.
    unsigned int ms = 1;
    m.GetTimeTRecieved(t, ms);
    EXPECT_EQ(0, t.GetSeconds());
    EXPECT_EQ(0u, ms);
    // Stores the number it is given and also notes the clock's present time. The two are read back
    // through separate methods.
    m.SetTimeRecieved(123456u);
    m.GetTimeTRecieved(t, ms);
    EXPECT_EQ(1700000000, t.GetSeconds());
    EXPECT_EQ(250u, ms);
    EXPECT_EQ(123456u, m.GetTimeRecieved());
    m.SetDequeueTime(1);
    m.SetStartCallbackTime(2);
    m.SetEndCallbackTime(3);
    // Three different numbers show that each time has its own place and none overwrites another.
    EXPECT_EQ(1u, m.GetDequeueTime());
    EXPECT_EQ(2u, m.GetStartCallbackTime());
    EXPECT_EQ(3u, m.GetEndCallbackTime());
}

TEST(ProtocolMessage, RandomBodiesPackAndReadBackAsTheGeneralPathsDo)
{
    std::mt19937 rng(4242);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Up to about 9,000 bytes: bodies that grow through several steps.
        const unsigned int count = 1 + rng() % 300;
        const Bytes source = wire_test::RandomWireFields(rng, count);
        // Reads straight from the source bytes, which therefore have to outlive this stream and
        // the field read from it.
        KVATUByteStream in(reinterpret_cast<const char*>(source.data()), static_cast<unsigned int>(source.size()),
                           static_cast<int>(count));
        KVATPMessage sent(kTestType, 0, 1);
        Bytes general;
        // The same field is used for the whole round, so each read has to replace all that the
        // field before it left behind.
        KVATPField f;
        for (unsigned int i = 0; i < count; ++i) {
            wire_test::ReadGeneral(f, in);
            // Each field is packed twice, into the message and by the general helper, and the two
            // results are compared as whole bodies. No flags are set, so Send() leaves the body as
            // it is.
            sent << f;
            const Bytes one = wire_test::PackedGeneral(f);
            general.insert(general.end(), one.begin(), one.end());
        }
        ASSERT_EQ(general, BodyOf(sent));
        ASSERT_EQ(count, sent.GetNumFields());

        const Bytes wire = Send(sent);
        std::unique_ptr<KVATPMessage> received = Receive(wire);
        KVATUByteStream& body = received->GetByteStream();
        // A second stream over the same bytes with a read position of its own, so both readers can
        // go through the body side by side.
        KVATUByteStream view(body.GetData(), body.GetStreamSize(), body.GetNumFields());
        KVATPField r, g;
        for (unsigned int i = 0; i < count; ++i) {
            *received >> r;
            wire_test::ReadGeneral(g, view);
            ASSERT_TRUE(wire_test::SameField(g, r)) << i;
            // Comparing positions after each field catches a reader that gets the value right but
            // moves on by a wrong length, at the field where it happens.
            ASSERT_EQ(view.Loc(), body.Loc());
        }
        // One read past the last field must throw with code 10004. The lambda turns a missing
        // exception into 0, so that case fails the comparison too.
        EXPECT_EQ(10004, [&] {
            try {
                *received >> r;
            } catch (const KVATUException& e) {
                return e.GetError();
            }
            return 0;
        }());
    }
}

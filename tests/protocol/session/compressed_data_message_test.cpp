/*
 * Checks how a block of data is cut into pieces of at most 64,000 bytes, sent as nested byte
 * stream fields and joined again by GetBuf. Generated inputs that compress well or badly go
 * through the constructors and a Received copy. Hand-built bodies then carry pieces that are
 * malformed, cannot be inflated or are announced but absent, and each must raise an error instead
 * of giving partial data. Decoding again after a field is appended must start from nothing, or the
 * pieces would be joined twice.
 */
#include "protocol/session/compressed_data_message.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Msg = KVATPCompressedDataMessage;

// Repeating one fragment makes the text compress well. The final resize cuts to exactly n bytes,
// possibly in mid-fragment, and the same n gives the same text again.
std::string Xml(size_t n)
{
    const std::string fragment = "<order id=\"42\"><side>buy</side><qty>1000000</qty></order>\n";
    std::string s;
    while (s.size() < n)
        s += fragment;
    s.resize(n);
    return s;
}

// Random bytes without the byte 0x40, which zlib cannot shrink.
std::string Random(size_t n)
{
    // The fixed seed makes each run use the same bytes, so the piece count and compression result
    // are repeatable.
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(gen() & 0xFF);
        if (c == 0x40)
            c = 0x41;
    }
    return s;
}

// The argument may be a temporary, as in Request("abc"), and the message is read after it is gone,
// so the constructor has to take the bytes into the body.
Msg Request(const std::string& data)
{
    return Msg(31, data.data(), static_cast<unsigned int>(data.size()), "S1", KVATPTSSessionId(5, 6), 9);
}

// Drops the routing and command fields and keeps the data pieces in body order.
std::vector<BodyField> Pieces(const KVATPMessage& m)
{
    std::vector<BodyField> out;
    for (const BodyField& f : BodyFields(m))
        if (f.id == Msg::XML_DATABUF)
            out.push_back(f);
    return out;
}

// One piece field: a ByteStream holding `nested`.
KVATPField Piece(const std::vector<KVATPField>& nested, KVATUByteStream& storage)
{
    // The caller owns the stream behind the piece, so it can keep it alive for as long as the
    // returned field is used.
    for (const KVATPField& f : nested)
        f >> storage;
    return KVATPField::DataBuffer(Msg::XML_DATABUF, storage, KVATUField::NotCompressed);
}

void ExpectBadPiece(Msg& m, const char* text)
{
    // The second attempt shows that a failed decoding is not remembered as a success: the same
    // error must come again, not the pieces gathered so far.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const KVThrown e = ErrorOf([&] { m.GetBuf(); });
        EXPECT_TRUE(e.thrown) << "no exception on attempt " << attempt;
        EXPECT_EQ(20002, e.code);
        EXPECT_EQ(text, e.text);
    }
}

}  // namespace

TEST(KVATPCompressedDataMessage, DataIsCutIntoPiecesAndReassembled)
{
    // The piece count is the size divided by 64,000, rounded up: 64,001 gives 2, and 150,000 gives
    // 3 (64,000 + 64,000 + 22,000). Empty data writes no piece. The compression column describes
    // the first piece; a single byte and random bytes stay uncompressed.
    const struct {
        const char* what;
        std::string data;
        size_t pieces;
        bool compressed;
    } cases[] = {
        {"empty", std::string(), 0, false},
        {"one byte", "x", 1, false},
        {"63,999", Xml(63999), 1, true},
        {"64,000", Xml(64000), 1, true},
        {"64,001", Xml(64001), 2, true},
        {"150,000", Xml(150000), 3, true},
        {"random 64,000", Random(64000), 1, false},
        {"zero bytes", std::string("a\0b\0c", 5), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Msg m = Request(c.data);
        const std::vector<BodyField> pieces = Pieces(m);
        ASSERT_EQ(c.pieces, pieces.size());
        if (!pieces.empty()) {
            EXPECT_EQ(c.compressed, (pieces[0].typeByte & KVATUField::COMPRESSED_FLAG) != 0);
        }
        // The mask removes the compression flag, so packed and plain pieces compare as the same
        // type.
        for (const BodyField& p : pieces)
            EXPECT_EQ(KVATUField::ByteStream, p.typeByte & KVATUField::TYPE_MASK);

        Received<Msg> r(m);
        EXPECT_EQ(31u, r.GetCmd());
        ASSERT_EQ(c.data.size(), r.GetBufLength());
        // The length is passed explicitly so that data with zero bytes inside is compared to its
        // end.
        EXPECT_EQ(c.data, std::string(r.GetBuf(), r.GetBufLength()));
        // The text form is zero-terminated.
        EXPECT_EQ('\0', r.GetBuf()[r.GetBufLength()]);
        // A built message reassembles its own pieces too.
        EXPECT_EQ(c.data, std::string(m.GetBuf(), m.GetBufLength()));
    }
}

TEST(KVATPCompressedDataMessage, LastPieceHoldsTheRemainder)
{
    Msg m = Request(Xml(64001));
    const std::vector<BodyField> pieces = Pieces(m);
    ASSERT_EQ(2u, pieces.size());
    // The second piece holds one byte: an uncompressed list with one buffer.
    ASSERT_EQ(KVATUField::ByteStream, pieces[1].typeByte);
    // A piece's content is itself a list of fields, so it is unpacked with the count stored
    // alongside it.
    const std::vector<BodyField> nested = NestedFields(pieces[1].text, pieces[1].nestedCount);
    ASSERT_EQ(1u, nested.size());
    EXPECT_EQ(Msg::XML_DATABUF, nested[0].id);
    EXPECT_EQ(KVATUField::Buffer, nested[0].typeByte);
    // The first piece takes the bytes at 0 to 63,999, which leaves the one at index 64,000, the
    // last of the text.
    EXPECT_EQ(std::string(1, Xml(64001).back()), nested[0].text);
}

TEST(KVATPCompressedDataMessage, ConstructorsWriteTheirRouting)
{
    Msg request = Request("abc");
    Received<Msg> r(request);
    EXPECT_EQ(KVATPRoutableMessage::TS_POST, r.GetRouteType());
    EXPECT_STREQ("S1", r.GetSessionId());
    EXPECT_EQ(9u, r.GetTsId());
    // This constructor writes no user name, and the getter reports that as null, not as an empty
    // text.
    EXPECT_EQ(nullptr, r.GetUsername());

    Msg notify(77, "abc", 3, 9, KVATPRoutableMessage::USER_LIST);
    const std::vector<uint16_t> ids = BodyIds(notify);
    // The notify form carries a destination but no session, and its data follows the routing and
    // command fields.
    const std::vector<uint16_t> expected = {KVATPRoutableMessage::TS_ID, KVATPRoutableMessage::ROUTE_TYPE,
                                            KVATPRoutableMessage::DESTINATION, Msg::CMD, Msg::XML_DATABUF};
    EXPECT_EQ(expected, ids);
    Received<Msg> n(notify);
    EXPECT_EQ(KVATPRoutableMessage::TS_NOTIFY, n.GetRouteType());
    EXPECT_EQ(KVATPRoutableMessage::USER_LIST, n.GetDestinationFlag());
    EXPECT_EQ(77u, n.GetCmd());
    EXPECT_STREQ("abc", n.GetBuf());

    // A null session is refused although the data itself is valid.
    const KVThrown bad = ErrorOf([] { Msg m(1, "x", 1, nullptr, KVATPTSSessionId(1, 2), 3); });
    EXPECT_TRUE(bad.thrown) << "no exception";
    EXPECT_EQ(20006, bad.code);
}

TEST(KVATPCompressedDataMessage, Describe)
{
    Received<Msg> r(Request("abc"));
    EXPECT_EQ("Compressed Data Message", r.Describe(KVATUMessage::Level1).std());
    EXPECT_EQ("Compressed Data Message", r.Describe(KVATUMessage::Level2).std());
    // Levels 3 and 0 are passed on to the base class; the qualified call gets its text for
    // comparison.
    EXPECT_EQ(r.KVATPRoutableMessage::Describe(KVATUMessage::Level3).std(), r.Describe(KVATUMessage::Level3).std());
    EXPECT_EQ(r.KVATPRoutableMessage::Describe(KVATUMessage::Level0).std(), r.Describe(KVATUMessage::Level0).std());
}

// A bad piece makes every GetBuf throw; the pieces read before it are never
// handed out as if they were the whole data.
TEST(KVATPCompressedDataMessage, BadPieceNeverYieldsPartialData)
{
    // Each piece has its own stream, declared before the cases so that it outlives the fields
    // built on it.
    KVATUByteStream good, otherId, notBuffer, empty;
    const KVATPField goodPiece = Piece({KVATPField::Buffer(Msg::XML_DATABUF, "part one", 8, false)}, good);
    const struct {
        const char* what;
        KVATPField bad;
    } cases[] = {
        {"nested field of another id", Piece({KVATPField::Buffer(0xFF56, "x", 1, false)}, otherId)},
        {"nested string", Piece({KVATPField::String(Msg::XML_DATABUF, "x")}, notBuffer)},
        {"empty list", Piece({}, empty)},
        {"piece that is not a byte stream", KVATPField::String(Msg::XML_DATABUF, "<xml/>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The good piece comes before the bad one, so "part one" has already been read when the
        // error is met.
        BuiltFrom<Msg> m({KVATPField::UInt32(Msg::CMD, 31u), goodPiece, c.bad});
        ExpectBadPiece(m, "Unhandled field found in BO Checkout ByteStream");
    }
}

TEST(KVATPCompressedDataMessage, PieceThatCannotBeInflatedIsRefused)
{
    // Marked compressed, but the bytes behind the length prefix are no zlib data.
    KVATUByteStream garbage;
    // The length is explicit because the first byte is zero: two prefix bytes plus fifteen
    // characters make 17.
    KVATPField::Buffer(Msg::XML_DATABUF, "\x00\x40not zlib at all", 17, false) >> garbage;
    KVATPField piece = KVATPField::DataBuffer(Msg::XML_DATABUF, garbage, KVATUField::AlreadyCompressed);
    // Without the flag the piece would not be inflated, and the error expected below would not be
    // the one tested.
    ASSERT_TRUE(piece.IsCompressed());
    BuiltFrom<Msg> m({KVATPField::UInt32(Msg::CMD, 31u), piece});
    ExpectBadPiece(m, "Failed to uncompress BO Checkout ByteStream");
}

TEST(KVATPCompressedDataMessage, DecodingAgainDoesNotDuplicatePieces)
{
    // Two pieces, 64,000 and 6,000 bytes. If the first decoding were kept, the second would bring
    // the length to 140,000.
    const std::string data = Xml(70000);
    Received<Msg> r(Request(data));
    ASSERT_EQ(data.size(), r.GetBufLength());
    // Appending a field frees the decoded data; the next getter decodes again.
    r << KVATPField::UInt32(Msg::CMD, 99u);
    // The body now holds two command fields, 31 and 99, and the later one wins.
    EXPECT_EQ(99u, r.GetCmd());
    ASSERT_EQ(data.size(), r.GetBufLength());
    EXPECT_EQ(data, std::string(r.GetBuf(), r.GetBufLength()));
}

// A body that cannot be read to its end may be missing pieces: what was
// read is not handed out as the whole data.
TEST(KVATPCompressedDataMessage, BodyThatStopsEarlyGivesNoData)
{
    class Truncated : public Msg {
    public:
        Truncated()
        {
            KVATUByteStream* body =
                new KVATUByteStream(static_cast<unsigned int>(KVATPMessage::GetHeaderSize()), 0, 0, 0);
            // The body is put together by hand because the field count has to be raised before
            // Start. It ends up announcing three fields while holding two.
            KVATPField::UInt32(Msg::CMD, 31u) >> *body;
            KVATUByteStream nested;
            KVATPField::Buffer(Msg::XML_DATABUF, "part one", 8, false) >> nested;
            KVATPField::DataBuffer(Msg::XML_DATABUF, nested, KVATUField::NotCompressed) >> *body;
            body->IncrementNumFields();  // announces a field that is not there
            body->Start();
            SetByteStream(body);
        }
    };
    KVCapturedErrors errors;
    Truncated m;
    // The piece that is present is well formed, yet its "part one" is withheld because the body
    // did not decode to its end.
    ExpectBadPiece(m, "Incomplete BO Checkout data: message could not be decoded");
}

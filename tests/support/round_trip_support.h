#pragma once
// Messages through the inbound path, as a peer receives them: the packed
// bytes of a frame go to KVATPMessage::CreateInbound, which picks the class
// through the protocol registry and its message catalogue; the body is copied
// in and KVATPMessage::BuildInbound restores and decodes it. The received
// message is answered as class M, owned by the caller.
//
//     std::unique_ptr<KVATPLoginMessage> in = RoundTrip<KVATPLoginMessage>(sent);
//     EXPECT_STREQ("bob", in->GetUsername());
//
//   RoundTrip<M>(sent)               the frame that sent.GetBuffer() packs;
//   ReceiveFrame<M>(frame)           a frame given as bytes (header and body);
//   ReceiveBody<M>(type, body)       a frame built from a type, header flags
//                                    and a body given as packed fields, for
//                                    bodies no constructor would build;
//   ReceiveFields<M>(type, fields)   the same for a body of exactly these
//                                    fields (FrameFromFields makes its frame).
//
// A frame whose header is refused throws (as CreateInbound does); a message
// of another class than M fails the test and answers null.
//
// For decoders given what no sender should send:
//   FieldsOfEachType(id)               one field of the id in each wire type
//                                      a peer can send (1-10 and 15);
//   ExpectWrongTypesReadAsAbsent<M>    a field of each type a decoder does not
//                                      take reads as the absent value;
//   ExpectDamagedFramesAreSafe<M>      every cut and many altered bytes of a
//                                      frame decode without a crash;
//   ForEachCutBody<M>(sent, read)      every shorter prefix of a body, with
//                                      the field count of the whole, decoded
//                                      as M and handed to `read`.
//
// And for descriptions: ExpectDescriptions checks a table of texts by level
// and that none shows a secret; DescribeAtEveryLevel just runs them.

#include "protocol/core/protocol_message.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

using KVFrame = std::vector<char>;

// The header (15 bytes) and body of a message to send.
inline KVFrame FrameOf(KVATPMessage& sent)
{
    const char* bytes = sent.GetBuffer();
    return KVFrame(bytes, bytes + sent.GetBufferSize());
}

// A frame with a header for `body`'s fields.
inline KVFrame FrameFromBody(unsigned short type, const KVATUByteStream& body, unsigned char flags = 0,
                             unsigned int seqno = 1)
{
    const int header = KVATPMessage::GetHeaderSize();
    KVFrame frame(static_cast<size_t>(header) + body.GetStreamSize());
    KVATPMessage::Protocol().PackHeader(frame.data(), seqno, type, flags, body.GetNumFields(), body.GetStreamSize());
    if (body.GetStreamSize() > 0)
        std::memcpy(frame.data() + header, body.GetData(), body.GetStreamSize());
    return frame;
}

// A frame with a header for a body of exactly `fields`.
inline KVFrame FrameFromFields(unsigned short type, const std::vector<KVATPField>& fields, unsigned char flags = 0)
{
    KVATUByteStream body;
    for (const KVATPField& f : fields)
        f >> body;
    return FrameFromBody(type, body, flags);
}

template <class M = KVATPMessage>
std::unique_ptr<M> ReceiveFrame(const KVFrame& frame)
{
    const int header = KVATPMessage::GetHeaderSize();
    std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(frame.data(), header));
    if (in == nullptr) {
        ADD_FAILURE() << "no message made of the frame";
        return nullptr;
    }
    const size_t body = frame.size() - static_cast<size_t>(header);
    if (in->GetDataSize() != body) {
        ADD_FAILURE() << "the header announces " << in->GetDataSize() << " bytes, the frame holds " << body;
        return nullptr;
    }
    if (body > 0)
        std::memcpy(in->GetData(), frame.data() + header, body);
    KVATPMessage::BuildInbound(in.get());
    M* typed = dynamic_cast<M*>(in.get());
    if (typed == nullptr) {
        ADD_FAILURE() << "the catalogue made another class for type " << in->GetType();
        return nullptr;
    }
    in.release();
    return std::unique_ptr<M>(typed);
}

template <class M = KVATPMessage>
std::unique_ptr<M> RoundTrip(KVATPMessage& sent)
{
    return ReceiveFrame<M>(FrameOf(sent));
}

template <class M = KVATPMessage>
std::unique_ptr<M> ReceiveBody(unsigned short type, const KVATUByteStream& body, unsigned char flags = 0)
{
    return ReceiveFrame<M>(FrameFromBody(type, body, flags));
}

template <class M = KVATPMessage>
std::unique_ptr<M> ReceiveFields(unsigned short type, const std::vector<KVATPField>& fields, unsigned char flags = 0)
{
    return ReceiveFrame<M>(FrameFromFields(type, fields, flags));
}

// Every shorter prefix of `sent`'s body, with the field count of the whole,
// decoded as M and handed to `read`.
template <class M, class Read>
void ForEachCutBody(const KVATPMessage& sent, Read read)
{
    const KVATUByteStream& body = sent.GetByteStream();
    for (unsigned int len = 0; len < body.GetStreamSize(); ++len) {
        const KVATUByteStream cut(body.GetData(), len, body.GetNumFields());
        ReceivedBody<M> m(cut);
        m.SetFlags(sent.GetFlags());
        read(static_cast<M&>(m));
    }
}

// ---------------------------------------------------------------- hostile input

struct KVTypedField {
    const char* name;
    KVATPField field;
};

// One field of `id` for each wire type a peer can send: numbers 7 (Int8 -7),
// the String "x7", the Buffer "b7" and its zero, a Decimal, a ByteStream of
// one String field.
inline std::vector<KVTypedField> FieldsOfEachType(unsigned short id)
{
    static const char buffer[] = "b7";
    // The fields refer to these bytes, which live as long as the tests.
    static KVATUByteStream nested = [] {
        KVATUByteStream s;
        KVATPField::String(0xFF01, "nested") >> s;
        return s;
    }();
    const KVATPField stream(id, nested, KVATUField::NotCompressed);
    return {
        {"Int8", KVATPField::Char(id, static_cast<char>(-7))},
        {"Byte", KVATPField::Byte(id, 7)},
        {"Int16", KVATPField::Int16(id, 7)},
        {"UInt16", KVATPField::UInt16(id, 7)},
        {"Int32", KVATPField::Int32(id, 7)},
        {"UInt32", KVATPField::UInt32(id, 7u)},
        {"DateTime", KVATPField::DateTime(id, 7L)},
        {"String", KVATPField::String(id, "x7")},
        {"Buffer", KVATPField::Buffer(id, buffer, sizeof buffer, false)},
        {"Decimal", KVATPField::Decimal(id, 7.5)},
        {"ByteStream", stream},
    };
}

// The wire types that read as numbers, and those that read as texts.
inline std::set<unsigned char> IntegerTypes() { return {1, 2, 3, 4, 5, 6, 7}; }
inline std::set<unsigned char> TextTypes() { return {KVATUField::String, KVATUField::Buffer}; }

// One id a decoder reads: the types it takes, a getter written as text, and
// what that getter gives when the field is absent.
template <class M>
struct KVDecodedField {
    unsigned short id;
    std::set<unsigned char> accepted;
    std::function<std::string(M&)> read;
    std::string absent;
};

// For each field and each wire type it does not accept: a received message of
// `type` whose body is the `lead` fields (a kind, say, that the field needs to
// be read at all) and then that one field reads the absent value.
template <class M>
void ExpectWrongTypesReadAsAbsent(unsigned short type, const std::vector<KVDecodedField<M>>& fields,
                                  const std::vector<KVATPField>& lead = {})
{
    for (const KVDecodedField<M>& d : fields) {
        for (const KVTypedField& t : FieldsOfEachType(d.id)) {
            if (d.accepted.count(t.field.Type()) != 0)
                continue;
            SCOPED_TRACE(std::to_string(d.id) + " as " + t.name);
            KVATUByteStream body;
            for (const KVATPField& f : lead)
                f >> body;
            t.field >> body;
            std::unique_ptr<M> m = ReceiveBody<M>(type, body);
            ASSERT_NE(nullptr, m);
            EXPECT_EQ(d.absent, d.read(*m));
        }
    }
}

// Reads every getter and description of a received message.
template <class M>
using KVReadAll = std::function<void(M&)>;

// Every cut of `frame`'s body (the header announcing the shorter body) and
// the body with each byte replaced by 0x00, 0xFF, 0x0F (ByteStream) and 0x89
// (enciphered Buffer) is received and read through `readAll`: a malformed
// body is an error the message keeps to itself, never a crash or a read out
// of bounds (run under AddressSanitizer).
template <class M>
void ExpectDamagedFramesAreSafe(const KVFrame& frame, const KVReadAll<M>& readAll)
{
    const size_t header = static_cast<size_t>(KVATPMessage::GetHeaderSize());
    ASSERT_GE(frame.size(), header);
    const size_t body = frame.size() - header;
    std::vector<KVFrame> damaged;
    for (size_t cut = 0; cut < body; ++cut) {
        KVFrame f(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(header + cut));
        // The data size sits in the header's last two bytes, big-endian.
        f[header - 2] = static_cast<char>((cut >> 8) & 0xFF);
        f[header - 1] = static_cast<char>(cut & 0xFF);
        damaged.push_back(f);
    }
    for (size_t at = header; at < frame.size(); ++at) {
        for (unsigned char b : {0x00, 0xFF, 0x0F, 0x89}) {
            KVFrame f(frame);
            f[at] = static_cast<char>(b);
            damaged.push_back(f);
        }
    }
    for (const KVFrame& f : damaged) {
        std::unique_ptr<M> m = ReceiveFrame<M>(f);
        ASSERT_NE(nullptr, m);
        readAll(*m);
    }
}

// ---------------------------------------------------------------- descriptions

struct KVDescription {
    KVATUMessage* message;
    KVATUMessage::DescribeLevel_e level;
    std::string text;
};

// Each row's message describes itself at the row's level as the row says;
// no description contains any of `secrets`.
inline void ExpectDescriptions(const std::vector<KVDescription>& rows, const std::vector<std::string>& secrets = {})
{
    for (const KVDescription& r : rows) {
        SCOPED_TRACE(r.text);
        const KVATUString d = r.message->Describe(r.level);
        const std::string text(d.c_str(), d.length());
        EXPECT_EQ(r.text, text);
        for (const std::string& secret : secrets)
            EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    }
}

inline void DescribeAtEveryLevel(KVATUMessage& m)
{
    for (auto level : {KVATUMessage::Level0, KVATUMessage::Level1, KVATUMessage::Level2, KVATUMessage::Level3})
        m.Describe(level);
}

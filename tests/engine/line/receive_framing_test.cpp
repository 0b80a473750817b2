#include "engine/line/receive_framing.h"

#include "engine/common/api_topics.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/text_message.h"
#include "support/memory_socket.h"
#include "support/protocol_registry_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The framing's source: a memory socket, as the session's connection reads.
class SocketSource : public KVATIReceiveFraming::Source {
public:
    explicit SocketSource(const KVMemorySocket& socket) : m_socket(socket) {}
    int ReceiveSome(char* buffer, int length) override { return m_socket.recvSome(buffer, length); }
    int Receive(char* buffer, int length) override { return m_socket.recvAtLeast(buffer, length); }

private:
    const KVMemorySocket& m_socket;
};

// A text message with sequence number seqno and a line of `length` bytes, as
// it goes on the wire.
std::string Frame(unsigned int seqno, size_t length)
{
    KVATPTextMessage text("S", "tag", std::string(length, static_cast<char>('a' + seqno % 26)).c_str());
    text.SetSeqno(seqno);
    return std::string(text.GetBuffer(), text.GetBufferSize());
}

// The messages 1..count, each with a line of `length` bytes.
std::vector<std::string> Frames(unsigned int count, size_t length)
{
    std::vector<std::string> frames;
    for (unsigned int seqno = 1; seqno <= count; ++seqno)
        frames.push_back(Frame(seqno, length));
    return frames;
}

std::string Joined(const std::vector<std::string>& frames)
{
    std::string wire;
    for (const std::string& frame : frames)
        wire += frame;
    return wire;
}

// The wire cut at the given offsets.
std::vector<std::string> Cut(const std::string& wire, const std::vector<size_t>& at)
{
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t to : at) {
        pieces.push_back(wire.substr(from, to - from));
        from = to;
    }
    pieces.push_back(wire.substr(from));
    return pieces;
}

// What a framed message holds, as its frame on the wire.
std::string Framed(KVATPMessage& message) { return std::string(message.GetBuffer(), message.GetBufferSize()); }

const size_t kHeader = static_cast<size_t>(KVATPMessage::GetHeaderSize());

}  // namespace

// Whatever the pieces the bytes arrive in, every whole message comes out
// whole and in order, each one framed from the buffer before the socket is
// read again; what is left of a message cut short by the close goes.
TEST(ReceiveFraming, BytesInPiecesComeOutAsTheirWholeMessages)
{
    const std::vector<std::string> three = Frames(3, 40);
    const std::string wire = Joined(three);
    const size_t first = three[0].size();
    // Two messages of 40,000 bytes: the second starts in the first 64 KB and
    // ends past them, so its start moves to the front of the buffer.
    const std::vector<std::string> large = Frames(2, 40000);
    // A message as large as a message can be, behind a small one: it ends
    // past the first 64 KB.
    const std::string largest = Frame(9, KVATPMessage::GetMaxDataSize() - Frame(9, 0).size());
    ASSERT_EQ(KVATPMessage::GetMaxDataSize(), largest.size());
    const std::vector<std::string> smallAndLargest = {three[0], largest};
    std::vector<size_t> byteByByte;
    for (size_t at = 1; at < wire.size(); ++at)
        byteByByte.push_back(at);
    struct Row {
        const char* what;
        std::vector<std::string> pieces;
        size_t messages;  // the first messages of `frames` that come out
        std::vector<std::string> frames;
        size_t reads;  // receives by the time the last message is framed
    } rows[] = {
        {"all in one piece", {wire}, 3, three, 1},
        {"a header split across reads", Cut(wire, {5, first + 7}), 3, three, 3},
        {"a header split at its last byte", Cut(wire, {kHeader - 1}), 3, three, 2},
        {"a body split", Cut(wire, {kHeader + 3, first + kHeader + 10}), 3, three, 3},
        {"a piece ending with a whole message", Cut(wire, {first}), 3, three, 2},
        {"byte by byte", Cut(wire, byteByByte), 3, three, wire.size()},
        {"a half message at the close", {wire.substr(0, first + first / 2)}, 1, three, 1},
        {"a header cut short by the close", {wire.substr(0, first + 4)}, 1, three, 1},
        {"two and a half messages before the close", {wire.substr(0, first * 2 + first / 2)}, 2, three, 1},
        {"nothing before the close", {}, 0, three, 0},
        {"a message moved to the front of the buffer", Cut(Joined(large), {KVATIReceiveFraming::BUFFER_SIZE}), 2, large,
         2},
        {"the largest message", {largest}, 1, {largest}, 1},
        {"the largest message moved to the front of the buffer",
         Cut(Joined(smallAndLargest), {KVATIReceiveFraming::BUFFER_SIZE}), 2, smallAndLargest, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const KVMemorySocket socket(row.pieces);
        SocketSource source(socket);
        KVATIReceiveFraming framing;
        for (size_t i = 0; i < row.messages; ++i) {
            std::unique_ptr<KVATPMessage> message = framing.Next(source);
            ASSERT_NE(nullptr, message) << i;
            EXPECT_EQ(row.frames[i], Framed(*message)) << i;
            if (i + 1 == row.messages) {
                EXPECT_EQ(row.reads, socket.receives());
            }
        }
        EXPECT_FALSE(framing.WholeMessageBuffered());
        EXPECT_EQ(nullptr, framing.Next(source)) << "the close, or a message cut short by it";
        EXPECT_EQ(0u, socket.unread());
        EXPECT_FALSE(framing.WholeMessageBuffered()) << "what was left of a cut message went";
    }
}

// Several messages in one piece are each framed without reading again: the
// framing says so, and the socket is not read until none is left.
TEST(ReceiveFraming, MessagesBufferedTogetherAreFramedWithoutReadingAgain)
{
    const std::vector<std::string> frames = Frames(4, 100);
    const std::string wire = Joined(frames);
    const KVMemorySocket socket(Cut(wire, {frames[0].size() * 3 + kHeader + 2}));
    SocketSource source(socket);
    KVATIReceiveFraming framing;
    EXPECT_FALSE(framing.WholeMessageBuffered());
    for (size_t i = 0; i < 3; ++i) {
        std::unique_ptr<KVATPMessage> message = framing.Next(source);
        ASSERT_NE(nullptr, message);
        EXPECT_EQ(frames[i], Framed(*message));
        EXPECT_EQ(1u, socket.receives());
        EXPECT_EQ(i < 2, framing.WholeMessageBuffered()) << i;
    }
    std::unique_ptr<KVATPMessage> last = framing.Next(source);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(frames[3], Framed(*last));
    EXPECT_EQ(2u, socket.receives());
}

// A header that cannot be a message's ends the framing like a loss: it is
// logged, and the bytes buffered behind it go.
TEST(ReceiveFraming, AMalformedHeaderIsALossAndItsBytesGo)
{
    std::string wire = Frame(1, 10) + Frame(2, 10);
    wire[0] = static_cast<char>(wire[0] ^ 0x5A);
    wire[1] = static_cast<char>(wire[1] ^ 0x5A);
    std::ostringstream lines;
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &lines, false);
    const KVMemorySocket socket(std::vector<std::string>{wire});
    SocketSource source(socket);
    KVATIReceiveFraming framing;
    EXPECT_TRUE(framing.Next(source) == nullptr);
    KVTopicLog::SetOutput(KVTopicLog::STREAM, nullptr, false);
    EXPECT_NE(std::string::npos, lines.str().find("Malformed message header : ")) << lines.str();
    EXPECT_FALSE(framing.WholeMessageBuffered());
    EXPECT_EQ(1u, socket.receives());
}

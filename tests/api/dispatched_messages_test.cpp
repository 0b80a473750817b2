// Label: slow
// What becomes of received messages once the application has dispatched
// them, through the exported functions against the loopback session-manager
// peer: a quiet line must not keep a burst of large ones in memory. Each test
// runs in a process of its own.

#include "api/ombx_api.h"

#include "protocol/core/command_ids.h"
#include "protocol/session/ratify_message.h"
#include "protocol/trading/notify_message.h"
#include "support/api_process_test_support.h"
#include "support/session_manager_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>

// The sanitizers' allocators take the place of glibc's heap, whose figures
// the test reads.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBX_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OMBX_TEST_SANITIZED_HEAP 1
#endif
#endif

namespace {

constexpr unsigned int kTs = 7;

// The heap's blocks in use, on every thread's arena, and its mapped blocks.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Counts the callbacks of the login and of its connection that the test
// waits for; the lines of each text notify are checked as they come.
struct Callbacks {
    std::atomic<int> loginsAccepted{0};
    std::atomic<unsigned int> connectionId{0};
    std::atomic<int> texts{0};
    std::atomic<int> badTexts{0};
    size_t lines = 0;
    size_t lineLength = 0;

    static void Call(unsigned int event, KVATI_CMD_STATUS_DESC*, void* data, void* userData)
    {
        auto* self = static_cast<Callbacks*>(userData);
        if (event == KVATPSystemCommand::LOGIN_ACCEPTED)
            ++self->loginsAccepted;
        if (event == KVATPSystemCommand::CONNECTION_ACCEPTED && data != nullptr)
            self->connectionId = static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data)->connectionId;
        if (event == KVATPSystemCommand::TEXT_NOTIFY) {
            const auto* text = static_cast<const KVATI_TEXTNOTIFY_DESC*>(data);
            bool whole = text != nullptr && text->messageCount == self->lines;
            for (uint32_t i = 0; whole && i < text->messageCount; ++i)
                whole = std::strlen(text->messages[i]) == self->lineLength;
            ++(whole ? self->texts : self->badTexts);
        }
    }
};

class DispatchedMessages : public KVApiSessionTest {
protected:
    // Opens the session, logs alice in and connects her to trading system
    // 7; the peer then announces a heartbeat interval of 0, so that nothing
    // more comes on the line unless the test sends it.
    void Connect()
    {
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kTs;
        peer.setTradingSystems({system});
        peer.setConnectScript({accepted});
        ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
        ASSERT_EQ(0, KVATILogin("alice", "secret", 0, &Callbacks::Call, &seen, nullptr));
        ASSERT_TRUE(pumpUntil([&] { return seen.loginsAccepted.load() == 1; }));
        ASSERT_EQ(0, KVATIConnect("S1", "secret", kTs, 0, &Callbacks::Call, &seen, nullptr));
        ASSERT_TRUE(pumpUntil([&] { return seen.connectionId.load() != 0; }));
        peer.inject(
            std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(0), static_cast<unsigned short>(2)));
    }
    // A text notify addressed to the connection's trading session.
    std::unique_ptr<KVATPMessage> TextNotify(const std::string& line, size_t lines) const
    {
        auto notify = std::make_unique<KVATPNotifyMessage>(KVATPSystemCommand::TEXT_NOTIFY, kTs, 1000, 1, "desk");
        for (size_t i = 0; i < lines; ++i)
            notify->AddText(line.c_str());
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(accepted.tradingSessionId);
        return notify;
    }

    SessionManagerPeer peer;
    KVPeerConnectReply accepted;
    Callbacks seen;
};

}  // namespace

// A burst of 600 text notifies of about 48 KB each, dispatched, then a quiet
// line: what the inbound thread has not yet taken back is bounded by the
// bytes of the messages, not only by their count, so the heap is back
// within a few megabytes of where it was before them without another
// message arriving (held by count alone, 512 such messages were 24 MB).
TEST_F(DispatchedMessages, AQuietLineHoldsBackLittleOfABurstOfLargeMessages)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    constexpr int kNotifies = 600;
    seen.lines = 12;
    seen.lineLength = 4000;
    const std::string line(seen.lineLength, 't');
    ASSERT_GT(TextNotify(line, seen.lines)->GetBufferSize(), 48000u);

    const size_t before = HeapInUse();
    for (int i = 0; i < kNotifies; ++i)
        peer.inject(TextNotify(line, seen.lines));
    ASSERT_TRUE(pumpUntil([&] { return seen.texts.load() + seen.badTexts.load() == kNotifies; }, 20000))
        << seen.texts.load();
    EXPECT_EQ(kNotifies, seen.texts.load()) << "each notify delivered whole";
    EXPECT_EQ(134, KVATIPeekMessage()) << "nothing more came";
    const size_t after = HeapInUse();
#ifdef OMBX_TEST_SANITIZED_HEAP
    GTEST_SKIP() << "the heap's figures are glibc's, which the sanitizers replace";
#endif
    constexpr size_t kMargin = 4u << 20;
    EXPECT_LE(after, before + kMargin) << "in use before the burst " << before << ", after it " << after;
}

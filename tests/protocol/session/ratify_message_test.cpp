#include "protocol/session/ratify_message.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BodyOf(const KVATPMessage& m) { return Bytes(m.GetData(), m.GetData() + m.GetDataSize()); }

}  // namespace

TEST(RatifyMessage, AcknowledgementWritesItsFieldsInOrder) {
    KVATI_CMD_STATUS_DESC withText{-7, "bad"};
    KVATI_CMD_STATUS_DESC withoutText{12, nullptr};
    struct Row {
        const char* name;
        KVATPRatifyMessage::AckType kind;
        unsigned int cmd;
        KVATI_CMD_STATUS_DESC* status;
        Bytes body;
    } rows[] = {
        {"plain", KVATPRatifyMessage::ACK, 0, nullptr, {0xFF, 0x0D, 0x02, 9, 0xFF, 0x16, 0x06, 0, 0, 0x01, 0x00}},
        {"command and status text", KVATPRatifyMessage::NACK, 0x0102, &withText,
         {0xFF, 0x0D, 0x02, 10, 0xFF, 0x16, 0x06, 0, 0, 0x01, 0x00, 0xFF, 0x05, 0x06, 0, 0, 0x01, 0x02,
          0xFF, 0x07, 0x05, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0x08, 0x08, 'b', 'a', 'd', 0}},
        {"status without text", KVATPRatifyMessage::ACK, 0, &withoutText,
         {0xFF, 0x0D, 0x02, 9, 0xFF, 0x16, 0x06, 0, 0, 0x01, 0x00, 0xFF, 0x07, 0x05, 0, 0, 0, 12}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATPRatifyMessage m(r.kind, 256, r.cmd, r.status);
        EXPECT_EQ(11, m.GetType());
        EXPECT_EQ(0, m.GetFlags());
        EXPECT_EQ(r.body, BodyOf(m));
    }
}


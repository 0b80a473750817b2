/*
 * Exercises the round-trip probe, type 31, which carries a send time and milliseconds and asks for
 * an acknowledgement that returns its body. Messages from the constructor are checked for ids,
 * types and flags, then decoded after a trip and acknowledged. Hand-packed bodies cover what the
 * constructor doesn't write, and descriptions and damaged frames come last.
 */
#include "protocol/session/round_trip_message.h"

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

using RT = KVATPRoundTripMessage;

std::vector<std::pair<uint16_t, uint8_t>> IdsAndTypes(const KVATPMessage& m)
{
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

}  // namespace

TEST(RoundTripMessage, CarriesBothTimesAndAsksForAnEchoingAcknowledgement)
{
    const std::vector<std::pair<uint16_t, uint8_t>> fields = {{RT::SENDTIME, KVATUField::DateTime},
                                                              {RT::MILLISECS, KVATUField::UInt16}};
    // The rows include zero, a negative time and 65535, the largest 16-bit value. Milliseconds of
    // 1000 and more are carried as given.
    const struct {
        int32_t sendTime;
        unsigned short ms;
    } rows[] = {{0, 0}, {1136073600, 999}, {-1, 65535}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sendTime);
        RT sent(r.sendTime, r.ms);
        EXPECT_EQ(31, sent.GetType());
        EXPECT_EQ(KVATPMessage::ACK_REQUESTED | KVATPMessage::ACK_ECHOES_DATA, sent.GetFlags());
        EXPECT_EQ(fields, IdsAndTypes(sent));
        std::unique_ptr<RT> in = RoundTrip<RT>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.sendTime, in->GetSendTime());
        EXPECT_EQ(r.ms, in->GetMilliSeconds());

        // The acknowledgement echoes the probe's body.
        KVATI_CMD_STATUS_DESC ok{0, nullptr};
        std::unique_ptr<KVATPMessage> ack(KVATPMessage::CreateAcknowledgement(in.get(), 0, &ok, 9));
        ASSERT_NE(nullptr, ack);
        // The body is searched for inside the acknowledgement rather than compared with it, as the
        // acknowledgement has fields of its own as well.
        const std::string body(in->GetData(), in->GetDataSize());
        const std::string echo(ack->GetData(), ack->GetDataSize());
        EXPECT_NE(std::string::npos, echo.find(body));
    }

    // Default construction sets the type but neither of the two flags, so such a message asks for
    // no acknowledgement.
    RT empty;
    EXPECT_EQ(31, empty.GetType());
    EXPECT_EQ(0, empty.GetFlags());
    EXPECT_EQ(0, empty.GetSendTime());
    EXPECT_EQ(0u, empty.GetMilliSeconds());
}

TEST(RoundTripMessage, ReceivedBodiesNoSenderWrites)
{
    // Milliseconds are kept in 16 bits: 70000 - 65536 = 4464. A missing field leaves 0, and of the
    // two send times 5 and 6 the later is kept.
    const struct {
        const char* name;
        std::vector<KVATPField> fields;
        int32_t sendTime;
        unsigned int ms;
    } rows[] = {
        {"no milliseconds", {KVATPField::DateTime(RT::SENDTIME, 5L)}, 5, 0},
        {"milliseconds beyond 16 bits: the low 16", {KVATPField::UInt32(RT::MILLISECS, 70000u)}, 0, 4464},
        {"a later field wins, an unknown one is skipped",
         {KVATPField::DateTime(RT::SENDTIME, 5L), KVATPField::String(0xFC99, "x"),
          KVATPField::DateTime(RT::SENDTIME, 6L)},
         6,
         0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream body;
        for (const KVATPField& f : r.fields)
            f >> body;
        std::unique_ptr<RT> in = ReceiveBody<RT>(31, body);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.sendTime, in->GetSendTime());
        EXPECT_EQ(r.ms, in->GetMilliSeconds());
    }
    auto num = [](long long v) { return std::to_string(v); };
    ExpectWrongTypesReadAsAbsent<RT>(
        31, {
                {RT::SENDTIME, IntegerTypes(), [&](RT& m) { return num(m.GetSendTime()); }, "0"},
                {RT::MILLISECS, IntegerTypes(), [&](RT& m) { return num(m.GetMilliSeconds()); }, "0"},
            });
}

TEST(RoundTripMessage, Descriptions)
{
    // The milliseconds are padded to four places but not cut: 5 gets three spaces, 1234 fits
    // exactly, and 65535 takes five places.
    RT padded(12, 5);
    RT full(1136073600, 1234);
    RT wide(7, 65535);
    ExpectDescriptions({
        {&padded, KVATUMessage::Level1, "Ping"},
        {&padded, KVATUMessage::Level2, "Send Time 12.5   "},
        {&full, KVATUMessage::Level2, "Send Time 1136073600.1234"},
        {&wide, KVATUMessage::Level2, "Send Time 7.65535"},
        {&padded, KVATUMessage::Level3, ""},
        {&padded, KVATUMessage::Level0, "Round Trip"},
    });
}

TEST(RoundTripMessage, DamagedFramesAreSafe)
{
    RT sent(1136073600, 250);
    // Damage may change the values, so the callback compares none of them and just runs the
    // getters and the descriptions.
    ExpectDamagedFramesAreSafe<RT>(FrameOf(sent), [](RT& m) {
        m.GetSendTime();
        m.GetMilliSeconds();
        DescribeAtEveryLevel(m);
    });
}

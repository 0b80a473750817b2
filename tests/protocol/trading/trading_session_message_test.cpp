/*
 * Checks that a trading session message writes its command, the session info and then the status,
 * and that a receiver gets the same values back. Info() supplies the session record, and
 * Snapshot() flattens the decoded message into one string for comparing separate decodings. The
 * info's trading system is a special case: it is not sent with the record but taken from the
 * message.
 */
#include "protocol/trading/trading_session_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPTradingSessionMessage M;
typedef KVATPTradingSessionInfo I;
typedef KVATPRoutableMessage R;

enum : uint8_t { U8 = KVATUField::Byte, I32 = KVATUField::Int32, U32 = KVATUField::UInt32, TEXT = KVATUField::String };

constexpr unsigned int kStatusNotification = 135;

I Info()
{
    I info;
    // 99 differs from the 7 given to the messages, so a value carried over from the record would
    // show in the snapshots.
    info.setTradingSystemId(99);  // never sent
    info.setBusinessDate(20240102);
    info.setNextBusinessDate(20240103);
    info.setNextBusinessDate2(20240104);
    info.setSessionStartDate(20240102);
    info.setSessionStartTime(7000000);
    info.setSessionEndDate(20240102);
    info.setSessionEndTime(17000000);
    info.setSessionState(1);
    return info;
}

std::string Snapshot(M& m)
{
    // Starts zeroed, so a value that fill leaves alone prints as 0 and not as leftover memory.
    KVATI_TRADING_SESSION_INFO_DESC d = {};
    m.GetCmdData().fill(d);
    return std::to_string(m.GetCmd()) + "|" + m.GetCmdStatus().asString().c_str() + "|" +
           std::to_string(d.tradingSystemId) + "|" + std::to_string(d.businessDate) + "|" +
           std::to_string(d.nextBusinessDate) + "|" + std::to_string(d.nextBusinessDate2) + "|" +
           std::to_string(d.sessionStartDate) + "|" + std::to_string(d.sessionStartTime) + "|" +
           std::to_string(d.sessionEndDate) + "|" + std::to_string(d.sessionEndTime) + "|" +
           std::to_string(d.sessionState);
}

}  // namespace

TEST(TradingSessionMessage, WritesTheCommandTheInfoThenTheStatus)
{
    const I info = Info();
    const M m(kStatusNotification, info, 7, KVATPStatusInfo(0, "open"), R::USER_LIST);
    EXPECT_EQ(39, m.GetType());
    EXPECT_EQ(R::ROUTABLE, m.GetFlags() & R::ROUTABLE);
    // The sole TS_ID is the message's 7 in the head; the record's 99 must not turn up further on.
    std::vector<KVWritten> expected = {
        {R::TS_ID, U32, "7"}, {R::ROUTE_TYPE, U8, "2"}, {R::DESTINATION, U8, "2"}, {R::CMD, U32, "135"}};
    // The expected info fields come from the record's own pack, so this test settles their place
    // in the body rather than their content.
    for (const KVWritten& w : Written([&](KVATUByteStream& s) { info.pack(s); }))
        expected.push_back(w);
    // The status comes last here, behind the info, and not directly after the command.
    expected.push_back({KVATPStatusInfo::CMDSTATUS, I32, "0"});
    expected.push_back({KVATPStatusInfo::STATUSTEXT, TEXT, "open"});
    EXPECT_EQ(expected, WrittenOf(m.GetByteStream()));
}

TEST(TradingSessionMessage, TheInfoTakesTheMessagesTradingSystem)
{
    M sent(kStatusNotification, Info(), 7, KVATPStatusInfo(3, "late"), R::ALL_USERS);
    std::unique_ptr<M> m = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, m);
    const std::string status = KVATPStatusInfo(3, "late").asString().c_str();
    // The third part is the trading system: 7 from the message, although Info() set 99.
    EXPECT_EQ("135|" + status + "|7|20240102|20240103|20240104|20240102|7000000|20240102|17000000|1", Snapshot(*m));

    // Decoding again, after a field is appended too, gives the same.
    const std::string first = Snapshot(*m);
    // Decodes explicitly first; the append below then changes the body before the next read.
    m->GetFieldData();
    EXPECT_EQ(first, Snapshot(*m));
    *m << KVATPField::UInt32(0x7A01, 1u);
    EXPECT_EQ(first, Snapshot(*m));
}

TEST(TradingSessionMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    std::vector<KVDecodedField<M>> fields = {
        {R::CMD, {3, 4, 5, 6, 7}, [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
        {KVATPStatusInfo::STATUSTEXT,
         {KVATUField::String},
         [](M& m) { return std::string(m.GetCmdStatus().getText().c_str()); },
         ""},
    };
    // These rows compare the whole snapshot, so a field in a wrong type must not disturb its
    // neighbours either. The nine zeros are the trading system and the eight info values, and
    // "Success: " is how status 0 without text describes itself.
    for (unsigned short id : {I::BUSINESS_DATE, I::SESSION_END_TIME, I::TRADING_SESSION_STATE})
        fields.push_back({id, {3, 4, 5, 6, 7}, [](M& m) { return Snapshot(m); }, "0|Success: |0|0|0|0|0|0|0|0|0"});
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE, fields);
}

TEST(TradingSessionMessage, DescribesItsCommandStatusAndInfo)
{
    M m(kStatusNotification, Info(), 7, KVATPStatusInfo(0, "open"), R::ALL_USERS);
    const std::string status = KVATPStatusInfo(0, "open").asString().c_str();
    // Taken from the message and not from Info(), because the text includes the trading system
    // that the message supplies.
    const std::string info = m.GetCmdData().asString().c_str();
    // Level2 puts the status after the command name and the info on the lines below it.
    ExpectDescriptions({
        {&m, KVATUMessage::Level1, "Trading Session Status Notification"},
        {&m, KVATUMessage::Level2, "Trading Session Status Notification " + status + "\n" + info},
        {&m, KVATUMessage::Level0, "Trading Session"},
    });
    EXPECT_NE(std::string::npos, info.find(" Trading System Id\t[7]\n"));
    // The qualified call reaches the base version directly, so Level3 must add nothing to it.
    EXPECT_EQ(std::string(m.KVATPRoutableMessage::Describe(KVATUMessage::Level3).c_str()),
              m.Describe(KVATUMessage::Level3).c_str());
}

TEST(TradingSessionMessage, DamagedBodiesAreSafe)
{
    M sent(kStatusNotification, Info(), 7, KVATPStatusInfo(2, "text"), R::ALL_USERS);
    // The snapshot reads the status text and all nine info values, and the descriptions then
    // format them again.
    ExpectDamagedFramesAreSafe<M>(FrameOf(sent), [](M& m) {
        (void)Snapshot(m);
        DescribeAtEveryLevel(m);
    });
}

TEST(TradingSessionMessage, CreatesOnlyItsOwnType)
{
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(39));
    ASSERT_NE(nullptr, dynamic_cast<M*>(own.get()));
    // 38 is next to the valid 39, so a check for a range instead of the exact type would be
    // noticed.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(M::CreateInstance(38)); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [38] Expecting [39]", e.text);
}

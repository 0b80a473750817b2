/*
 * Checks a trading session record in its three outputs: packed fields, a filled struct and a
 * printout. The printout leaves out business dates that are zero, while packing writes its eight
 * fields whatever their values. The trading system id is printed but not packed, so it does not
 * survive a round trip.
 */
#include "protocol/trading-data/trading_session_info.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

typedef KVATPTradingSessionInfo T;

TEST(TradingSessionInfo, AllZeroStillPacksEightFieldsAndPrintsSixLines)
{
    const T info;
    EXPECT_EQ((std::vector<KVWritten>{{T::BUSINESS_DATE, KVATUField::UInt32, "0"},
                                      {T::NEXT_BUSINESS_DATE, KVATUField::UInt32, "0"},
                                      {T::NEXT_BUSINESS_DATE_2, KVATUField::UInt32, "0"},
                                      {T::SESSION_START_DATE, KVATUField::UInt32, "0"},
                                      {T::SESSION_START_TIME, KVATUField::UInt32, "0"},
                                      {T::SESSION_END_DATE, KVATUField::UInt32, "0"},
                                      {T::SESSION_END_TIME, KVATUField::UInt32, "0"},
                                      {T::TRADING_SESSION_STATE, KVATUField::UInt32, "0"}}),
              Written([&](KVATUByteStream& s) { info.pack(s); }));
    // The three business dates are packed as zeroes above but get no line here, which leaves six.
    // Session state 0 prints as None.
    EXPECT_EQ(std::string(" Trading System Id\t[0]\n"
                          " Session Start Date\t[0]\n"
                          " Session Start Time\t[0]\n"
                          " Session End Date\t[0]\n"
                          " Session End Time\t[0]\n"
                          " Session State\t[None]\n"),
              std::string(info.asString().c_str()));
}

TEST(TradingSessionInfo, RoundTripCarriesEverythingButTheTradingSystemId)
{
    T sent;
    sent.setTradingSystemId(42);
    sent.setBusinessDate(20240102);
    sent.setNextBusinessDate2(20240104);
    sent.setSessionStartTime(8000000);
    sent.setSessionState(1);
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([&](KVATUByteStream& s) { sent.pack(s); });
    T back;
    // Fields left at zero are sent and decoded as well, hence eight although only four of the
    // values set are packed.
    EXPECT_EQ(8u, received->decodeInto(back));
    EXPECT_FALSE(back.decode(KVATPField::UInt32(0xFF09, 42u)));
    // The 42 set on the sender was not packed, so the receiver keeps its zero.
    EXPECT_EQ(0u, back.getTradingSystemId());
    KVATI_TRADING_SESSION_INFO_DESC out = {};
    back.fill(out);
    EXPECT_EQ(20240102u, out.businessDate);
    EXPECT_EQ(20240104u, out.nextBusinessDate2);
    EXPECT_EQ(8000000u, out.sessionStartTime);

    std::ostringstream printed;
    printed << back;
    EXPECT_NE(std::string::npos, printed.str().find(" Business Date\t[20240102]\n"));
    // The first next business date was left at 0, so its line is missing. The tab ends the label,
    // so a longer label for the second date, which is set, would not match.
    EXPECT_EQ(std::string::npos, printed.str().find("Next Business Date\t"));
    EXPECT_NE(std::string::npos, printed.str().find(" Session State\t[Open]\n"));
}

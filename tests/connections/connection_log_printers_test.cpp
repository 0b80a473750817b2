/*
 * Checks the text that the connection log printer writes, from prefixes and status codes to whole
 * order, query and connect records, and its effect on the shared user-id cache. The Records
 * fixture opens a real log in a temporary directory and hands the printer a view of it; Write
 * prints through that view, flushes, and reads the file back with the time stamps masked. Bodies
 * without a time stamp are printed straight into string streams.
 */
#include "connections/connection_log_printers.h"

#include "engine/descriptor_printers.h"
#include "engine/user_id_cache.h"
#include "protocol/core/name_map.h"
#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <sstream>
#include <string>

namespace {

// Also the marker by which Masked finds the first record, so a record printed with another prefix
// would not be found.
const char* const kPrefix = "Login [u1] TS [7] ";

// The records written, each time stamp replaced by "<t> ".
std::string Masked(KVATUTransLog& log)
{
    // The file is read back by its path, so records still in the log's buffer would be missed
    // without this.
    log.Flush();
    std::string content = readTestFile(log.GetPath().std());
    size_t start = content.find(kPrefix);
    if (start == std::string::npos)
        return std::string();
    // A stamp like 12:34:56:789 and its space take 13 characters. Cutting 13 before the first
    // prefix keeps that record's stamp and drops whatever the log wrote earlier.
    content = content.substr(start >= 13 ? start - 13 : 0);
    return std::regex_replace(content, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} "), "<t> ");
}

class Records : public ::testing::Test {
protected:
    Records() : log("trans", dir.path().c_str(), 1, 64, true), handle(&log)
    {
        view.log = &handle;
        view.prefix = kPrefix;
    }
    // Returns the whole log so far, not just the new record, so a second call in one test would
    // repeat the first one's text.
    std::string Write(const std::function<void(const KVATIConnectionLogPrinter&)>& print)
    {
        print(KVATIConnectionLogPrinter(view));
        return Masked(log);
    }
    // Declaration order matters: log takes its path from dir and handle takes the address of log.
    // Destruction runs in reverse, so the log goes before its directory.
    KVTestDirectory dir;
    KVATUTransLog log;
    KVATUTransLog handle;
    KVATIConnectionLogView view;
};

}  // namespace

TEST(ConnectionLogPrefix, NamesTradingSystemAndSessionWhenKnown)
{
    // System id 0 leaves the prefix as it came. With id 7 the number 3 still stays hidden until
    // there is a session text to join it, giving 3:5.2.
    EXPECT_EQ("L ", KVATIConnectionLogPrefix("L ", 0, 3, ""));
    EXPECT_EQ("L TS [7] ", KVATIConnectionLogPrefix("L ", 7, 3, ""));
    EXPECT_EQ("L TS [7] TS Session [3:5.2] ", KVATIConnectionLogPrefix("L ", 7, 3, "5.2"));
}

TEST(ConnectionLogStatus, CodeInHexWithOptionalText)
{
    // Code 0 prints nothing even when it has a text. 26 prints as 0x1a, and an empty text gives
    // the same result as a null one.
    struct Case {
        int32_t code;
        const char* text;
        const char* part;
    } cases[] = {{0, "x", ""}, {26, "X", " [0x1a - X]"}, {26, "", " [0x1a]"}, {26, nullptr, " [0x1a]"}};
    for (const Case& c : cases) {
        std::ostringstream os;
        KVATI_CMD_STATUS_DESC status{c.code, c.text};
        KVATIConnectionLogPrinter::LogStatus(os, &status);
        EXPECT_EQ(c.part, os.str());
        // The stream is decimal again: a double after it has six digits.
        os << 1.0 / 3 << ' ' << 31;
        EXPECT_EQ(std::string(c.part) + "0.333333 31", os.str());
    }
    std::ostringstream none;
    KVATIConnectionLogPrinter::LogStatus(none, nullptr);
    EXPECT_EQ("", none.str());
}

TEST_F(Records, OrderRequestShowsNoTradeLinesAndReceivedOrderDoes)
{
    KVATI_ORDER_DESC order{};
    order.instrument = "UST 10Y";
    order.indicator = 1;
    order.price = 99.5;
    order.size = 2;
    order.preferences2 = 0x2;
    order.reserveMinSize = 1;
    order.reserveMaxSize = 3;
    // Bytes chosen for the hex dump: 0x0A must keep its leading zero, and 0xFF, negative where
    // char is signed, must not widen to ffffffff.
    const char user[] = {0x0A, static_cast<char>(0xFF)};
    order.userData = user;
    order.userDataLength = 2;
    // One day in seconds after the epoch, which a UTC conversion shows as 01/02/70 at midnight.
    order.creationTime = 86400;
    order.tradeSize = 2;
    std::ostringstream request;
    KVATIConnectionLogPrinter(view).LogOrder(request, order, 12, false);
    EXPECT_EQ(std::string::npos, request.str().find("Creation Time"));
    EXPECT_EQ(std::string::npos, request.str().find("Trade Size"));
    EXPECT_NE(std::string::npos, request.str().find("\t\tReserve Min Size\t[1]\n\t\tReserve Max Size\t[3]\n\t\tUser Data\t\t[0aff]\n"));
    // A reserve value that was not set gets no line, while the minimum and maximum do.
    EXPECT_EQ(std::string::npos, request.str().find("Reserve Initial"));

    KVATI_CMD_STATUS_DESC status{26, "X"};
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) { p.Log(12, &order, &status); });
    EXPECT_NE(std::string::npos, record.find("<t> Login [u1] TS [7] \n\tOrder Executed [0x1a - X]\n"
                                             "\t\tInstrument\t\t[UST 10Y]\n"))
        << record;
    EXPECT_NE(std::string::npos, record.find("\t\tCreation Time\t\t[01/02/70 00:00:00]\n")) << record;
    EXPECT_NE(std::string::npos, record.find("\t\tTrade Size\t\t[2]\n")) << record;
    // Each record closes with an empty line, which separates it from the next.
    EXPECT_EQ("\n\n", record.substr(record.size() - 2));
}

TEST_F(Records, WholeRecordsWithTheTimeMasked)
{
    KVATI_ORDER_DESC legs[3] = {};
    for (KVATI_ORDER_DESC& leg : legs)
        leg.instrument = "A";
    KVATI_ORDER_GROUP_DESC group{3, legs};
    std::ostringstream body;
    KVATIConnectionLogPrinter(view).LogOrderGroup(body, group, 3, false);
    const std::string leg = "\t\tInstrument\t\t[A]\n\t\tIndicator\t\t[Unknown]\n\t\tPrice\t\t\t[0]\n"
                            "\t\tSize\t\t\t[0]\n\t\tPreferences\t\t[";
    // Position 0 means nothing is printed ahead of the first leg. Legs are numbered from 1, so
    // three of them end at [3].
    EXPECT_EQ(0u, body.str().find("\tOrder Leg [1]\n" + leg)) << body.str();
    EXPECT_NE(std::string::npos, body.str().find("\tOrder Leg [3]\n" + leg));

    // Dates are packed as year, month, day: 20240131 prints as 01/31/2024. An end date of 0 prints
    // as OPEN.
    KVATI_BELLAM_REPO_DESC repo{20240131, 0, 1, nullptr, 0};
    std::ostringstream repoText;
    KVATIConnectionLogPrinter::LogRepo(repoText, repo);
    EXPECT_EQ(0u, repoText.str().find("\t\tStart Date\t\t[01/31/2024]\n\t\tEnd Date\t\t[OPEN]\n\t\tRights Of Sub\t\t[1]\n"));

    KVATI_QUERY_DESC query{};
    query.queryType = 20;
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_QUERY_RESULT_DESC result{};
    result.query = query;
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) {
        // With a null first argument the heading line holds just its tab, as the expected text
        // below shows.
        p.LogGiveupMatrix(nullptr, 3, 25);
        p.Log(17, &result, &ok);
    });
    // Taken from the name map, so the check covers where the query type is placed and not how it
    // is spelled.
    const std::string unknownQuery = std::string("\t\tQuery type\t\t[") + KVATPNameMap::QueryTypeToString(20) + "]\n";
    EXPECT_EQ("<t> Login [u1] TS [7] \n\t\n\t\tType\t\t\t[BID/OFFER]\n\t\tRows\t\t\t[25]\n\n"
              "<t> Login [u1] TS [7] \n\tQuery Accepted\n" + unknownQuery + "[Not Recognised]\n[Not Recognised]\n\n",
              record);
}

TEST_F(Records, AcceptedConnectEmptiesTheSharedCacheAndTheDecodersEvenWithoutALog)
{
    KVATIUserIdCacheManager manager;
    KVATIUserIdCache* first = manager.getMappedUserIdCache(7, true);
    // A second login on the same trading system shares the cache.
    ASSERT_EQ(first, manager.getMappedUserIdCache(7, true));
    // The last argument decides what happens to an unknown session: true creates a mapping, false
    // only looks it up and gives 0. The later checks depend on that difference.
    const unsigned int mapped = first->getMappedId(KVATPTSSessionId(0x10002u, 0), true);
    ASSERT_NE(0u, mapped);

    int cleared = 0;
    // No log is set in this view, so whatever Log does to the cache here cannot depend on a record
    // being written.
    KVATIConnectionLogView other;
    other.userIdCache = manager.getMappedUserIdCache(7, true);
    other.clearDecoders = [&] { ++cleared; };
    KVATI_INTERNAL_CONNECT_INFO info{};
    KVATIConnectionLogPrinter(other).Log(24, nullptr, &info);
    EXPECT_EQ(0u, first->entries());
    EXPECT_EQ(0u, first->getMappedId(KVATPTSSessionId(0x10002u, 0), false));
    EXPECT_EQ(1, cleared);

    // Other replies leave the mappings alone; a throwing body still clears.
    first->getMappedId(KVATPTSSessionId(0x10002u, 0), true);
    KVATIConnectionLogPrinter(other).Log(41, nullptr, &info);
    EXPECT_EQ(1u, first->entries());
    view.userIdCache = first;
    view.clearDecoders = [&] { ++cleared; };
    // The body fails halfway through the record. The exception still reaches the caller, but the
    // cache is empty and cleared goes from 1 to 2, so a failed print leaves no stale mappings.
    view.logTradeControlFlags = [](std::ostream&) { throw std::runtime_error("x"); };
    EXPECT_THROW(KVATIConnectionLogPrinter(view).Log(24, nullptr, &info), std::runtime_error);
    EXPECT_EQ(0u, first->entries());
    EXPECT_EQ(2, cleared);
}

TEST_F(Records, ConnectAcceptedBody)
{
    // Three features go in, but just the first gets a line in the expected record; 2 and 3 print
    // nothing.
    KVATI_FEATURE_SET_DESC features[] = {{1, nullptr, 0, 0}, {2, nullptr, 0, 0}, {3, nullptr, 0, 0}};
    KVATI_INTERNAL_CONNECT_INFO info{};
    info.numFeatures = 3;
    info.features = features;
    info.minOutrightTime = 30;
    info.tickerGroup = "G1";
    view.logTradeControlFlags = [](std::ostream& os) { os << "\t\tFLAGS\n"; };
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) { p.Log(24, nullptr, &info); });
    std::ostringstream settings;
    // Printed through the settings' own operator, so the test fixes their place after the flags
    // and leaves their format open.
    settings << info.tradeSettings;
    EXPECT_EQ("<t> Login [u1] TS [7] \n\tConnection Accepted\n\t\tFLAGS\n" + settings.str() + "\t\t" +
                  KVATPNameMap::FeatureSetToString(1) + "\t\t[" +
                  KVATPNameMap::RFQPermissionsToString(0, false).std() +
                  "]\n\t\tMin Outright Time\t[30]\n\t\tTicker Group\t\t[G1]\n\n",
              record);
}

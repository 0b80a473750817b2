/*
 * Checks the text of connection log records by writing them to a temporary log file, reading the
 * file back and comparing it with expected text, with the time stamp masked because it changes
 * from run to run. Expected text is spelled out by hand or built from the stream printers and name
 * map, so whole records can be compared. The Records fixture rereads its file from the first
 * record on each call, while RecordReader returns just what was added since its last read.
 * Printers that take a stream are called directly, without a log.
 */
#include "connections/core/connection_log_printers.h"

#include "engine/caches/user_id_cache.h"
#include "engine/common/descriptor_lines.h"
#include "engine/common/descriptor_printers.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/trading-data/lti_query.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_message.h"
#include "support/log_test_support.h"
#include "support/order_samples.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <limits>
#include <locale>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using NameMap = KVATPNameMap;

// It ends in a space because a record continues straight after it with a newline and a tab. Masked
// also searches for this text to find where the first record begins.
const char* const kPrefix = "Login [u1] TS [7] ";

// The records written from the first with the prefix, each time stamp
// replaced by "<t> ".
std::string Masked(KVATUTransLog& log, const char* prefix = kPrefix)
{
    // The log has to be flushed before the file is read by path, or records still held in memory
    // would be missing from the content.
    log.Flush();
    std::string content = readTestFile(log.GetPath().std());
    size_t start = content.find(prefix);
    // An empty string means that no record with this prefix reached the file, so a comparison with
    // expected text fails plainly instead of showing unrelated content.
    if (start == std::string::npos)
        return std::string();
    // The time stamp stands before the prefix and takes 13 characters: "10:30:00:123 " is twelve
    // characters and a space. Stepping back 13 keeps the first record's stamp and drops what the
    // log wrote before it; the test on start prevents an unsigned wrap below zero.
    content = content.substr(start >= 13 ? start - 13 : 0);
    // The replacement covers each stamp in the content, so several records written by one test are
    // masked together.
    return std::regex_replace(content, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} "), "<t> ");
}

// Gives each test its own directory and log. The view is a plain member that tests may change
// before they call Write, since a printer is built from it at that moment.
class Records : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so the directory exists before the log
    // opens a file in it, and the log exists before the handle is made from its address.
    // Destruction runs the other way round.
    Records() : log("trans", dir.path().c_str(), 1, 64, true), handle(&log)
    {
        view.log = &handle;
        view.prefix = kPrefix;
    }
    // Writes through a printer made from the current view and returns the whole masked file from
    // the first record on. A second call in the same test would therefore return the earlier
    // records again, so tests with several records write them in one call.
    std::string Write(const std::function<void(const KVATIConnectionLogPrinter&)>& print)
    {
        print(KVATIConnectionLogPrinter(view));
        return Masked(log);
    }
    KVTestDirectory dir;
    KVATUTransLog log;
    KVATUTransLog handle;
    KVATIConnectionLogView view;
};

}  // namespace

// A trading system id of 0 leaves out both parts. With id 7 an empty session text leaves out the
// session part, so the 3 shows up only when it can be joined with "5.2" as [3:5.2].
TEST(ConnectionLogPrefix, NamesTradingSystemAndSessionWhenKnown)
{
    EXPECT_EQ("L ", KVATIConnectionLogPrefix("L ", 0, 3, ""));
    EXPECT_EQ("L TS [7] ", KVATIConnectionLogPrefix("L ", 7, 3, ""));
    EXPECT_EQ("L TS [7] TS Session [3:5.2] ", KVATIConnectionLogPrefix("L ", 7, 3, "5.2"));
}

TEST(ConnectionLogStatus, CodeInHexWithOptionalText)
{
    // Code 0 means nothing to report, so its text "x" is dropped as well. Code 26 is 0x1a in hex,
    // and an empty text and a null one both give the short form without the dash.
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
        // If LogStatus left the stream in hex, 31 would come out as 1f in whatever the caller
        // writes next.
        EXPECT_EQ(std::string(c.part) + "0.333333 31", os.str());
    }
    std::ostringstream none;
    KVATIConnectionLogPrinter::LogStatus(none, nullptr);
    EXPECT_EQ("", none.str());
}

// The last argument of LogOrder decides whether the trade lines are written. The order carries a
// creation time and a trade size, so their absence from the request comes from that argument and
// not from empty fields.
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
    // The byte 0xFF is negative where char is signed, so a hex writer that widens it without
    // masking would give ffffffff. The expected text for the two bytes is 0aff.
    const char user[] = {0x0A, static_cast<char>(0xFF)};
    order.userData = user;
    order.userDataLength = 2;
    order.creationTime = 86400;
    order.tradeSize = 2;
    std::ostringstream request;
    KVATIConnectionLogPrinter(view).LogOrder(request, order, 12, false);
    EXPECT_EQ(std::string::npos, request.str().find("Creation Time"));
    EXPECT_EQ(std::string::npos, request.str().find("Trade Size"));
    EXPECT_NE(std::string::npos,
              request.str().find("\t\tReserve Min Size\t[1]\n\t\tReserve Max Size\t[3]\n\t\tUser Data\t\t[0aff]\n"));
    EXPECT_EQ(std::string::npos, request.str().find("Reserve Initial"));

    KVATI_CMD_STATUS_DESC status{26, "X"};
    // This goes through the log, where the command supplies the heading "Order Executed" and the
    // status is appended to it. The creation time 86400 is one day in seconds after the epoch,
    // hence 01/02/70 00:00:00.
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) { p.Log(12, &order, &status); });
    EXPECT_NE(std::string::npos, record.find("<t> Login [u1] TS [7] \n\tOrder Executed [0x1a - X]\n"
                                             "\t\tInstrument\t\t[UST 10Y]\n"))
        << record;
    EXPECT_NE(std::string::npos, record.find("\t\tCreation Time\t\t[01/02/70 00:00:00]\n")) << record;
    EXPECT_NE(std::string::npos, record.find("\t\tTrade Size\t\t[2]\n")) << record;
    // The last line's own newline is followed by one more, so a blank line separates a record from
    // the next.
    EXPECT_EQ("\n\n", record.substr(record.size() - 2));
}

namespace {

// A decimal comma and digits grouped in threes.
class GroupingPunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one character with the value 3, not the digit '3'. The last group size
    // repeats, so digits are grouped in threes all the way to the left.
    std::string do_grouping() const override { return "\3"; }
};

// The global locale for the length of a scope.
class GlobalLocale {
public:
    explicit GlobalLocale(const std::locale& locale) : m_previous(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

// The records of a log one at a time, the time stamp masked.
class RecordReader {
public:
    // The view is taken by value and its log is replaced, so the caller's view keeps its own.
    // Changes that the caller makes to its view afterwards aren't seen here.
    explicit RecordReader(KVATIConnectionLogView view)
        : m_log("alone", m_dir.path().c_str(), 1, 4096, true), m_view(view)
    {
        m_view.log = &m_log;
        // Moves the read position past whatever the log wrote on opening, so the first Next
        // returns a record alone.
        Read();
    }
    // What `print` wrote, alone.
    std::string Next(const std::function<void(const KVATIConnectionLogPrinter&)>& print)
    {
        print(KVATIConnectionLogPrinter(m_view));
        std::string record = Read();
        // Checks two fixed positions of the stamp before cutting: in "10:30:00:123 " index 2 is a
        // colon and index 12 a space. Text of another shape, including an empty string when
        // nothing was written, comes back unchanged and so shows up in a comparison.
        if (record.size() > 13 && record[2] == ':' && record[12] == ' ')
            record.replace(0, 13, "<t> ");
        return record;
    }

private:
    // What the file gained since the last read.
    std::string Read()
    {
        m_log.Flush();
        // Binary mode keeps the number of characters read equal to the number of bytes in the
        // file. The offset would drift if line ends were translated, because m_read is the sum of
        // the sizes of the texts read.
        std::ifstream file(m_log.GetPath().std(), std::ios::binary);
        file.seekg(static_cast<std::streamoff>(m_read));
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        m_read += text.size();
        return text;
    }

    KVTestDirectory m_dir;
    KVATUTransLog m_log;
    KVATIConnectionLogView m_view;
    size_t m_read = 0;
};

// Orders in the forms their records take: every optional line, numbers at
// the edges of their forms, bytes past one buffer of hex, the blocks that
// the descriptor printers write between the lines.
std::vector<std::pair<std::string, KVATI_ORDER_DESC>> OrderForms()
{
    static const char bytes[] = {0x00, 0x7F, static_cast<char>(0x80), static_cast<char>(0xFF), 'a', 'Z', '\n', 1};
    static char longData[200];
    // The cast keeps the low eight bits, so the pattern runs through high and low bytes: index 36
    // gives 252 and index 37 gives 259, which becomes 3.
    for (size_t i = 0; i < sizeof longData; ++i)
        longData[i] = static_cast<char>(i * 7);
    static KVATI_PI_BENEFIT_DESC benefit{0.25, 1e-7, 12};
    static KVATI_TRADE_SETTINGS_DESC settings{1, 2};
    static KVATI_BLOCK_TRADE_DESC block{86400, "BSC", "BM", nullptr, "SSC", nullptr, "SCTI"};

    std::vector<std::pair<std::string, KVATI_ORDER_DESC>> forms;
    KVATI_ORDER_DESC plain{};
    plain.instrument = "UST 4.25 11/15/34";
    plain.indicator = 4;
    plain.price = 99.8125;
    plain.size = 5000000;
    forms.emplace_back("plain", plain);

    // With the descriptor zeroed, its texts are null and its numbers 0, which shows how the
    // printers deal with absent values, the instrument's name among them.
    KVATI_ORDER_DESC empty{};
    forms.emplace_back("zeroed, no instrument", empty);

    KVATI_ORDER_DESC full = plain;
    full.preferences = 0x10 | 0x1 | 0x8000 | 0x80000000;
    full.preferences2 = 0x3;
    // The largest 32-bit unsigned value; a writer that went through a signed int would print -1.
    // The settlement type 2147483648 below is one past the largest signed value for the same
    // reason.
    full.id = 4294967295u;
    full.requestId = 1;
    full.priceImprovement = 7;
    // The sum is slightly more than 0.3, yet six significant digits show 0.3. The next two values
    // need an exponent, 1e+21, and a sign on zero, -0, which a hand-written number formatter
    // easily gets wrong.
    full.reserveMinSize = 0.1 + 0.2;
    full.reserveMaxSize = 1e21;
    full.reserveInitialSize = -0.0;
    full.userData = bytes;
    full.userDataLength = sizeof bytes;
    // A null pointer with a length of 4: the length alone must not make a printer read the bytes.
    full.appUserData = nullptr;
    full.appUserDataLength = 4;
    full.shortCode = "JSM";
    // NaN and infinity have no digits, so a writer that doesn't use streams has to reproduce their
    // text separately.
    full.altPrice1 = std::numeric_limits<double>::quiet_NaN();
    full.altPrice2 = -std::numeric_limits<double>::infinity();
    full.toPrice = 123456789.0;
    full.basketActions = 0x3;
    full.basketId = 0;
    full.settlementType = 2147483648u;
    full.instProperties = 0xDEADBEEFu;
    full.tradeProperties = 0x41;
    full.clientCheckoutFlags = 0x5;
    full.traderId = "JSMITH-LDN-DESK1";
    full.piBenefit = &benefit;
    full.userName = "u";
    full.requestorName = "r";
    full.originatorName = "o";
    full.clearerTradeId = "c";
    full.allocationInfo = "a";
    full.bicCode = "b";
    full.contraTradeReference = "ct";
    full.firstPayerDtccId = "f";
    full.buyerDtccId = "by";
    full.sellerDtccId = "s";
    full.brokerDtccId = "bk";
    full.tradeSettings = &settings;
    forms.emplace_back("every request line", full);

    // Setting each bit, named or not, makes the flag writers go through their whole tables and
    // whatever they do with bits that have no name.
    KVATI_ORDER_DESC flags = plain;
    flags.preferences = 0xFFFFFFFFu;
    flags.preferences2 = 0xFFFFFFFFu;
    flags.tradeProperties = 0xFFFFFFFFu;
    flags.basketActions = 0xFFFFFFFFu;
    flags.clientCheckoutFlags = 0xFFFFu;
    flags.instProperties = 1;
    forms.emplace_back("every flag", flags);

    // The 200 bytes need 400 hex digits, and the second length of 65 is one more than a power of
    // two, so a writer that fills a buffer in pieces has to get the joins right. The price and
    // size bring three-digit exponents.
    KVATI_ORDER_DESC longBytes = plain;
    longBytes.userData = longData;
    longBytes.userDataLength = sizeof longData;
    longBytes.appUserData = longData;
    longBytes.appUserDataLength = 65;
    longBytes.price = 1e-300;
    longBytes.size = DBL_MAX;
    forms.emplace_back("long bytes, extreme doubles", longBytes);

    // Combines a block with null texts in it, a null trader id and an empty short code, so that
    // null and empty are both compared.
    KVATI_ORDER_DESC blockTrade = plain;
    blockTrade.indicator = 7;
    blockTrade.orderInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
    blockTrade.orderInfo = &block;
    blockTrade.traderId = nullptr;
    blockTrade.shortCode = "";
    forms.emplace_back("block trade", blockTrade);

    // The copy of its order is shallow, so the sample is static to keep what the order may point
    // to alive after the function returns.
    static const KVFullOrderSample sample;
    KVATI_ORDER_DESC trade = sample.order;
    trade.instrumentIdType = 2;  // an ISIN
    trade.tradeSide = 2;         // active
    forms.emplace_back("every trade line", trade);

    KVATI_ORDER_DESC cusip = trade;
    cusip.instrumentIdType = 1;
    cusip.tradeSide = 1;
    // Equal dates give the printers the boundary case of a comparison between the repo's end and
    // the trade's end.
    cusip.repoEndDate = cusip.endDate;
    forms.emplace_back("cusip, passive", cusip);
    return forms;
}

// Builds a market from an order so that one list of forms serves both record types. The order's
// indicator becomes the market's side. Pointers are copied as they are, so the order and its data
// must outlive the market; fields such as traderId and altPrice1 are not carried over.
KVATI_MARKET_DESC MarketOf(const KVATI_ORDER_DESC& o)
{
    KVATI_MARKET_DESC m{};
    m.instrument = o.instrument;
    m.side = o.indicator;
    m.price = o.price;
    m.size = o.size;
    m.preferences = o.preferences;
    m.preferences2 = o.preferences2;
    m.id = o.id;
    m.requestId = o.requestId;
    m.priceImprovement = o.priceImprovement;
    m.reserveMinSize = o.reserveMinSize;
    m.reserveMaxSize = o.reserveMaxSize;
    m.reserveInitialSize = o.reserveInitialSize;
    m.userData = o.userData;
    m.userDataLength = o.userDataLength;
    m.appUserData = o.appUserData;
    m.appUserDataLength = o.appUserDataLength;
    m.shortCode = o.shortCode;
    m.basketId = o.basketId;
    m.basketActions = o.basketActions;
    m.creationTime = o.creationTime;
    m.executionPrice = o.executionPrice;
    m.tradeId = o.tradeId;
    m.tradeSize = o.tradeSize;
    m.tradeTime = o.tradeTime;
    m.userName = o.userName;
    m.requestorName = o.requestorName;
    m.originatorName = o.originatorName;
    m.allocationInfo = o.allocationInfo;
    m.tradeReference = o.tradeReference;
    m.tradeSettings = o.tradeSettings;
    return m;
}

}  // namespace

// The order and market records are written straight into the record's text;
// each is the text the stream printers write, whatever the form of the
// descriptor, the command, the status and the global locale.
TEST_F(Records, OrderAndMarketRecordsAreTheTextOfTheStreamPrinters)
{
    // The locale takes ownership of the facet and deletes it with its last copy, so there is no
    // delete here.
    const std::locale grouping(std::locale::classic(), new GroupingPunct);
    const unsigned int commands[] = {3, 10, 12, 14, 6, 182};
    KVATI_CMD_STATUS_DESC refused{0x2f, "Refused"};
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    const KVATI_CMD_STATUS_DESC* statuses[] = {&ok, &refused, nullptr};
    // Two locales, two flag values, eight forms and six commands with eight comparisons each make
    // 1536 comparisons. In each one the expected side sends a stream printer's output through
    // Record, and the other side calls the method that callers use.
    for (const std::locale& locale : {std::locale::classic(), grouping}) {
        const GlobalLocale global(locale);
        for (uint32_t flags : {0u, static_cast<uint32_t>(KVATPTradeControlFlag::PRICE_IMPROVEMENT_ENABLED)}) {
            // Must be set before the reader is built on the next line, because the reader copies
            // the view.
            view.tradeControlFlags = flags;
            RecordReader records(view);
            for (const auto& form : OrderForms()) {
                const KVATI_ORDER_DESC& order = form.second;
                const KVATI_MARKET_DESC market = MarketOf(order);
                for (unsigned int cmd : commands) {
                    SCOPED_TRACE(form.first + ", command " + std::to_string(cmd) + ", flags " + std::to_string(flags) +
                                 ", locale " + locale.name());
                    using Printer = const KVATIConnectionLogPrinter&;
                    const std::string request =
                        std::string(NameMap::GetPrintString(NameMap::UserCommandToString(cmd))) + "\n";
                    // The two arguments of the comparison may be evaluated in either order. That
                    // does no harm, because each Next returns just the record it wrote itself.
                    EXPECT_EQ(records.Next([&](Printer p) {
                        p.Record(request, [&](std::ostream& os) { p.LogOrder(os, order, cmd, false); });
                    }),
                              records.Next([&](Printer p) { p.LogRequest(cmd, &order); }));
                    EXPECT_EQ(records.Next([&](Printer p) {
                        p.Record(request, [&](std::ostream& os) { p.LogMarket(os, &market, cmd, false); });
                    }),
                              records.Next([&](Printer p) { p.LogRequest(cmd, &market); }));
                    // The three statuses cover a code of 0, a refusal that adds " [0x2f -
                    // Refused]" to the heading, and no status at all. The first and the last leave
                    // the heading as the bare command name.
                    for (const KVATI_CMD_STATUS_DESC* status : statuses) {
                        std::ostringstream heading;
                        heading << NameMap::SystemCommandToString(cmd);
                        KVATIConnectionLogPrinter::LogStatus(heading, status);
                        heading << '\n';
                        EXPECT_EQ(records.Next([&](Printer p) {
                            p.Record(heading.str(), [&](std::ostream& os) { p.LogOrder(os, order, cmd, true); });
                        }),
                                  records.Next([&](Printer p) { p.Log(cmd, &order, status); }));
                        EXPECT_EQ(records.Next([&](Printer p) {
                            p.Record(heading.str(), [&](std::ostream& os) { p.LogMarket(os, &market, cmd, true); });
                        }),
                                  records.Next([&](Printer p) { p.Log(cmd, &market, status); }));
                    }
                }
            }
        }
    }
    // The locale reached the records: a decimal comma and grouped digits.
    const GlobalLocale global(grouping);
    // The comparisons above would also hold if both sides ignored the locale, so this record is
    // checked against literal text. The id is set to seven digits to make grouping visible; the
    // size in the form 5e+06 has too few digits to be grouped.
    KVATI_ORDER_DESC order = OrderForms().front().second;
    order.id = 1234567;
    RecordReader records(view);
    const std::string record = records.Next([&](const KVATIConnectionLogPrinter& p) { p.LogRequest(3, &order); });
    EXPECT_NE(std::string::npos, record.find("\t\tPrice\t\t\t[99,8125]\n\t\tSize\t\t\t[5e+06]\n")) << record;
    EXPECT_NE(std::string::npos, record.find("[1.234.567]")) << record;
}

// A null order or market still writes the request's heading.
TEST_F(Records, RequestWithoutItsDescriptorIsItsHeadingAlone)
{
    const std::string record = Write([](const KVATIConnectionLogPrinter& p) {
        // The casts choose the overload, since a bare nullptr would fit the order and the market
        // version equally well.
        p.LogRequest(3, static_cast<const KVATI_ORDER_DESC*>(nullptr));
        p.LogRequest(1, static_cast<const KVATI_MARKET_DESC*>(nullptr));
    });
    EXPECT_EQ(std::string("<t> Login [u1] TS [7] \n\t") + NameMap::UserCommandToString(3) +
                  "\n\n<t> Login [u1] TS [7] \n\t" + NameMap::UserCommandToString(1) + "\n\n",
              record);
}

TEST_F(Records, WholeRecordsWithTheTimeMasked)
{
    KVATI_ORDER_DESC legs[3] = {};
    // The legs are zeroed apart from their name, so their lines show the defaults: an indicator of
    // 0 reads Unknown, and price and size read 0.
    for (KVATI_ORDER_DESC& leg : legs)
        leg.instrument = "A";
    KVATI_ORDER_GROUP_DESC group{3, legs};
    std::ostringstream body;
    KVATIConnectionLogPrinter(view).LogOrderGroup(body, group, 3, false);
    const std::string leg = "\t\tInstrument\t\t[A]\n\t\tIndicator\t\t[Unknown]\n\t\tPrice\t\t\t[0]\n"
                            "\t\tSize\t\t\t[0]\n\t\tPreferences\t\t[";
    // A position of 0 demands that the body starts with the leg heading. Legs are numbered from 1,
    // so the third element of the array is Leg [3].
    EXPECT_EQ(0u, body.str().find("\tOrder Leg [1]\n" + leg)) << body.str();
    EXPECT_NE(std::string::npos, body.str().find("\tOrder Leg [3]\n" + leg));

    // Dates are numbers in the form yyyymmdd: 20240131 is written 01/31/2024. An end date of 0
    // means that the repo has no end and is written as OPEN.
    KVATI_BELLAM_REPO_DESC repo{20240131, 0, 1, nullptr, 0};
    std::ostringstream repoText;
    KVATIConnectionLogPrinter::LogRepo(repoText, repo);
    EXPECT_EQ(
        0u, repoText.str().find("\t\tStart Date\t\t[01/31/2024]\n\t\tEnd Date\t\t[OPEN]\n\t\tRights Of Sub\t\t[1]\n"));

    KVATI_QUERY_DESC query{};
    query.queryType = 20;
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_QUERY_RESULT_DESC result{};
    result.query = query;
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) {
        // The null first argument leaves the heading line empty after its tab, and the record is
        // still written. The 3 appears as BID/OFFER and the 25 as the row count.
        p.LogGiveupMatrix(nullptr, 3, 25);
        p.Log(17, &result, &ok);
    });
    const std::string unknownQuery = std::string("\t\tQuery type\t\t[") + KVATPNameMap::QueryTypeToString(20) + "]\n";
    // For a query type the printer doesn't know, the type line is followed by "[Not Recognised]"
    // twice, on lines without a label, and the record still ends in its blank line.
    EXPECT_EQ("<t> Login [u1] TS [7] \n\t\n\t\tType\t\t\t[BID/OFFER]\n\t\tRows\t\t\t[25]\n\n"
              "<t> Login [u1] TS [7] \n\tQuery Accepted\n" +
                  unknownQuery + "[Not Recognised]\n[Not Recognised]\n\n",
              record);
}

TEST_F(Records, AcceptedConnectEmptiesTheSharedCacheAndTheDecodersEvenWithoutALog)
{
    // Logins on one trading system share a cache, so clearing it through one printer must show
    // through the pointer that another login holds. The second view has no log, which shows that
    // the clearing doesn't depend on anything being written.
    KVATIUserIdCacheManager manager;
    KVATIUserIdCache* first = manager.getMappedUserIdCache(7, true);
    // A second login on the same trading system shares the cache.
    ASSERT_EQ(first, manager.getMappedUserIdCache(7, true));
    // The second argument allows a missing mapping to be created. With false the call just looks
    // it up, and 0 means there is none, which is how the cleared cache is recognised below.
    const unsigned int mapped = first->getMappedId(KVATPTSSessionId(0x10002u, 0), true);
    ASSERT_NE(0u, mapped);

    int cleared = 0;
    KVATIConnectionLogView other;
    other.userIdCache = manager.getMappedUserIdCache(7, true);
    other.clearDecoders = [&] { ++cleared; };
    KVATI_INTERNAL_CONNECT_INFO info{};
    // Command 24 is the accepted connection. It both empties the cache and calls clearDecoders,
    // and it does so once per reply.
    KVATIConnectionLogPrinter(other).Log(24, nullptr, &info);
    EXPECT_EQ(0u, first->entries());
    EXPECT_EQ(0u, first->getMappedId(KVATPTSSessionId(0x10002u, 0), false));
    EXPECT_EQ(1, cleared);

    // Other replies leave the mappings alone; a throwing body still clears.
    first->getMappedId(KVATPTSSessionId(0x10002u, 0), true);
    // Command 41 is another reply: the mapping made just before it must survive, and the count
    // stays at 1.
    KVATIConnectionLogPrinter(other).Log(41, nullptr, &info);
    EXPECT_EQ(1u, first->entries());
    view.userIdCache = first;
    view.clearDecoders = [&] { ++cleared; };
    // The callback runs while the body is being written, so the exception leaves from the middle
    // of the record. The caller still gets the exception, but the mappings of the old connection
    // must be gone by then; the count goes from 1 to 2.
    view.logTradeControlFlags = [](std::ostream&) { throw std::runtime_error("x"); };
    EXPECT_THROW(KVATIConnectionLogPrinter(view).Log(24, nullptr, &info), std::runtime_error);
    EXPECT_EQ(0u, first->entries());
    EXPECT_EQ(2, cleared);
}

TEST_F(Records, ConnectAcceptedBody)
{
    // Three features go in and one line is expected, that of feature 1 with its permissions;
    // features 2 and 3 add no line of their own. The callback's text comes first in the body,
    // before the trade settings.
    KVATI_FEATURE_SET_DESC features[] = {{1, nullptr, 0, 0}, {2, nullptr, 0, 0}, {3, nullptr, 0, 0}};
    KVATI_INTERNAL_CONNECT_INFO info{};
    info.numFeatures = 3;
    info.features = features;
    info.minOutrightTime = 30;
    info.tickerGroup = "G1";
    view.logTradeControlFlags = [](std::ostream& os) { os << "\t\tFLAGS\n"; };
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) { p.Log(24, nullptr, &info); });
    std::ostringstream settings;
    settings << info.tradeSettings;
    EXPECT_EQ("<t> Login [u1] TS [7] \n\tConnection Accepted\n\t\tFLAGS\n" + settings.str() + "\t\t" +
                  KVATPNameMap::FeatureSetToString(1) + "\t\t[" + KVATPNameMap::RFQPermissionsToString(0, false).std() +
                  "]\n\t\tMin Outright Time\t[30]\n\t\tTicker Group\t\t[G1]\n\n",
              record);
}

namespace {

// A body line: "\t\t" label (with its tabs) "[" value "]\n".
std::string L(const std::string& label, const std::string& value) { return "\t\t" + label + "[" + value + "]\n"; }

// Runs a static printer on a fresh stream, so the result depends on the descriptor alone and not
// on format settings left by an earlier printer. The descriptor type is deduced from the
// arguments.
template <class D>
std::string Printed(void (*printer)(std::ostream&, const D&), const D& d)
{
    std::ostringstream os;
    printer(os, d);
    return os.str();
}

// An FX trade whose optional texts are partly set; hedge type 0 hides the
// hedge id.
KVATI_FX_TRADE_DESC FXSample()
{
    KVATI_FX_TRADE_DESC t{};
    t.productType = 1;
    t.contractDate = 20240102;
    t.deliveryDate = 20240104;
    t.legType = 1;
    t.cutoffTime = 10300000;
    t.expiryDate = 20240103;
    t.referencePrice = 1.0825;
    t.beneficiary = "BEN";
    t.buyCurrency = "EUR";
    t.buyAmount = 1e6;
    t.sellAmount = 1082500;
    t.currency1Buyer = "B1";
    t.fixingDate = 20240105;
    t.hedgeId = "H";
    t.brokerageCurrency = "USD";
    return t;
}

// The first fifteen lines of the sample, which an order of type 6 shows.
std::string FXSampleHead()
{
    return L("Product Type\t\t", NameMap::FXProductTypeToString(1)) + L("Contract Date\t\t", "01/02/2024") +
           L("Delivery Date\t\t", "01/04/2024") + L("Leg Type\t\t", NameMap::FXLegTypeToString(1)) +
           L("Cutoff Time\t\t", "10:30:00.00") + L("Expiry Date\t\t", "01/03/2024") +
           L("Reference Price\t\t", "1.0825") + L("Beneficiary\t\t", "BEN") + L("Buy Currency\t\t", "EUR") +
           L("Buy Amount\t\t", "1e+06") + L("Sell Currency\t\t", "Not Specified") + L("Sell Amount\t\t", "1.0825e+06");
}

// An FRA whose values each show their rendering.
KVATI_IRD_TRADE_DESC FRASample()
{
    KVATI_IRD_TRADE_DESC t{};
    t.productType = 3;
    t.brokerageAmount = 12.5;
    t.counterparty = "CP";
    t.fixingDatesOffset = -2;
    t.paymentDatesOffset = 2;
    // The values are given by position. Each tenor is a unit followed by a count, so the pair 3, 6
    // is written 6M, and 20240915 after it is the maturity date. Product type 3 is what makes the
    // printer choose this member, so the two must be changed together.
    t.product.fra = {91, 3.25, 20240315, 3, 3, 3, 6, 20240915, 6, 1, 20240317, 0};
    return t;
}

}  // namespace

// A forward rate of 0 and a hedge type of 0 leave their lines out, and the hedge id stays hidden
// although it is set. In the second trade the rate comes in before the fixing date, and the hedge
// type brings the id with it.
TEST(ConnectionLogFX, TradeLinesWithTheirConditions)
{
    const KVATI_FX_TRADE_DESC fx = FXSample();
    const std::string tail = L("Currency 1 Buyer\t\t", "B1") + L("Fixing Date\t", "01/05/2024");
    EXPECT_EQ(FXSampleHead() + tail + L("Brokerage Currency\t", "USD"),
              Printed(&KVATIConnectionLogPrinter::LogFXTrade, fx));

    KVATI_FX_TRADE_DESC hedged = fx;
    hedged.hedgeType = 2;
    hedged.forwardRate = 1.09;
    EXPECT_EQ(FXSampleHead() + L("Currency 1 Buyer\t\t", "B1") + L("Forward Rate\t", "1.09") +
                  L("Fixing Date\t", "01/05/2024") + L("Hedge Type\t", NameMap::FXOptionHedgeTypeToString(2)) +
                  L("Hedge Id\t", "H") + L("Brokerage Currency\t", "USD"),
              Printed(&KVATIConnectionLogPrinter::LogFXTrade, hedged));
}

TEST(ConnectionLogFX, OptionTradeIsItsFXLinesThenTheOptionLines)
{
    KVATI_FX_OPTION_TRADE_DESC o{};
    o.fxTrade = FXSample();
    o.exerciseStyle = 1;
    o.strikePrice = 1.1;
    o.premiumCurrency = "USD";
    o.delta = 0.25;
    // Unlike the FX lines, the option lines appear even when nothing is set: numbers show 0, a
    // null text shows Not Specified and a code of 0 shows its name. The expected text therefore
    // lists the whole block.
    const std::string option =
        L("Exercise Style\t", NameMap::FXExerciseTypeToString(1)) +
        L("Option Class\t", NameMap::FXOptionClassToString(0)) +
        L("Option Style\t", NameMap::FXOptionStyleToString(0)) +
        L("Option Strategy\t", NameMap::FXStrategyTypeToString(0)) +
        L("Delivery Terms\t", NameMap::FXDeliveryTermsToString(0)) + L("Low Trigger\t", "0") +
        L("High Trigger\t", "0") + L("Low Trigger Basis\t", NameMap::FXAmountMethodToString(0)) +
        L("High Trigger Basis\t", NameMap::FXAmountMethodToString(0)) + L("Low Trigger Rebate\t", "0") +
        L("High Trigger Rebate\t", "0") + L("Trigger Agent\t", "Not Specified") +
        L("Put Call Indicator\t", NameMap::FXPutCallIndicatorToString(0)) + L("Strike Prices\t", "1.1") +
        L("Strike Basis\t", NameMap::FXAmountMethodToString(0)) + L("Premium Currency\t", "USD") +
        L("Premium Quote\t", "0") + L("Premium Quote Basis\t", NameMap::FXAmountMethodToString(0)) +
        L("Premium Amount\t", "0") + L("Volatility\t", "0") + L("Spot Rate\t", "0") + L("Swap Points\t", "0") +
        L("Deposit Rate Currency 1\t", "0") + L("Deposit Rate Currency 2\t", "0") + L("Delta\t", "0.25");
    EXPECT_EQ(Printed(&KVATIConnectionLogPrinter::LogFXTrade, o.fxTrade) + option,
              Printed(&KVATIConnectionLogPrinter::LogFXOptionTrade, o));
}

TEST(ConnectionLogIRD, FRATradeWholeWithDatesTenorsAndASignedOffset)
{
    // The lines common to the products come first. The fixing offset must keep its sign: read as
    // unsigned, -2 would appear as a huge number of days.
    const std::string common =
        L("Product Type\t\t", NameMap::IRDProductTypeToString(3)) +
        L("Trade Attributes\t\t", NameMap::IRDTradeAttributesToString(0, false).std()) +
        L("Brokerage Amount\t\t", "12.5") + L("Contract State\t\t", NameMap::IRDContractStateToString(0)) +
        L("Counterparty\t\t", "CP") + L("Fixed Notional\t\t", "0") + L("Fixing Dates Offset\t\t", "-2") +
        L("Floating Basis\t\t", NameMap::IRDBasisToString(0)) +
        L("Floating Rate Index\t\t", NameMap::IRDFloatingRateIndexToString(0)) +
        L("Master Agreement\t\t", NameMap::IRDMasterAgreementToString(0)) + L("Payment Dates Offset\t\t", "2");
    const std::string fra =
        L("Calc Period Days\t\t", "91") + L("Fixed Rate\t\t", "3.25") + L("Fixing Date\t\t", "03/15/2024") +
        L("Index Tenor1\t\t", "3M") + L("Index Tenor2\t\t", "6M") + L("Mat Date\t\t", "09/15/2024") +
        L("Mat Date Tenor\t\t", "6") + L("Payment Date Convention\t\t", NameMap::IRDPaymentConventionToString(1)) +
        L("Value Date\t\t", "03/17/2024") + L("Value Date Tenor\t\t", "0");
    EXPECT_EQ(common + fra, Printed(&KVATIConnectionLogPrinter::LogIRDTrade, FRASample()));
}

TEST(ConnectionLogIRD, ProductTypeChoosesTheProductPrinter)
{
    // Everything after the product type line: the common lines, then the product's.
    auto afterFirstLine = [](uint16_t productType) {
        KVATI_IRD_TRADE_DESC t{};
        t.productType = productType;
        const std::string text = Printed(&KVATIConnectionLogPrinter::LogIRDTrade, t);
        return text.substr(text.find('\n') + 1);
    };
    const KVATI_IRD_PRODUCT_DESC zero{};
    const struct Case {
        uint16_t productType;
        std::string product;
    } cases[] = {
        {1, Printed(&KVATIConnectionLogPrinter::LogIRDIRSTrade, zero.irs)},
        {2, Printed(&KVATIConnectionLogPrinter::LogIRDOISTrade, zero.ois)},
        {3, Printed(&KVATIConnectionLogPrinter::LogIRDFRATrade, zero.fra)},
        {4, Printed(&KVATIConnectionLogPrinter::LogIRDSwaptionTrade, zero.swaption)},
        {5, Printed(&KVATIConnectionLogPrinter::LogIRDCapsFloorsTrade, zero.capsFloors)},
        {6, ""},
    };
    // Type 0 selects no product printer, so what it writes is the common part by itself. Type 6 is
    // past the last product and must give the same text.
    const std::string common = afterFirstLine(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productType);
        // If a product printer wrote nothing for a zeroed trade, the comparison below would pass
        // even though no printer had been chosen. This rules that out for types 1 to 5.
        EXPECT_FALSE(c.productType <= 5 && c.product.empty());
        EXPECT_EQ(common + c.product, afterFirstLine(c.productType));
    }
}

TEST(ConnectionLogIRD, EachIntervalShowsItsOwnUnitAndCount)
{
    // The units are 1 for days, 2 for weeks and 3 for months. Each interval has a different unit
    // and count, 6M, 2D and 1W, so a printer that took one value from a neighbouring field would
    // give a wrong text.
    KVATI_IRD_OIS_TRADE_DESC o{};
    o.fixedPaymentFrequencyUnit = 3;
    o.fixedPaymentFrequencyQty = 6;
    o.floatingPaymentFrequencyUnit = 1;
    o.floatingPaymentFrequencyQty = 2;
    o.floatingRollFrequencyUnit = 2;
    o.floatingRollFrequencyQty = 1;
    const std::string text = Printed(&KVATIConnectionLogPrinter::LogIRDOISTrade, o);
    EXPECT_NE(std::string::npos, text.find(L("Fixed Payment Frequency\t\t", "6M"))) << text;
    EXPECT_NE(std::string::npos,
              text.find(L("Floating Payment Frequency\t\t", "2D") + L("Floating Roll Frequency\t\t", "1W")))
        << text;
}

TEST(ConnectionLogOrderInfo, EachTypeWritesItsBlockAfterTheOrderLines)
{
    const KVATI_FX_TRADE_DESC fx = FXSample();
    KVATI_FX_OPTION_TRADE_DESC option{};
    option.fxTrade = fx;
    const KVATI_IRD_TRADE_DESC ird = FRASample();
    // An FX trade in an order shows just its head, without the buyer, fixing and brokerage lines
    // that LogFXTrade adds, and an FX option adds nothing. The last case has a known type with a
    // null pointer. Where the type doesn't match, the FX trade is mere filler, so the printer must
    // not read it.
    const struct Case {
        uint32_t type;
        const void* info;
        std::string block;
    } cases[] = {
        {KVATI_ORDER_INFO_FX_TRADE, &fx, FXSampleHead()},
        {KVATI_ORDER_INFO_FX_OPTION_TRADE, &option, ""},
        {KVATI_ORDER_INFO_IRD_TRADE, &ird, Printed(&KVATIConnectionLogPrinter::LogIRDTrade, ird)},
        {KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS, &fx, ""},
        {7, &fx, ""},
        {KVATI_ORDER_INFO_IRD_TRADE, nullptr, ""},
    };
    // The braces matter: with parentheses the line would declare a function instead of a printer.
    // The view has no log, which is enough here because LogOrder writes to the stream it is given.
    const KVATIConnectionLogPrinter printer{KVATIConnectionLogView()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KVATI_ORDER_DESC order{};
        order.instrument = "A";
        std::ostringstream plain;
        // The same order without its info is the baseline, so what follows it in the second text
        // can come from the info alone.
        printer.LogOrder(plain, order, 3, false);
        order.orderInfoType = c.type;
        order.orderInfo = const_cast<void*>(c.info);
        std::ostringstream withInfo;
        printer.LogOrder(withInfo, order, 3, false);
        EXPECT_EQ(plain.str() + c.block, withInfo.str());
    }
}

// The three writers of a value by its field type, each in its own form: the
// line writer of the descriptor printers, an extended property of an order
// and a field of a query. Every type from 0 to 19 and one past them, with
// the values that tell the forms apart (signed bytes, negative times, null
// texts and bytes).
TEST(ConnectionLogFieldValues, EachWriterWritesEveryTypeInItsOwnForm)
{
    // Sets the value through its 32-bit member; a smaller type then reads the low part. 0xFFFE
    // read as a signed 16-bit number is -2, and 0xFD read as a signed byte is 253 - 256 = -3.
    auto bits = [](uint32_t u) {
        KVATI_FIELD_VALUE v{};
        v.u32 = u;
        return v;
    };
    auto number = [](double d) {
        KVATI_FIELD_VALUE v{};
        v.d = d;
        return v;
    };
    auto text = [](const char* s) {
        KVATI_FIELD_VALUE v{};
        v.str = s;
        return v;
    };
    // The length is separate from the pointer, so a null pointer with a length of 3 can be built.
    // The number of fields counts for type 15 alone.
    auto bytes = [](const char* data, uint16_t len, uint16_t fields) {
        KVATI_FIELD_VALUE v{};
        v.buffer.len = len;
        v.buffer.numFields = fields;
        v.buffer.data = data;
        return v;
    };
    // One value may look different in each writer. Byte 200 is the number 200 on a line, the raw
    // character 0xC8 in a property and BYTE:200 in a query field. The time 0xFFFFFFFF is -1, one
    // second before the epoch, except in a property, which prints the unsigned number. An
    // unsupported type leaves a query field empty.
    const struct Case {
        uint8_t type;
        KVATI_FIELD_VALUE value;
        const char* line;      // the line writer's value
        const char* property;  // what follows an extended property's "[" on its line
        const char* field;     // a query field's value
    } cases[] = {
        {0, bits(7), "type not supported", "invalid field]", ""},
        {1, bits(0x41), "A", "A]", "INT8:65"},
        {1, bits(0xFD), "253", "\xFD]", "INT8:-3"},
        {2, bits(200), "200", "\xC8]", "BYTE:200"},
        {3, bits(0xFFFE), "-2", "-2]", "INT16:-2"},
        {4, bits(0xFFFF), "65535", "65535]", "UINT16:65535"},
        {5, bits(static_cast<uint32_t>(-70000)), "-70000", "-70000]", "INT32:-70000"},
        {6, bits(4000000000u), "4000000000", "4000000000]", "UINT32:4000000000"},
        {7, bits(946684800), "01/01/00 00:00:00", "946684800]", "DATETIME:01/01/00 00:00:00"},
        {7, bits(0xFFFFFFFF), "12/31/69 23:59:59", "4294967295]", "DATETIME:12/31/69 23:59:59"},
        {8, text("GB 5Y"), "GB 5Y", "GB 5Y]", "STRING:GB 5Y"},
        {8, text(nullptr), "Not Specified", "]", "STRING:"},
        {9, bytes("\x01\xAB\xFF", 3, 0), "01abff(3 bytes)", "BUFFER:01abff]", "BUFFER:01abff"},
        {9, bytes(nullptr, 3, 0), "Not Specified(3 bytes)", "BUFFER:]", "BUFFER:"},
        {10, number(99.125), "99.125", "99.125]", "DECIMAL:99.125"},
        {11, number(1.5), "1.5", "invalid field]", ""},
        {12, bytes("\x10\x20", 2, 0), "1020(2 bytes)", "invalid field]", ""},
        {13, bits(20240315), "03/15/2024", "invalid field]", ""},
        {14, bits(13450799), "13:45:07.99", "invalid field]", ""},
        {15, bytes("\x0A\x0B", 2, 1), "fields 1] [0a0b(2 bytes)", "]", ""},
        {16, bits(3), "type not supported", "invalid field]", ""},
        {17, bits(3), "type not supported", "invalid field]", ""},
        {18, bits(3), "type not supported", "invalid field]", ""},
        {19, bits(3), "type not supported", "invalid field]", ""},
        {20, bits(3), "type not supported", "invalid field]", ""},
    };
    const KVATIConnectionLogPrinter printer{KVATIConnectionLogView()};
    KVATI_ORDER_DESC order{};
    order.instrument = "A";
    // The order without a property is printed once, before the loop, and serves as the start of
    // the expected text in each case.
    std::ostringstream plain;
    printer.LogOrder(plain, order, 3, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::ostringstream line;
        // Hex and a precision of 2 are set on purpose. The writer has to use its default format
        // regardless: otherwise 200 would come out as c8 and 99.125 as 99.
        line << std::hex << std::setprecision(2);
        KVATIWriteDefault(line, KVATILineFieldValue{c.type, c.value, false});
        EXPECT_EQ(c.line, line.str());

        KVATI_EXT_PROPERTY_DESC property{9, c.type, c.value};
        KVATI_EXT_PROPERTY_ORDERINFO_DESC properties{1, &property};
        order.orderInfoType = KVATI_ORDER_INFO_EXTENDED_PROPERTIES;
        order.orderInfo = &properties;
        std::ostringstream withProperty;
        printer.LogOrder(withProperty, order, 3, false);
        // The property and its list are local to this pass of the loop while the order is not, so
        // the pointer is cleared before they go out of scope.
        order.orderInfo = nullptr;
        EXPECT_EQ(plain.str() + "\t\tExchange Order Info\n\t\t\t" + NameMap::ExtendedPropertyTypeToString(9) + "\t[" +
                      c.property + "\n",
                  withProperty.str());

        const KVATI_FIELD_DESC field{31, c.type, c.value};
        std::ostringstream fields;
        // The last argument is the indent put before each line, here a single tab. The field's
        // value carries its type name in front, which the other two writers do only for a buffer
        // property.
        KVATIConnectionLogPrinter::LogFields(fields, 1, &field, "\t");
        EXPECT_EQ(std::string("\tField Id\t\t[31]\n\tField Value\t\t[") + c.field + "]\n", fields.str());
    }
    // A concealed value writes nothing, whatever its type.
    std::ostringstream concealed;
    KVATIWriteDefault(concealed, KVATILineFieldValue{8, text("secret"), true});
    EXPECT_EQ("", concealed.str());
}

TEST(ConnectionLogQuery, LTIQueriesShowTheirQueryInTheDefaultFormat)
{
    // One descriptor serves three query types, so they must print the same lines below their
    // differing type names.
    KVATI_LTI_QUERY_DESC lti{31, "AUC", 1, 1.125, 2.5};
    for (uint8_t type : {11, 12, 13}) {
        SCOPED_TRACE(static_cast<int>(type));
        KVATI_QUERY_DESC query{};
        query.queryType = type;
        query.typeData = &lti;
        std::ostringstream os;
        // With these settings a printer that used the stream as it is would write 31 as 1f and
        // 1.125 as 1.1. The output must be in the default format, and the caller's settings must
        // be back in place afterwards, as the two checks at the end of the loop show.
        os << std::hex << std::setprecision(2);
        KVATIConnectionLogPrinter::LogQuery(os, &query);
        EXPECT_EQ(L("Query type\t\t", NameMap::QueryTypeToString(type)) + L("Auction Id\t\t", "31") +
                      L("Auction Symbol\t\t", "AUC") + L("Option Type\t\t", NameMap::LTIOptionTypeToString(1)) +
                      L("Lower Strike Price\t", "1.125") + L("Upper Strike Price\t", "2.5"),
                  os.str());
        EXPECT_TRUE(os.flags() & std::ios_base::hex);
        EXPECT_EQ(2, os.precision());
    }
}

TEST_F(Records, TradeConfirmationWithoutItsOrder)
{
    KVATPTradeConfirmInfo info;
    info.setAccountNumber(7);
    info.setRoomId(3);
    info.setLegalEntityId(12);
    info.setLegalEntityName("LE");
    info.setSizeMultiplier(1.5);
    info.setKVID("kv");
    // This local hides the fixture's view inside the test body, including the lambda. Write still
    // builds its printer from the fixture's member, so the log and prefix are the usual ones.
    const KVATITradeConfirmInfo view(info);
    // A missing order is announced by a line of its own and the remaining values follow as usual.
    // Empty texts are written as [] here, not as Not Specified, and the trade status and clearance
    // state, which the test never sets, both come out as the names of value 1.
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) { p.Log(14, view, nullptr); });
    EXPECT_EQ(std::string("<t> Login [u1] TS [7] \n\tTrade Confirmation\n\t\t*** missing order info ***\n") +
                  L("Account Number\t\t", "7") + L("Room Id\t\t\t", "3") + L("Legal Entity Id\t\t", "12") +
                  L("Legal Entity Name\t", "LE") + L("Trade Status\t\t", NameMap::TradeStatusToString(1)) +
                  L("Clearance State\t\t", NameMap::ClearanceStateToString(1)) + L("Size Multiplier\t\t", "1.5") +
                  L("Trade Reference\t\t", "") + L("Trade Group Reference\t", "") + L("KV ID\t\t\t", "kv") +
                  L("Price Type\t\t", NameMap::PriceTypeToString(0)) +
                  L("Settlement Price Type\t", NameMap::PriceTypeToString(0)) + L("HVY Parent Reference\t", "") +
                  L("HVY Child Reference\t", "") + "\n",
              record);
}

TEST_F(Records, TradeConfirmationOfANotifyShowsTheTradeThenTheATFValues)
{
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_ORDER_DESC order{};
    order.instrument = "UST5Y";
    order.tradeId = "T9";
    order.tradeSize = 5;
    KVATPNotifyMessage sent(14, &ok, 7, &order);
    sent.SetATFPIPrice(2.5);
    KVATI_UST_COMMISSION_ENTRY_DESC rules[] = {{2, 100.0, 0.5}};
    sent.SetCommissionInfo(KVATPCommission(KVATI_COMMISSION_DESC{1, {1, rules}}));
    // The printer is given the message that comes back from the round trip, not the one built
    // above, so the ATF values must have survived it. The null check comes first because the
    // following lines dereference the result.
    std::unique_ptr<KVATPNotifyMessage> received = RoundTrip<KVATPNotifyMessage>(sent);
    ASSERT_NE(nullptr, received);
    const KVATITradeConfirmInfo confirm(received->GetTradeConfirmInfo());
    ASSERT_TRUE(confirm.hasNotifyMessage());

    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) { p.Log(14, confirm, &ok); });
    std::ostringstream body;
    KVATIConnectionLogPrinter(view).LogOrder(body, *confirm.getOrder(), 14, true);
    EXPECT_NE(std::string::npos, body.str().find(L("Trade Id\t\t", "T9")));
    std::ostringstream commission;
    received->GetATFCommissionInfo().writeToStream(commission);
    // With an empty commission text the expected ending would match a record that leaves the
    // commission out, so the test stops here in that case.
    ASSERT_FALSE(commission.str().empty());
    const std::string head =
        "<t> Login [u1] TS [7] \n\tTrade Confirmation\n" + body.str() + L("Account Number\t\t", "0");
    const std::string tail = L("HVY Child Reference\t", "") + L("ATF PI Price\t", "2.5") + commission.str() + "\n";
    // The record is compared at its two ends, the order's trade lines at the start and the ATF
    // values after the last confirmation line. The lines in between are spelled out in the test
    // without an order.
    EXPECT_EQ(0u, record.find(head)) << record;
    // Without this check a record shorter than the expected ending would make the subtraction
    // wrap, and substr would throw instead of reporting a mismatch.
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(tail, record.substr(record.size() - tail.size())) << record;
}

TEST_F(Records, InstrumentNotificationHasNoCommandNorStatus)
{
    KVATI_INSTRUMENT_DESC instruments[2] = {};
    instruments[0].instrument = "UST10Y";
    instruments[0].description = "ten";
    instruments[1].instrumentId = "ID2";
    const char* texts[] = {"halted", nullptr};
    KVATI_INSTRUMENTNOTIFY_DESC notify{7, instruments, 2, 4, 86400, texts, 2, 0.0};
    const std::string record = Write([&](const KVATIConnectionLogPrinter& p) {
        // A null notification writes no record, not even a heading, unlike a null order in a
        // request. The expected text holds one record, so a stray heading from this call would
        // make the comparison fail.
        p.Log(5, static_cast<const KVATI_INSTRUMENTNOTIFY_DESC*>(nullptr));
        p.Log(5, &notify);
    });
    // An instrument shows only the lines whose text is set: name and description for the first,
    // just the id for the second. A message line is written for each text, and a null one gives
    // empty brackets.
    EXPECT_EQ("<t> Login [u1] TS [7] \n\tInstrument Notification\n\t\tMessage Type\t\t[4]\n"
              "\t\tSend Time\t\t[01/02/70 00:00:00]\n\t\tName\t\t\t[UST10Y]\n\t\tDescription\t\t[ten]\n"
              "\t\tId\t\t\t[ID2]\n\t\tMessage\t\t\t[halted]\n\t\tMessage\t\t\t[]\n\n",
              record);
}

TEST_F(Records, RecordsOfTwoThreadsNeverInterleave)
{
    KVATI_ORDER_DESC order{};
    order.instrument = "UST 10Y";
    order.userName = "trader";
    // The two copies share one log and differ in the prefix, so each record in the file tells
    // which thread wrote it.
    KVATIConnectionLogView a = view;
    a.prefix = "Login [a] ";
    KVATIConnectionLogView b = view;
    b.prefix = "Login [b] ";
    std::ostringstream body;
    // The expected records are built once before the threads start. The order is then only read,
    // so both threads can use it without a lock.
    KVATIConnectionLogPrinter(view).LogOrder(body, order, 3, true);
    const std::string heading = std::string(" \n\t") + NameMap::SystemCommandToString(3) + "\n";
    const std::string recordA = "<t> Login [a]" + heading + body.str() + "\n";
    const std::string recordB = "<t> Login [b]" + heading + body.str() + "\n";

    constexpr int kRecords = 100;
    // Each thread builds its own printer from its view; the log behind the views is what they
    // share. A null status keeps the heading to the command name.
    auto write = [&order](const KVATIConnectionLogView& v) {
        const KVATIConnectionLogPrinter printer(v);
        for (int i = 0; i < kRecords; ++i)
            printer.Log(3, &order, nullptr);
    };
    // A thread copies its arguments unless they are wrapped in a reference. The views are locals
    // of the test, so the joins below must come before the end of the scope.
    std::thread first(write, std::cref(a));
    std::thread second(write, std::cref(b));
    first.join();
    second.join();

    // Either thread may have written first, so the search uses the part of the prefix that both
    // have in common.
    const std::string all = Masked(log, "Login [");
    int countA = 0;
    int countB = 0;
    // Walks the file record by record and accepts only a complete record of one thread or the
    // other at each position. A line from the other thread in the middle of a record matches
    // neither text.
    for (size_t at = 0; at < all.size();) {
        if (all.compare(at, recordA.size(), recordA) == 0) {
            ++countA;
            at += recordA.size();
        } else if (all.compare(at, recordB.size(), recordB) == 0) {
            ++countB;
            at += recordB.size();
        } else {
            // FAIL returns from the test, which also ends the loop; the position isn't advanced
            // here, so going on would repeat the same step for ever.
            FAIL() << "broken record at " << at << ":\n" << all.substr(at, 200);
        }
    }
    // The walk proves that the records are whole, and the two counts prove that none was lost or
    // written twice: 100 from each thread.
    EXPECT_EQ(kRecords, countA);
    EXPECT_EQ(kRecords, countB);
}

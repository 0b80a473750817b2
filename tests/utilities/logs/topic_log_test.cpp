/*
 * Checks the process-wide topic log: the text of its lines, the stream they reach, its switches,
 * the tracing of functions, the listings and the "-topic" arguments. KVTopicLog keeps this state
 * in static members, so the fixture shuts the log down around each test and points it at a string
 * stream. A line is written under one hold of GetLock(): Log() puts the prefix, the caller streams
 * the text, EndLog() ends the line. The death tests call InitTopics in a child process, because it
 * can end the process.
 */
#include "utilities/logs/topic_log.h"

#include "platform/console_output.h"
#include "platform/threads.h"
#include "support/captured_output.h"
#include "support/log_test_support.h"
#include "utilities/concurrency/locks.h"
#include "utilities/logs/error_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2026-03-05 10:15:02 UTC
const int64_t kAt101502 = 1772705702;

// Gives the calling thread's number as the prefix shows it, with zeros up to three digits. Call it
// on the thread that wrote the line.
std::string threadId()
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", static_cast<int>(OMBXCurrentThreadId()));
    return text;
}

// Every test starts from fresh process-wide state, writing into `out`; the
// registry then holds only the topics the test builds.
class TopicLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KVTopicLog::Shutdown();
        KVTopicLog::SetOutput(KVTopicLog::STREAM, &out, false);
    }
    // The log was given the address of `out`, which is destroyed only after TearDown, so the log
    // is shut down while the stream still exists.
    void TearDown() override { KVTopicLog::Shutdown(); }

    // The lock spans prefix, text and line end, so no other thread that takes it can write in
    // between. TopicAllowed is not consulted here.
    void line(const KVTopicLog::Topic& topic, const char* text)
    {
        KVMutexLockGuard guard(KVTopicLog::GetLock());
        KVTopicLog::Log(topic) << text;
        KVTopicLog::EndLog();
    }

    std::ostringstream out;
};

TEST_F(TopicLogTest, PrefixHasTimeMillisecondsThreadAndPaddedName)
{
    // Names are filled up on the left to four characters, so "DD" becomes "  DD", while the six of
    // "MKTOOB" stay whole. The 7 milliseconds print as "007", and SetMilliseconds(false) removes
    // that field together with its colon.
    KVTestClock clock(kAt101502, 7);
    KVTopicLog::Topic sess("SESS", "Session", true);
    KVTopicLog::Topic dd("DD", "DD details", true);
    KVTopicLog::Topic oob("MKTOOB", "Out of band", true);
    line(sess, "Connected");
    line(dd, "short");
    line(oob, "long name");
    KVTopicLog::SetMilliseconds(false);
    line(sess, "no millis");
    std::string tid = threadId();
    EXPECT_EQ(out.str(), "10:15:02:007:(" + tid + ")[SESS] Connected\n" + "10:15:02:007:(" + tid + ")[  DD] short\n" +
                             "10:15:02:007:(" + tid + ")[MKTOOB] long name\n" + "10:15:02:(" + tid +
                             ")[SESS] no millis\n");
}

TEST_F(TopicLogTest, WithoutStreamEverythingAnswersStandardError)
{
    KVTopicLog::Topic topic("TEST", true);
    KVTopicLog::SetOutput(KVTopicLog::STREAM, nullptr, false);
    EXPECT_EQ(&KVTopicLog::Stream(), &OMBXOutputStream(OMBX_STANDARD_ERROR));
    EXPECT_EQ(&KVTopicLog::Log(topic), &OMBXOutputStream(OMBX_STANDARD_ERROR));
    EXPECT_EQ(&KVTopicLog::EndLog(), &OMBXOutputStream(OMBX_STANDARD_ERROR));
    EXPECT_EQ(&KVTopicLog::LogEnd("f.cpp", 3), &OMBXOutputStream(OMBX_STANDARD_ERROR));
    EXPECT_TRUE(out.str().empty());
}

TEST_F(TopicLogTest, ConsoleAndStreamOutputs)
{
    KVTopicLog::SetOutput(KVTopicLog::CONSOLE, &out, false);
    EXPECT_EQ(&KVTopicLog::Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
    EXPECT_EQ(KVTopicLog::GetOutput(), KVTopicLog::CONSOLE);
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &out, false);
    EXPECT_EQ(&KVTopicLog::Stream(), &out);
}

TEST_F(TopicLogTest, LogFileBeforeAnyErrorLogFallsBackToStandardOutput)
{
    // The case depends on this precondition: SetOutput then finds no application log, records
    // STREAM as the mode and takes standard output, not the `out` it was given.
    ASSERT_EQ(KVATUErrLog::theAppLog, nullptr);
    KVTopicLog::SetOutput(KVTopicLog::LOGFILE, &out, false);
    EXPECT_EQ(KVTopicLog::GetOutput(), KVTopicLog::STREAM);
    EXPECT_EQ(&KVTopicLog::Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
}

TEST_F(TopicLogTest, LogFileWritesIntoTheApplicationErrorLog)
{
    KVTestClock clock(kAt101502, 0);
    KVCapturedErrors captured;
    ASSERT_TRUE(captured.installed());
    KVTopicLog::SetOutput(KVTopicLog::LOGFILE, nullptr, false);
    EXPECT_EQ(KVTopicLog::GetOutput(), KVTopicLog::LOGFILE);
    EXPECT_EQ(&KVTopicLog::Stream(), &captured.log().Stream());
    KVTopicLog::Topic topic("SESS", true);
    line(topic, "into the file");
    KVATUException(5, KVATUErr::ERROR, "a record");
    EXPECT_EQ(captured.lines(), (std::vector<std::string>{"10:15:02:000:(" + threadId() + ")[SESS] into the file",
                                                          "10:15:02 [ERR] (Error 5) a record"}));
}

TEST_F(TopicLogTest, LogFileWhoseErrorLogIsDestroyedFallsBackToStandardOutput)
{
    KVTestClock clock(kAt101502, 0);
    KVTopicLog::Topic topic("SESS", true);
    {
        // The error log lives only in this block, so the topic log outlives the file it was set to
        // write into. The line written afterwards must not reach the destroyed stream.
        KVCapturedErrors captured;
        ASSERT_TRUE(captured.installed());
        KVTopicLog::SetOutput(KVTopicLog::LOGFILE, nullptr, false);
    }
    KVCapturedOutput console;
    line(topic, "after the log");
    EXPECT_EQ(&KVTopicLog::Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
    EXPECT_EQ(console.output(), "10:15:02:000:(" + threadId() + ")[SESS] after the log\n");
}

TEST_F(TopicLogTest, TopicLinesAndErrorRecordsFromTwoThreadsStayWhole)
{
    KVCapturedErrors captured;
    ASSERT_TRUE(captured.installed());
    KVTopicLog::SetOutput(KVTopicLog::LOGFILE, nullptr, false);
    KVTopicLog::Topic topic("SESS", true);
    const int count = 2000;
    std::thread topics([&] {
        for (int i = 0; i < count; ++i) {
            KVMutexLockGuard guard(KVTopicLog::GetLock());
            KVTopicLog::Log(topic) << "topic line " << i << " end";
            KVTopicLog::EndLog();
        }
    });
    std::thread errors([&] {
        for (int i = 0; i < count; ++i)
            KVATUException(9, KVATUErr::WARNING, KVATUErrStr("error line ") + i + " end");
    });
    topics.join();
    errors.join();
    // A line must fit one of the two forms from end to end, so one mixed from both writers fails.
    // The count of 4000 shows that no line was lost or broken in two. The order of the lines is
    // left open.
    std::regex whole(R"((\d\d:\d\d:\d\d:\d\d\d:\(\d+\)\[SESS\] topic line \d+ end)|)"
                     R"((\d\d:\d\d:\d\d \[WRN\] \(Error 9\) error line \d+ end))");
    std::vector<std::string> lines = captured.lines();
    EXPECT_EQ(lines.size(), 2u * count);
    for (const std::string& l : lines)
        EXPECT_TRUE(std::regex_match(l, whole)) << l;
}

TEST_F(TopicLogTest, SwitchesFlagsAndAllowTopic)
{
    KVTopicLog::Topic off("OFF1", false);
    KVTopicLog::Topic twiceA("TWO", false);
    KVTopicLog::Topic twiceB("TWO", false);
    EXPECT_FALSE(KVTopicLog::TopicAllowed(off));

    KVTopicLog::AllowTopic("TWO", true);
    EXPECT_TRUE(twiceA.IsEnabled());
    EXPECT_TRUE(twiceB.IsEnabled());
    KVTopicLog::AllowTopic("NONE", true);
    KVTopicLog::AllowTopic("TW", true);
    EXPECT_FALSE(off.IsEnabled());

    // This is an override on top of the topics' own switches: `off` is allowed while IsEnabled
    // still says false, so DisableAllTopics can bring back the earlier state.
    KVTopicLog::EnableAllTopics();
    EXPECT_TRUE(KVTopicLog::TopicAllowed(off));
    EXPECT_FALSE(off.IsEnabled());
    KVTopicLog::DisableAllTopics();
    EXPECT_FALSE(KVTopicLog::TopicAllowed(off));

    KVTopicLog::EnableAllTopics();
    // This switch outranks the others. It refuses even "TWO", whose own switch is on, and calling
    // EnableAllTopics afterwards does not lift it.
    KVTopicLog::DisableAllTopicLogging();
    EXPECT_FALSE(KVTopicLog::TopicAllowed(off));
    EXPECT_FALSE(KVTopicLog::TopicAllowed(twiceA));
    KVTopicLog::DisableAllTopics();
    KVTopicLog::EnableAllTopics();
    EXPECT_FALSE(KVTopicLog::TopicAllowed(twiceA));
}

// The trace is declared before the guard, so its entry line is written before this function takes
// the lock and its exit line after the guard has released it.
void innerTraced()
{
    KVTopicLog::Function trace("g");
    KVMutexLockGuard guard(KVTopicLog::GetLock());
    KVTopicLog::Log(DEBUG_TOPIC) << "inside g";
    KVTopicLog::EndLog();
}

void outerTraced()
{
    KVTopicLog::Function trace("f");
    innerTraced();
}

TEST_F(TopicLogTest, NestedTracedFunctionsIndentPerThread)
{
    KVTestClock clock(kAt101502, 1);
    KVTopicLog::SetMilliseconds(false);
    outerTraced();  // tracing is off: nothing
    EXPECT_EQ(out.str(), "10:15:02:(" + threadId() + ")[DBG!] inside g\n");
    out.str("");

    KVTopicLog::AllowFunctionTracing(true);
    EXPECT_TRUE(KVTopicLog::FunctionTracingAllowed());
    outerTraced();
    std::string p = "10:15:02:(" + threadId() + ")[";
    // Each open trace adds one space after the separator space. "\f" stands at depth 0, "\g" at
    // depth 1 and the text inside g at depth 2, hence three spaces before "inside g". Each exit
    // line returns to the depth of its entry line.
    EXPECT_EQ(out.str(),
              p + "FUNC] \\f\n" + p + "FUNC]  \\g\n" + p + "DBG!]   inside g\n" + p + "FUNC]  /g\n" + p + "FUNC] /f\n");

    // Another thread starts at depth 0.
    out.str("");
    std::thread other([] {
        KVMutexLockGuard guard(KVTopicLog::GetLock());
        KVTopicLog::Log(ERROR_TOPIC) << "other";
        KVTopicLog::EndLog();
    });
    {
        KVTopicLog::Function trace("held");
        other.join();
    }
    EXPECT_NE(out.str().find(")[ERR!] other\n"), std::string::npos);

    // A function traced only with its topic enabled.
    out.str("");
    KVTopicLog::Topic quiet("QUIE", false);
    {
        KVTopicLog::Function trace("q", quiet);
    }
    EXPECT_TRUE(out.str().empty());
}

TEST_F(TopicLogTest, LogEndAppendsThePositionWhenAsked)
{
    // Without the position LogEnd adds nothing but still returns the stream, and the "|" marks
    // that spot for the second call.
    KVTopicLog::LogEnd("file.cpp", 12) << "|";
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &out, true);
    KVTopicLog::LogEnd("file.cpp", 12);
    EXPECT_EQ(out.str(), "| [file.cpp:12]");
}

TEST_F(TopicLogTest, ListingsInRegistrationOrder)
{
    KVTopicLog::Topic a("AAAA", "First topic", true);
    KVTopicLog::Topic b("BB", false);
    {
        KVTopicLog::Topic gone("GONE", true);
    }
    KVTopicLog::Topic copy(a);  // copies are not registered

    std::ostringstream listing, header, topics;
    KVTopicLog::OutputTopics(listing);
    KVTopicLog::WriteIniHeader(header);
    KVTopicLog::WriteIniTopics(topics);
    EXPECT_EQ(listing.str(), "\tTopic AAAA [First topic]\tENABLED\n"
                             "\tTopic BB [<INTERNAL>]\tDISABLED\n");
    EXPECT_EQ(header.str(), "! AAAA   First topic (default ON)\n"
                            "! BB   <INTERNAL> (default OFF)\n");
    EXPECT_EQ(topics.str(), "AAAA=ON\nBB=OFF\n");

    KVTValSlist<KVTValSlist<KVATUString>> all;
    KVTopicLog::GetAllTopics(all);
    ASSERT_EQ(all.count, 2u);
    const KVTValSlist<KVATUString>& second = all.head->next->value;
    ASSERT_EQ(second.count, 3u);
    EXPECT_EQ(second.head->value, "BB");
    EXPECT_EQ(second.head->next->value, "<INTERNAL>");
    EXPECT_EQ(second.tail->value, "DISABLED");
}

KVTValSlist<KVATUString> arguments(std::initializer_list<const char*> words)
{
    KVTValSlist<KVATUString> list;
    for (const char* w : words)
        list.append(KVATUString(w));
    return list;
}

TEST_F(TopicLogTest, InitTopicsAppliesItsClausesAndGoesOn)
{
    KVTopicLog::Topic sess("SESS", false);
    KVTopicLog::Topic padded("PD  ", false);
    KVTopicLog::Topic beat("BEAT", true);
    // "prog" and "-x" are passed over, and each "-topic" starts a clause of its own. "PD" finds
    // the topic registered as "PD  ", so trailing blanks do not count. The last "-topic" has
    // nothing after it and is ignored, whereas "-topic enable" without a name ends the process.
    KVTopicLog::InitTopics(arguments({"prog", "-x", "-topic", "enable", "SESS", "-topic", "enable", "PD", "-topic",
                                      "disable", "BEAT", "-topic", "output", "console", "-topic"}));
    EXPECT_TRUE(sess.IsEnabled());
    EXPECT_TRUE(padded.IsEnabled());
    EXPECT_FALSE(beat.IsEnabled());
    EXPECT_EQ(KVTopicLog::GetOutput(), KVTopicLog::CONSOLE);

    KVTopicLog::InitTopics(arguments({"-topic", "disable", "all"}));
    EXPECT_FALSE(sess.IsEnabled());
    KVTopicLog::InitTopics(arguments({"-topic", "enable", "all"}));
    EXPECT_TRUE(beat.IsEnabled());
}

// Sends the library's standard output to standard error, where a death test
// can read it.
struct OutputToStandardError : OMBXOutputHook {
    void write(OMBXOutputChannel, const char* text, size_t size) override { std::cerr.write(text, size); }
};

class TopicLogDeathTest : public TopicLogTest {
protected:
    void SetUp() override
    {
        // In this style the child runs the test program anew up to the death test instead of going
        // on from a bare fork, which matters in a process where other tests start threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        TopicLogTest::SetUp();
    }
};

TEST_F(TopicLogDeathTest, BadArgumentsEndTheProcessWithTheirMessage)
{
    KVTopicLog::Topic sess("SESS", true);
    struct Case {
        std::initializer_list<const char*> words;
        const char* message;
    } cases[] = {
        {{"-topic", "enable", "NOPE"}, "ERROR : Can't enable topic NOPE. The topic does not exist\n"},
        {{"-topic", "enable"}, "ERROR : -topic enable expects a topic name\n"},
        {{"-topic", "disable", "SES"}, "ERROR : Can't disable topic SES. The topic does not exist\n"},
        {{"-topic", "disable"}, "ERROR : -topic disable expects a topic name\n"},
        {{"-topic", "output", "printer"}, "ERROR : -topic output expecs one of <file, console>\n"},
        {{"-topic", "output"}, "ERROR : -topic output expects a topic name\n"},
        {{"-topic", "frobnicate"}, "ERROR : -topic expects one of <enable, disable, list, output>\n"},
    };
    for (const Case& c : cases) {
        KVTValSlist<KVATUString> args = arguments(c.words);
        // The message serves as a regular expression, so its dots, parentheses and brackets get a
        // backslash: "NOPE." becomes "NOPE\.". With "^" and "$" around it, the child must print
        // this text and nothing else.
        std::string exact = std::regex_replace(c.message, std::regex(R"([.()\[\]])"), R"(\$&)");
        EXPECT_EXIT(KVTopicLog::InitTopics(args), ::testing::ExitedWithCode(1), "^" + exact + "$");
    }
}

TEST_F(TopicLogDeathTest, ListPrintsTheTopicsAndEndsWithCodeZero)
{
    KVTopicLog::Topic sess("SESS", "Session Manager connection", true);
    KVTValSlist<KVATUString> args = arguments({"-topic", "list", "-topic", "frobnicate"});
    // The unknown word after "list" would end the process with code 1, so code 0 shows that the
    // listing ends it first.
    EXPECT_EXIT({ KVTopicLog::InitTopics(args); }, ::testing::ExitedWithCode(0), "^$");
    // The listing goes to standard output; check its form in a child whose
    // output hook sends it to standard error.
    EXPECT_EXIT(
        {
            OutputToStandardError toError;
            OMBXSetOutputHook(&toError);
            KVTopicLog::InitTopics(args);
        },
        ::testing::ExitedWithCode(0), "^\tSESS\tSession Manager connection\ttrue\n$");
}

}  // namespace

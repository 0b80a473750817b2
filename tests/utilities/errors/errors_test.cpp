/*
 * Pins down the text builder, the error record, the exceptions that can put themselves on record,
 * and the thread-style errors that either borrow or own their text. Text built with KVATUErrStr
 * goes into a KVATUErr or KVATUException, and constructing the latter with a text also hands it to
 * the error log once one is set. That log is shared by the whole process, so two tests that
 * install it do so in a child process. The last test installs it in the test process itself, after
 * the test that needs no log to be set.
 */
#include "utilities/errors/errors.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

TEST(KVATUErrStr, OperatorPlusAppendsEachOperandInTextForm)
{
    const KVATUErrStr x("x");
    // Addition runs from left to right, so each operand meets a KVATUErrStr: 5u becomes "5", the
    // unsigned char 65 is taken as the character "A", and the float 1.5f gets six decimals.
    KVATUErrStr chain = x + 5u + "y" + -3 + 'z' + static_cast<unsigned char>(65) + 1.5f;
    EXPECT_STREQ("x5y-3zA1.500000", chain.Description());
    EXPECT_STREQ("x", x.Description()) << "the left operand is unchanged";

    char writable[] = "w";
    // A double is written in exponent form, 1.5 giving "1.500000e+00", unlike the float above, and
    // a null C string adds nothing. The smallest int is spelled as -2147483647 - 1 because
    // 2147483648 does not fit an int, and its negation would pick the overload for a wider type.
    struct {
        KVATUErrStr got;
        const char* want;
    } cases[] = {
        {x + static_cast<unsigned short>(65535), "x65535"},
        {x + static_cast<short>(-32768), "x-32768"},
        {x + 4294967295u, "x4294967295"},
        {x + (-2147483647 - 1), "x-2147483648"},
        {x + writable, "xw"},
        {x + KVATUErrStr("!"), "x!"},
        {x + 1.5, "x1.500000e+00"},
        {x + -1e300, "x-1.000000e+300"},
        {x + static_cast<const char*>(nullptr), "x"},
        {x + static_cast<unsigned long>(18446744073709551615UL), "x18446744073709551615"},
        {x + static_cast<long long>(-5), "x-5"},
        {"in " + KVATUErrStr("front"), "in front"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.want, c.got.Description());
}

TEST(KVATUErrStr, FloatOfAnyMagnitudeFitsWhole)
{
    // "%f" of the largest float is 46 characters.
    KVATUErrStr s = KVATUErrStr("") + 3.4028235e38f;
    // The value has 39 digits before the point, so 39 + 1 + 6 decimals makes 46; a smaller
    // conversion buffer would cut it short.
    EXPECT_EQ(46u, std::strlen(s.Description()));
    EXPECT_EQ(0, std::strncmp("340282346638528859811704183484516925440.000000", s.Description(), 46));
}

TEST(KVATUErrStr, ConstructionCopyAndStream)
{
    EXPECT_STREQ("", KVATUErrStr().Description());
    // A null pointer gives an empty text, not a null one. The cast gives the argument the pointer
    // type const char*.
    EXPECT_STREQ("", KVATUErrStr(static_cast<const char*>(nullptr)).data());
    EXPECT_STREQ("c", KVATUErrStr('c').data());
    KVATUErrStr a("one");
    KVATUErrStr b(a);
    // The right side is a new value built from b itself, so b must still hold its old text until
    // the sum is complete.
    b = b + "+";
    a = b;
    EXPECT_STREQ("one+", a.data());
    std::ostringstream out;
    out << a;
    EXPECT_EQ("one+", out.str());
}

TEST(KVATUErr, DefaultRecord)
{
    KVATUErr e;
    // The default level is INFORMATION, number 1, and not the zero value, which is DEBUG.
    EXPECT_EQ(KVATUErr::INFORMATION, e.GetErrorLevel());
    EXPECT_EQ(1, static_cast<int>(e.GetErrorLevel()));
    EXPECT_EQ(0, e.GetError());
    ASSERT_NE(nullptr, e.GetText());
    EXPECT_STREQ("", e.GetText());
    EXPECT_STREQ("[INF]", e.GetErrorLevelText());
}

TEST(KVATUErr, LevelTagsAndWords)
{
    // The levels 7 and -1 lie on either side of the known range 0 to 4, so the lookup must be
    // bounded at both ends.
    struct {
        int level;
        const char* tag;
        const char* word;
    } cases[] = {
        {0, "[DBG]", "DEBUG"}, {1, "[INF]", "INFORMATION"}, {2, "[WRN]", "WARNING"},  {3, "[ERR]", "ERROR"},
        {4, "[FAT]", "FATAL"}, {7, "[???]", "UNKNOWN"},     {-1, "[???]", "UNKNOWN"},
    };
    for (const auto& c : cases) {
        auto level = static_cast<KVATUErr::ErrorLevel>(c.level);
        EXPECT_STREQ(c.tag, KVATUErr(level, "t").GetErrorLevelText()) << c.level;
        EXPECT_STREQ(c.word, KVATUErr::GetErrorLevelDescription(level)) << c.level;
    }
}

TEST(KVATUErr, ConstructorsAndAssignment)
{
    KVATUErr withCode(10002, KVATUErr::ERROR, "no directory");
    EXPECT_EQ(10002, withCode.GetError());
    EXPECT_EQ(KVATUErr::ERROR, withCode.GetErrorLevel());
    EXPECT_STREQ("no directory", withCode.GetText());

    KVATUErr fromStr(KVATUErr::WARNING, KVATUErrStr("n=") + 3);
    // A constructor without a code leaves it at 0.
    EXPECT_EQ(0, fromStr.GetError());
    EXPECT_STREQ("n=3", fromStr.GetText());

    // Here a null text is stored as an empty one, so GetText can be passed on as a C string.
    KVATUErr nullText(1, KVATUErr::FATAL, static_cast<const char*>(nullptr));
    EXPECT_STREQ("", nullText.GetText());

    // Assignment replaces all three parts: 0, WARNING and "n=3" become 10002, ERROR and "no
    // directory".
    fromStr = withCode;
    EXPECT_EQ(10002, fromStr.GetError());
    EXPECT_EQ(KVATUErr::ERROR, fromStr.GetErrorLevel());
    EXPECT_STREQ("no directory", fromStr.GetText());
}

TEST(KVATUException, CarriesItsRecordWithoutAnErrorLog)
{
    // No error log has been set in this process: construction records nothing
    // and the exception still carries level, code and text.
    try {
        // The text is put together before the constructor runs, and the handler catches by
        // reference to the base, so nothing is sliced off on the way.
        throw KVATUException(20002, KVATUErr::ERROR, KVATUErrStr("Invalid message type [") + 7 + "]");
    } catch (const KVATUErr& e) {
        EXPECT_EQ(20002, e.GetError());
        EXPECT_EQ(KVATUErr::ERROR, e.GetErrorLevel());
        EXPECT_STREQ("Invalid message type [7]", e.GetText());
    }
    KVATUException plain(KVATUErr::WARNING, "w");
    KVATUException assigned;
    assigned = plain;
    EXPECT_STREQ("w", assigned.GetText());
    EXPECT_EQ(KVATUErr::WARNING, assigned.GetErrorLevel());
}

// Only a, b, c and d are recorded: "before" comes too early, and default or copy construction
// writes nothing, which leaves four records ending in "d". The child reports through its exit
// code, as a failed expectation inside it would not reach the parent. std::exit does not unwind
// the stack, so the locals are not destroyed.
TEST(KVATUExceptionDeathTest, TextConstructorsWriteToTheErrorLogOnceSet)
{
    // The log cannot be unset again, so this runs in a child process.
    EXPECT_EXIT(
        {
            KVATUException before(1, KVATUErr::ERROR, "before");  // no log yet
            KVCapturedErrors errors;                              // sets the writer and the log
            KVATUException a(KVATUErr::ERROR, "a");
            KVATUException b(KVATUErr::ERROR, KVATUErrStr("b"));
            KVATUException c(3, KVATUErr::ERROR, "c");
            KVATUException d(4, KVATUErr::ERROR, KVATUErrStr("d"));
            KVATUException none;       // default: nothing
            KVATUException copied(d);  // copy: nothing again
            const std::vector<KVCapturedErrors::Record> written = errors.records();
            std::exit(errors.installed() && written.size() == 4 && written.back().text == "d" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KVATUExceptionDeathTest, NothingIsWrittenWithoutAWriter)
{
    // The log stays installed while the writer is taken away, so an exception needs both to be
    // recorded. FATAL rules out the threshold as the reason for the silence.
    EXPECT_EXIT(
        {
            KVCapturedErrors errors;
            KVATUException::SetErrLogWriter(nullptr);
            KVATUException e(KVATUErr::FATAL, "no writer installed");
            std::exit(errors.installed() && errors.lines().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KVATUXmsg, TextOwnership)
{
    // The array is static because the error stores just the pointer. The comparisons with
    // EXPECT_EQ are of addresses, not of characters.
    static const char literal[] = "Error Creating Mutex";
    KVMutexError kept(literal);
    EXPECT_EQ(literal, kept.GetText()) << "the thread errors keep the pointer";
    EXPECT_EQ(literal, kept.why());
    EXPECT_EQ(literal, kept.getText());
    EXPECT_STREQ(literal, kept.what());

    KVMutexError copy(kept);
    // Copying turns a borrowed text into an owned one, so the copy does not depend on the life of
    // the original's buffer.
    EXPECT_NE(literal, copy.GetText()) << "a copy owns a duplicate";
    EXPECT_STREQ(literal, copy.GetText());

    char buffer[] = "transient text";
    KVATUXmsg owned(buffer, true);
    KVATUErrorMsg notOwned(buffer, false);
    // Both texts are 14 characters long, so the new one fits the buffer whole. The owning error
    // keeps the old text, while the borrowing one shows the change.
    std::snprintf(buffer, sizeof buffer, "%s", "overwritten!!!");
    EXPECT_STREQ("transient text", owned.what());
    EXPECT_STREQ("overwritten!!!", notOwned.what());

    KVATUXmsg nullText(nullptr, true);
    // GetText passes a null through, whereas what() turns it into an empty string for handlers
    // that expect a C string. The copy stays null too, so copying must not try to duplicate a null
    // text.
    EXPECT_EQ(nullptr, nullText.GetText());
    EXPECT_STREQ("", nullText.what());
    KVATUXmsg nullCopy(nullText);
    EXPECT_EQ(nullptr, nullCopy.GetText());
}

TEST(KVATUXmsg, SubclassesAreCatchableThroughTheirBases)
{
    // Each block catches through a base class; if that inheritance were lost, the exception would
    // leave the try block and fail the test.
    try {
        throw KVThreadError("CreateThread: Failed to allocate thread");
    } catch (const KVTHRError& e) {
        EXPECT_STREQ("CreateThread: Failed to allocate thread", e.what());
    }
    try {
        throw KVTHRClosedException("closed");
    } catch (const KVATUXmsg& e) {
        EXPECT_STREQ("closed", e.GetText());
    }
    try {
        throw KVHashKeyError("Missing Key Error");
    } catch (const std::exception& e) {
        EXPECT_STREQ("Missing Key Error", e.what());
    }
    try {
        throw KVConditionError("wait");
    } catch (const KVTHRError& e) {
        EXPECT_STREQ("wait", e.why());
    }
}

namespace {

// A subclass that builds its text after construction.
class LateText : public KVATUErrorMsg {
public:
    explicit LateText(int n)
    {
        std::string text = "code " + std::to_string(n);
        // The local string dies when the constructor ends, so the true is needed to make the error
        // take its own duplicate.
        SetText(text.c_str(), true);
    }
};

}  // namespace

TEST(KVATUXmsg, SubclassMaySetAnOwnedTextLater)
{
    LateText e(42);
    EXPECT_STREQ("code 42", e.what());
    LateText copy(e);
    EXPECT_STREQ("code 42", copy.GetText());
    // An owned text is duplicated on copying as well, so the two objects do not share one buffer.
    EXPECT_NE(e.GetText(), copy.GetText());
}

// The numbers are seen by applications, logs and peers: a renamed or
// renumbered code must fail here.
TEST(KVATUErrorCode, NamesKeepTheirNumbers)
{
    // The numbers have gaps, such as 20002 followed by 20004 and then 20006, so they cannot be
    // worked out from a code's position in the list.
    const struct {
        int name;
        int number;
    } codes[] = {
        {KVATU_ERR_LOG_FILE, 10001},
        {KVATU_ERR_LOG_DIRECTORY, 10002},
        {KVATU_ERR_NO_MEMORY, 10003},
        {KVATU_ERR_STREAM_SPACE, 10004},
        {KVATU_ERR_FIELD_TYPE, 10005},
        {KVATU_ERR_HEADER_LENGTH, 10006},
        {KVATU_ERR_WRONG_PROTOCOL, 10007},
        {KVATU_ERR_MINOR_VERSION_LOWER, 10008},
        {KVATU_ERR_MINOR_VERSION_HIGHER, 10009},
        {KVATU_ERR_MAJOR_VERSION_LOWER, 10010},
        {KVATU_ERR_MAJOR_VERSION_HIGHER, 10011},
        {KVATU_ERR_NO_SOCKET_FACTORY, 10012},
        {KVATU_ERR_HANDSHAKE, 10013},
        {KVATU_ERR_PEER_SOCKET_TYPE, 10014},
        {KVATU_ERR_SOCKET_TYPE, 10015},
        {KVATU_ERR_KEY_EXCHANGE, 10016},
        {KVATU_ERR_NOT_COMPRESSED, 10017},
        {KVATU_ERR_NOT_BYTE_STREAM, 10018},
        {KVATU_ERR_BAD_VALUE, 10019},
        {KVATP_ERR_INBOUND_HEADER, 20001},
        {KVATP_ERR_MESSAGE_TYPE, 20002},
        {KVATP_ERR_MESSAGE_CREATE, 20004},
        {KVATP_ERR_BAD_PARAMETERS, 20006},
        {KVATP_ERR_UNCOMPRESS, 20007},
        {KVATP_ERR_DECODE, 20008},
        {KVATP_ERR_PROTOCOL_INIT, 20009},
        {KVATP_ERR_OUTBOUND_DECODE, 20010},
    };
    for (const auto& c : codes)
        EXPECT_EQ(c.number, c.name);
}

TEST(KVATUException, ReportPutsTheErrorOnRecordWithoutThrowing)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    // Report also records at INFORMATION, so the capturing log has to let that level through.
    EXPECT_NO_THROW(KVATUException::Report(KVATP_ERR_DECODE, KVATUErr::INFORMATION, "skipped"));
    EXPECT_NO_THROW(KVATUException::Report(0, KVATUErr::ERROR, KVATUErrStr("no code ") + 7));
    const auto records = errors.records();
    // Stops the test here on a wrong count, before the records are indexed.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(20008, records[0].code);
    EXPECT_EQ(KVATUErr::INFORMATION, records[0].level);
    EXPECT_EQ("skipped", records[0].text);
    EXPECT_EQ(0, records[1].code);
    EXPECT_EQ("no code 7", records[1].text);
}

/*
 * Sends text through the plain write call and the stream form and checks where it arrives: at the
 * standard streams when no hook is set, otherwise at the hook. KVCapturedOutput installs itself as
 * the hook while it lives, so nested captures have to end in reverse order. The hook is shared by
 * the whole process, threads included.
 */
#include "platform/console_output.h"

#include "support/captured_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ConsoleOutput, WithoutAHookTextGoesToTheStandardStreamsUnchanged)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    OMBXWriteOutput(OMBX_STANDARD_OUTPUT, "out\n", 4);
    OMBXOutputStream(OMBX_STANDARD_OUTPUT) << "number " << 42 << std::endl;
    OMBXOutputStream(OMBX_STANDARD_ERROR) << "err" << '!' << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out\nnumber 42\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err!\n");
}

TEST(ConsoleOutput, AHookTakesEveryChannelUntilItIsReplaced)
{
    testing::internal::CaptureStdout();
    {
        KVCapturedOutput outer;
        {
            KVCapturedOutput inner;
            OMBXOutputStream(OMBX_STANDARD_OUTPUT) << "line " << 1 << std::endl;
            OMBXWriteOutput(OMBX_STANDARD_ERROR, "warning", 7);
            // Null text adds nothing even with a length of 3: the output checked next is still the
            // one line.
            OMBXWriteOutput(OMBX_STANDARD_OUTPUT, nullptr, 3);
            EXPECT_EQ(inner.output(), "line 1\n");
            EXPECT_EQ(inner.errors(), "warning");
        }
        // The inner capture put the outer one back.
        OMBXOutputStream(OMBX_STANDARD_OUTPUT) << "after" << std::flush;
        EXPECT_EQ(outer.output(), "after");
        EXPECT_EQ(outer.errors(), "");
    }
    // Both captures are gone by now, so this text alone reaches stdout.
    OMBXWriteOutput(OMBX_STANDARD_OUTPUT, "restored", 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "restored");
}

TEST(ConsoleOutput, SettingAHookAnswersThePreviousOne)
{
    KVCapturedOutput capture;
    EXPECT_EQ(OMBXSetOutputHook(nullptr), &capture);
    EXPECT_EQ(OMBXSetOutputHook(&capture), nullptr);
}

TEST(ConsoleOutput, WritesFromSeveralThreadsAllArrive)
{
    KVCapturedOutput capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([] {
            // Four threads of 100 writes give 400 characters, all alike, so the order in which the
            // threads interleave does not matter.
            for (int i = 0; i < 100; ++i)
                OMBXWriteOutput(OMBX_STANDARD_OUTPUT, "x", 1);
        });
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(capture.output(), std::string(400, 'x'));
}

}  // namespace

/*
 * Checks the texts that the name map gives for status codes, on a sample of known codes, on gaps
 * in the numbering and on values outside it. Codes without a text give one common "Unknown" entry,
 * and the error code lookup is expected to answer with the very same texts as the status lookup.
 */
#include "protocol/core/status_texts.h"

#include <gtest/gtest.h>

#include "support/name_map_test_support.h"

TEST(StatusTexts, ListsEveryCodeWithItsText)
{
    // The pairs aim at the awkward spots: 236 is followed by 237 without a text, while 61, 65 and
    // 84 are gaps between known codes. Codes 59 and 235 share one text, and 4 and 104 differ only
    // in a capital letter, so neither pair may be merged or tidied.
    CheckNameMaps({
        MapCase<int, &KVATPNameMap::StatusToString>("StatusToString", 205,
                                                    {{0, "Success"},
                                                     {236, "Custom instrument creation failed"},
                                                     {237, "Unknown"},
                                                     {61, "Unknown"},
                                                     {65, "Unknown"},
                                                     {84, "Unknown"},
                                                     {62, "New Password Not Valid"},
                                                     {52, "Sockect Type Not Supported"},
                                                     {110, "Data contains Nan Value"},
                                                     {59, "Invalid Parameter"},
                                                     {235, "Invalid Parameter"},
                                                     {4, "Unknown Instrument"},
                                                     {104, "Unknown instrument"},
                                                     {205, "Matched, Better Fill"},
                                                     {142, "Invalid Session Manager Spec"
                                                           "ification"},
                                                     {175, "Quit Setup Spec"
                                                           "ification"}}),
        MapCase<int, &KVATPNameMap::ErrorCodeToString>(
            "ErrorCodeToString", 205, {{0, "Success"}, {236, "Custom instrument creation failed"}, {84, "Unknown"}}),
    });
}

TEST(StatusTexts, NegativeCodesAreUnknown)
{
    // The smallest int is included because it has no positive counterpart, so a lookup that
    // negated or offset the code carelessly could overflow.
    for (int code : {-1, -5, -237, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(KVATPNameMap::StatusToString(code), KVATPNameMap::sm_szUnknown) << code;
        EXPECT_EQ(KVATPNameMap::ErrorCodeToString(code), KVATPNameMap::sm_szUnknown) << code;
    }
}

TEST(StatusTexts, ErrorCodeGivesTheStatusTextItself)
{
    // EXPECT_EQ compares C strings by address, so this asks for the shared text and not merely for
    // equal characters.
    for (int code : {0, 59, 104, 235, 236})
        EXPECT_EQ(KVATPNameMap::ErrorCodeToString(code), KVATPNameMap::StatusToString(code));
}

#pragma once
// What a test asks of code that may throw the library's error: ErrorOf runs
// an action and answers the KVATUException it threw (code, level, text), or
// "nothing thrown". Any other exception passes through to the test.
//
//     const KVThrown e = ErrorOf([&] { profile.GetProfString(...); });
//     ASSERT_TRUE(e.thrown) << "no exception";
//     EXPECT_EQ(3, e.code);

#include "utilities/errors/errors.h"

#include <ostream>
#include <string>
#include <utility>

struct KVThrown {
    bool thrown = false;  // false: the action returned; the rest is then unset
    int code = 0;
    int level = -1;       // a KVATUErr::ErrorLevel
    std::string text;
};

template <class Action>
KVThrown ErrorOf(Action&& action)
{
    KVThrown result;
    try {
        std::forward<Action>(action)();
    } catch (const KVATUException& e) {
        result.thrown = true;
        result.code = e.GetError();
        result.level = e.GetErrorLevel();
        result.text = e.GetText();
    }
    return result;
}

// For assertion messages.
inline std::ostream& operator<<(std::ostream& os, const KVThrown& e)
{
    if (!e.thrown)
        return os << "nothing thrown";
    return os << "KVATUException " << e.code << " at level " << e.level << ": " << e.text;
}

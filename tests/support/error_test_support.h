#pragma once
// What a test asks of code that may throw the library's error: ErrorOf runs
// an action and answers the KVATUException it threw (code, level, text), or
// "nothing thrown". Any other exception passes through to the test.
//
//     const KVThrown e = ErrorOf([&] { profile.GetProfString(...); });
//     ASSERT_TRUE(e.thrown) << "no exception";
//     EXPECT_EQ(3, e.code);
//
// ExpectRefusals checks a table of actions that must each throw a given
// code and text.

#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct KVThrown {
    bool thrown = false;  // false: the action returned; the rest is then unset
    int code = 0;
    int level = -1;  // a KVATUErr::ErrorLevel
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

// One action that must be refused with a KVATUException of this code and
// text, at level ERROR.
struct KVRefusal {
    const char* name;
    std::function<void()> action;
    int code;
    std::string text;
};

inline void ExpectRefusals(const std::vector<KVRefusal>& rows)
{
    for (const KVRefusal& r : rows) {
        SCOPED_TRACE(r.name);
        const KVThrown e = ErrorOf(r.action);
        ASSERT_TRUE(e.thrown) << "not refused";
        EXPECT_EQ(r.code, e.code);
        EXPECT_EQ(KVATUErr::ERROR, e.level);
        EXPECT_EQ(r.text, e.text);
    }
}

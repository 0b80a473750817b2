/*
 * Checks how KVATUStringTokenizer cuts a text into tokens, with the delimiter set given anew on
 * each call or left to the default. An empty token is the end signal, so the helper collects
 * tokens until it sees one. The later tests use the tokenizer directly to show that its position
 * lives in the object and is copied with it.
 */
#include "utilities/text/string_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the tokenizer until the first empty token, then twice more to show
// that the end signal repeats.
std::vector<std::string> tokens(const char* text, const char* delimiters)
{
    KVATUStringTokenizer tokenizer{KVATUString(text)};
    std::vector<std::string> out;
    // The limit of 20 ends the loop even if the tokenizer never answers an empty token.
    for (int i = 0; i < 20; ++i) {
        KVATUString t = delimiters != nullptr ? tokenizer.getNext(delimiters) : tokenizer();
        if (t.empty())
            break;
        out.push_back(t.std());
    }
    for (int i = 0; i < 2; ++i) {
        KVATUString t = delimiters != nullptr ? tokenizer.getNext(delimiters) : tokenizer();
        EXPECT_TRUE(t.empty()) << "after the end of '" << text << "'";
    }
    return out;
}

using Tokens = std::vector<std::string>;

}  // namespace

TEST(KVATUStringTokenizer, TokenTable)
{
    // Runs of delimiters, also at the start or end, yield no empty tokens, and an empty delimiter
    // set yields no token at all, even for "a,b".
    struct {
        const char* text;
        const char* delimiters;  // null: the default blank, tab and newline
        Tokens want;
    } cases[] = {
        {"", nullptr, {}},
        {"   ", nullptr, {}},
        {" a  b ", nullptr, {"a", "b"}},
        {"\ta\nb c", nullptr, {"a", "b", "c"}},
        {"a,,b", ",", {"a", "b"}},
        {"a,", ",", {"a"}},
        {",a", ",", {"a"}},
        {"a", ",", {"a"}},
        {"a,b", "", {}},
        {"k=v;x=y", "=;", {"k", "v", "x", "y"}},
        {"a b", ",", {"a b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, tokens(c.text, c.delimiters))
            << "'" << c.text << "' with '" << (c.delimiters ? c.delimiters : "default") << "'";
}

TEST(KVATUStringTokenizer, DelimitersMayChangeBetweenCalls)
{
    KVATUStringTokenizer tokenizer(KVATUString("key=a b,c"));
    EXPECT_EQ("key", tokenizer.getNext("=").std());
    // The blank is an ordinary character here because only the comma delimits in this call.
    EXPECT_EQ("a b", tokenizer.getNext(",").std());
    EXPECT_EQ("c", tokenizer.getNext(",").std());
    EXPECT_TRUE(tokenizer.getNext(",").empty());
    EXPECT_TRUE(tokenizer.getNext(nullptr).empty());
}

TEST(KVATUStringTokenizer, CopiesKeepTheirOwnPosition)
{
    KVATUString text("one two three");
    KVATUStringTokenizer first(text);
    text = "changed";  // the tokenizer works on its own copy
    EXPECT_EQ("one", first().std());

    // The copy is made after "one" was read, so both objects go on from "two" independently.
    KVATUStringTokenizer second(first);
    EXPECT_EQ("two", second().std());
    EXPECT_EQ("three", second().std());
    EXPECT_EQ("two", first().std());

    // Assignment takes over the position too: second has read "three", so first is now at the end.
    first = second;
    EXPECT_TRUE(first().empty());
}

/*
 * Checks KVATUString, a text value that carries its own length, and OMBXFormatString, which writes
 * printf-style output into a KVATUString or a std::string. Many tests run a table of inputs
 * through one method and compare the resulting bytes, with the edge cases as rows: null, empty,
 * positions past the end and bytes above 0x7F. Methods that change the string are tried on a fresh
 * object per row where the rows must not affect one another. The fixed limits on formatted output,
 * 127 and 511 characters, are pinned here as well.
 */
#include "utilities/text/string_value.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

const unsigned int NPOS = KVATUString::NPOS;

// Comparing through std::string counts zero bytes inside the text, which a C string comparison
// would stop at.
std::string bytes(const KVATUString& s) { return s.std(); }

}  // namespace

TEST(KVATUString, EmptyFormsAnswerEmptyTerminatedText)
{
    const char* nullText = nullptr;
    // A lone integer, signed or unsigned, gives empty text and not its digits; a null pointer
    // gives empty text even with a length of 3.
    const KVATUString forms[] = {
        KVATUString(),       KVATUString(5), KVATUString(5u), KVATUString(nullText), KVATUString(nullText, 3u),
        KVATUString('x', 0u)};
    for (const KVATUString& s : forms) {
        EXPECT_TRUE(s.isNull());
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(0u, s.length());
        ASSERT_NE(nullptr, s.data());
        EXPECT_STREQ("", s.data());
        EXPECT_STREQ("", static_cast<const char*>(s));
    }
}

TEST(KVATUString, ConstructionKeepsEveryByte)
{
    // The explicit length decides what is kept: 3 takes 'a', the zero byte and 'b' and drops 'c'.
    EXPECT_EQ(std::string("a\0b", 3), bytes(KVATUString("a\0bc", 3u)));
    EXPECT_EQ("zzz", bytes(KVATUString('z', 3u)));
    char c = 'q';
    EXPECT_EQ("q", bytes(KVATUString(c)));
    KVATUString original("abc");
    KVATUString copy(original);
    // Writing through the copy must not show in the original, so the two may not share bytes that
    // can be changed.
    copy[0u] = 'X';
    EXPECT_EQ("abc", bytes(original));
    EXPECT_EQ("Xbc", bytes(copy));
}

TEST(KVATUString, SearchesAnswerNposWhenNothingIsFound)
{
    const KVATUString empty;
    const KVATUString abc("abc");
    const KVATUString abca("abca");
    // A string argument is a set of characters, not a substring: first("cb") on "abc" is 1 because
    // 'b' comes earliest in the text. The number given to index is where the search starts, so
    // index("ab", 1) finds 'b' at 1, and index("a", 1) on "abca" passes over the 'a' at 0 and
    // finds the one at 3. A start past the end finds nothing.
    struct {
        unsigned int got;
        unsigned int want;
    } cases[] = {
        {empty.first('a'), NPOS},      {empty.last('a'), NPOS},  {empty.first("a"), NPOS}, {abca.first('a'), 0u},
        {abca.last('a'), 3u},          {abc.first('z'), NPOS},   {abc.first("cb"), 1u},    {abc.first(""), NPOS},
        {abc.index("ab", 3), NPOS},    {abc.index("ab", 1), 1u}, {abca.index("a", 1), 3u}, {abc.index("ab", 100), NPOS},
        {abc.index(nullptr, 0), NPOS},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].want, cases[i].got) << "case " << i;
}

TEST(KVATUString, SubStringByPositionAndLength)
{
    const KVATUString abc("abc");
    EXPECT_EQ("", bytes(abc.subString(0, 0)));
    // A position equal to the length is still valid and gives empty text; one further, 4 for
    // "abc", throws. A length that reaches past the end is cut to what is there.
    EXPECT_EQ("", bytes(abc.subString(3, NPOS)));
    EXPECT_EQ("bc", bytes(abc.subString(1, 100)));
    EXPECT_EQ("bc", bytes(abc.subString(1, NPOS)));
    EXPECT_EQ("b", bytes(abc.subString(1, 1)));
    EXPECT_THROW(abc.subString(4, 1), std::out_of_range);
}

TEST(KVATUString, SubStringBySetAnswersTheSetWhenFound)
{
    // The answer is the set that was searched for, not the text around the match. With start 2 the
    // slash at 1 is already behind the search, so the answer is empty.
    EXPECT_EQ("/", bytes(KVATUString("a/b").subString("/", 0)));
    EXPECT_EQ("", bytes(KVATUString("ab").subString("/", 0)));
    EXPECT_EQ("", bytes(KVATUString("a/b").subString("/", 2)));
}

TEST(KVATUString, ReplaceNeverChangesTheLength)
{
    // The number of characters written is the smallest of n, the length of the new text and the
    // room left after pos. For {1, 10, "XYZW"} these are 10, 4 and 2, so only "XY" is written and
    // the result is "aXY". A null text or a position at or past the end changes nothing.
    struct {
        unsigned int pos;
        unsigned int n;
        const char* with;
        const char* want;
    } cases[] = {
        {1, 10, "XYZW", "aXY"}, {5, 1, "X", "abc"}, {3, 1, "X", "abc"},     {0, 2, "XYZ", "XYc"},
        {0, 3, "X", "Xbc"},     {1, 0, "X", "abc"}, {0, 3, nullptr, "abc"},
    };
    for (const auto& c : cases) {
        KVATUString s("abc");
        s.replace(c.pos, c.n, c.with);
        EXPECT_EQ(c.want, bytes(s)) << c.pos << "," << c.n;
    }
}

TEST(KVATUString, RemoveAndResize)
{
    // Everything from the position on is cut off; a position at or past the length leaves the text
    // whole.
    struct {
        unsigned int pos;
        const char* want;
    } removes[] = {{1, "a"}, {0, ""}, {3, "abc"}, {10, "abc"}};
    for (const auto& c : removes) {
        KVATUString s("abc");
        s.remove(c.pos);
        EXPECT_EQ(c.want, bytes(s)) << c.pos;
    }

    KVATUString ab("ab");
    ab.resize(5);
    // Growing fills with zero bytes that count towards the length, so the expected value needs its
    // explicit size of 5.
    EXPECT_EQ(std::string("ab\0\0\0", 5), bytes(ab));
    EXPECT_EQ(5u, ab.length());
    ab.resize(1);
    EXPECT_EQ("a", bytes(ab));
}

TEST(KVATUString, AppendAndPrepend)
{
    KVATUString s("b");
    // A count of zero or below, a null pointer and an empty text add nothing.
    s.append('x', 0).append('x', -2).prepend('x', 0).prepend('x', -2).prepend(nullptr).prepend("");
    EXPECT_EQ("b", bytes(s));
    // The chained calls act on s itself, in order: "bcc", "abcc", "abccd", then ">abccd".
    s.append('c', 2).prepend('a', 1).append(KVATUString("d")).prepend(KVATUString(">"));
    s += "e";
    s += KVATUString("f");
    s.append(nullptr);
    EXPECT_EQ(">abccdef", bytes(s));
    s = "new";
    EXPECT_EQ("new", bytes(s));
    s.clear();
    EXPECT_TRUE(s.empty());
}

TEST(KVATUString, TrimAndStripTable)
{
    // A string made only of the trimmed character is emptied by trailing and
    // left as it is by leading and both.
    struct {
        const char* text;
        KVATUString::StripType type;
        const char* want;
    } cases[] = {
        {"  ab  ", KVATUString::leading, "ab  "},
        {"  ab  ", KVATUString::trailing, "  ab"},
        {"  ab  ", KVATUString::both, "ab"},
        {"   ", KVATUString::trailing, ""},
        {"   ", KVATUString::leading, "   "},
        {"   ", KVATUString::both, "   "},
        {"", KVATUString::leading, ""},
        {"", KVATUString::trailing, ""},
        {"", KVATUString::both, ""},
        {"a b", KVATUString::both, "a b"},
        {" x", KVATUString::both, "x"},
        {"  ab  ", static_cast<KVATUString::StripType>(7), "  ab  "},
    };
    // strip answers a new string and leaves its source as it was, while trim changes the object
    // itself. Both must agree on each row, including the unknown type 7, which removes nothing.
    for (const auto& c : cases) {
        const KVATUString original(c.text);
        EXPECT_EQ(c.want, bytes(original.strip(c.type, ' '))) << "'" << c.text << "' type " << c.type;
        EXPECT_EQ(c.text, bytes(original));
        KVATUString trimmed(c.text);
        trimmed.trim(c.type, ' ');
        EXPECT_EQ(c.want, bytes(trimmed));
    }
}

TEST(KVATUString, CaseConversionHandlesHighBytes)
{
    // Where char is signed these two bytes are negative, and the C case functions are undefined
    // for negative values other than EOF. They must come through both conversions unchanged.
    KVATUString s("aB1\xE9\xFFz");
    s.toUpper();
    EXPECT_EQ("AB1\xE9\xFFZ", bytes(s));
    s.toLower();
    EXPECT_EQ("ab1\xE9\xFFz", bytes(s));
}

TEST(KVATUString, CompareToExactAndIgnoringCase)
{
    // Exact order goes by byte value, so 'a' (0x61) is above 'B' (0x42), while ignoring case puts
    // it below. Bytes count as unsigned, which places 0xE9 above 'a'; a prefix sorts before the
    // longer text, and "x" sorts above null.
    struct {
        const char* left;
        const char* right;
        KVATUString::caseCompare mode;
        int sign;
    } cases[] = {
        {"a", "B", KVATUString::exact, 1},          {"a", "B", KVATUString::ignoreCase, -1},
        {"ABC", "abc", KVATUString::ignoreCase, 0}, {"ABC", "abc", KVATUString::exact, -1},
        {"abc", "abc", KVATUString::exact, 0},      {"ab", "abc", KVATUString::exact, -1},
        {"\xE9", "a", KVATUString::exact, 1},       {"", "", KVATUString::exact, 0},
        {"x", nullptr, KVATUString::exact, 1},
    };
    for (const auto& c : cases) {
        int r = KVATUString(c.left).compareTo(c.right, c.mode);
        // Ignoring case promises only the sign of the result, so the value is reduced to -1, 0 or
        // 1 before the comparison.
        int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(c.sign, sign) << c.left << " mode " << c.mode;
        if (c.mode == KVATUString::exact) {
            EXPECT_EQ(c.sign, r) << "exact answers -1, 0 or 1";
        }
        if (c.right != nullptr) {
            EXPECT_EQ(r, KVATUString(c.left).compareTo(KVATUString(c.right), c.mode));
        }
    }
}

TEST(KVATUString, Contains)
{
    const KVATUString abc("Abc");
    // Empty text is contained in a string, but a null pointer is not treated as empty text and
    // answers false.
    EXPECT_TRUE(abc.contains("", KVATUString::exact));
    EXPECT_FALSE(abc.contains(static_cast<const char*>(nullptr), KVATUString::ignoreCase));
    EXPECT_TRUE(abc.contains("aB", KVATUString::ignoreCase));
    EXPECT_FALSE(abc.contains("aB", KVATUString::exact));
    EXPECT_TRUE(abc.contains("bc", KVATUString::exact));
    EXPECT_TRUE(abc.contains(KVATUString("BC"), KVATUString::ignoreCase));
    EXPECT_FALSE(abc.contains("Abcd", KVATUString::ignoreCase));
    EXPECT_TRUE(KVATUString("HTTP/1.0 200").contains("http", KVATUString::ignoreCase));
}

TEST(KVATUString, IndexingOutOfRangeNeverTouchesTheString)
{
    KVATUString s("ab");
    EXPECT_EQ('b', s[1u]);
    EXPECT_EQ('\0', s[2u]);
    s[2u] = 'X';  // the scratch character, not the terminator
    // A write out of range lands in the same scratch character; the read that follows must give
    // zero again and not 'Y'.
    s[100] = 'Y';
    EXPECT_EQ('\0', s[5u]) << "the scratch character is reset on each call";
    EXPECT_EQ(2u, s.length());
    EXPECT_STREQ("ab", s.data());
    const KVATUString& cs = s;
    EXPECT_EQ('a', cs[0]);
    EXPECT_EQ('\0', cs[2u]);
    EXPECT_EQ('\0', cs[size_t{50}]);

    // Each thread has its own scratch character.
    char* mine = &s[10u];
    char* theirs = nullptr;
    // The scratch character of this thread still exists while the other thread runs, so equal
    // addresses would mean that both use the same one. Joining first makes theirs ready to read;
    // only the addresses are compared, nothing is read through them.
    std::thread([&] { theirs = &s[10u]; }).join();
    EXPECT_NE(mine, theirs);
}

TEST(KVATUString, FreeOperators)
{
    const KVATUString ab("ab");
    const std::string stdAb("ab");
    EXPECT_TRUE(ab == "ab");
    EXPECT_TRUE("ab" == ab);
    EXPECT_TRUE(ab == stdAb);
    EXPECT_TRUE(stdAb == ab);
    EXPECT_TRUE(ab == KVATUString("ab"));
    EXPECT_TRUE(ab != "abc");
    EXPECT_TRUE("abc" != ab);
    EXPECT_TRUE(ab != std::string("a"));
    // Equality takes in the bytes after an embedded zero, so a 3-byte text differs from its 1-byte
    // beginning.
    EXPECT_FALSE(KVATUString("a\0b", 3u) == KVATUString("a"));
    EXPECT_TRUE(ab < KVATUString("abc"));
    EXPECT_FALSE(KVATUString("abc") < ab);
    // Ordering treats bytes as unsigned here too; as signed values 0xE9 would come before 'a'.
    EXPECT_TRUE(KVATUString("a") < KVATUString("\xE9"));

    EXPECT_EQ("abcd", bytes(ab + KVATUString("cd")));
    EXPECT_EQ("abcd", bytes(ab + std::string("cd")));
    EXPECT_EQ("cdab", bytes(std::string("cd") + ab));
    EXPECT_EQ("abcd", bytes(ab + "cd"));
    EXPECT_EQ("cdab", bytes("cd" + ab));

    std::string asStd = ab;
    EXPECT_EQ("ab", asStd);

    std::ostringstream out;
    out << ab << '|';
    EXPECT_EQ("ab|", out.str());
    // Extraction skips the leading blanks and stops at the next one, as it does for std::string.
    std::istringstream in("  first second");
    KVATUString word;
    in >> word;
    EXPECT_EQ("first", bytes(word));
}

TEST(KVATUString, AsStringFormatsOneValue)
{
    // The format has to match the type of the value, as with printf: %u for unsigned, %ld for
    // long. The 13-digit value needs a long of 64 bits.
    EXPECT_EQ("7", bytes(KVATUString::asString(7u, "%u")));
    EXPECT_EQ("-7", bytes(KVATUString::asString(-7, "%d")));
    EXPECT_EQ("1234567890123", bytes(KVATUString::asString(1234567890123L, "%ld")));
    EXPECT_EQ("42", bytes(KVATUString::asString(42UL, "%lu")));
    EXPECT_EQ("2.50", bytes(KVATUString::asString(2.5, "%.2f")));
}

TEST(KVATUString, AsStringCutsAt127Characters)
{
    // "%f" of 1e300 is over 300 characters.
    KVATUString s = KVATUString::asString(1e300, "%f");
    EXPECT_EQ(127u, s.length());
    // The cut keeps the front of the number, so the leading digit is still there.
    EXPECT_EQ("1", bytes(s.subString(0, 1)));
}

TEST(OMBXFormatString, ReplacesTheTarget)
{
    KVATUString target("old content");
    OMBXFormatString(target, "%d-%s", 4, "x");
    EXPECT_EQ("4-x", bytes(target));

    std::string stdTarget("old");
    OMBXFormatString(stdTarget, "%s=%u", "n", 5u);
    EXPECT_EQ("n=5", stdTarget);

    // The target may also be an argument.
    OMBXFormatString(target, "[%s]", target.data());
    // The argument pointed at the target's own text "4-x", so the result has to be complete before
    // the target is overwritten.
    EXPECT_EQ("[4-x]", bytes(target));
}

TEST(OMBXFormatString, CutsALongResultAt511Characters)
{
    const std::string long600(600, 'q');
    KVATUString target;
    OMBXFormatString(target, "%s", long600.c_str());
    EXPECT_EQ(511u, target.length());
    EXPECT_EQ(std::string(511, 'q'), bytes(target));

    std::string stdTarget;
    // The limit applies to the whole result, not to the argument: "ab" and 509 of the 600 letters
    // make 511.
    OMBXFormatString(stdTarget, "ab%s", long600.c_str());
    EXPECT_EQ(511u, stdTarget.size());
    EXPECT_EQ("abqq", stdTarget.substr(0, 4));
}

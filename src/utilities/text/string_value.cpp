/*
 * Wraps std::string in an interface with 32-bit positions that takes a null char pointer as an
 * empty string in construction, assignment, appending and comparison. Searches pass their result
 * through toPos, so "not found" is NPOS. Most overloads lead to one worker: += to append,
 * first(set) to index, strip to trim, and the asString family to formatOne. std() exposes the
 * inner string, which the free operators and OMBXFormatString use directly.
 */
#include "utilities/text/string_value.h"

#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

namespace {

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

unsigned int toPos(std::string::size_type pos)
{
    return pos == std::string::npos ? KVATUString::NPOS : static_cast<unsigned int>(pos);
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
char toLowerChar(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Scratch character answered by the writable operator[] out of range; reset on
// every call so that a careless write never shows in a later read.
char& scratchNul()
{
    // One per thread, so out-of-range access in two threads does not race; within a thread all
    // such references name the same character.
    thread_local char scratch = '\0';
    scratch = '\0';
    return scratch;
}

// Has static storage, so the reference answered by the const operator[] stays valid after the
// call.
const char kNul = '\0';

// The format must hold one conversion that fits T, since snprintf cannot check it. Text beyond 127
// characters is cut, and a null format gives an empty string.
template <typename T>
KVATUString formatOne(T value, const char* format)
{
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, orEmpty(format), value);
    if (n < 0)
        return KVATUString();
    return KVATUString(buffer);
}

// Formats into a local buffer first, so an argument may point into target itself: its old text is
// read before assign replaces it.
void formatInto(std::string& target, const char* format, va_list args)
{
    char buffer[512];
    int n = std::vsnprintf(buffer, sizeof buffer, orEmpty(format), args);
    if (n < 0)
        n = 0;
    // vsnprintf answers the full length even when it cuts the text: for 600 characters n is 600,
    // but only 511 are in the buffer.
    if (n > static_cast<int>(sizeof buffer) - 1)
        n = static_cast<int>(sizeof buffer) - 1;
    target.assign(buffer, static_cast<size_t>(n));
}

}  // namespace

KVATUString::KVATUString() = default;

// The number is ignored, here and in the int overload: the string starts empty. asString makes
// text from a number.
KVATUString::KVATUString(unsigned int) {}

KVATUString::KVATUString(int) {}

KVATUString::KVATUString(const char* s) : m_string(orEmpty(s)) {}

KVATUString::KVATUString(const char& c) : m_string(1, c) {}

// Copies exactly n characters, zero bytes included, so s must hold at least n. A null s gives an
// empty string whatever n is.
KVATUString::KVATUString(const char* s, unsigned int n)
{
    if (s != nullptr)
        m_string.assign(s, n);
}

KVATUString::KVATUString(char c, unsigned int n) : m_string(n, c) {}

KVATUString::KVATUString(const KVATUString& other) : m_string(other.m_string) {}

KVATUString::KVATUString(KVATUString&& other) noexcept : m_string(std::move(other.m_string)) {}

KVATUString::KVATUString(const std::string& s) : m_string(s) {}

KVATUString& KVATUString::operator=(const char* s)
{
    m_string = orEmpty(s);
    return *this;
}

KVATUString& KVATUString::operator=(const KVATUString& other)
{
    m_string = other.m_string;
    return *this;
}

KVATUString& KVATUString::operator=(KVATUString&& other) noexcept
{
    m_string = std::move(other.m_string);
    return *this;
}

KVATUString& KVATUString::operator+=(const char* s) { return append(s); }

KVATUString& KVATUString::operator+=(const KVATUString& s) { return append(s); }

KVATUString& KVATUString::append(const char* s)
{
    m_string.append(orEmpty(s));
    return *this;
}

KVATUString& KVATUString::append(const KVATUString& s)
{
    m_string.append(s.m_string);
    return *this;
}

KVATUString& KVATUString::append(char c, int n)
{
    // Tested before the cast, which would turn a negative n into a huge count.
    if (n > 0)
        m_string.append(static_cast<size_t>(n), c);
    return *this;
}

KVATUString& KVATUString::prepend(const char* s)
{
    m_string.insert(0, orEmpty(s));
    return *this;
}

KVATUString& KVATUString::prepend(const KVATUString& s)
{
    m_string.insert(0, s.m_string);
    return *this;
}

KVATUString& KVATUString::prepend(char c, int n)
{
    if (n > 0)
        m_string.insert(size_t{0}, static_cast<size_t>(n), c);
    return *this;
}

// Overwrites in place and never changes the length: the count is the smallest of n, the characters
// left after pos, and the length of s. On "abcdef", replace(4, 5, "XYZ") has room for 2 and gives
// "abcdXY".
KVATUString& KVATUString::replace(unsigned int pos, unsigned int n, const char* s)
{
    s = orEmpty(s);
    size_t len = m_string.size();
    if (pos >= len)
        return *this;
    size_t count = std::min<size_t>(n, len - pos);
    count = std::min(count, std::strlen(s));
    m_string.replace(pos, count, s, count);
    return *this;
}

void KVATUString::resize(unsigned int n) { m_string.resize(n, '\0'); }

void KVATUString::clear() { m_string.clear(); }

KVATUString& KVATUString::remove(unsigned int pos)
{
    // Erases from pos to the end. The test matters because erase throws when pos lies beyond the
    // length.
    if (pos < m_string.size())
        m_string.erase(pos);
    return *this;
}

void KVATUString::trim(StripType t, char c)
{
    if (t != leading && t != trailing && t != both)
        return;
    // Positions are 32-bit and the length is counted modulo 2^32: an end of
    // NPOS with start 0 yields length 0, which is how trailing empties a
    // string made only of c.
    unsigned int start = 0;
    if (t == leading || t == both)
        start = toPos(m_string.find_first_not_of(c));
    unsigned int end = static_cast<unsigned int>(m_string.size()) - 1u;
    if (t == trailing || t == both)
        end = toPos(m_string.find_last_not_of(c));
    // The string is empty or holds nothing but c: leading and both leave it as it is.
    if (start == NPOS)
        return;
    // Both ends are inclusive, hence the 1: stripping blanks on both sides of "  ab " finds start
    // 2 and end 3, so 2 characters remain.
    unsigned int count = end - start + 1u;
    m_string = m_string.substr(start, count);
}

void KVATUString::toLower()
{
    for (char& c : m_string)
        c = toLowerChar(c);
}

void KVATUString::toUpper()
{
    for (char& c : m_string)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

char& KVATUString::operator[](unsigned int i)
{
    if (i >= m_string.size())
        return scratchNul();
    return m_string[i];
}

char& KVATUString::operator[](int i)
{
    if (i < 0)
        return scratchNul();
    // The cast selects the unsigned overload, which checks the upper bound; without it this
    // operator would call itself.
    return (*this)[static_cast<unsigned int>(i)];
}

char& KVATUString::operator[](unsigned long i)
{
    if (i >= m_string.size())
        return scratchNul();
    return m_string[i];
}

// Reading at or past the length gives a zero character, so a loop that runs until the terminator
// ends as it would on a C string.
const char& KVATUString::operator[](unsigned int i) const
{
    if (i >= m_string.size())
        return kNul;
    return m_string[i];
}

const char& KVATUString::operator[](int i) const
{
    if (i < 0)
        return kNul;
    return (*this)[static_cast<unsigned int>(i)];
}

const char& KVATUString::operator[](unsigned long i) const
{
    if (i >= m_string.size())
        return kNul;
    return m_string[i];
}

unsigned int KVATUString::length() const { return static_cast<unsigned int>(m_string.size()); }

unsigned int KVATUString::size() const { return length(); }

// Means empty: a string built from a null pointer cannot be told from one built from "".
bool KVATUString::isNull() const { return m_string.empty(); }

bool KVATUString::empty() const { return isNull(); }

// The pointer belongs to the string and holds only until the string is changed or destroyed. The
// conversion to const char* gives the same pointer.
const char* KVATUString::data() const { return m_string.c_str(); }

const char* KVATUString::c_str() const { return data(); }

KVATUString::operator const char*() const { return data(); }

std::string& KVATUString::std() { return m_string; }

const std::string& KVATUString::std() const { return m_string; }

KVATUString::operator std::string() const { return m_string; }

unsigned int KVATUString::first(char c) const { return toPos(m_string.find(c)); }

unsigned int KVATUString::first(const char* set) const { return index(set, 0); }

unsigned int KVATUString::last(char c) const { return toPos(m_string.rfind(c)); }

// Finds the first character that is any one of set, not set as a whole: on "key=value",
// index(":=", 0) is 3. An empty set or a start at or past the length gives NPOS.
unsigned int KVATUString::index(const char* set, unsigned int start) const
{
    set = orEmpty(set);
    if (*set == '\0' || start >= m_string.size())
        return NPOS;
    return toPos(m_string.find_first_of(set, start));
}

// An n that runs past the end is cut: on "abcdef", subString(4, 10) is "ef". A pos beyond the
// length makes substr throw std::out_of_range, except when n is 0, which is answered first.
KVATUString KVATUString::subString(unsigned int pos, unsigned int n) const
{
    if (n == 0)
        return KVATUString();
    if (n == NPOS && pos == m_string.size())
        return KVATUString();
    return KVATUString(m_string.substr(pos, n == NPOS ? std::string::npos : n));
}

KVATUString KVATUString::subString(const char* set, unsigned int start) const
{
    if (index(set, start) == NPOS)
        return KVATUString();
    return KVATUString(set);
}

KVATUString KVATUString::strip(StripType t, char c) const
{
    KVATUString copy(*this);
    copy.trim(t, c);
    return copy;
}

int KVATUString::compareTo(const char* s, caseCompare m) const
{
    s = orEmpty(s);
    if (m == ignoreCase)
        return OMBXCompareIgnoreCase(data(), s);
    // strcmp promises only the sign, so the result is reduced to -1, 0 or 1. It stops at the first
    // zero byte, whereas == between two strings compares the whole length.
    int r = std::strcmp(data(), s);  // compares as unsigned char
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int KVATUString::compareTo(const KVATUString& s, caseCompare m) const { return compareTo(s.data(), m); }

// Null is contained in no string, the empty text in every one.
bool KVATUString::contains(const char* s, caseCompare m) const
{
    if (s == nullptr)
        return false;
    if (*s == '\0')
        return true;
    if (m != ignoreCase)
        return m_string.find(s) != std::string::npos;
    // Both sides are lowered in copies, so this string keeps its case: "PORT" is found in
    // "ViewPort" as "port" in "viewport".
    std::string hay(m_string);
    std::string needle(s);
    for (char& c : hay)
        c = toLowerChar(c);
    for (char& c : needle)
        c = toLowerChar(c);
    return hay.find(needle) != std::string::npos;
}

bool KVATUString::contains(const KVATUString& s, caseCompare m) const { return contains(s.data(), m); }

KVATUString KVATUString::asString(int value, const char* format) { return formatOne(value, format); }

KVATUString KVATUString::asString(unsigned int value, const char* format) { return formatOne(value, format); }

KVATUString KVATUString::asString(long value, const char* format) { return formatOne(value, format); }

KVATUString KVATUString::asString(unsigned long value, const char* format) { return formatOne(value, format); }

KVATUString KVATUString::asString(double value, const char* format) { return formatOne(value, format); }

bool operator==(const KVATUString& a, const KVATUString& b) { return a.std() == b.std(); }

bool operator==(const KVATUString& a, const std::string& b) { return a.std() == b; }

bool operator==(const std::string& a, const KVATUString& b) { return a == b.std(); }

// Null counts as "", in line with the constructor. The mirrored overload and the != forms lead
// back to the == forms, so a change here reaches them too.
bool operator==(const KVATUString& a, const char* b) { return a.std() == (b != nullptr ? b : ""); }

bool operator==(const char* a, const KVATUString& b) { return b == a; }

bool operator!=(const KVATUString& a, const KVATUString& b) { return !(a == b); }

bool operator!=(const KVATUString& a, const std::string& b) { return !(a == b); }

bool operator!=(const std::string& a, const KVATUString& b) { return !(a == b); }

bool operator!=(const KVATUString& a, const char* b) { return !(a == b); }

bool operator!=(const char* a, const KVATUString& b) { return !(a == b); }

// Orders by byte value and so by case: "Z" comes before "a".
bool operator<(const KVATUString& a, const KVATUString& b) { return a.std() < b.std(); }

KVATUString operator+(const KVATUString& a, const KVATUString& b) { return KVATUString(a.std() + b.std()); }

KVATUString operator+(const KVATUString& a, const std::string& b) { return KVATUString(a.std() + b); }

KVATUString operator+(const std::string& a, const KVATUString& b) { return KVATUString(a + b.std()); }

// A null operand adds nothing; the test is needed because std::string cannot append a null
// pointer.
KVATUString operator+(const KVATUString& a, const char* b) { return KVATUString(a.std() + (b != nullptr ? b : "")); }

KVATUString operator+(const char* a, const KVATUString& b) { return KVATUString((a != nullptr ? a : "") + b.std()); }

std::ostream& operator<<(std::ostream& os, const KVATUString& s) { return os << s.std(); }

// Replaces the content with the next word: leading white space is skipped and reading stops at the
// next white space.
std::istream& operator>>(std::istream& is, KVATUString& s) { return is >> s.std(); }

// Cuts the result to 511 characters. Variable arguments are not converted, so a KVATUString for
// "%s" must be passed as c_str().
void OMBXFormatString(KVATUString& target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatInto(target.std(), format, args);
    va_end(args);
}

void OMBXFormatString(std::string& target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatInto(target, format, args);
    va_end(args);
}

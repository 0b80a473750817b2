#pragma once
// KVATUString, the string value of every interface of the library, its free
// operators and OMBXFormatString (bounded printf-style formatting).
//
// A KVATUString is a plain value over one std::string: copies are independent,
// the characters may be any bytes and the zero-terminated view is always
// terminated. Searches answer KVATUString::NPOS when they find nothing. A null
// const char* argument counts as an empty text everywhere.
//
// Strings are not synchronised: a string belongs to its caller, and two threads
// must not modify one string at the same time.

#include "platform/export.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

class OMBX_EXPORT KVATUString {
public:
    // The answer of every search that finds nothing.
    static constexpr unsigned int NPOS = 0xFFFFFFFFu;

    enum caseCompare : int32_t { exact = 0, ignoreCase = 1 };
    enum StripType : int32_t { leading = 0, trailing = 1, both = 2 };

    KVATUString();
    // Empty string; the number has no effect. Explicit so that an integer
    // never turns into a string by accident.
    explicit KVATUString(unsigned int n);
    explicit KVATUString(int n);
    KVATUString(const char* s);
    KVATUString(const char& c);
    // The first n bytes of s, NUL bytes included.
    KVATUString(const char* s, unsigned int n);
    KVATUString(char c, unsigned int n);
    KVATUString(const KVATUString& other);
    KVATUString(KVATUString&& other) noexcept;
    KVATUString(const std::string& s);

    KVATUString& operator=(const char* s);
    KVATUString& operator=(const KVATUString& other);
    KVATUString& operator=(KVATUString&& other) noexcept;
    KVATUString& operator+=(const char* s);
    KVATUString& operator+=(const KVATUString& s);

    KVATUString& append(const char* s);
    KVATUString& append(const KVATUString& s);
    // Nothing when n <= 0.
    KVATUString& append(char c, int n);
    KVATUString& prepend(const char* s);
    KVATUString& prepend(const KVATUString& s);
    KVATUString& prepend(char c, int n);
    // Overwrites at most n characters from pos with the start of s; the length
    // never changes (a longer text is cut, a pos at or past the end does nothing).
    KVATUString& replace(unsigned int pos, unsigned int n, const char* s);
    // Pads with NUL characters or cuts at n.
    void resize(unsigned int n);
    void clear();
    // Keeps the first pos characters; nothing when pos >= length.
    KVATUString& remove(unsigned int pos);
    // Removes runs of c. A string made only of c is emptied by trailing and
    // left unchanged by leading and both (stored profiles depend on this).
    void trim(StripType t, char c);
    void toLower();
    void toUpper();

    // Writable reference to character i. At or past the length it answers a
    // per-thread scratch character, reset to NUL on each call, that is not part
    // of the string.
    char& operator[](unsigned int i);
    char& operator[](int i);
    char& operator[](unsigned long i);
    // Character i; at or past the length a NUL.
    const char& operator[](unsigned int i) const;
    const char& operator[](int i) const;
    const char& operator[](unsigned long i) const;

    unsigned int length() const;
    unsigned int size() const;
    bool isNull() const;
    bool empty() const;
    // Never null: an empty zero-terminated string when the string is empty.
    const char* data() const;
    const char* c_str() const;
    operator const char*() const;
    std::string& std();
    const std::string& std() const;
    operator std::string() const;

    unsigned int first(char c) const;
    // Index of the first character that is any character of set (find-first-of).
    unsigned int first(const char* set) const;
    unsigned int last(char c) const;
    // As first(set), starting at start; NPOS when start >= length.
    unsigned int index(const char* set, unsigned int start) const;

    // At most n characters from pos. Throws std::out_of_range when pos is
    // past the end.
    KVATUString subString(unsigned int pos, unsigned int n) const;
    // Any other integer types, so that subString(0, 3) is not read as a set.
    template <typename P, typename N,
              typename = std::enable_if_t<std::is_integral<P>::value && std::is_integral<N>::value>>
    KVATUString subString(P pos, N n) const
    {
        return subString(static_cast<unsigned int>(pos), static_cast<unsigned int>(n));
    }
    // A copy of set when index(set, start) finds a position, else empty.
    KVATUString subString(const char* set, unsigned int start) const;
    KVATUString strip(StripType t, char c) const;

    // exact: -1, 0 or 1, bytes compared unsigned up to the first NUL;
    // ignoreCase: negative, 0 or positive, letters without regard to case.
    int compareTo(const char* s, caseCompare m) const;
    int compareTo(const KVATUString& s, caseCompare m) const;
    // A null s answers false, an empty s true.
    bool contains(const char* s, caseCompare m) const;
    bool contains(const KVATUString& s, caseCompare m) const;

    // Formats one value with a printf format that matches its type (callers
    // pass "%u"); the text is cut at 127 characters.
    static KVATUString asString(int value, const char* format);
    static KVATUString asString(unsigned int value, const char* format);
    static KVATUString asString(long value, const char* format);
    static KVATUString asString(unsigned long value, const char* format);
    static KVATUString asString(double value, const char* format);

private:
    std::string m_string;
};

OMBX_EXPORT bool operator==(const KVATUString& a, const KVATUString& b);
OMBX_EXPORT bool operator==(const KVATUString& a, const std::string& b);
OMBX_EXPORT bool operator==(const std::string& a, const KVATUString& b);
OMBX_EXPORT bool operator==(const KVATUString& a, const char* b);
OMBX_EXPORT bool operator==(const char* a, const KVATUString& b);
OMBX_EXPORT bool operator!=(const KVATUString& a, const KVATUString& b);
OMBX_EXPORT bool operator!=(const KVATUString& a, const std::string& b);
OMBX_EXPORT bool operator!=(const std::string& a, const KVATUString& b);
OMBX_EXPORT bool operator!=(const KVATUString& a, const char* b);
OMBX_EXPORT bool operator!=(const char* a, const KVATUString& b);
OMBX_EXPORT bool operator<(const KVATUString& a, const KVATUString& b);

OMBX_EXPORT KVATUString operator+(const KVATUString& a, const KVATUString& b);
OMBX_EXPORT KVATUString operator+(const KVATUString& a, const std::string& b);
OMBX_EXPORT KVATUString operator+(const std::string& a, const KVATUString& b);
OMBX_EXPORT KVATUString operator+(const KVATUString& a, const char* b);
OMBX_EXPORT KVATUString operator+(const char* a, const KVATUString& b);

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATUString& s);
// Reads one whitespace-delimited word.
OMBX_EXPORT std::istream& operator>>(std::istream& is, KVATUString& s);

// printf-style formatting into target, replacing what it held. The text is cut
// at 511 characters.
OMBX_EXPORT void OMBXFormatString(KVATUString& target, const char* format, ...) __attribute__((format(printf, 2, 3)));
OMBX_EXPORT void OMBXFormatString(std::string& target, const char* format, ...) __attribute__((format(printf, 2, 3)));

/*
 * Scans a private copy of the string from m_pos, which moves past each token and its delimiter,
 * and becomes NPOS once no token can follow.
 */
#include "utilities/text/string_tokenizer.h"

#include <cstring>

KVATUStringTokenizer::KVATUStringTokenizer(const KVATUString& s) : m_string(s), m_pos(0) {}

KVATUStringTokenizer::KVATUStringTokenizer(const KVATUStringTokenizer& other) = default;

KVATUStringTokenizer& KVATUStringTokenizer::operator=(const KVATUStringTokenizer& other) = default;

KVATUString KVATUStringTokenizer::operator()() { return getNext(" \t\n"); }

KVATUString KVATUStringTokenizer::getNext(const char* delimiters)
{
    const std::string& s = m_string.std();
    const unsigned int length = m_string.length();
    const unsigned int npos = KVATUString::NPOS;
    if (delimiters == nullptr || *delimiters == '\0' || m_pos == npos || m_pos > length) {
        m_pos = npos;
        return KVATUString();
    }
    const std::string delims(delimiters);

    // Token start: the first non-delimiter, or the length when only
    // delimiters remain (the terminating NUL is never a delimiter).
    std::string::size_type found = s.find_first_not_of(delims, m_pos);
    unsigned int a = found == std::string::npos ? length : static_cast<unsigned int>(found);
    if (a == length) {
        m_pos = npos;
        return KVATUString();
    }

    // The character at a is known to belong to the token, so the search for its end starts one
    // further on.
    found = s.find_first_of(delims, a + 1);
    if (found == std::string::npos) {
        m_pos = npos;
        return KVATUString(s.substr(a));
    }
    unsigned int b = static_cast<unsigned int>(found);
    // A delimiter in last place ends the scan at once: "a,b," gives "a" with m_pos 2, then "b"
    // with m_pos NPOS.
    m_pos = b + 1 == length ? npos : b + 1;
    return KVATUString(s.substr(a, b - a));
}

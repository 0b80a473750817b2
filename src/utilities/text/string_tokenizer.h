#pragma once
// KVATUStringTokenizer splits a string into tokens at a set of delimiter
// characters. Runs of delimiters count as one separator and leading
// delimiters are skipped; an empty token is the end signal, and once the
// string is used up every further call answers an empty token.
//
// A tokenizer keeps its own copy of the string and belongs to its caller; it
// is not synchronised.

#include "platform/export.h"
#include "utilities/text/string_value.h"

class OMBX_EXPORT KVATUStringTokenizer {
public:
    explicit KVATUStringTokenizer(const KVATUString& s);
    KVATUStringTokenizer(const KVATUStringTokenizer& other);
    KVATUStringTokenizer& operator=(const KVATUStringTokenizer& other);

    // The next token, delimited by blank, tab and newline.
    KVATUString operator()();
    // The next token, delimited by any character of delimiters (which may
    // change from call to call). An empty or null set ends the scan.
    KVATUString getNext(const char* delimiters);

private:
    KVATUString m_string;
    unsigned int m_pos;
};

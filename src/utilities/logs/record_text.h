#pragma once
// KVATURecordText, the text of one log record while it is built: a stream
// over a buffer that the thread reuses from record to record, instead of a
// new string stream each time.
//
// The stream starts each record in the default form (decimal, six
// significant digits, fill ' ', no width) and in the global locale of the
// moment, as a new std::ostringstream would. Its numbers print the same text
// as the stream's own num_put (the printf forms "%ld", "%lu" and "%.*g");
// where the form is a plain one (the default flags, no width, the locale's
// '.' and no grouping) they are formatted directly, without the stream's
// printf, else through the locale's num_put.
//
// A thread may build records inside records: each open record text takes a
// buffer of its own. Not shared between threads.

#include "platform/export.h"

#include <cstddef>
#include <ostream>

class KVATURecordTextBuffer;

class OMBX_EXPORT KVATURecordText {
public:
    KVATURecordText();
    ~KVATURecordText();
    KVATURecordText(const KVATURecordText&) = delete;
    KVATURecordText& operator=(const KVATURecordText&) = delete;

    std::ostream& stream();
    // Appends bytes as they are, after what the stream wrote: the stream
    // keeps nothing back, so both kinds of writes may follow each other.
    void append(const char* text, std::size_t length);
    // Whether the stream prints numbers in its default form as to_chars
    // does: its locale writes '.' for the decimal point and no grouping.
    // Writers that format numbers themselves do so only then.
    bool plainNumbers() const;
    // The text so far, zero-terminated; valid until the next write or the
    // end of the record text.
    const char* c_str() const;
    std::size_t size() const;

private:
    KVATURecordTextBuffer* m_buffer;
};

// Writes a double as the stream's num_put would in its plain form: "%.*g" of
// the precision (0 taken as 1). Exposed for its tests.
OMBX_EXPORT std::size_t KVATUFormatGeneral(char* out, std::size_t capacity, double value, int precision);

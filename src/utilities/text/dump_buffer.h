#pragma once
// KVATUDumpBuffer: a hexadecimal and character dump of a byte range onto a
// stream, 32 bytes per line, for diagnostics. Static operations; the caller
// serialises access to the stream.

#include "platform/export.h"

#include <iosfwd>

class OMBX_EXPORT KVATUDumpBuffer {
public:
    // One line per 32 bytes: "0x%08X : ", 16 bytes in hexadecimal, a blank,
    // 16 more, two blanks, the same bytes as characters (16, a blank, 16) and
    // "\n"; a short last line is padded with blanks. A null buffer or a length
    // of 0 writes a one-line message instead. The stream is flushed.
    static void dumpBuffer(std::ostream& os, const char* buf, unsigned int len);
    // Writes count bytes (a count of 0 counts as 1) from pos as two lower-case
    // hexadecimal digits each, two blanks for a position at or past len, and
    // advances pos by count. The stream is left in decimal.
    // REQUIRES: buf holds len bytes.
    static void dumpBufferHex(std::ostream& os, const char* buf, unsigned int& pos, unsigned int count,
                              unsigned int len);
    // As dumpBufferHex, writing each printable byte as itself, any other byte
    // as "." and a blank for a position at or past len.
    static void dumpBufferChar(std::ostream& os, const char* buf, unsigned int& pos, unsigned int count,
                               unsigned int len);
    // The count bytes from data as two lower-case hexadecimal digits each,
    // into out, which holds 2 * count characters.
    static void hexPairs(char* out, const char* data, unsigned int count);
    // The same onto a stream, written a buffer at a time.
    static void writeHexPairs(std::ostream& os, const char* data, unsigned int count);
};

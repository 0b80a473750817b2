/*
 * Turns raw bytes into readable text in two forms: a dump with offset, hexadecimal and character
 * columns, and a plain run of hexadecimal digits. dumpBuffer lays out each line and lets the two
 * column helpers advance a shared position, while writeHexPairs feeds hexPairs one block at a
 * time.
 */
#include "utilities/text/dump_buffer.h"

#include <cctype>
#include <cstdio>
#include <ostream>

namespace {

constexpr unsigned int kBytesPerLine = 32;
constexpr unsigned int kBytesPerHalf = 16;

}  // namespace

void KVATUDumpBuffer::dumpBuffer(std::ostream& os, const char* buf, unsigned int len)
{
    if (buf == nullptr) {
        os << "dumpBuffer: Invalid buffer pointer" << std::endl;
        return;
    }
    if (len == 0) {
        os << "dumpBuffer: Invalid buffer length (0)" << std::endl;
        return;
    }
    // Offsets are unsigned int, so stop before the next line's offset wraps.
    for (unsigned int offset = 0; offset < len;) {
        char label[24];
        snprintf(label, sizeof label, "0x%08X : ", offset);
        os << label;
        unsigned int pos = offset;
        // The helper moves pos on by 16, so the second call continues with the other half; pos is
        // set back to offset before the character columns.
        dumpBufferHex(os, buf, pos, kBytesPerHalf, len);
        os << ' ';
        dumpBufferHex(os, buf, pos, kBytesPerHalf, len);
        os << "  ";
        pos = offset;
        dumpBufferChar(os, buf, pos, kBytesPerHalf, len);
        os << ' ';
        dumpBufferChar(os, buf, pos, kBytesPerHalf, len);
        os << '\n';
        // With len 40 the first line leaves 40 bytes, so the loop goes on; at offset 32 only 8
        // remain and it ends after that line.
        if (len - offset <= kBytesPerLine) {
            break;
        }
        offset += kBytesPerLine;
    }
    os.flush();
}

void KVATUDumpBuffer::dumpBufferHex(std::ostream& os, const char* buf, unsigned int& pos, unsigned int count,
                                    unsigned int len)
{
    static const char kDigits[] = "0123456789abcdef";
    if (count == 0) {
        count = 1;
    }
    for (unsigned int i = 0; i < count; ++i, ++pos) {
        if (buf != nullptr && pos < len) {
            unsigned char byte = static_cast<unsigned char>(buf[pos]);
            os << kDigits[byte >> 4] << kDigits[byte & 0x0F];
        } else {
            os << "  ";
        }
    }
    os << std::dec;
}

void KVATUDumpBuffer::dumpBufferChar(std::ostream& os, const char* buf, unsigned int& pos, unsigned int count,
                                     unsigned int len)
{
    if (count == 0) {
        count = 1;
    }
    for (unsigned int i = 0; i < count; ++i, ++pos) {
        if (buf != nullptr && pos < len) {
            // isprint is undefined for a negative char other than EOF, hence the unsigned byte.
            unsigned char byte = static_cast<unsigned char>(buf[pos]);
            os << (std::isprint(byte) ? static_cast<char>(byte) : '.');
        } else {
            os << ' ';
        }
    }
}

// Writes no terminating zero. The byte 0xA5 gives index 10, then 5, so "a5"; a signed char would
// give a negative index from 0x80 up.
void KVATUDumpBuffer::hexPairs(char* out, const char* data, unsigned int count)
{
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0x0F];
    }
}

void KVATUDumpBuffer::writeHexPairs(std::ostream& os, const char* data, unsigned int count)
{
    char text[256];
    // Two digits per byte, so 128 bytes fill the buffer: 300 bytes go out as 128, 128 and 44.
    constexpr unsigned int kPerWrite = sizeof text / 2;
    for (unsigned int at = 0; at < count;) {
        const unsigned int n = count - at < kPerWrite ? count - at : kPerWrite;
        hexPairs(text, data + at, n);
        os.write(text, 2 * n);
        at += n;
    }
}

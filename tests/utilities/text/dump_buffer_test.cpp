/*
 * Checks the text that KVATUDumpBuffer writes for a byte buffer: an offset, up to 32 bytes in hex
 * as two groups of 16, then the same bytes as characters. One helper captures a whole dump in a
 * string and another builds a buffer of letters, so lines can be compared with their padding. The
 * last test calls the hex and character parts directly, which share a position that the caller
 * passes in.
 */
#include "utilities/text/dump_buffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

std::string dump(const char* buf, unsigned int len)
{
    std::ostringstream os;
    KVATUDumpBuffer::dumpBuffer(os, buf, len);
    return os.str();
}

// Bytes 'A', 'B', ... as a buffer.
std::string letters(unsigned int n)
{
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += static_cast<char>('A' + i % 26);
    }
    return s;
}

TEST(KVATUDumpBuffer, ShortBufferIsOnePaddedLine)
{
    std::string data = letters(20);
    // The second group holds 4 of its 16 bytes: 8 hex digits plus 24 blanks, and 4 characters plus
    // 12 blanks.
    std::string expected = "0x00000000 : "
                           "4142434445464748494a4b4c4d4e4f50 "
                           "51525354" +
                           std::string(24, ' ') +
                           "  "
                           "ABCDEFGHIJKLMNOP "
                           "QRST" +
                           std::string(12, ' ') + "\n";
    EXPECT_EQ(dump(data.data(), 20), expected);
}

TEST(KVATUDumpBuffer, ThirtyTwoBytesAreOneLineAndTheThirtyThirdStartsTheNext)
{
    std::string data = letters(33);
    std::string full = "0x00000000 : "
                       "4142434445464748494a4b4c4d4e4f50 "
                       "5152535455565758595a414243444546  "
                       "ABCDEFGHIJKLMNOP QRSTUVWXYZABCDEF\n";
    EXPECT_EQ(dump(data.data(), 32), full);
    // Byte 32 is 'A' + 32 % 26 = 'G', hex 47, and its line starts at offset 0x20.
    std::string second = "0x00000020 : 47" + std::string(30, ' ') + " " + std::string(32, ' ') + "  G" +
                         std::string(15, ' ') + " " + std::string(16, ' ') + "\n";
    EXPECT_EQ(dump(data.data(), 33), full + second);
}

TEST(KVATUDumpBuffer, UnprintableBytesAreDotsAndHexIsLowerCase)
{
    const char data[] = {'\0', '\x1f', ' ', '~', '\x7f', '\x80', '\xAB', '\xff'};
    std::string out = dump(data, sizeof data);
    EXPECT_EQ(out.substr(0, 13 + 16), "0x00000000 : 001f207e7f80abff");
    // The characters start after the 13-column offset, 65 hex columns (32 + 1 + 32) and 2 blanks.
    EXPECT_EQ(out.substr(13 + 65 + 2, 8), ".. ~....");
}

TEST(KVATUDumpBuffer, InvalidArgumentsWriteOnlyTheirMessage)
{
    EXPECT_EQ(dump(nullptr, 10), "dumpBuffer: Invalid buffer pointer\n");
    EXPECT_EQ(dump("abc", 0), "dumpBuffer: Invalid buffer length (0)\n");
}

TEST(KVATUDumpBuffer, PartsAdvanceThePositionAndLeaveTheStreamDecimal)
{
    std::ostringstream os;
    os << std::hex;
    unsigned int pos = 1;
    KVATUDumpBuffer::dumpBufferHex(os, "\x0a\x0b\x0c", pos, 4, 3);
    // The position moves by the 4 columns asked for, from 1 to 5, although only bytes 1 and 2
    // exist; blanks fill the other two.
    EXPECT_EQ(pos, 5u);
    os << 255;
    EXPECT_EQ(os.str(), "0b0c    255");

    std::ostringstream chars;
    pos = 2;
    KVATUDumpBuffer::dumpBufferChar(chars, "xyz", pos, 0, 3);  // a count of 0 writes one
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(chars.str(), "z");
}

}  // namespace

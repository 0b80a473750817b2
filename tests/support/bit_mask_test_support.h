#pragma once
// Table-driven checks shared by the bit-mask map tests. Every mask printer is
// wrapped as a function of an unsigned int mask (narrowed to the printer's own
// mask type); a case names the printer, its number of rows and a few sampled
// masks with both of their texts. The row count is read from the printer
// itself: with every bit set every row matches once, so the symbolic result
// holds one name per row.

#include <gtest/gtest.h>

#include <cstddef>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "protocol/core/name_map.h"

using MaskPrinter = KVATUString (*)(unsigned int, bool);

// Calls a mask printer with the mask narrowed to its declared type.
template <typename T, KVATUString (*F)(T, bool)>
KVATUString WidenMask(unsigned int mask, bool symbolic)
{
    return F(static_cast<T>(mask), symbolic);
}

struct MaskSample {
    unsigned int mask;
    const char* symbolic;
    const char* readable;
};

struct MaskMapCase {
    const char* name;
    MaskPrinter print;
    std::size_t rows;
    std::vector<MaskSample> samples;
};

template <typename T, KVATUString (*F)(T, bool)>
MaskMapCase MaskCase(const char* name, std::size_t rows, std::vector<MaskSample> samples)
{
    return MaskMapCase{name, &WidenMask<T, F>, rows, std::move(samples)};
}

// Number of names in a symbolic result ("A|B|C" holds three).
inline std::size_t CountSymbolicNames(const std::string& text)
{
    if (text.empty())
        return 0;
    std::size_t names = 1;
    for (char c : text)
        names += c == '|' ? 1 : 0;
    return names;
}

inline void CheckMaskMaps(const std::vector<MaskMapCase>& maps)
{
    for (const MaskMapCase& map : maps) {
        SCOPED_TRACE(map.name);
        EXPECT_EQ(CountSymbolicNames(map.print(0xFFFFFFFFu, true).c_str()), map.rows);
        for (const MaskSample& sample : map.samples) {
            EXPECT_EQ(std::string(map.print(sample.mask, true).c_str()), sample.symbolic)
                << "mask 0x" << std::hex << sample.mask;
            EXPECT_EQ(std::string(map.print(sample.mask, false).c_str()), sample.readable)
                << "mask 0x" << std::hex << sample.mask;
        }
    }
}

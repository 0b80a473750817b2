#pragma once
// Table-driven checks shared by the name-map tests. Every value map is wrapped
// as a lookup over unsigned int; a case names the map, the number of values it
// lists and a few sampled rows (first, last, gaps, unlisted values). The row
// count is found by scanning the map's value range, so it checks what callers
// see rather than how the table is stored.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "protocol/core/name_map.h"

using NameLookup = const char* (*)(unsigned int);

// Calls a value map with the value narrowed to the map's declared argument type.
template <typename T, const char* (*F)(T)>
const char* WidenLookup(unsigned int value)
{
    return F(static_cast<T>(value));
}

struct NameMapCase {
    const char* name;
    NameLookup lookup;
    unsigned int scanLimit;  // highest value scanned when counting rows
    std::size_t listed;      // values whose text is not "Unknown"
    std::vector<std::pair<unsigned int, const char*>> samples;
};

// Values above this are not scanned (beyond the few edge values below); no map
// of the protocol lists one.
constexpr unsigned int kNameMapScanCap = 0x1FFFF;

template <typename T, const char* (*F)(T)>
NameMapCase MapCase(const char* name, std::size_t listed, std::vector<std::pair<unsigned int, const char*>> samples)
{
    const unsigned long long typeMax = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    const unsigned int limit = typeMax < kNameMapScanCap ? static_cast<unsigned int>(typeMax) : kNameMapScanCap;
    return NameMapCase{name, &WidenLookup<T, F>, limit, listed, std::move(samples)};
}

inline std::size_t CountListedValues(const NameMapCase& map)
{
    std::size_t listed = 0;
    auto visit = [&](unsigned int value) {
        const char* text = map.lookup(value);
        EXPECT_NE(text, nullptr) << "value " << value;
        if (text != nullptr && std::strcmp(text, "Unknown") != 0)
            ++listed;
    };
    for (unsigned int value = 0; value <= map.scanLimit; ++value)
        visit(value);
    if (map.scanLimit == kNameMapScanCap) {
        for (unsigned int value : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
            visit(value);
    }
    return listed;
}

inline void CheckNameMaps(const std::vector<NameMapCase>& maps)
{
    for (const NameMapCase& map : maps) {
        SCOPED_TRACE(map.name);
        EXPECT_EQ(CountListedValues(map), map.listed);
        for (const auto& sample : map.samples)
            EXPECT_STREQ(map.lookup(sample.first), sample.second) << "value " << sample.first;
    }
}

// The name a constant of a row list is written with: its text in capitals,
// each run of other characters one underscore; a leading "2-way" reads
// TWO_WAY.
inline std::string ConstantNameOf(const std::string& text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name.rfind("2_WAY", 0) == 0)
        name.replace(0, 5, "TWO_WAY");
    return name;
}

// A constant of a row list, with its name as written.
struct NamedConstant {
    unsigned int value;
    const char* name;
};

// Every constant is the value whose text in the map reads as its name, so
// that a constant cannot stand for a neighbouring row.
inline void CheckConstantsNameTheirTexts(const char* map, NameLookup lookup,
                                         const std::vector<NamedConstant>& constants)
{
    SCOPED_TRACE(map);
    for (const NamedConstant& c : constants)
        EXPECT_EQ(ConstantNameOf(lookup(c.value)), c.name) << "value " << c.value;
}

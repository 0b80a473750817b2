/*
 * Holds the shared lookup and formatting helpers behind the name maps. Value maps search sorted
 * rows by halves; bit-mask maps walk their rows in order and add each matching flag through
 * BitMaskAddFlag.
 */
#include "protocol/core/name_map.h"

const char* const KVATPNameMap::sm_szUnknown = "Unknown";
const char* const KVATPNameMap::sm_szNotSpecified = "Not Specified";
unsigned int KVATPNameMap::m_allocChunkSize = 256;

const char* KVATPNameMap::GetPrintString(const char* text) { return text != nullptr ? text : sm_szNotSpecified; }

const char* KVATPNameMap::LookupValue(const ValueRow* rows, std::size_t count, unsigned int value)
{
    std::size_t low = 0;
    std::size_t high = count;
    // The range is [low, high) and shrinks on each pass, so an empty table goes straight to
    // "Unknown".
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (rows[mid].value == value)
            return rows[mid].text;
        if (rows[mid].value < value)
            low = mid + 1;
        else
            high = mid;
    }
    return sm_szUnknown;
}

KVATUString& KVATPNameMap::BitMaskAddFlag(KVATUString& text, unsigned int mask, unsigned int flag,
                                          const char* symbolicName, const char* readableText, bool symbolic)
{
    if ((mask & flag) == 0)
        return text;
    if (!text.empty())
        text += symbolic ? "|" : ", ";
    text += symbolic ? symbolicName : readableText;
    return text;
}

KVATUString KVATPNameMap::BitMaskToString(const FlagTable& table, unsigned int mask, bool symbolic)
{
    KVATUString text;
    if (mask == 0) {
        if (table.zeroSymbolic != nullptr && table.zeroReadable != nullptr)
            text = symbolic ? table.zeroSymbolic : table.zeroReadable;
        return text;
    }
    // Bits that no row covers are skipped, so a nonzero mask without a match gives the empty text,
    // not the zero text.
    for (std::size_t i = 0; i < table.count; ++i) {
        const FlagRow& row = table.rows[i];
        BitMaskAddFlag(text, mask, row.flag, row.symbolic, row.readable, symbolic);
    }
    return text;
}

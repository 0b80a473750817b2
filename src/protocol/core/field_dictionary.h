#pragma once
// The field dictionaries of the protocol: for every field the id, the wire
// type under which it is registered and its name, in registration order,
// built from the rows of protocol/core/field_ids.h.
//
// The protocol fields (parts 2 and 6) are registered when the protocol
// registry is built; the market-data fields (parts 1 and 7) only when the
// application asks for them. The tables are constant and safe to read from
// any thread.

#include "platform/export.h"

#include <cstddef>
#include <cstdint>

struct KVATPFieldDictionaryEntry {
    uint16_t id;
    uint8_t type;      // wire type code, without flag bits
    const char* name;  // as registered, blanks and all; never null
};

// A view of one protocol part's registrations.
struct OMBX_EXPORT KVATPFieldDictionary {
    const KVATPFieldDictionaryEntry* entries;
    size_t count;

    const KVATPFieldDictionaryEntry* begin() const { return entries; }
    const KVATPFieldDictionaryEntry* end() const { return entries + count; }

    // Protocol fields: part 2 (0xFF01-0xFFFF) and part 6 (0xFB00-0xFF00).
    static KVATPFieldDictionary ProtocolPart2Fields();
    static KVATPFieldDictionary ProtocolPart6Fields();
    // Market-data fields: part 1 (0x0001-0x7FFF) and part 7 (0xA201-0xA600).
    static KVATPFieldDictionary MarketDataPart1Fields();
    static KVATPFieldDictionary MarketDataPart7Fields();
};

// The field tables of the protocol, one entry per registration in registration order,
// built from the rows of protocol/core/field_ids.h. An id registered twice keeps its
// first registration.
#include "protocol/core/field_dictionary.h"

#include "protocol/core/field_ids.h"

namespace {

// The constant's own identifier, turned into a string, serves as the field's name.
#define KVATP_ROW(id, type, name) {id, type, #name},
// For names that differ from the identifier, such as those with blanks; the identifier is dropped.
#define KVATP_NAMED_ROW(id, type, name, text) {id, type, text},
#define KVATP_EXTRA_ROW(id, type, text) {id, type, text},

// The list picks one of the three macros for each row. All give the same {id, type, text} shape,
// so mixed rows share one table and keep their order.
const KVATPFieldDictionaryEntry protocolPart2[] = {KVATP_FIELDS_FF01_FFFF(KVATP_ROW, KVATP_NAMED_ROW, KVATP_EXTRA_ROW)};

const KVATPFieldDictionaryEntry protocolPart6[] = {KVATP_FIELDS_FB00_FF00(KVATP_ROW, KVATP_NAMED_ROW, KVATP_EXTRA_ROW)};

const KVATPFieldDictionaryEntry marketDataPart1[] = {
    KVATP_MARKET_DATA_FIELDS_0001_7FFF(KVATP_ROW, KVATP_NAMED_ROW, KVATP_EXTRA_ROW)};

const KVATPFieldDictionaryEntry marketDataPart7[] = {
    KVATP_MARKET_DATA_FIELDS_A201_A600(KVATP_ROW, KVATP_NAMED_ROW, KVATP_EXTRA_ROW)};

#undef KVATP_ROW
#undef KVATP_NAMED_ROW
#undef KVATP_EXTRA_ROW

}  // namespace

KVATPFieldDictionary KVATPFieldDictionary::ProtocolPart2Fields()
{
    // Dividing the sizes counts the rows while compiling. This works only on the array itself; a
    // pointer in its place would give a wrong count.
    return {protocolPart2, sizeof(protocolPart2) / sizeof(protocolPart2[0])};
}

KVATPFieldDictionary KVATPFieldDictionary::ProtocolPart6Fields()
{
    return {protocolPart6, sizeof(protocolPart6) / sizeof(protocolPart6[0])};
}

KVATPFieldDictionary KVATPFieldDictionary::MarketDataPart1Fields()
{
    return {marketDataPart1, sizeof(marketDataPart1) / sizeof(marketDataPart1[0])};
}

KVATPFieldDictionary KVATPFieldDictionary::MarketDataPart7Fields()
{
    return {marketDataPart7, sizeof(marketDataPart7) / sizeof(marketDataPart7[0])};
}

#pragma once
// The input of decoder_fuzz and its seeds. An input is
//   [0]    the decoder row (kFuzzDecoderRows, modulo its size);
//   [1]    switches (KVFuzzDecoderSwitch);
//   [2]    the field's wire type as the application hands it over;
//   [3-4]  the nested field count it declares (big-endian; ByteStream only);
//   [5]    extras (KVFuzzDecoderExtra);
//   then, with EXTRA_REFERENCE, a big-endian 16-bit length and that many
//   bytes of a BID_LIST_1 reference list; then the field's value: the bytes
//   of a Buffer or ByteStream, or for a String the instrument name up to the
//   first zero byte, after which, with EXTRA_MARKET_DATA, a packed nested
//   list that the instrument's cached trace route and bid availability hold.

#include <cstdint>
#include <functional>
#include <string>

struct KVFuzzDecoderRow {
    unsigned short fieldId;
    const char* name;
};

// One field id of each row of the decoder table.
inline constexpr KVFuzzDecoderRow kFuzzDecoderRows[] = {
    {11, "bid_list"},       {26, "ask_list"},      {64, "buy_list"},          {66, "sell_list"},
    {394, "trade_list"},    {242, "bid_list_ext"}, {668, "list_ext_unnamed"}, {287, "maturity_list"},
    {373, "compound_list"}, {498, "availability"}, {505, "price_boundary"},   {537, "multi_user_availability"},
    {584, "net_change"},    {654, "trace_route"},  {657, "vwa_boundary"},
};

enum KVFuzzDecoderSwitch : uint8_t {
    SWITCH_GIVEUP = 0x01,
    SWITCH_EXTENDED_LISTS = 0x02,
    SWITCH_EXCLUDED_PRICES = 0x04,
    SWITCH_CLASSIFICATION = 0x08,
    SWITCH_COMPOUND = 0x10,
    SWITCH_SUPPRESS_OWN_ENTITY = 0x20,
    SWITCH_LEGAL_ENTITIES = 0x40,
    SWITCH_MULTI_USER = 0x80,
};

enum KVFuzzDecoderExtra : uint8_t {
    EXTRA_REFERENCE = 0x01,
    EXTRA_MARKET_DATA = 0x02,
};

// The bytes of one input.
std::string DecoderFuzzInput(uint8_t row, uint8_t switches, uint8_t wireType, uint16_t declared, uint8_t extras,
                             const std::string& reference, const std::string& value);

void DecoderSeeds(const std::function<void(const char* name, const std::string& bytes)>& write);

// Names of user and system commands, message subtypes, query and route types,
// notification destinations and wire field types.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/command_names.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/query_types.h"

#include <iterator>

namespace {

// A name-map row from a row of the command or query-type lists.
#define KVATP_COMMAND_ROW(number, name, text) {number, text},

// The row macro keeps the number and the text and drops the constant's name. The table is
// constexpr so that the check below can read it while compiling.
constexpr KVATPNameMap::ValueRow kUserCommandRows[] = {KVATP_USER_COMMANDS(KVATP_COMMAND_ROW)};
// A row out of order stops the build, so a new command goes in at its number's place in the list,
// not at the end.
static_assert(KVATPNameMap::IsAscending(kUserCommandRows, std::size(kUserCommandRows)), "rows must ascend");

// Only the named commands are expanded here. Those in KVATP_UNNAMED_SYSTEM_COMMANDS have a
// constant in command_ids.h but no text, and so no row.
constexpr KVATPNameMap::ValueRow kSystemCommandRows[] = {KVATP_SYSTEM_COMMANDS(KVATP_COMMAND_ROW)};
static_assert(KVATPNameMap::IsAscending(kSystemCommandRows, std::size(kSystemCommandRows)), "rows must ascend");

// These rows are written out here, not expanded from a shared list, so a new subtype needs its row
// added by hand. Numbers run from 1 to 13; 0 has no row.
constexpr KVATPNameMap::ValueRow kMessageSubtypeRows[] = {
    {1, "MARKET"},
    {2, "ORDER"},
    {3, "QUERY"},
    {4, "QUERY_RESULT"},
    {5, "INSTRUMENT"},
    {6, "INSTRUMENT_DATA"},
    {7, "PING"},
    {8, "HEARTBEAT"},
    {9, "ACK"},
    {10, "NACK"},
    {11, "ERROR"},
    {12, "TEXT NOTIFY"},
    {13, "INSTRUMENT NOTIFY"},
};
static_assert(KVATPNameMap::IsAscending(kMessageSubtypeRows, std::size(kMessageSubtypeRows)), "rows must ascend");

// Uses the same row macro as the commands, so it has to stand before the #undef.
constexpr KVATPNameMap::ValueRow kQueryTypeRows[] = {KVATP_QUERY_TYPE_ROWS(KVATP_COMMAND_ROW)};
static_assert(KVATPNameMap::IsAscending(kQueryTypeRows, std::size(kQueryTypeRows)), "rows must ascend");

#undef KVATP_COMMAND_ROW

// Starts at 0, so an unset route type has a text of its own. From 1 on, odd numbers are posts and
// the even number after each is the matching notify.
constexpr KVATPNameMap::ValueRow kRouteTypeRows[] = {
    {0, "Not Specified"}, {1, "TS Post"},   {2, "TS Notify"}, {3, "AM Post"},   {4, "AM Notify"},
    {5, "SM Post"},       {6, "SM Notify"}, {7, "GW Post"},   {8, "GW Notify"},
};
static_assert(KVATPNameMap::IsAscending(kRouteTypeRows, std::size(kRouteTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kDestinationRows[] = {
    {1, "All Users"},
    {2, "User List"},
};
static_assert(KVATPNameMap::IsAscending(kDestinationRows, std::size(kDestinationRows)), "rows must ascend");

// The rows hold bare type codes. A string's type byte with the enciphered flag 0x80 set is 0x88,
// which has no row; without the flag it is 8, "string".
constexpr KVATPNameMap::ValueRow kFieldTypeRows[] = {
    {1, "int8"},   {2, "byte"},     {3, "int16"},          {4, "uint16"},
    {5, "int32"},  {6, "uint32"},   {7, "datetime"},       {8, "string"},
    {9, "buffer"}, {10, "decimal"}, {11, "fixed decimal"}, {12, "encrypted string"},
    {13, "date"},  {14, "time"},    {15, "bytestream"},    {16, "enumerated"},
    {17, "none"},  {18, "int64"},   {19, "uint64"},
};
static_assert(KVATPNameMap::IsAscending(kFieldTypeRows, std::size(kFieldTypeRows)), "rows must ascend");

}  // namespace

const char* KVATPNameMap::UserCommandToString(unsigned int value) { return LookupValue(kUserCommandRows, value); }

const char* KVATPNameMap::SystemCommandToString(unsigned int value) { return LookupValue(kSystemCommandRows, value); }

const char* KVATPNameMap::MessageSubtypeToString(unsigned char value)
{
    return LookupValue(kMessageSubtypeRows, value);
}

const char* KVATPNameMap::QueryTypeToString(unsigned int value) { return LookupValue(kQueryTypeRows, value); }

const char* KVATPNameMap::RouteTypeToString(unsigned int value) { return LookupValue(kRouteTypeRows, value); }

// A wider value is cut to one byte on the way in: 257 would arrive as 1 and read "All Users".
// DestinationToString searches the same rows with the value whole.
const char* KVATPNameMap::DestinationFlagToString(unsigned char value) { return LookupValue(kDestinationRows, value); }

const char* KVATPNameMap::DestinationToString(unsigned int value) { return LookupValue(kDestinationRows, value); }

const char* KVATPNameMap::FieldTypeToString(unsigned char value) { return LookupValue(kFieldTypeRows, value); }

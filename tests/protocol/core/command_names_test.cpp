/*
 * Samples the lookups that turn protocol numbers into display texts, and checks that the query
 * type constants are named after the texts of their numbers. Both tests hand their data to shared
 * helpers: the first passes a table of lookups with expected pairs of number and text, the second
 * a list of constants generated from the row macro. A number without a row is answered with
 * "Unknown" instead of a null pointer, so that text is an ordinary expected value here.
 */
#include "protocol/core/command_names.h"

#include "protocol/core/query_types.h"

#include <gtest/gtest.h>

#include "support/name_map_test_support.h"

using M = KVATPNameMap;

// The sampled numbers sit mostly at edges, where a shifted or dropped row shows first. For user
// commands, 29 and 31 have texts while 30 between them has none, and 82 is followed by an
// "Unknown" at 83. A row added in a sampled gap or just past the end therefore needs its
// expectation changed here, together with the number given after the lookup's name.
TEST(CommandNames, MapsListTheirRowsWithTheirTexts)
{
    // The number after each name agrees with how many values have a text of their own: message
    // subtypes 1 to 13 make 13, and route types make 9 because 0 counts there too, as "Not
    // Specified", with 8 as the last. It is not the highest value: user commands give 72 although
    // 82 still has a text, since the numbering has holes. The argument type is a template
    // parameter because some lookups take an unsigned char and others an unsigned int; the two
    // destination lookups give the same texts and differ only in that.
    CheckNameMaps({
        MapCase<unsigned int, &M::UserCommandToString>("UserCommandToString", 72,
                                                       {{0, "Unknown"},
                                                        {1, "Post Market"},
                                                        {29, "Direct Dealing DeRegister"},
                                                        {30, "Unknown"},
                                                        {31, "BackOffice Checkout Command"},
                                                        {56, "Unknown"},
                                                        {58, "Unknown"},
                                                        {59, "Clear Market"},
                                                        {60, "Unknown"},
                                                        {65, "Unknown"},
                                                        {66, "Create 2-way order"},
                                                        {82, "Trade Modify Request"},
                                                        {83, "Unknown"}}),
        MapCase<unsigned int, &M::SystemCommandToString>("SystemCommandToString", 228,
                                                         {{0, "Unknown"},
                                                          {1, "Login Accepted"},
                                                          {135, "Trading Session Status Notification"},
                                                          {136, "Unknown"},
                                                          {142, "Unknown"},
                                                          {143, "Unknown"},
                                                          {150, "Unknown"},
                                                          {163, "Unknown"},
                                                          {169, "Set Market Subject Off Accepted"},
                                                          {170, "Unknown"},
                                                          {175, "Unknown"},
                                                          {176, "Set Market Subject Off Rejected"},
                                                          {200, "Unknown"},
                                                          {205, "Unknown"},
                                                          {208, "Unknown"},
                                                          {221, "Unknown"},
                                                          {222, "Create 2-way order accepted"},
                                                          {223, "Create 2-way order rejected"},
                                                          {234, "Post Held Trade Accepted"},
                                                          {250, "User trace-route reply"},
                                                          {253, "Unknown"},
                                                          {260, "Unknown"},
                                                          {264, "Unknown"},
                                                          {265, "Unknown"},
                                                          {269, "Execution Waterfall"},
                                                          {270, "Unknown"}}),
        MapCase<unsigned char, &M::MessageSubtypeToString>(
            "MessageSubtypeToString", 13,
            {{0, "Unknown"}, {1, "MARKET"}, {12, "TEXT NOTIFY"}, {13, "INSTRUMENT NOTIFY"}, {14, "Unknown"}}),
        MapCase<unsigned int, &M::QueryTypeToString>("QueryTypeToString", 16,
                                                     {{0, "Unknown"},
                                                      {1, "INSTRUMENT"},
                                                      {6, "ZIZI CUSTOMER TYPE"},
                                                      {16, "UNDERLYING INSTRUMENTS"},
                                                      {17, "Unknown"}}),
        MapCase<unsigned int, &M::RouteTypeToString>(
            "RouteTypeToString", 9, {{0, "Not Specified"}, {1, "TS Post"}, {8, "GW Notify"}, {9, "Unknown"}}),
        MapCase<unsigned char, &M::DestinationFlagToString>(
            "DestinationFlagToString", 2, {{0, "Unknown"}, {1, "All Users"}, {2, "User List"}, {3, "Unknown"}}),
        MapCase<unsigned int, &M::DestinationToString>(
            "DestinationToString", 2, {{0, "Unknown"}, {1, "All Users"}, {2, "User List"}, {3, "Unknown"}}),
        MapCase<unsigned char, &M::FieldTypeToString>("FieldTypeToString", 19,
                                                      {{0, "Unknown"},
                                                       {1, "int8"},
                                                       {11, "fixed decimal"},
                                                       {12, "encrypted string"},
                                                       {19, "uint64"},
                                                       {20, "Unknown"}}),
    });
}

// A constant could carry the right name and yet the number of a neighbouring row. Taking the value
// from the constant, and the text from the lookup for that value, brings such a mix-up to light.
TEST(CommandNames, QueryTypeConstantsAreTheNumbersOfTheirTexts)
{
// The row list passes three arguments for each row, but only the name is used: once as the
// constant that supplies the value and once, through #, as its spelling. The number and text are
// left out on purpose of the generated pair, so the test does not compare the row with itself.
// Macros ignore braces and would stay defined to the end of the file, hence the #undef after the
// call.
#define QUERY_TYPE_CONSTANT(number, name, text) {KVATPQueryType::name, #name},
    // The row macro expands to a comma-separated run of pairs, which the surrounding braces turn
    // into one list. The lookup goes in as an instantiation of WidenLookup for its argument type,
    // and the name before it is only the label for this map.
    CheckConstantsNameTheirTexts("QueryTypeToString", &WidenLookup<unsigned int, &M::QueryTypeToString>,
                                 {KVATP_QUERY_TYPE_ROWS(QUERY_TYPE_CONSTANT)});
#undef QUERY_TYPE_CONSTANT
}

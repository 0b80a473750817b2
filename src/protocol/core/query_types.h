#pragma once
// The query types of a query (the queryType of KVATI_QUERY_DESC and of its
// result), each named once. One row a type:
//   ROW(number, NAME, "text")   the text is the type's name in the logs
// command_names.cpp builds KVATPNameMap::QueryTypeToString from the same
// rows, so that a constant and its text cannot part.
//
// Constants only: safe to read from any thread.

#include <cstdint>

// clang-format off
#define KVATP_QUERY_TYPE_ROWS(ROW)                                         \
    ROW(1, INSTRUMENT, "INSTRUMENT")                                       \
    ROW(2, TRADE, "TRADE")                                                 \
    ROW(3, USERLIST, "USERLIST")                                           \
    ROW(4, TRADE_LE, "TRADE LE")                                           \
    ROW(5, COMMISSION_TABLE, "COMMISSION TABLE")                           \
    ROW(6, ZIZI_CUSTOMER_TYPE, "ZIZI CUSTOMER TYPE")                       \
    ROW(7, ZIZI_SWAP_INST_TYPE, "ZIZI SWAP INST TYPE")                     \
    ROW(8, SUBSCRIBE_SNAPSHOT, "SUBSCRIBE SNAPSHOT")                       \
    ROW(9, CALCULATION, "CALCULATION")                                     \
    ROW(10, LEGAL_ENTITY_LIST, "LEGAL ENTITY LIST")                        \
    ROW(11, LTI_STRIKE_PRICE, "LTI STRIKE PRICE")                          \
    ROW(12, LTI_PROBABILITY_DISTRIBUTION, "LTI PROBABILITY DISTRIBUTION")  \
    ROW(13, LTI_LIMIT_ORDER_BOOK, "LTI LIMIT ORDER BOOK")                  \
    ROW(14, TRADE_BROKER, "TRADE BROKER")                                  \
    ROW(15, DATE_LIST, "DATE LIST")                                        \
    ROW(16, UNDERLYING_INSTRUMENTS, "UNDERLYING INSTRUMENTS")
// clang-format on

struct KVATPQueryType {
#define KVATP_QUERY_TYPE_CONSTANT(number, name, text) static constexpr uint8_t name = number;
    KVATP_QUERY_TYPE_ROWS(KVATP_QUERY_TYPE_CONSTANT)
#undef KVATP_QUERY_TYPE_CONSTANT
};

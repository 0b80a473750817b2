#pragma once
// The user types of a login and of the users it meets (the userType of a
// user's identity), and the relationship types of a subscribable user, each
// named once. One row a type:
//   ROW(number, NAME, "text")   the text is the type's name in the logs
// login_enums.cpp builds KVATPNameMap::UserTypeToString and
// UserReleationShipTypeToString from the same rows, so that a constant and
// its text cannot part.
//
// Constants only: safe to read from any thread.

// clang-format off
#define KVATP_USER_TYPE_ROWS(ROW)                       \
    ROW(0, TRADER, "Trader")                            \
    ROW(1, OPERATOR, "Operator")                        \
    ROW(2, TRADEFEED, "Tradefeed")                      \
    ROW(3, DATAFEED, "Datafeed")                        \
    ROW(4, BROKER, "Broker")                            \
    ROW(5, ZIZI_SUPERVISOR, "ZIZI Supervisor")          \
    ROW(99, ALL_TRADES_USER, "All-Trades User")
// clang-format on

struct KVATPUserType {
#define KVATP_USER_TYPE_CONSTANT(number, name, text) static constexpr unsigned int name = number;
    KVATP_USER_TYPE_ROWS(KVATP_USER_TYPE_CONSTANT)
#undef KVATP_USER_TYPE_CONSTANT
};

// clang-format off
#define KVATP_USER_RELATIONSHIP_TYPE_ROWS(ROW)          \
    ROW(0, NOT_SPECIFIED, "Not specified")              \
    ROW(1, MARKET_DATA, "Market Data")                  \
    ROW(2, STP, "STP")                                  \
    ROW(3, EXCLUDE, "Exclude")                          \
    ROW(4, EXCLUDE_NO_CREDIT, "Exclude (No Credit)")
// clang-format on

struct KVATPUserRelationshipType {
#define KVATP_USER_RELATIONSHIP_TYPE_CONSTANT(number, name, text) static constexpr unsigned int name = number;
    KVATP_USER_RELATIONSHIP_TYPE_ROWS(KVATP_USER_RELATIONSHIP_TYPE_CONSTANT)
#undef KVATP_USER_RELATIONSHIP_TYPE_CONSTANT
};

// The managed user types of a user's details (a mask: a user may be managed
// in several ways), each named once. One row a bit:
//   ROW(bit, NAME, "text")   NAME is also the bit's symbolic name
// product_masks.cpp builds KVATPNameMap::ManagedUserTypeToString from the
// same rows.
// clang-format off
#define KVATP_MANAGED_USER_TYPE_ROWS(ROW)       \
    ROW(0x1, ACTIVE_MANAGED, "Active Trader")   \
    ROW(0x2, PASSIVE_MANAGED, "Passive Trader") \
    ROW(0x4, BROKER, "Broker")
// clang-format on

struct KVATPManagedUserType {
#define KVATP_MANAGED_USER_TYPE_CONSTANT(bit, name, text) static constexpr unsigned int name = bit;
    KVATP_MANAGED_USER_TYPE_ROWS(KVATP_MANAGED_USER_TYPE_CONSTANT)
#undef KVATP_MANAGED_USER_TYPE_CONSTANT
};

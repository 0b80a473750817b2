#pragma once
// The component types of the network (the identification's component type:
// server roles 1 to 5, kinds of client from 6), each named once. One row a
// type:
//   ROW(number, NAME, "text")   the text is the type's name in the logs
// login_enums.cpp builds KVATPNameMap::ComponentTypeToString from the same
// rows, so that a constant and its text cannot part.
//
// Constants only: safe to read from any thread.

// clang-format off
#define KVATP_COMPONENT_TYPE_ROWS(ROW)                                                          \
    ROW(1, SSLPROXYSERVER, "SSLProxyServer")                                                    \
    ROW(2, SESSION_MANAGER, "Session Manager")                                                  \
    ROW(3, AUTH_MANAGER, "Auth Manager")                                                        \
    ROW(4, GATEWAY, "Gateway")                                                                  \
    ROW(5, TRADING_SYSTEM, "Trading System")                                                    \
    ROW(6, CLIENT_EXTERNAL, "Client External")                                                  \
    ROW(7, CLIENT_OMBRIXGUI, "Client OmbrixGUI")                                                \
    ROW(8, CLIENT_OMBRIXAPP, "Client OmbrixApp")                                                \
    ROW(9, CLIENT_LUMAPORT_SERVER, "Client Lumaport Server")                                    \
    ROW(10, CLIENT_ALL_TRADES_FEED_WITH_JNI_API, "Client All Trades Feed with JNI-API")         \
    ROW(11, CLIENT_PELLMORE_OMBRIX_FX_WITH_JNI_API, "Client Pellmore Ombrix FX with JNI-API")   \
    ROW(16, CLIENT_WITH_JNI_API, "Client with JNI-API")                                         \
    ROW(17, CLIENT_WITH_INTERNAL_JNI_API, "Client with internal JNI-API")                       \
    ROW(18, CLIENT_AUTOVANE, "Client Autovane")                                                 \
    ROW(21, CLIENT_R_TOOL, "Client R-Tool")                                                     \
    ROW(23, CLIENT_TALINK, "Client taLink")
// clang-format on

struct KVATPComponentType {
#define KVATP_COMPONENT_TYPE_CONSTANT(number, name, text) static constexpr unsigned int name = number;
    KVATP_COMPONENT_TYPE_ROWS(KVATP_COMPONENT_TYPE_CONSTANT)
#undef KVATP_COMPONENT_TYPE_CONSTANT
};

#pragma once
// The protocol's command numbers, each named once.
//
// Two numberings travel in the CMD field. The user commands are what a client
// asks of a trading system (the CMD of a post message); the system commands
// are what comes back (the CMD of a notify message, of the session manager's
// system replies and connect replies) and they are also the event numbers
// that the application's callbacks receive, the library's own events
// included (a trade query complete, business names ...).
//
// The rows below are the name maps themselves: command_names.cpp builds
// KVATPNameMap::UserCommandToString and SystemCommandToString from them, so
// that a constant and its text cannot part. One row a command, in ascending
// order:
//   COMMAND(number, NAME, "text")   the text byte for byte; NAME is the text
//                                   in capitals, each run of other characters
//                                   an underscore ("2-way" at the start reads
//                                   TWO_WAY)
// KVATP_UNNAMED_SYSTEM_COMMANDS lists the events that have a constant but no
// text in the map (they print as "Unknown").
//
// Constants only: safe to read from any thread.

// clang-format off

#define KVATP_USER_COMMANDS(COMMAND)                                                  \
    COMMAND(1, POST_MARKET, "Post Market")                                              \
    COMMAND(2, CANCEL_MARKET, "Cancel Market")                                          \
    COMMAND(3, SUBMIT_ORDER, "Submit Order")                                            \
    COMMAND(4, CANCEL_ORDER, "Cancel Order")                                            \
    COMMAND(5, QUERY, "Query")                                                          \
    COMMAND(6, SUBSCRIBE, "Subscribe")                                                  \
    COMMAND(7, UNSUBSCRIBE, "Unsubscribe")                                              \
    COMMAND(8, REFRESH_REQUEST, "Refresh Request")                                      \
    COMMAND(9, SALESMAN_ORDER_RESPONSE, "Salesman Order Response")                      \
    COMMAND(10, MODIFY_CREDIT_VIEW, "Modify Credit View")                               \
    COMMAND(11, INQUIRE_DEPTH, "Inquire Depth")                                         \
    COMMAND(12, CANCEL_USER_MARKETS, "Cancel User Markets")                             \
    COMMAND(13, TRADE_CHECKOUT_REQUEST, "Trade Checkout Request")                       \
    COMMAND(14, TRADE_AMEND_REQUEST, "Trade Amend Request")                             \
    COMMAND(15, TRADE_REFUSE_REQUEST, "Trade Refuse Request")                           \
    COMMAND(16, EXCHANGE_RFQ, "Exchange RFQ")                                           \
    COMMAND(17, EXCHANGE_CROSS, "Exchange Cross")                                       \
    COMMAND(18, SUBMIT_DD_REQUEST, "Submit DD Request")                                 \
    COMMAND(19, CANCEL_DD_REQUEST, "Cancel DD Request")                                 \
    COMMAND(20, MODIFY_DD_REQUEST, "Modify DD Request")                                 \
    COMMAND(21, SUBMIT_QUOTE, "Submit Quote")                                           \
    COMMAND(22, CANCEL_QUOTE, "Cancel Quote")                                           \
    COMMAND(23, MODIFY_QUOTE, "Modify Quote")                                           \
    COMMAND(24, ACCEPT_QUOTE, "Accept Quote")                                           \
    COMMAND(25, REJECT_QUOTE, "Reject Quote")                                           \
    COMMAND(26, SUBSCRIBE_TO_LIST, "Subscribe To List")                                 \
    COMMAND(27, SUBSCRIBE_TO_SNAPSHOT, "Subscribe To Snapshot")                         \
    COMMAND(28, DIRECT_DEALING_REGISTER, "Direct Dealing Register")                     \
    COMMAND(29, DIRECT_DEALING_DEREGISTER, "Direct Dealing DeRegister")                 \
    COMMAND(31, BACKOFFICE_CHECKOUT_COMMAND, "BackOffice Checkout Command")             \
    COMMAND(32, SWAPSWIRE_COMMAND, "Swapswire Command")                                 \
    COMMAND(33, APPLICATION_PROPERTY_NOTIFICATION, "Application Property Notification") \
    COMMAND(34, APPLICATION_PROPERTY_REPLY, "Application Property Reply")               \
    COMMAND(35, REQUEST_FILE, "Request File")                                           \
    COMMAND(36, CANCEL_REQUEST_FILE, "Cancel Request File")                             \
    COMMAND(37, APPLICATION_RELEASE_QUERY, "Application Release Query")                 \
    COMMAND(38, APPLICATION_RELEASE_ACCEPTED, "Application Release Accepted")           \
    COMMAND(39, APPLICATION_RELEASE_REJECTED, "Application Release Rejected")           \
    COMMAND(40, APPLICATION_RELEASE_SUCCESSFUL, "Application Release Successful")       \
    COMMAND(41, APPLICATION_RELEASE_FAILED, "Application Release Failed")               \
    COMMAND(42, REGISTER_OBSERVER, "Register Observer")                                 \
    COMMAND(43, UNREGISTER_OBSERVER, "Unregister Observer")                             \
    COMMAND(44, POST_TRADE, "Post Trade")                                               \
    COMMAND(45, SET_SESSION, "Set Session")                                             \
    COMMAND(46, DIRECT_DEALING_REFRESH, "Direct Dealing Refresh")                       \
    COMMAND(47, CANCEL_MANAGED_ORDERS, "Cancel Managed Orders")                         \
    COMMAND(48, POST_GROUP_TRADE, "Post Group Trade")                                   \
    COMMAND(49, CANCEL_UNMANAGED_ORDERS, "Cancel Unmanaged Orders")                     \
    COMMAND(50, SET_MARKET_SUBJECT_ON, "Set Market Subject On")                         \
    COMMAND(51, SET_MARKET_SUBJECT_OFF, "Set Market Subject Off")                       \
    COMMAND(52, TRADE_ERROR, "Trade Error")                                             \
    COMMAND(53, REQUEST_DATA_REFRESH, "Request Data Refresh")                           \
    COMMAND(54, LIST_EXCHANGE_ACCOUNTS, "List Exchange Accounts")                       \
    COMMAND(55, GET_EXCHANGE_ACCOUNT, "Get Exchange Account")                           \
    COMMAND(59, CLEAR_MARKET, "Clear Market")                                           \
    COMMAND(66, CREATE_2_WAY_ORDER, "Create 2-way order")                               \
    COMMAND(67, MODIFY_2_WAY_ORDER, "Modify 2-way order")                               \
    COMMAND(68, DELETE_2_WAY_ORDER, "Delete 2-way order")                               \
    COMMAND(69, MAKE_MARKET_MINE, "Make Market Mine")                                   \
    COMMAND(70, POST_HELD_TRADE, "Post Held Trade")                                     \
    COMMAND(71, POST_HELD_GROUP_TRADE, "Post Held Group Trade")                         \
    COMMAND(72, MARKET_NO_MORE, "Market No More")                                       \
    COMMAND(73, ORDER_NO_MORE, "Order No More")                                         \
    COMMAND(74, TRADE_ENRICHMENT, "Trade Enrichment")                                   \
    COMMAND(75, SUBMIT_DATA_FIELDS, "Submit Data Fields")                               \
    COMMAND(76, DONE, "Done")                                                           \
    COMMAND(77, USER_TRACE_ROUTE, "User Trace Route")                                   \
    COMMAND(78, CONFIRM_USER_DETAILS, "Confirm User Details")                           \
    COMMAND(79, SET_USER_DETAILS, "Set User Details")                                   \
    COMMAND(80, REQUEST_USER_DETAILS, "Request User Details")                           \
    COMMAND(81, CUSTOM_INSTRUMENT_REQUEST, "Custom Instrument Request")                 \
    COMMAND(82, TRADE_MODIFY_REQUEST, "Trade Modify Request")

#define KVATP_SYSTEM_COMMANDS(COMMAND)                                                \
    COMMAND(1, LOGIN_ACCEPTED, "Login Accepted")                                                  \
    COMMAND(2, LOGIN_REJECTED, "Login Rejected")                                                  \
    COMMAND(3, LOGIN_TERMINATED, "Login Terminated")                                              \
    COMMAND(4, MARKET_ACCEPTED, "Market Accepted")                                                \
    COMMAND(5, MARKET_REJECTED, "Market Rejected")                                                \
    COMMAND(6, MARKET_EXECUTED, "Market Executed")                                                \
    COMMAND(7, MARKET_CANCELLED, "Market Cancelled")                                              \
    COMMAND(8, CANCEL_MARKET_ACCEPTED, "Cancel Market Accepted")                                  \
    COMMAND(9, CANCEL_MARKET_REJECTED, "Cancel Market Rejected")                                  \
    COMMAND(10, ORDER_QUEUED, "Order Queued")                                                     \
    COMMAND(11, ORDER_REJECTED, "Order Rejected")                                                 \
    COMMAND(12, ORDER_EXECUTED, "Order Executed")                                                 \
    COMMAND(13, ORDER_CANCELLED, "Order Cancelled")                                               \
    COMMAND(14, TRADE_CONFIRMATION, "Trade Confirmation")                                         \
    COMMAND(15, CANCEL_ORDER_ACCEPTED, "Cancel Order Accepted")                                   \
    COMMAND(16, CANCEL_ORDER_REJECTED, "Cancel Order Rejected")                                   \
    COMMAND(17, QUERY_ACCEPTED, "Query Accepted")                                                 \
    COMMAND(18, QUERY_REJECTED, "Query Rejected")                                                 \
    COMMAND(19, SUBSCRIBE_ACCEPTED, "Subscribe Accepted")                                         \
    COMMAND(20, SUBSCRIBE_REJECTED, "Subscribe Rejected")                                         \
    COMMAND(21, UNSUBSCRIBE_ACCEPTED, "Unsubscribe Accepted")                                     \
    COMMAND(22, UNSUBSCRIBE_REJECTED, "Unsubscribe Rejected")                                     \
    COMMAND(23, MARKET_DATA_UPDATE, "Market Data Update")                                         \
    COMMAND(24, CONNECTION_ACCEPTED, "Connection Accepted")                                       \
    COMMAND(25, CONNECTION_REJECTED, "Connection Rejected")                                       \
    COMMAND(26, CONNECTION_TERMINATED, "Connection Terminated")                                   \
    COMMAND(27, DISCONNECT_ACCEPTED, "Disconnect Accepted")                                       \
    COMMAND(28, DISCONNECT_REJECTED, "Disconnect Rejected")                                       \
    COMMAND(29, STATUS, "Status")                                                                 \
    COMMAND(30, LOGOUT_ACCEPTED, "Logout Accepted")                                               \
    COMMAND(31, LOGOUT_REJECTED, "Logout Rejected")                                               \
    COMMAND(32, SUBSCRIBE_STATUS, "Subscribe Status")                                             \
    COMMAND(33, MARKET_REFRESH, "Market Refresh")                                                 \
    COMMAND(34, ORDER_REFRESH, "Order Refresh")                                                   \
    COMMAND(35, MARKET_CREATED, "Market Created")                                                 \
    COMMAND(36, REFRESH_COMPLETE, "Refresh Complete")                                             \
    COMMAND(37, ORDER_TRIGGERED, "Order Triggered")                                               \
    COMMAND(38, TRADE_COMPLETE, "Trade Complete")                                                 \
    COMMAND(39, CANCEL_ALL_COMPLETE, "Cancel All Complete")                                       \
    COMMAND(40, TEXT_MESSAGE, "Text Message")                                                     \
    COMMAND(41, CONNECTION_MODIFIED, "Connection Modified")                                       \
    COMMAND(42, INSTRUMENT_QUERY_COMPLETE, "Instrument Query Complete")                           \
    COMMAND(43, TEXT_NOTIFY, "Text Notify")                                                       \
    COMMAND(44, PEER_LOGOUT_ACCEPTED, "Peer Logout Accepted")                                     \
    COMMAND(45, PEER_LOGOUT_REJECTED, "Peer Logout Rejected")                                     \
    COMMAND(46, LOGIN_INFORMATION, "Login Information")                                           \
    COMMAND(47, NEW_SALESMAN_ORDER, "New Salesman Order")                                         \
    COMMAND(48, SALESMAN_ORDER_PENDING, "Salesman Order Pending")                                 \
    COMMAND(49, SALESMAN_ORDER_EXECUTED, "Salesman Order Executed")                               \
    COMMAND(50, SALESMAN_ORDER_ROUTED, "Salesman Order Routed")                                   \
    COMMAND(51, SALESMAN_ORDER_REJECTED, "Salesman Order Rejected")                               \
    COMMAND(52, SALESMAN_ORDER_TRADE_CONFIRM, "Salesman Order Trade Confirm")                     \
    COMMAND(53, INSTRUMENT_NOTIFY, "Instrument Notify")                                           \
    COMMAND(54, GIVEUP_MATRIX_IMAGE, "Giveup Matrix Image")                                       \
    COMMAND(55, GIVEUP_MATRIX_UPDATE, "Giveup Matrix Update")                                     \
    COMMAND(56, GIVEUP_MATRIX_DELETE, "Giveup Matrix Delete")                                     \
    COMMAND(57, GIVEUP_MATRIX_RECEIVED, "Giveup Matrix Received")                                 \
    COMMAND(58, GIVEUP_MATRIX_CHANGED, "Giveup Matrix Changed")                                   \
    COMMAND(59, GIVEUP_MATRIX_DELETED, "Giveup Matrix Deleted")                                   \
    COMMAND(60, MARKET_NOT_EXECUTED, "Market Not Executed")                                       \
    COMMAND(61, USER_MESSAGE, "User Message")                                                     \
    COMMAND(62, SALESMAN_ORDER_COMMAND_REJECTED, "Salesman Order Command Rejected")               \
    COMMAND(63, INQUIRE_DEPTH_ACCEPTED, "Inquire Depth Accepted")                                 \
    COMMAND(64, INQUIRE_DEPTH_REJECTED, "Inquire Depth Rejected")                                 \
    COMMAND(65, TRADE_PENDING, "Trade Pending")                                                   \
    COMMAND(66, TRADE_REJECTED, "Trade Rejected")                                                 \
    COMMAND(67, SET_PASSWORD_ACCEPTED, "Set Password Accepted")                                   \
    COMMAND(68, SET_PASSWORD_REJECTED, "Set Password Rejected")                                   \
    COMMAND(69, TRADE_CHECKOUT_QUEUED, "Trade Checkout Queued")                                   \
    COMMAND(70, TRADE_CHECKOUT_ACCEPTED, "Trade Checkout Accepted")                               \
    COMMAND(71, TRADE_CHECKOUT_REJECTED, "Trade Checkout Rejected")                               \
    COMMAND(72, TRADE_CHECKOUT_IMPOSED, "Trade Checkout Imposed")                                 \
    COMMAND(73, TRADE_AMEND_QUEUED, "Trade Amend Queued")                                         \
    COMMAND(74, TRADE_AMEND_ACCEPTED, "Trade Amend Accepted")                                     \
    COMMAND(75, TRADE_AMEND_REJECTED, "Trade Amend Rejected")                                     \
    COMMAND(76, TRADE_REFUSE_QUEUED, "Trade Refuse Queued")                                       \
    COMMAND(77, TRADE_REFUSE_ACCEPTED, "Trade Refuse Accepted")                                   \
    COMMAND(78, TRADE_REFUSE_REJECTED, "Trade Refuse Rejected")                                   \
    COMMAND(79, DIRECT_DEALING_SUBMIT_REQUEST_ACCEPTED, "Direct Dealing Submit Request Accepted") \
    COMMAND(80, DIRECT_DEALING_SUBMIT_REQUEST_REJECTED, "Direct Dealing Submit Request Rejected") \
    COMMAND(81, DIRECT_DEALING_CANCEL_REQUEST_ACCEPTED, "Direct Dealing Cancel Request Accepted") \
    COMMAND(82, DIRECT_DEALING_CANCEL_REQUEST_REJECTED, "Direct Dealing Cancel Request Rejected") \
    COMMAND(83, DIRECT_DEALING_MODIFY_REQUEST_ACCEPTED, "Direct Dealing Modify Request Accepted") \
    COMMAND(84, DIRECT_DEALING_MODIFY_REQUEST_REJECTED, "Direct Dealing Modify Request Rejected") \
    COMMAND(85, DIRECT_DEALING_REQUEST_CANCELLED, "Direct Dealing Request Cancelled")             \
    COMMAND(86, DIRECT_DEALING_REQUEST_EXECUTED, "Direct Dealing Request Executed")               \
    COMMAND(87, QUOTE_SUBMIT_ACCEPTED, "Quote Submit Accepted")                                   \
    COMMAND(88, QUOTE_SUBMIT_REJECTED, "Quote Submit Rejected")                                   \
    COMMAND(89, QUOTE_CANCEL_ACCEPTED, "Quote Cancel Accepted")                                   \
    COMMAND(90, QUOTE_CANCEL_REJECTED, "Quote Cancel Rejected")                                   \
    COMMAND(91, QUOTE_MODIFY_ACCEPTED, "Quote Modify Accepted")                                   \
    COMMAND(92, QUOTE_MODIFY_REJECTED, "Quote Modify Rejected")                                   \
    COMMAND(93, QUOTE_CANCELLED, "Quote Cancelled")                                               \
    COMMAND(94, QUOTE_EXECUTED, "Quote Executed")                                                 \
    COMMAND(95, QUOTE_ACCEPTED, "Quote Accepted")                                                 \
    COMMAND(96, QUOTE_REJECTED, "Quote Rejected")                                                 \
    COMMAND(97, ACCEPT_QUOTE_ACCEPTED, "Accept Quote Accepted")                                   \
    COMMAND(98, ACCEPT_QUOTE_REJECTED, "Accept Quote Rejected")                                   \
    COMMAND(99, REJECT_QUOTE_ACCEPTED, "Reject Quote Accepted")                                   \
    COMMAND(100, REJECT_QUOTE_REJECTED, "Reject Quote Rejected")                                  \
    COMMAND(101, SUBMIT_TO_MARKET_ACCEPTED, "Submit to Market Accepted")                          \
    COMMAND(102, SUBMIT_TO_MARKET_REJECTED, "Submit to Market Rejected")                          \
    COMMAND(103, QUERY_INVALIDATED, "Query Invalidated")                                          \
    COMMAND(104, SERVICE_UPDATE, "Service Update")                                                \
    COMMAND(105, TRADE_QUERY_COMPLETE, "Trade Query Complete")                                    \
    COMMAND(106, SUBSCRIBE_LIST_ACCEPTED, "Subscribe List Accepted")                              \
    COMMAND(107, SUBSCRIBE_LIST_REJECTED, "Subscribe List Rejected")                              \
    COMMAND(108, SUBSCRIBE_TO_SNAPSHOT_ACCEPTED, "Subscribe To Snapshot Accepted")                \
    COMMAND(109, SUBSCRIBE_TO_SNAPSHOT_REJECTED, "Subscribe To Snapshot Rejected")                \
    COMMAND(110, DIRECT_DEALING_REQUEST_CREATED, "Direct Dealing Request Created")                \
    COMMAND(111, DIRECT_DEALING_REQUEST_MODIFIED, "Direct Dealing Request Modified")              \
    COMMAND(112, DIRECT_DEALING_REQUEST_TRADED, "Direct Dealing Request Traded")                  \
    COMMAND(113, MARKET_MOVED, "Market Moved")                                                    \
    COMMAND(114, ORDER_HELD, "Order Held")                                                        \
    COMMAND(115, ORDER_UNHELD, "Order Unheld")                                                    \
    COMMAND(116, TRADE_CHECKOUT, "Trade Checkout")                                                \
    COMMAND(117, BACKOFFICE_CHECKOUT_RESPONSE, "BackOffice Checkout Response")                    \
    COMMAND(118, SWAPSWIRE_RESPONSE, "Swapswire Response")                                        \
    COMMAND(119, BROKER_LEGAL_ENTITY_REFRESH, "Broker Legal Entity Refresh")                      \
    COMMAND(120, BROKER_ENABLE_USER, "Broker Enable User")                                        \
    COMMAND(121, BROKER_DISABLE_USER, "Broker Disable User")                                      \
    COMMAND(122, QUOTE_CREATED, "Quote Created")                                                  \
    COMMAND(123, QUOTE_MODIFIED, "Quote Modified")                                                \
    COMMAND(124, QUOTE_DELETED, "Quote Deleted")                                                  \
    COMMAND(125, DIRECT_DEALING_SYSTEM_MESSAGE, "Direct Dealing System Message")                  \
    COMMAND(126, DIRECT_DEALING_REGISTER_ACCEPTED, "Direct Dealing Register Accepted")            \
    COMMAND(127, DIRECT_DEALING_REGISTER_REJECTED, "Direct Dealing Register Rejected")            \
    COMMAND(128, ORDER_BROKER_HELD, "Order Broker Held")                                          \
    COMMAND(129, LEGAL_ENTITY_LIST, "Legal Entity List")                                          \
    COMMAND(130, DIRECT_DEALING_SYSTEM_ATTRIBUTES, "Direct Dealing System Attributes")            \
    COMMAND(131, APPLICATION_PROPERTY_REQUEST, "Application Property Request")                    \
    COMMAND(132, APPLICATION_PROPERTY_MODE, "Application Property Mode")                          \
    COMMAND(133, APPLICATION_SET_PROPERTY, "Application Set Property")                            \
    COMMAND(134, UPDATE_QUOTE_RANK, "Update Quote Rank")                                          \
    COMMAND(135, TRADING_SESSION_STATUS_NOTIFICATION, "Trading Session Status Notification")      \
    COMMAND(137, REQUEST_FILE_ACCEPTED, "Request File Accepted")                                  \
    COMMAND(138, REQUEST_FILE_REJECTED, "Request File Rejected")                                  \
    COMMAND(139, REQUEST_FILE_STATUS, "Request File Status")                                      \
    COMMAND(140, REQUEST_FILE_FAILED, "Request File Failed")                                      \
    COMMAND(141, REQUEST_FILE_ACKNOWLEDGED, "Request File Acknowledged")                          \
    COMMAND(144, APPLICATION_RELEASE_NOTIFICATION, "Application Release Notification")            \
    COMMAND(145, REQUEST_FILE_COMPLETE, "Request File Complete")                                  \
    COMMAND(146, REGISTER_OBSERVER_ACCEPTED, "Register Observer Accepted")                        \
    COMMAND(147, REGISTER_OBSERVER_REJECTED, "Register Observer Rejected")                        \
    COMMAND(148, UNREGISTER_OBSERVER_ACCEPTED, "Unregister Observer Accepted")                    \
    COMMAND(149, UNREGISTER_OBSERVER_REJECTED, "Unregister Observer Rejected")                    \
    COMMAND(151, ORDER_INDICATIVE_EXECUTED, "Order Indicative Executed")                          \
    COMMAND(152, POST_TRADE_ACCEPTED, "Post Trade Accepted")                                      \
    COMMAND(153, POST_TRADE_REJECTED, "Post Trade Rejected")                                      \
    COMMAND(154, TRADER_AUTHENTICATED, "Trader Authenticated")                                    \
    COMMAND(155, SET_TRADER_LIST, "Set Trader List")                                              \
    COMMAND(156, ADD_OBSERVER, "Add Observer")                                                    \
    COMMAND(157, REMOVE_OBSERVER, "Remove Observer")                                              \
    COMMAND(158, REFRESH_DIRECT_DEAL_REQUEST, "Refresh Direct Deal Request")                      \
    COMMAND(159, REFRESH_DIRECT_DEAL_QUOTE, "Refresh Direct Deal Quote")                          \
    COMMAND(160, SET_SESSION_ACCEPTED, "Set Session Accepted")                                    \
    COMMAND(161, SET_SESSION_REJECTED, "Set Session Rejected")                                    \
    COMMAND(162, DIRECT_DEALING_REFRESH_COMPLETE, "Direct Dealing Refresh Complete")              \
    COMMAND(164, POST_TRADE_GROUP_ACCEPTED, "Post Trade Group Accepted")                          \
    COMMAND(165, POST_TRADE_GROUP_REJECTED, "Post Trade Group Rejected")                          \
    COMMAND(166, SET_EXCHANGE_INFO, "Set Exchange Info")                                          \
    COMMAND(167, SET_MARKET_SUBJECT_STATE_ACCEPTED, "Set Market Subject State Accepted")          \
    COMMAND(168, SET_MARKET_SUBJECT_STATE_REJECTED, "Set Market Subject State Rejected")          \
    COMMAND(169, SET_MARKET_SUBJECT_OFF_ACCEPTED, "Set Market Subject Off Accepted")              \
    COMMAND(176, SET_MARKET_SUBJECT_OFF_REJECTED, "Set Market Subject Off Rejected")              \
    COMMAND(177, MARKET_SUBJECT_ON, "Market Subject On")                                          \
    COMMAND(178, MARKET_SUBJECT_OFF, "Market Subject Off")                                        \
    COMMAND(179, SET_TRADE_ERROR_ACCEPTED, "Set Trade Error Accepted")                            \
    COMMAND(180, SET_TRADE_ERROR_REJECTED, "Set Trade Error Rejected")                            \
    COMMAND(181, MARKET_AVAILABILITY_NOTIFICATION, "Market Availability Notification")            \
    COMMAND(182, MARKET_EXECUTING, "Market Executing")                                            \
    COMMAND(183, ORDER_EXECUTING, "Order Executing")                                              \
    COMMAND(184, MARKET_CANCEL_QUEUED, "Market Cancel Queued")                                    \
    COMMAND(185, ORDER_CANCEL_QUEUED, "Order Cancel Queued")                                      \
    COMMAND(186, DATA_REFRESH_COMPLETE, "Data Refresh Complete")                                  \
    COMMAND(187, LIST_ACCOUNTS_ACCEPTED, "List Accounts Accepted")                                \
    COMMAND(188, LIST_ACCOUNTS_REJECTED, "List Accounts Rejected")                                \
    COMMAND(189, GET_ACCOUNT_ACCEPTED, "Get Account Accepted")                                    \
    COMMAND(190, GET_ACCOUNT_REJECTED, "Get Account Rejected")                                    \
    COMMAND(191, PRIVATE_UPDATE, "Private Update")                                                \
    COMMAND(192, QUERY_SUBSCRIBED_USERS_ACCEPTED, "Query Subscribed Users Accepted")              \
    COMMAND(193, QUERY_SUBSCRIBED_USERS_REJECTED, "Query Subscribed Users Rejected")              \
    COMMAND(194, SUBSCRIBE_USER_ACCEPTED, "Subscribe User Accepted")                              \
    COMMAND(195, SUBSCRIBE_USER_REJECTED, "Subscribe User Rejected")                              \
    COMMAND(196, SUBSCRIBE_USER_UPDATE, "Subscribe User Update")                                  \
    COMMAND(197, QUERY_SUBSCRIBED_USERS_BUST_CACHE, "Query Subscribed Users Bust Cache")          \
    COMMAND(198, SET_CLEAR_MARKET_ACCEPTED, "Set Clear Market Accepted")                          \
    COMMAND(199, SET_CLEAR_MARKET_REJECTED, "Set Clear Market Rejected")                          \
    COMMAND(206, UNSUBSCRIBE_USER_ACCEPTED, "Unsubscribe User Accepted")                          \
    COMMAND(207, UNSUBSCRIBE_USER_REJECTED, "Unsubscribe User Rejected")                          \
    COMMAND(222, CREATE_2_WAY_ORDER_ACCEPTED, "Create 2-way order accepted")                      \
    COMMAND(223, CREATE_2_WAY_ORDER_REJECTED, "Create 2-way order rejected")                      \
    COMMAND(224, MODIFY_2_WAY_ORDER_ACCEPTED, "Modify 2-way order accepted")                      \
    COMMAND(225, MODIFY_2_WAY_ORDER_REJECTED, "Modify 2-way order rejected")                      \
    COMMAND(226, DELETE_2_WAY_ORDER_ACCEPTED, "Delete 2-way order accepted")                      \
    COMMAND(227, DELETE_2_WAY_ORDER_REJECTED, "Delete 2-way order rejected")                      \
    COMMAND(228, MAKE_MARKET_MINE_ACCEPTED, "Make market mine accepted")                          \
    COMMAND(229, MAKE_MARKET_MINE_REJECTED, "Make market mine rejected")                          \
    COMMAND(230, TWO_WAY_ORDER_MODIFIED, "2-way order modified")                                  \
    COMMAND(231, TWO_WAY_ORDER_SUSPENDED, "2-way order suspended")                                \
    COMMAND(232, TWO_WAY_ORDER_RESUMED, "2-way order resumed")                                    \
    COMMAND(233, BUSINESS_NAMES, "Business Names")                                                \
    COMMAND(234, POST_HELD_TRADE_ACCEPTED, "Post Held Trade Accepted")                            \
    COMMAND(235, POST_HELD_TRADE_REJECTED, "Post Held Trade Rejected")                            \
    COMMAND(236, POST_HELD_TRADE_GROUP_ACCEPTED, "Post Held Trade Group Accepted")                \
    COMMAND(237, POST_HELD_TRADE_GROUP_REJECTED, "Post Held Trade Group Rejected")                \
    COMMAND(238, MARKET_NO_MORE_ACCEPTED, "Market No-More Accepted")                              \
    COMMAND(239, MARKET_NO_MORE_REJECTED, "Market No-More Rejected")                              \
    COMMAND(240, ORDER_NO_MORE_ACCEPTED, "Order No-More Accepted")                                \
    COMMAND(241, ORDER_NO_MORE_REJECTED, "Order No-More Rejected")                                \
    COMMAND(242, TRADE_ENRICHMENT_QUEUED, "Trade Enrichment Queued")                              \
    COMMAND(243, TRADE_ENRICHMENT_REJECTED, "Trade Enrichment Rejected")                          \
    COMMAND(244, TRADE_ENRICHMENT_ACCEPTED, "Trade Enrichment Accepted")                          \
    COMMAND(245, SET_DATA_FIELDS_ACCEPTED, "Set Data Fields Accepted")                            \
    COMMAND(246, SET_DATA_FIELDS_REJECTED, "Set Data Fields Rejected")                            \
    COMMAND(247, DONE_ACCEPTED, "Done Accepted")                                                  \
    COMMAND(248, DONE_REJECTED, "Done Rejected")                                                  \
    COMMAND(249, SERVICE_EVENT, "Service Event")                                                  \
    COMMAND(250, USER_TRACE_ROUTE_REPLY, "User trace-route reply")                                \
    COMMAND(251, SHOW_USER_DETAILS, "Show User Details")                                          \
    COMMAND(252, CREDIT_STATUS_UPDATE, "Credit Status Update")                                    \
    COMMAND(261, CUSTOM_INSTRUMENT_DEFINITION, "Custom Instrument Definition")                    \
    COMMAND(262, CUSTOM_INSTRUMENT_REQUEST_ACCEPTED, "Custom Instrument Request Accepted")        \
    COMMAND(263, CUSTOM_INSTRUMENT_REQUEST_REJECTED, "Custom Instrument Request Rejected")        \
    COMMAND(266, TRADE_MODIFY_REQUEST_QUEUED, "Trade Modify Request Queued")                      \
    COMMAND(267, TRADE_MODIFY_REQUEST_ACCEPTED, "Trade Modify Request Accepted")                  \
    COMMAND(268, TRADE_MODIFY_REQUEST_REJECTED, "Trade Modify Request Rejected")                  \
    COMMAND(269, EXECUTION_WATERFALL, "Execution Waterfall")

// An HTTP message handed to the trading callback as it came, and the ends of
// a date query and of an underlying-instrument query.
#define KVATP_UNNAMED_SYSTEM_COMMANDS(COMMAND)     \
    COMMAND(136, HTTP_MESSAGE)                     \
    COMMAND(264, DATE_QUERY_COMPLETE)              \
    COMMAND(265, UNDERLYING_INSTRUMENT_QUERY_COMPLETE)

// clang-format on

#define KVATP_COMMAND_ID(number, name, text) static constexpr unsigned int name = number;
#define KVATP_UNNAMED_COMMAND_ID(number, name) static constexpr unsigned int name = number;

// The user commands: the CMD of the posts a client sends.
struct KVATPUserCommand {
    KVATP_USER_COMMANDS(KVATP_COMMAND_ID)
};

// The system commands: the CMD of notifications and replies, and the events
// of the application's callbacks.
struct KVATPSystemCommand {
    KVATP_SYSTEM_COMMANDS(KVATP_COMMAND_ID)
    KVATP_UNNAMED_SYSTEM_COMMANDS(KVATP_UNNAMED_COMMAND_ID)
};

#undef KVATP_COMMAND_ID
#undef KVATP_UNNAMED_COMMAND_ID

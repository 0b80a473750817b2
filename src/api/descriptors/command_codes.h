#pragma once
/*
 * The numbers an application meets, each named once: the user commands it
 * posts (the command of KVATIPostMessage), the system commands that come
 * back, which are also the events its callbacks receive, and the codes of a
 * command status and of the exported functions' results.
 *
 *   KVATI_USER_CMD_<NAME>     a user command
 *   KVATI_SYSTEM_CMD_<NAME>   a system command, the event of a callback
 *   KVATI_ERR_<NAME>          a status or result code; 0 is success
 *
 * In C every name is an enumeration constant. In C++ the command names are
 * unsigned int constants, of the type of a callback's event and of the
 * command parameter, so that comparisons, switches and conditional
 * expressions that mix them with those values stay free of sign and enum
 * warnings; the codes form the enumeration KVATUErrorCode in both. The
 * library's own C++ names (KVATPUserCommand::NAME, KVATPSystemCommand::NAME)
 * are made from the same rows.
 *
 * Plain C with no include: any layer of the library may include it.
 * api/ombx_api.h includes it. Constants only: safe from any thread.
 */

/* ---- Commands and events ----
 *
 * One row a command, in ascending order:
 *   COMMAND(number, NAME, "text")   the text is the command's name in the
 *                                   library's logs, byte for byte; NAME is
 *                                   the text in capitals, each run of other
 *                                   characters an underscore ("2-way" at the
 *                                   start reads TWO_WAY)
 * The rows are also the library's name maps of the commands, which its logs
 * print. KVATP_UNNAMED_SYSTEM_COMMANDS lists the events that have a name
 * but no text in the map (the logs print them as "Unknown"). */

/* clang-format off */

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

/* An HTTP message handed to the trading callback as it came, the answers to
 * the cancel of a file download, and the ends of a date query and of an
 * underlying-instrument query. */
#define KVATP_UNNAMED_SYSTEM_COMMANDS(COMMAND)     \
    COMMAND(136, HTTP_MESSAGE)                     \
    COMMAND(142, CANCEL_REQUEST_FILE_ACCEPTED)     \
    COMMAND(143, CANCEL_REQUEST_FILE_REJECTED)     \
    COMMAND(264, DATE_QUERY_COMPLETE)              \
    COMMAND(265, UNDERLYING_INSTRUMENT_QUERY_COMPLETE)

/* clang-format on */

/* The names themselves. Each row's name is pasted at once, so that a macro
 * of an application's own (a STATUS, say) cannot replace it. */
#ifdef __cplusplus
#define KVATI_USER_CMD_ROW_(number, name, text) static const unsigned int KVATI_USER_CMD_##name = number;
#define KVATI_SYSTEM_CMD_ROW_(number, name, text) static const unsigned int KVATI_SYSTEM_CMD_##name = number;
#define KVATI_UNNAMED_SYSTEM_CMD_ROW_(number, name) static const unsigned int KVATI_SYSTEM_CMD_##name = number;
#else
#define KVATI_USER_CMD_ROW_(number, name, text) enum { KVATI_USER_CMD_##name = number };
#define KVATI_SYSTEM_CMD_ROW_(number, name, text) enum { KVATI_SYSTEM_CMD_##name = number };
#define KVATI_UNNAMED_SYSTEM_CMD_ROW_(number, name) enum { KVATI_SYSTEM_CMD_##name = number };
#endif

KVATP_USER_COMMANDS(KVATI_USER_CMD_ROW_)
KVATP_SYSTEM_COMMANDS(KVATI_SYSTEM_CMD_ROW_)
KVATP_UNNAMED_SYSTEM_COMMANDS(KVATI_UNNAMED_SYSTEM_CMD_ROW_)

#undef KVATI_USER_CMD_ROW_
#undef KVATI_SYSTEM_CMD_ROW_
#undef KVATI_UNNAMED_SYSTEM_CMD_ROW_

/* ---- What a callback's data points to ----
 *
 * By event, as the library makes each callback. The descriptor belongs to
 * the library and is valid only during the callback (api/ombx_api.h).
 * "(text)" is a zero-terminated char array; "(number)" is no address but a
 * number in the pointer itself, read with (uintptr_t)data; "status null"
 * marks the events whose status pointer is null. Under a command that the
 * server chose (a reply to a system command, a connect reply or a system
 * reply of another command than those below) the data is null.
 *
 * A login's system callback:
 *   LOGIN_ACCEPTED (1)                KVATI_PRIVATE_LOGIN_INFO_DESC
 *   TRADER_AUTHENTICATED (154)        KVATI_PRIVATE_LOGIN_INFO_DESC of the
 *                                     broker's trader
 *   LOGIN_REJECTED (2)                the user name (text) [c]
 *   SET_PASSWORD_ACCEPTED (67),
 *   SET_PASSWORD_REJECTED (68)        the login's session id (text) [c];
 *                                     a change refused while another is
 *                                     pending (KVATI_ERR_PASSWORD_PENDING):
 *                                     the session id for every component
 *   LOGIN_TERMINATED (3),
 *   LOGOUT_ACCEPTED (30),
 *   LOGOUT_REJECTED (31),
 *   PEER_LOGOUT_ACCEPTED (44),
 *   PEER_LOGOUT_REJECTED (45)         the reply's session id (text)
 *   STATUS (29)                       KVATI_ERR_TS_OFFLINE, KVATI_ERR_TS_ONLINE:
 *                                     KVATI_PRIVATE_LOGIN_INFO_DESC whose
 *                                     tradingSystems list holds one trading
 *                                     system, one callback for each that the
 *                                     status names; the market-feed and
 *                                     trade-subsystem codes reach no login
 *                                     callback; every other code: the
 *                                     login's session id (text)
 *   SET_TRADER_LIST (155)             KVATI_USER_NAME_LIST_DESC: a broker's
 *                                     traders
 *   QUERY_SUBSCRIBED_USERS_ACCEPTED (192)
 *                                     KVATI_USER_NAME_LIST_DESC of the
 *                                     visible subscribed users (no callback
 *                                     when there is none); status null
 *   an application release offer, under its command
 *                                     KVATI_APP_RELEASE_INFO_DESC
 *   a user-details message, under its command
 *                                     KVATI_USER_DETAILS_DESC
 *   the command of an application-property message (only with
 *   KVATIEnableHivecoreSupport)       a KVATIApplicationPropertyCollection
 *                                     (C++, api/ombx_api_cpp.h)
 *   REQUEST_FILE_ACCEPTED (137),
 *   REQUEST_FILE_COMPLETE (145),
 *   CANCEL_REQUEST_FILE_ACCEPTED (142),
 *   CANCEL_REQUEST_FILE_REJECTED (143)
 *                                     KVATI_FTX_REQUEST_DESC; status null
 *   REQUEST_FILE_REJECTED (138),
 *   REQUEST_FILE_FAILED (140)         KVATI_FTX_REQUEST_DESC
 *   REQUEST_FILE_STATUS (139),
 *   REQUEST_FILE_ACKNOWLEDGED (141)   KVATI_FTX_STATUS_DESC; status null
 *   TEXT_MESSAGE (40),
 *   USER_MESSAGE (61)                 for no trading system: the received
 *                                     message (a C++ object of the library,
 *                                     KVATPTextMessage or KVATPUserMessage);
 *                                     status null
 *   SERVICE_EVENT (249)               a KVEventServiceMessage::Event (C++);
 *                                     status null
 * [c] For the component types 7, 8, 10, 11, 16, 17, 18 and 21
 *     (KVATISetComponentType): the KVATI_PRIVATE_LOGIN_INFO_DESC instead.
 *
 * A connection's trading callback:
 *   CONNECTION_ACCEPTED (24),
 *   CONNECTION_MODIFIED (41)          KVATI_INTERNAL_CONNECT_INFO
 *                                     (defaultInstrumentData with 24 only)
 *   CONNECTION_TERMINATED (26),
 *   DISCONNECT_ACCEPTED (27),
 *   DISCONNECT_REJECTED (28)          KVATI_INTERNAL_CONNECT_INFO, the first
 *                                     three members set
 *   CONNECTION_REJECTED (25)          the reply's session id (text); only
 *                                     while the connection has no trading
 *                                     session
 *   the command of a register-broker message, on a broker's trader
 *                                     KVATI_INTERNAL_CONNECT_INFO
 *   SET_EXCHANGE_INFO (166)           KVATI_EXCHANGE_INFO_DESC
 *   STATUS (29)                       (number) KVATI_ERR_TS_OFFLINE,
 *                                     KVATI_ERR_TS_ONLINE: the trading
 *                                     system; KVATI_ERR_TRADE_SUBSYSTEM_OFFLINE,
 *                                     KVATI_ERR_TRADE_SUBSYSTEM_ONLINE: the
 *                                     trading sub-system; other codes: 0
 *   SUBSCRIBE_STATUS (32)             KVATI_ERR_INSTRUMENT_LOST,
 *                                     KVATI_ERR_INSTRUMENT_RESTORED: the
 *                                     instrument's name (text); the
 *                                     trade-subsystem codes: the trading
 *                                     sub-system (number); other codes: the
 *                                     trading system (number)
 *   MARKET_ACCEPTED (4) to CANCEL_MARKET_REJECTED (9), MARKET_REFRESH (33),
 *   MARKET_CREATED (35), MARKET_NOT_EXECUTED (60), MARKET_MOVED (113),
 *   MARKET_EXECUTING (182), MARKET_CANCEL_QUEUED (184),
 *   MAKE_MARKET_MINE_ACCEPTED (228), MAKE_MARKET_MINE_REJECTED (229),
 *   MARKET_NO_MORE_ACCEPTED (238), MARKET_NO_MORE_REJECTED (239)
 *                                     KVATI_MARKET_DESC
 *   ORDER_QUEUED (10) to ORDER_CANCELLED (13), CANCEL_ORDER_ACCEPTED (15),
 *   CANCEL_ORDER_REJECTED (16), ORDER_REFRESH (34), ORDER_TRIGGERED (37),
 *   TRADE_COMPLETE (38), NEW_SALESMAN_ORDER (47) to
 *   SALESMAN_ORDER_TRADE_CONFIRM (52), SALESMAN_ORDER_COMMAND_REJECTED (62),
 *   TRADE_PENDING (65), TRADE_REJECTED (66), TRADE_CHECKOUT_QUEUED (69) to
 *   TRADE_REFUSE_REJECTED (78), ORDER_UNHELD (115), TRADE_CHECKOUT (116),
 *   ORDER_INDICATIVE_EXECUTED (151), POST_TRADE_ACCEPTED (152),
 *   POST_TRADE_REJECTED (153), ORDER_EXECUTING (183),
 *   ORDER_CANCEL_QUEUED (185), POST_HELD_TRADE_ACCEPTED (234),
 *   POST_HELD_TRADE_REJECTED (235), ORDER_NO_MORE_ACCEPTED (240),
 *   ORDER_NO_MORE_REJECTED (241), TRADE_MODIFY_REQUEST_QUEUED (266) to
 *   TRADE_MODIFY_REQUEST_REJECTED (268)
 *                                     KVATI_ORDER_DESC
 *   TRADE_CONFIRMATION (14),
 *   ORDER_HELD (114),
 *   ORDER_BROKER_HELD (128)           KVATI_ORDER_DESC; with the all-trades
 *                                     feed (KVATIEnableAllTradesFeed) a
 *                                     KVATITradeConfirmInfo (C++) that the
 *                                     callback acknowledges
 *   BUSINESS_NAMES (233), before a connection's first 114 or 128
 *                                     KVATI_CHECKOUT_BUSINESS_INFO_DESC
 *   POST_TRADE_GROUP_ACCEPTED (164), POST_TRADE_GROUP_REJECTED (165),
 *   POST_HELD_TRADE_GROUP_ACCEPTED (236), POST_HELD_TRADE_GROUP_REJECTED (237)
 *                                     KVATI_ORDER_GROUP_DESC
 *   CREATE_2_WAY_ORDER_ACCEPTED (222) to DELETE_2_WAY_ORDER_REJECTED (227),
 *   TWO_WAY_ORDER_MODIFIED (230) to TWO_WAY_ORDER_RESUMED (232)
 *                                     KVATI_2WAY_ORDER_DESC
 *   QUERY_ACCEPTED (17),
 *   QUERY_REJECTED (18),
 *   QUERY_INVALIDATED (103)           KVATI_QUERY_RESULT_DESC; a refused
 *                                     query of type 11 to 13 and a rejected
 *                                     date or underlying-instrument query:
 *                                     the KVATI_QUERY_DESC asked
 *   INSTRUMENT_QUERY_COMPLETE (42), TRADE_QUERY_COMPLETE (105),
 *   DATE_QUERY_COMPLETE (264), UNDERLYING_INSTRUMENT_QUERY_COMPLETE (265)
 *                                     the trading system (number)
 *   SUBSCRIBE_ACCEPTED (19), MARKET_DATA_UPDATE (23, a private update too),
 *   INQUIRE_DEPTH_ACCEPTED (63), SUBSCRIBE_TO_SNAPSHOT_ACCEPTED (108),
 *   SET_DATA_FIELDS_ACCEPTED (245), SET_DATA_FIELDS_REJECTED (246)
 *                                     KVATI_INSTRUMENT_DATA_DESC
 *   SUBSCRIBE_REJECTED (20), UNSUBSCRIBE_ACCEPTED (21),
 *   UNSUBSCRIBE_REJECTED (22), INQUIRE_DEPTH_REJECTED (64),
 *   SUBSCRIBE_TO_SNAPSHOT_REJECTED (109), SET_TRADE_ERROR_ACCEPTED (179),
 *   SET_TRADE_ERROR_REJECTED (180), SET_CLEAR_MARKET_ACCEPTED (198),
 *   SET_CLEAR_MARKET_REJECTED (199), DONE_ACCEPTED (247), DONE_REJECTED (248)
 *                                     the instrument's name (text)
 *   SUBSCRIBE_LIST_ACCEPTED (106),
 *   SUBSCRIBE_LIST_REJECTED (107)     KVATI_INSTRUMENT_LIST_DESC
 *   TEXT_NOTIFY (43)                  KVATI_TEXTNOTIFY_DESC
 *   INSTRUMENT_NOTIFY (53)            KVATI_INSTRUMENTNOTIFY_DESC
 *   REFRESH_COMPLETE (36),
 *   DATA_REFRESH_COMPLETE (186)       null
 *   TEXT_MESSAGE (40), USER_MESSAGE (61), HTTP_MESSAGE (136)
 *                                     the received message (a C++ object of
 *                                     the library: KVATPTextMessage,
 *                                     KVATPUserMessage, KVATPHTTPMessage)
 *   GIVEUP_MATRIX_RECEIVED (57)       the matrix's field id (number)
 *   GIVEUP_MATRIX_CHANGED (58),
 *   GIVEUP_MATRIX_DELETED (59)        null
 *   DIRECT_DEALING_SUBMIT_REQUEST_ACCEPTED (79) to
 *   DIRECT_DEALING_REQUEST_EXECUTED (86), DIRECT_DEALING_REQUEST_CREATED (110)
 *   to DIRECT_DEALING_REQUEST_TRADED (112), DIRECT_DEALING_SYSTEM_MESSAGE
 *   (125), REFRESH_DIRECT_DEAL_REQUEST (158)
 *                                     KVATI_DD_REQUEST_DESC
 *   QUOTE_SUBMIT_ACCEPTED (87) to REJECT_QUOTE_REJECTED (100),
 *   QUOTE_CREATED (122) to QUOTE_DELETED (124), REFRESH_DIRECT_DEAL_QUOTE
 *   (159)                             KVATI_DD_QUOTE_DESC
 *   SERVICE_UPDATE (104)              KVATI_SERVICE_LIST_DESC
 *   DIRECT_DEALING_REGISTER_ACCEPTED (126),
 *   DIRECT_DEALING_REGISTER_REJECTED (127)
 *                                     null
 *   DIRECT_DEALING_SYSTEM_ATTRIBUTES (130), after 126
 *                                     KVATI_DD_SYSTEM_ATTRIBUTES_DESC
 *   LEGAL_ENTITY_LIST (129)           KVATI_LEGAL_ENTITY_LIST_DESC
 *   UPDATE_QUOTE_RANK (134)           KVATI_DD_RANK_DESC
 *   TRADING_SESSION_STATUS_NOTIFICATION (135)
 *                                     KVATI_TRADING_SESSION_INFO_DESC
 *   BROKER_LEGAL_ENTITY_REFRESH (119), BROKER_ENABLE_USER (120),
 *   BROKER_DISABLE_USER (121)         KVATI_LE_INFO_DESC
 *   ADD_OBSERVER (156),
 *   REMOVE_OBSERVER (157)             KVATI_OBSERVER_USER_INFO_DESC
 *   SUBSCRIBE_USER_UPDATE (196)       KVATI_SUBSCRIBED_USER_UPDATE_DESC;
 *                                     status null
 *   BACKOFFICE_CHECKOUT_RESPONSE (117),
 *   SWAPSWIRE_RESPONSE (118)          the response (text)
 *   LIST_ACCOUNTS_ACCEPTED (187)      KVATI_EXCHANGE_ACCOUNT_LIST_DESC
 *   LIST_ACCOUNTS_REJECTED (188)      null
 *   GET_ACCOUNT_ACCEPTED (189)        KVATI_EXCHANGE_ACCOUNT_DESC
 *   GET_ACCOUNT_REJECTED (190)        the account's name (text)
 *   USER_TRACE_ROUTE_REPLY (250)      KVATI_MARKET_TRACE_ROUTE_DESC
 *   CREDIT_STATUS_UPDATE (252)        KVATI_CREDIT_STATUS_DESC
 *   CUSTOM_INSTRUMENT_DEFINITION (261)
 *                                     KVATI_CUSTOM_INST_DEFINITION_DESC
 *   CUSTOM_INSTRUMENT_REQUEST_ACCEPTED (262),
 *   CUSTOM_INSTRUMENT_REQUEST_REJECTED (263)
 *                                     KVATI_CUSTOM_INSTRUMENT_DESC
 *   a waterfall message, under its command
 *                                     KVATI_WATERFALL_DESC
 * The rejections that the library itself makes for a request it cannot send
 * carry what the server's rejection of that request carries. */

/* ---- Status and result codes ----
 *
 * The code of a command status (KVATI_CMD_STATUS_DESC) and of an exported
 * function's result. The numbers are part of the interface: applications,
 * logs and peers see them, so they never change. A code names a family of
 * failures; the status text, or KVATIGetLastError, says which one happened.
 * The codes below 1000 are one numbering for the whole system, the library's
 * results and the statuses the servers report alike; one marked "a status"
 * reports a change of state (with STATUS or SUBSCRIBE_STATUS) rather than a
 * failure. */
enum KVATUErrorCode {
    KVATI_ERR_NO_TS_PERMISSION = 1,         /* a trading system the login may not use */
    KVATI_ERR_ALREADY_CONNECTED = 2,        /* a connection or attachment that exists already */
    KVATI_ERR_TS_OFFLINE = 12,              /* a trading system gone off line (a status) */
    KVATI_ERR_TS_ONLINE = 13,               /* a trading system back on line (a status) */
    KVATI_ERR_NOT_CONNECTED = 15,           /* a trading system the login is not connected to */
    KVATI_ERR_MISSING_REQUEST_DATA = 16,    /* a request without the descriptor or block its command needs */
    KVATI_ERR_SESSION_LOST = 18,            /* the connection to the session manager is down */
    KVATI_ERR_SESSION_RESTORED = 19,        /* the connection to the session manager is back (a status) */
    KVATI_ERR_INSTRUMENT_LOST = 20,         /* a subscribed instrument whose data is lost (a subscription status) */
    KVATI_ERR_INSTRUMENT_RESTORED = 21,     /* a subscribed instrument whose data is back (a subscription status) */
    KVATI_ERR_MARKET_FEED_DOWN = 22,        /* the market feed is down (a status) */
    KVATI_ERR_MARKET_FEED_RESTORED = 23,    /* the market feed is back (a status) */
    KVATI_ERR_INTERNAL = 24,                /* a message the receiver could not process (error ratify status) */
    KVATI_ERR_CONNECTION_TERMINATED = 26,   /* a connection the trading system has terminated */
    KVATI_ERR_NOT_DATA_CONTRIBUTOR = 33,    /* a data contribution by a user not permissioned for it */
    KVATI_ERR_TRADE_SUBSYSTEM_OFFLINE = 35, /* a trading sub-system gone off line (a status) */
    KVATI_ERR_TRADE_SUBSYSTEM_ONLINE = 36,  /* a trading sub-system back on line (a status) */
    KVATI_ERR_SERVICE_UNAVAILABLE = 42,     /* a direct-dealing request while the service is not available */
    KVATI_ERR_ACTION_PROHIBITED = 47,       /* a request the login's user type may not make */
    KVATI_ERR_NO_REGISTERED_SOCKETS = 50,   /* the socket-type negotiation found no socket factory */
    KVATI_ERR_INVALID_SOCKET_TYPE = 51,     /* the socket-type handshake failed or was refused */
    KVATI_ERR_SOCKET_TYPE_UNSUPPORTED = 52, /* the peer's socket type is not supported */
    KVATI_ERR_NOT_SUPPORTED = 54,           /* a request this client is set not to serve */
    KVATI_ERR_PASSWORD_MISMATCH = 63,       /* a new password that differs from its confirmation */
    KVATI_ERR_LIST_TOO_LONG = 64,           /* a list subscription of more instruments than one request takes */
    KVATI_ERR_BAD_CONNECTION_MODE = 65,     /* a connection mode that names an unknown socket type */
    KVATI_ERR_CONNECTION_MODE_LOCKED = 66,  /* a connection mode given while a session is open */
    KVATI_ERR_PASSWORD_PENDING = 67,        /* a password change while another is unanswered */
    KVATI_ERR_NOT_AUTHENTICATED = 70,       /* a trading system the login has not connected to */
    KVATI_ERR_NO_PERMISSION = 88,           /* a request the user's permissions or the trading system do not allow */
    KVATI_ERR_ILLEGAL_VALUE = 110,          /* a request holding a value that cannot be sent (a NaN) */
    KVATI_ERR_FILE_WRITE = 112,             /* a log file or directory that cannot be written */
    KVATI_ERR_DIRECTORY_READ = 113,   /* a log directory that does not exist, or a directory that cannot be listed */
    KVATI_ERR_DIRECTORY_CREATE = 114, /* a directory that is not created */
    KVATI_ERR_FILE_ACCESS = 115,      /* a file that cannot be found, read, sent or deleted */
    KVATI_ERR_PASSWORD_RESEMBLES_OLD = 116,  /* a new password that contains the old one */
    KVATI_ERR_HINT_RESEMBLES_PASSWORD = 120, /* a password hint that contains the new password */
    KVATI_ERR_INVALID_USER = 122,            /* a trader the broker login does not hold */
    KVATI_ERR_UPGRADE_IN_PROGRESS = 123,     /* an application release offered while one is pending */
    KVATI_ERR_NO_MEMORY = 128,          /* an object, record, table or message of the engine that cannot be allocated */
    KVATI_ERR_SESSION_EXISTS = 129,     /* a session is open where none may be */
    KVATI_ERR_INSTANCE_COUNT = 130,     /* a second application object */
    KVATI_ERR_NO_SESSION = 132,         /* a request that needs the session manager, without one */
    KVATI_ERR_NO_MESSAGE = 134,         /* no message waiting, or the queue is closed */
    KVATI_ERR_NO_CALLBACK = 135,        /* a request without the callback its replies need */
    KVATI_ERR_NO_SUCH_LOGIN = 136,      /* a message or request whose login cannot be identified */
    KVATI_ERR_UNKNOWN_COMMAND = 138,    /* a command the request does not take */
    KVATI_ERR_LOGIN_EXISTS = 139,       /* a login that exists or is in progress already */
    KVATI_ERR_NO_TS_CONNECTION = 140,   /* a message that reaches no trading-system connection */
    KVATI_ERR_BAD_ADDRESS = 142,        /* a session-manager address without host or valid port */
    KVATI_ERR_CONNECT_FAILED = 143,     /* no connection could be made to the session manager */
    KVATI_ERR_INVALID_ARGUMENT = 144,   /* an argument missing or unusable, or a key that names nothing known */
    KVATI_ERR_NOT_ONLINE = 145,         /* a request on a trading-system connection that is not on line */
    KVATI_ERR_TIMED_OUT = 146,          /* a timed wait that ran out */
    KVATI_ERR_FIELD_NOT_ENCODED = 147,  /* a field to decode that is not encoded, or an id that has no decoder */
    KVATI_ERR_FIELD_DECODE = 148,       /* a field whose length or content cannot be decoded */
    KVATI_ERR_USERDATA_TOO_LONG = 150,  /* user data longer than a descriptor may carry */
    KVATI_ERR_SHORTCODE_TOO_LONG = 151, /* a short code longer than a descriptor may carry */
    KVATI_ERR_GIVEUP_NOT_ENABLED = 152, /* a give-up matrix for a connection without give-up */
    KVATI_ERR_LOGIN_TERMINATED = 153,   /* a reply or request for a login that has ended */
    KVATI_ERR_UNKNOWN_COUNTERPARTY = 154,     /* a direct-dealing counterparty whose legal entity cannot be mapped */
    KVATI_ERR_DOWNLOAD_IN_PROGRESS = 155,     /* a file that a running download concerns */
    KVATI_ERR_NO_PRIMARY_USER = 156,          /* a request only the primary user may make, without one */
    KVATI_ERR_TRADE_NOT_ACKNOWLEDGED = 182,   /* a trade of the all-trades feed the application did not acknowledge */
    KVATI_ERR_INVALID_STATE = 188,            /* a dispatch that failed with an error not of the library */
    KVATI_ERR_REQUEST_IN_PROGRESS = 191,      /* a list request while an earlier one still collects its replies */
    KVATI_ERR_ALLOCATION_INFO_TOO_LONG = 203, /* allocation information longer than a descriptor may carry */
    KVATI_ERR_ALREADY_INITIALISED = 225,      /* a setting that can no longer change once the logs exist */
    KVATI_ERR_TRACE_ROUTE_UNSUPPORTED = 226,  /* a trace route on a trading system that does not support it */
    KVATI_ERR_TRACE_ROUTE_TOO_SOON = 227,     /* a trace route within the time limit of the previous one */

    /* The library's own failures: 10001-10019 of the utilities and the socket
     * layer, 20001-20010 of the message layer. A message call returns one
     * when it stops a message's delivery. */
    KVATU_ERR_LOG_FILE = 10001,             /* a log file cannot be created or opened */
    KVATU_ERR_LOG_DIRECTORY = 10002,        /* a log directory does not exist */
    KVATU_ERR_NO_MEMORY = 10003,            /* a buffer cannot be allocated or grow, or is too large */
    KVATU_ERR_STREAM_SPACE = 10004,         /* packing or reading past the end of a byte stream */
    KVATU_ERR_FIELD_TYPE = 10005,           /* a field type that cannot be packed or read */
    KVATU_ERR_HEADER_LENGTH = 10006,        /* a received header shorter than 15 bytes */
    KVATU_ERR_WRONG_PROTOCOL = 10007,       /* a header of another protocol */
    KVATU_ERR_MINOR_VERSION_LOWER = 10008,  /* the peer's minor version is lower (tolerated) */
    KVATU_ERR_MINOR_VERSION_HIGHER = 10009, /* the peer's minor version is higher (tolerated) */
    KVATU_ERR_MAJOR_VERSION_LOWER = 10010,  /* the peer's major version is lower */
    KVATU_ERR_MAJOR_VERSION_HIGHER = 10011, /* the peer's major version is higher */
    KVATU_ERR_NO_SOCKET_FACTORY = 10012,    /* a socket asked for before any factory was registered */
    KVATU_ERR_HANDSHAKE = 10013,            /* the socket-type handshake failed or was refused */
    KVATU_ERR_PEER_SOCKET_TYPE = 10014,     /* the peer's socket type is not supported or not offered */
    KVATU_ERR_SOCKET_TYPE = 10015,          /* a socket type this application does not support */
    KVATU_ERR_KEY_EXCHANGE = 10016,         /* the enciphered socket's key exchange failed */
    KVATU_ERR_NOT_COMPRESSED = 10017,       /* a byte-stream field without a compressed form */
    KVATU_ERR_NOT_BYTE_STREAM = 10018,      /* a field that is not a byte stream */
    KVATU_ERR_BAD_VALUE = 10019,            /* a value out of range (NaN, beyond a fixed decimal, no free key) */
    KVATP_ERR_INBOUND_HEADER = 20001,       /* a received header too short to make a message of */
    KVATP_ERR_MESSAGE_TYPE = 20002,         /* a message type unknown, or not the creator's own */
    KVATP_ERR_MESSAGE_CREATE = 20004,       /* a message, copy or buffer that could not be made */
    KVATP_ERR_BAD_PARAMETERS = 20006,       /* a message constructor given unusable parameters */
    KVATP_ERR_UNCOMPRESS = 20007,           /* a body that does not inflate to its announced size */
    KVATP_ERR_DECODE = 20008,               /* a recoverable decoding failure, the field skipped */
    KVATP_ERR_PROTOCOL_INIT = 20009,        /* the protocol registry could not be created */
    KVATP_ERR_OUTBOUND_DECODE = 20010       /* a message built for sending was decoded (slow, not wrong) */
};

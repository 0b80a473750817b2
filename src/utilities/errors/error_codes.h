#pragma once
// The error codes of the library, by name. The numbers are part of the
// interface: applications, logs and peers see them, so they never change.
// 10001-10019 belong to the utilities and the socket layer, 20001-20010 to the
// message layer; the codes below 1000 are the status codes that the exported
// functions return. A code names a family of failures; the text of each error
// says which one happened.

enum KVATUErrorCode : int {
    KVATU_ERR_LOG_FILE = 10001,               // a log file cannot be created or opened
    KVATU_ERR_LOG_DIRECTORY = 10002,          // a log directory does not exist
    KVATU_ERR_NO_MEMORY = 10003,              // a buffer cannot be allocated or grow, or is too large
    KVATU_ERR_STREAM_SPACE = 10004,           // packing or reading past the end of a byte stream
    KVATU_ERR_FIELD_TYPE = 10005,             // a field type that cannot be packed or read
    KVATU_ERR_HEADER_LENGTH = 10006,          // a received header shorter than 15 bytes
    KVATU_ERR_WRONG_PROTOCOL = 10007,         // a header of another protocol
    KVATU_ERR_MINOR_VERSION_LOWER = 10008,    // the peer's minor version is lower (tolerated)
    KVATU_ERR_MINOR_VERSION_HIGHER = 10009,   // the peer's minor version is higher (tolerated)
    KVATU_ERR_MAJOR_VERSION_LOWER = 10010,    // the peer's major version is lower
    KVATU_ERR_MAJOR_VERSION_HIGHER = 10011,   // the peer's major version is higher
    KVATU_ERR_NO_SOCKET_FACTORY = 10012,      // a socket asked for before any factory was registered
    KVATU_ERR_HANDSHAKE = 10013,              // the socket-type handshake failed or was refused
    KVATU_ERR_PEER_SOCKET_TYPE = 10014,       // the peer's socket type is not supported or not offered
    KVATU_ERR_SOCKET_TYPE = 10015,            // a socket type this application does not support
    KVATU_ERR_KEY_EXCHANGE = 10016,           // the enciphered socket's key exchange failed
    KVATU_ERR_NOT_COMPRESSED = 10017,         // a byte-stream field without a compressed form
    KVATU_ERR_NOT_BYTE_STREAM = 10018,        // a field that is not a byte stream
    KVATU_ERR_BAD_VALUE = 10019,              // a value out of range (NaN, beyond a fixed decimal, no free key)
    KVATP_ERR_INBOUND_HEADER = 20001,         // a received header too short to make a message of
    KVATP_ERR_MESSAGE_TYPE = 20002,           // a message type unknown, or not the creator's own
    KVATP_ERR_MESSAGE_CREATE = 20004,         // a message, copy or buffer that could not be made
    KVATP_ERR_BAD_PARAMETERS = 20006,         // a message constructor given unusable parameters
    KVATP_ERR_UNCOMPRESS = 20007,             // a body that does not inflate to its announced size
    KVATP_ERR_DECODE = 20008,                 // a recoverable decoding failure, the field skipped
    KVATP_ERR_PROTOCOL_INIT = 20009,          // the protocol registry could not be created
    KVATP_ERR_OUTBOUND_DECODE = 20010,        // a message built for sending was decoded (slow, not wrong)
    KVATI_ERR_NO_TS_PERMISSION = 1,           // a trading system the login may not use
    KVATI_ERR_ALREADY_CONNECTED = 2,          // a connection or attachment that exists already
    KVATI_ERR_NOT_CONNECTED = 15,             // a trading system the login is not connected to
    KVATI_ERR_MISSING_REQUEST_DATA = 16,      // a request without the descriptor or block its command needs
    KVATI_ERR_SESSION_LOST = 18,              // the connection to the session manager is down
    KVATI_ERR_SESSION_RESTORED = 19,          // the connection to the session manager is back (a status)
    KVATI_ERR_INTERNAL = 24,                  // a message the receiver could not process (error ratify status)
    KVATI_ERR_CONNECTION_TERMINATED = 26,     // a connection the trading system has terminated
    KVATI_ERR_NOT_DATA_CONTRIBUTOR = 33,      // a data contribution by a user not permissioned for it
    KVATI_ERR_SERVICE_UNAVAILABLE = 42,       // a direct-dealing request while the service is not available
    KVATI_ERR_ACTION_PROHIBITED = 47,         // a request the login's user type may not make
    KVATI_ERR_NO_REGISTERED_SOCKETS = 50,     // the socket-type negotiation found no socket factory
    KVATI_ERR_INVALID_SOCKET_TYPE = 51,       // the socket-type handshake failed or was refused
    KVATI_ERR_SOCKET_TYPE_UNSUPPORTED = 52,   // the peer's socket type is not supported
    KVATI_ERR_NOT_SUPPORTED = 54,             // a request this client is set not to serve
    KVATI_ERR_PASSWORD_MISMATCH = 63,         // a new password that differs from its confirmation
    KVATI_ERR_LIST_TOO_LONG = 64,             // a list subscription of more instruments than one request takes
    KVATI_ERR_BAD_CONNECTION_MODE = 65,       // a connection mode that names an unknown socket type
    KVATI_ERR_CONNECTION_MODE_LOCKED = 66,    // a connection mode given while a session is open
    KVATI_ERR_PASSWORD_PENDING = 67,          // a password change while another is unanswered
    KVATI_ERR_NOT_AUTHENTICATED = 70,         // a trading system the login has not connected to
    KVATI_ERR_NO_PERMISSION = 88,             // a request the user's permissions or the trading system do not allow
    KVATI_ERR_ILLEGAL_VALUE = 110,            // a request holding a value that cannot be sent (a NaN)
    KVATI_ERR_FILE_WRITE = 112,               // a log file or directory that cannot be written
    KVATI_ERR_DIRECTORY_READ = 113,           // a log directory that does not exist, or a directory that cannot be listed
    KVATI_ERR_DIRECTORY_CREATE = 114,         // a directory that is not created
    KVATI_ERR_FILE_ACCESS = 115,              // a file that cannot be found, read, sent or deleted
    KVATI_ERR_PASSWORD_RESEMBLES_OLD = 116,   // a new password that contains the old one
    KVATI_ERR_HINT_RESEMBLES_PASSWORD = 120,  // a password hint that contains the new password
    KVATI_ERR_INVALID_USER = 122,             // a trader the broker login does not hold
    KVATI_ERR_UPGRADE_IN_PROGRESS = 123,      // an application release offered while one is pending
    KVATI_ERR_NO_MEMORY = 128,                // an object, record, table or message of the engine that cannot be allocated
    KVATI_ERR_SESSION_EXISTS = 129,           // a session is open where none may be
    KVATI_ERR_INSTANCE_COUNT = 130,           // a second application object
    KVATI_ERR_NO_SESSION = 132,               // a request that needs the session manager, without one
    KVATI_ERR_NO_MESSAGE = 134,               // no message waiting, or the queue is closed
    KVATI_ERR_NO_CALLBACK = 135,              // a request without the callback its replies need
    KVATI_ERR_NO_SUCH_LOGIN = 136,            // a message or request whose login cannot be identified
    KVATI_ERR_UNKNOWN_COMMAND = 138,          // a command the request does not take
    KVATI_ERR_LOGIN_EXISTS = 139,             // a login that exists or is in progress already
    KVATI_ERR_NO_TS_CONNECTION = 140,         // a message that reaches no trading-system connection
    KVATI_ERR_BAD_ADDRESS = 142,              // a session-manager address without host or valid port
    KVATI_ERR_CONNECT_FAILED = 143,           // no connection could be made to the session manager
    KVATI_ERR_INVALID_ARGUMENT = 144,         // an argument missing or unusable, or a key that names nothing known
    KVATI_ERR_NOT_ONLINE = 145,               // a request on a trading-system connection that is not on line
    KVATI_ERR_TIMED_OUT = 146,                // a timed wait that ran out
    KVATI_ERR_FIELD_NOT_ENCODED = 147,        // a field to decode that is not encoded, or an id that has no decoder
    KVATI_ERR_FIELD_DECODE = 148,             // a field whose length or content cannot be decoded
    KVATI_ERR_USERDATA_TOO_LONG = 150,        // user data longer than a descriptor may carry
    KVATI_ERR_SHORTCODE_TOO_LONG = 151,       // a short code longer than a descriptor may carry
    KVATI_ERR_GIVEUP_NOT_ENABLED = 152,       // a give-up matrix for a connection without give-up
    KVATI_ERR_LOGIN_TERMINATED = 153,         // a reply or request for a login that has ended
    KVATI_ERR_UNKNOWN_COUNTERPARTY = 154,     // a direct-dealing counterparty whose legal entity cannot be mapped
    KVATI_ERR_DOWNLOAD_IN_PROGRESS = 155,     // a file that a running download concerns
    KVATI_ERR_NO_PRIMARY_USER = 156,          // a request only the primary user may make, without one
    KVATI_ERR_TRADE_NOT_ACKNOWLEDGED = 182,   // a trade of the all-trades feed the application did not acknowledge
    KVATI_ERR_INVALID_STATE = 188,            // a dispatch that failed with an error not of the library
    KVATI_ERR_REQUEST_IN_PROGRESS = 191,      // a list request while an earlier one still collects its replies
    KVATI_ERR_ALLOCATION_INFO_TOO_LONG = 203, // allocation information longer than a descriptor may carry
    KVATI_ERR_ALREADY_INITIALISED = 225,      // a setting that can no longer change once the logs exist
    KVATI_ERR_TRACE_ROUTE_UNSUPPORTED = 226,  // a trace route on a trading system that does not support it
    KVATI_ERR_TRACE_ROUTE_TOO_SOON = 227,     // a trace route within the time limit of the previous one
};

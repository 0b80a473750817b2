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
// The rows are those of the C interface (api/descriptors/command_codes.h),
// which names them for applications as KVATI_USER_CMD_<NAME> and
// KVATI_SYSTEM_CMD_<NAME>. They are the name maps too: command_names.cpp
// builds KVATPNameMap::UserCommandToString and SystemCommandToString from
// them, so that a constant and its text cannot part.
//
// Constants only: safe to read from any thread.

#include "api/descriptors/command_codes.h"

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

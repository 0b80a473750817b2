#pragma once
// The description that the exchange account and two-way order messages give
// of their command at levels 1 and 2: the command's display name by the
// direction the message travels, and the session it concerns. Reentrant.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/text/string_value.h"

// Level 1: the command's name among the user commands for route type 1 (TS
// Post), among the system commands for route type 2 (TS Notify), and
// "Unexpected route type" for any other. Level 2: the name as at level 1
// (nothing for another route type), " Session " and the message's session id
// or "unknown". Other levels give the empty text.
OMBX_EXPORT KVATUString KVATPDescribeCommand(KVATPRoutableMessage& m, KVATUMessage::DescribeLevel_e level,
                                             unsigned int command);

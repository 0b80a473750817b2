#pragma once
// The check that every message creator makes of the type it is called with,
// and the policies by which a creator answers a type other than its class's
// own. Stateless; safe from any thread.

#include "platform/export.h"

// What a creator does when it is called with another type than its class's own.
enum class KVATPWrongType {
    LoggedBuilt,             // error 20002 recorded (level ERROR), message built
    LoggedBuiltInformation,  // the same at level INFORMATION
    LoggedNull,              // error 20002 recorded (level ERROR), null answered
    Thrown,                  // KVATUException 20002 thrown, nothing built
    Ignored                  // the type is not looked at
};

// The check a creator makes first: true when it is to build its message.
// A wrong type is reported as "Invalid message type [<type>] Expecting [<id>]"
// according to the policy (Thrown throws it).
OMBX_EXPORT bool KVATPCheckCreatorType(unsigned short type, unsigned short id, KVATPWrongType policy);

#pragma once
// libOMBX, the library's start-up counter. Every unit that includes this
// header holds one static counter object, constructed before the unit's own
// static objects; the first counter of the process initialises the library
// (installs the message catalogue in the protocol registry and builds the
// registry, registers the library with the application-information
// registry, starts the socket layer) and the last one destroyed removes the
// registration.
//
// The counter runs only during the loader's static initialisation and
// termination, on one thread.

#include "platform/export.h"

#include <cstdint>

class OMBX_EXPORT libOMBX {
public:
    libOMBX();
    ~libOMBX();
    // Copies count nothing: only constructed and destroyed counters do.
    libOMBX(const libOMBX&) {}
    libOMBX& operator=(const libOMBX&) { return *this; }

private:
    static void Init(const char* name);
    static void Cleanup(const char* name);

    static int32_t sm_iCount_;
};

static libOMBX libOMBXStartupCounter;

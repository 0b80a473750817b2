#pragma once
// The connections' classes as the factory a login builds its own
// connections with (engine/logins/trading_connection.h). The application
// object hands it to the manager; the engine names no connection class.
// Constant: any thread.

#include "engine/logins/trading_connection.h"
#include "platform/export.h"

// The one factory, built on first use; it lives until the process ends.
OMBX_EXPORT const KVATIConnectionFactory& KVATIStandardConnectionFactory();

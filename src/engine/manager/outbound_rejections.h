#pragma once
// The local rejection of a request that could not be sent to the session
// manager: the reply a refusing session manager would have sent, so that the
// application's callbacks report the request as failed. Used by the
// manager's outbound flow when the connection is lost; any thread.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"

#include <string>

class KVATPMessage;

// Code 18, "Connection to session manager is down": the status of every
// rejection and of the final status reply.
OMBX_EXPORT KVATI_CMD_STATUS_DESC* KVATISessionLostStatus();

// The reply rejecting request, or null when its type gets none; line is
// set to the recovery-topic line of the rejection (empty for none). Throws
// KVATUException when the reply cannot be built.
OMBX_EXPORT KVATPMessage* KVATIBuildRejection(KVATPMessage& request, std::string& line);

// The system reply 29 that ends a pass of rejections.
OMBX_EXPORT KVATPMessage* KVATIBuildSessionLostStatus();

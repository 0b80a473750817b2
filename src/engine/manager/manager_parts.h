#pragma once
// What the sources of the manager (manager*.cpp) share: the texts of its log
// lines and its one way to refuse a request for an unknown login. Nothing
// else includes this header.

#include "engine/common/api_topics.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_message.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"

#include <string>

namespace {

inline std::string Name(KVATPMessage& message) { return message.GetName(true).c_str(); }

inline std::string SessionIdText(const char* sid)
{
    return KVATPNameMap::GetPrintString(sid != nullptr && *sid != '\0' ? sid : nullptr);
}

inline void LogFlowTopicLine(const std::string& line) { KVATILogTopicLine(API_FLOW_TOPIC, line); }

inline void LogSessionTopicLine(const std::string& line) { KVATILogTopicLine(API_SESSION_TOPIC, line); }

[[noreturn]] inline void ThrowNoLogin(const std::string& text, KVATUErr::ErrorLevel level = KVATUErr::WARNING)
{
    throw KVATUException(KVATI_ERR_NO_SUCH_LOGIN, level, text.c_str());
}

inline const char* SafeText(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

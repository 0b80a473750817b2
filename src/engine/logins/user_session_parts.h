#pragma once
// What the sources of the login (user_session*.cpp) share: the texts of its
// log lines and its one way to throw. Nothing else includes this header.

#include "api/descriptors/base_descriptors.h"
#include "protocol/core/name_map.h"
#include "utilities/errors/errors.h"

#include <cstdio>
#include <string>

namespace {

inline std::string Hex(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned int>(code));
    return text;
}

// " [0x<code> - <name> - <text>]"; nothing for code 0.
inline std::string StatusText(const KVATI_CMD_STATUS_DESC* status)
{
    if (status == nullptr || status->status == 0)
        return std::string();
    std::string out = " [0x" + Hex(status->status) + " - " + KVATPNameMap::StatusToString(status->status);
    if (status->text != nullptr)
        out += std::string(" - ") + status->text;
    return out + "]";
}

[[noreturn]] inline void Throw(int code, const std::string& text, KVATUErr::ErrorLevel level = KVATUErr::ERROR)
{
    throw KVATUException(code, level, text.c_str());
}

}  // namespace

/*
 * One helper runs either reentrant C library converter and turns its null result into false.
 */
#include "platform/calendar.h"

namespace {

using Converter = std::tm* (*)(const time_t*, std::tm*);

bool convert(Converter converter, int64_t seconds, std::tm& out)
{
    time_t t = static_cast<time_t>(seconds);
    // Converting into a local keeps a failed call from leaving the caller's value half written.
    std::tm result{};
    if (converter(&t, &result) == nullptr) {
        return false;
    }
    out = result;
    return true;
}

}  // namespace

bool OMBXConvertLocalTime(int64_t seconds, std::tm& out) { return convert(localtime_r, seconds, out); }

bool OMBXConvertUtcTime(int64_t seconds, std::tm& out) { return convert(gmtime_r, seconds, out); }

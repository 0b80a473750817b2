#pragma once
// Golden rows of the routing fields that the trading messages write ahead of
// their bodies, for the tables of record_test_support.h.

#include "protocol/core/routable_message.h"
#include "support/record_test_support.h"

#include <string>
#include <vector>

// The session form's head for a route list of one id pair: TS_SESSION_LIST,
// SESSIONID, TS_ID, ROUTE_TYPE and, for an answer (route type 2),
// DESTINATION 2 (the user list).
inline std::vector<KVWritten> KVSessionHead(unsigned int routeType, const char* sessionId = "S1", unsigned int tsId = 7)
{
    typedef KVATPRoutableMessage R;
    std::vector<KVWritten> head = {{R::TS_SESSION_LIST, KVATUField::ByteStream, "{2}"},
                                   {R::SESSIONID, KVATUField::String, sessionId},
                                   {R::TS_ID, KVATUField::UInt32, std::to_string(tsId)},
                                   {R::ROUTE_TYPE, KVATUField::Byte, std::to_string(routeType)}};
    if (routeType == R::TS_NOTIFY)
        head.push_back({R::DESTINATION, KVATUField::Byte, "2"});
    return head;
}

// `a` followed by `b`.
inline std::vector<KVWritten> KVJoined(std::vector<KVWritten> a, const std::vector<KVWritten>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

#pragma once
// The answer to a lookup by name that a scan of a protocol's tables in id
// order gives, for the tests that hold the name index against it.

#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace wire_test {

inline const KVATUFieldDesc* ScanFieldName(const KVATUProtocol& p, const char* name) {
    for (unsigned int id = 0; id < KVATUProtocol::sm_uiMaxFields; ++id)
        if (const KVATUFieldDesc* d = p.GetFieldDesc(static_cast<unsigned short>(id)))
            if (std::strcmp(d->GetName().c_str(), name) == 0) return d;
    return nullptr;
}

inline const KVATUMessageDesc* ScanMessageName(const KVATUProtocol& p, const char* name) {
    for (unsigned int id = 0; id < KVATUProtocol::sm_uiMaxMessages; ++id)
        if (const KVATUMessageDesc* d = p.GetMessageDesc(static_cast<unsigned short>(id)))
            if (std::strcmp(d->GetName(), name) == 0) return d;
    return nullptr;
}

// Every registered name, and each of `others`, looked up both ways.
inline void ExpectLookupsAsTheScan(const KVATUProtocol& p, const std::set<std::string>& others) {
    std::set<std::string> fields = others, messages = others;
    for (unsigned int id = 0; id < KVATUProtocol::sm_uiMaxFields; ++id) {
        if (const KVATUFieldDesc* d = p.GetFieldDesc(static_cast<unsigned short>(id)))
            fields.insert(d->GetName().c_str());
        if (const KVATUMessageDesc* d = p.GetMessageDesc(static_cast<unsigned short>(id)))
            messages.insert(d->GetName());
    }
    for (const std::string& name : fields)
        EXPECT_EQ(ScanFieldName(p, name.c_str()), p.GetFieldDesc(name.c_str())) << "field " << name;
    for (const std::string& name : messages)
        EXPECT_EQ(ScanMessageName(p, name.c_str()), p.GetMessageDesc(name.c_str())) << "message " << name;
}

}  // namespace wire_test

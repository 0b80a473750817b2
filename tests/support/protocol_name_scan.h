#pragma once
// The answers to lookups by name that a scan of a protocol's tables in id
// order gives, for the tests that hold the name index against them.

#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace wire_test {

// Every registered name, and each of `others`, looked up by the protocol and
// by one pass over the tables in id order, where the first descriptor of a
// name is the one a scan finds.
inline void ExpectLookupsAsTheScan(const KVATUProtocol& p, const std::set<std::string>& others)
{
    std::map<std::string, const KVATUFieldDesc*> fields;
    std::map<std::string, const KVATUMessageDesc*> messages;
    for (unsigned int id = 0; id < KVATUProtocol::sm_uiMaxFields; ++id) {
        if (const KVATUFieldDesc* d = p.GetFieldDesc(static_cast<unsigned short>(id)))
            fields.emplace(d->GetName().c_str(), d);
        if (const KVATUMessageDesc* d = p.GetMessageDesc(static_cast<unsigned short>(id)))
            messages.emplace(d->GetName(), d);
    }
    for (const std::string& name : others) {
        fields.emplace(name, nullptr);
        messages.emplace(name, nullptr);
    }
    for (const auto& f : fields)
        EXPECT_EQ(f.second, p.GetFieldDesc(f.first.c_str())) << "field " << f.first;
    for (const auto& m : messages)
        EXPECT_EQ(m.second, p.GetMessageDesc(m.first.c_str())) << "message " << m.first;
}

}  // namespace wire_test

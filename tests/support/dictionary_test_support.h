#pragma once
// Checks shared by the dictionary tests: every table entry that is the first
// registration of its id is found in the registry with its name, type and
// protocol part.

#include "protocol/core/field_dictionary.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>

struct DictionaryPart {
    KVATPFieldDictionary fields;
    unsigned int part;
};

struct DictionaryCounts {
    unsigned int registrations = 0;
    unsigned int repeats = 0;  // registrations of an id seen before
};

inline DictionaryCounts ExpectFirstRegistrationsRegistered(const KVATUProtocol& registry,
                                                           std::initializer_list<DictionaryPart> parts)
{
    DictionaryCounts counts;
    for (const DictionaryPart& p : parts) {
        std::map<unsigned int, const KVATPFieldDictionaryEntry*> first;
        for (const KVATPFieldDictionaryEntry& e : p.fields) {
            ++counts.registrations;
            if (!first.emplace(e.id, &e).second)
                ++counts.repeats;
        }
        for (const auto& [id, e] : first) {
            const KVATUFieldDesc* d = registry.GetFieldDesc(static_cast<unsigned short>(id));
            EXPECT_NE(d, nullptr) << std::hex << id;
            if (d == nullptr)
                continue;
            EXPECT_STREQ(d->GetName().c_str(), e->name) << std::hex << id;
            EXPECT_EQ(d->GetType(), e->type) << std::hex << id;
            EXPECT_EQ(d->GetPart(), p.part) << std::hex << id;
        }
    }
    return counts;
}

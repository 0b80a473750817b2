/*
 * Exercises session ids made of two 32-bit words, and the two singleton allocators that hand them
 * out. The newer word holds the entity in its upper 16 bits and the user below; the legacy word
 * holds the entity from bit 20 upwards. The first tests cover what follows from the words:
 * validity, text, hash, equality and the wire fields. The later ones drain and refill the
 * allocators, whose state lives in a static instance, so the order of allocations and releases
 * within a test decides the expected numbers. The Fresh helper keeps that state from passing from
 * one test to the next.
 */
#include "protocol/core/ts_session_id.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/routable_message.h"
#include "support/error_test_support.h"
#include "utilities/containers/hash_table.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The fields of a stream as (id, 32-bit value) pairs.
std::vector<std::pair<unsigned short, unsigned int>> Fields(KVATUByteStream& s)
{
    // The pairs keep stream order, so a comparison with an expected list checks the order of the
    // fields as well as their values.
    std::vector<std::pair<unsigned short, unsigned int>> out;
    // Reading starts from the first field again, since the stream has just been written to by the
    // caller.
    s.Start();
    for (unsigned int i = 0; i < s.GetNumFields(); ++i) {
        KVATPField f;
        f << s;
        out.emplace_back(f.Id(), f.ValueUInt32Safe());
    }
    return out;
}

using Pairs = std::vector<std::pair<unsigned short, unsigned int>>;

}  // namespace

TEST(TSSessionId, DerivedPropertiesOfEachForm)
{
    // The expected values show which word wins. The newer word supplies entity, user and hash when
    // it is not zero: 0x00030004 gives entity 3 and user 4 even though the legacy word says 5 and
    // 7. Only with a zero newer word does the legacy word count, so 5 * 1048576 + 7 gives entity
    // 5, user 7 and the hash 5242887.
    struct Case {
        const char* what;
        KVATPTSSessionId id;
        bool valid, legacy;
        unsigned short entity, user;
        unsigned int hash;
        const char* text;
    };
    // Text is parsed as "newer:legacy" in decimal, the same form that AsString writes. A part that
    // is missing or not a number becomes 0, so "9:z" keeps its 9 and "x" ends as the empty id.
    // "12:34" has entity 0 and user 12, because 12 does not reach the upper 16 bits, and is valid
    // all the same.
    const Case cases[] = {
        {"entity and user", KVATPTSSessionId(static_cast<unsigned short>(1), static_cast<unsigned short>(2), 0u), true,
         false, 1, 2, 65538, "65538:0"},
        {"legacy only", KVATPTSSessionId(5u * 1048576u + 7u), true, true, 5, 7, 5242887, "0:5242887"},
        {"both words", KVATPTSSessionId(0x00030004u, 5u * 1048576u + 7u), true, false, 3, 4, 0x00030004,
         "196612:5242887"},
        {"empty", KVATPTSSessionId(), false, false, 0, 0, 0, "0:0"},
        {"text", KVATPTSSessionId("12:34"), true, false, 0, 12, 12, "12:34"},
        {"text not a number", KVATPTSSessionId("x"), false, false, 0, 0, 0, "0:0"},
        {"text id word only", KVATPTSSessionId("77"), true, false, 0, 77, 77, "77:0"},
        {"text without legacy digits", KVATPTSSessionId("9:z"), true, false, 0, 9, 9, "9:0"},
        {"null text", KVATPTSSessionId(static_cast<const char*>(nullptr)), false, false, 0, 0, 0, "0:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.valid, c.id.IsValid());
        EXPECT_EQ(c.legacy, c.id.IsLegacy());
        EXPECT_EQ(c.entity, c.id.GetEntityId());
        EXPECT_EQ(c.user, c.id.GetUserId());
        EXPECT_EQ(c.hash, KVATPTSSessionId::hash(c.id));
        EXPECT_EQ(std::string(c.text), c.id.AsString().c_str());
        std::ostringstream os;
        os << c.id;
        EXPECT_EQ(c.text, os.str());
    }
}

TEST(TSSessionId, EqualityComparesLegacyWordsWhenEitherIsLegacy)
{
    // An id is legacy when its newer word is 0. Such an id has nothing to compare there, so the
    // legacy words decide for the pair. The relation is not transitive: two full ids with the same
    // newer word are equal to each other, yet only one of them may equal a given legacy id.
    const KVATPTSSessionId legacy(5242887u);
    EXPECT_EQ(legacy, KVATPTSSessionId(0x10002u, 5242887u));  // any id word
    EXPECT_NE(legacy, KVATPTSSessionId(0x10002u, 5242888u));
    // Two full ids: the id words decide, whatever the legacy words.
    EXPECT_EQ(KVATPTSSessionId(0x10002u, 1u), KVATPTSSessionId(0x10002u, 2u));
    EXPECT_NE(KVATPTSSessionId(0x10002u, 1u), KVATPTSSessionId(0x10003u, 1u));
    EXPECT_EQ(KVATPTSSessionId(), KVATPTSSessionId());
}

TEST(TSSessionId, KeysADictionaryByItsHash)
{
    KVATPTSSessionIdDictionary<int> d;
    // The key is later looked up with 99 as its legacy word. That works because neither the hash,
    // 65538, nor the equality of two full ids takes in the legacy word.
    d.insertKeyAndValue(KVATPTSSessionId(0x10002u, 0u), 1);
    // This key has no newer word, so its hash is the legacy word itself and it is looked up in the
    // same form.
    d.insertKeyAndValue(KVATPTSSessionId(5242887u), 2);
    int value = 0;
    EXPECT_TRUE(d.findValue(KVATPTSSessionId(0x10002u, 99u), value));
    EXPECT_EQ(1, value);
    EXPECT_TRUE(d.findValue(KVATPTSSessionId(5242887u), value));
    EXPECT_EQ(2, value);
}

TEST(TSSessionId, SerialisesLegacyWordFirstAndOnlyNonZeroWords)
{
    // Field 0xFF0C carries the legacy word and 0xFF9E the newer one. A zero word is left out, so
    // the empty id writes no field at all.
    struct Case {
        KVATPTSSessionId id;
        Pairs fields;
    };
    const Case cases[] = {
        {KVATPTSSessionId(0x10002u, 0u), {{0xFF9E, 0x10002}}},
        {KVATPTSSessionId(0x10002u, 7u), {{0xFF0C, 7}, {0xFF9E, 0x10002}}},
        {KVATPTSSessionId(7u), {{0xFF0C, 7}}},
        {KVATPTSSessionId(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.AsString().c_str());
        KVATUByteStream s;
        c.id.Serialise(s);
        EXPECT_EQ(c.fields, Fields(s));

        KVATPProtocol::Instance();
        std::unique_ptr<KVATPRoutableMessage> m(
            new KVATPRoutableMessage(12u, KVATPRoutableMessage::TS_NOTIFY, 10u, KVATPRoutableMessage::ALL_USERS));
        // A new message may already hold fields of its own, so the test measures growth and not
        // the total.
        const unsigned short before = m->GetNumFields();
        c.id.Serialise(*m);
        EXPECT_EQ(before + c.fields.size(), m->GetNumFields());
    }
}

TEST(TSSessionId, DecodesOnlyItsOwnFields)
{
    KVATPTSSessionId id;
    EXPECT_TRUE(id.Decode(KVATPField(0xFF0C, 5u, KVATUField::UInt32)));
    EXPECT_TRUE(id.Decode(KVATPField(0xFF9E, 7u, KVATUField::UInt32)));
    // A foreign field is refused and leaves both words as they were, which the two checks below
    // confirm. The words also arrive independently, so an id can be put together from fields that
    // come one at a time.
    EXPECT_FALSE(id.Decode(KVATPField(0xFF09, 9u, KVATUField::UInt32)));
    EXPECT_EQ(7u, id.GetExtSessionId());
    EXPECT_EQ(5u, id.GetLegacyId());
}

// ---------------------------------------------------------------- allocators

namespace {

// Fresh singletons for each test.
template <class Allocator>
struct Fresh {
    // Instance() creates the allocator if there is none, so the delete always has an object to
    // work on. It relies on the allocator's destructor resetting sm_pInstance, after which the
    // next Instance() call builds an empty allocator.
    Fresh() { delete Allocator::Instance(); }
    // This reads the static pointer directly, so that an allocator is not created merely to be
    // destroyed. Deleting a null pointer does nothing, which covers a test that never used the
    // allocator.
    ~Fresh() { delete Allocator::sm_pInstance; }
    Allocator& operator*() const { return *Allocator::Instance(); }
};

}  // namespace

TEST(TSSessionIdAllocator, FirstSessionIsEntityOneAndIsReusedAfterRelease)
{
    Fresh<KVATPTSSessionIdAllocator> a;
    const KVATPTSSessionId first = (*a).AllocateSession(3);
    // 65536 is 1 << 16, entity 1 with user 0. The legacy word below is (1 << 20) + (3 << 12) =
    // 1048576 + 12288 = 1060864, where 3 is the tag passed in.
    EXPECT_EQ(65536u, first.GetExtSessionId());
    EXPECT_EQ(1060864u, first.GetLegacyId());
    (*a).ReleaseSession(first);
    const KVATPTSSessionId again = (*a).AllocateSession(3);
    EXPECT_EQ(first.GetExtSessionId(), again.GetExtSessionId());
    EXPECT_EQ(first.GetLegacyId(), again.GetLegacyId());
}

TEST(TSSessionIdAllocator, PastTheLegacyLimitUsesKeysWithBitThreeSet)
{
    Fresh<KVATPTSSessionIdAllocator> a;
    KVATPTSSessionId id;
    // The keys start at 0 and an entity is its key plus one, so the 4,096th call takes key 4095
    // and gives entity 4096. That number does not fit the 12 entity bits of a legacy word, hence
    // the legacy word of 0.
    for (unsigned int i = 0; i < 4096; ++i)
        id = (*a).AllocateSession(0);
    EXPECT_EQ(4096u, id.GetEntityId());
    EXPECT_EQ(0u, id.GetLegacyId());
    // Keys 4096 to 4103 have bit 3 clear and are passed over. Keys 4104 to 4111 have it set and
    // give the entities 4105 to 4112; the next such key is 4120, which gives 4121.
    for (unsigned int entity = 4105; entity <= 4112; ++entity)
        EXPECT_EQ(entity, (*a).AllocateSession(0).GetEntityId());
    EXPECT_EQ(4121u, (*a).AllocateSession(0).GetEntityId());
}

TEST(TSSessionIdAllocator, ExhaustionThrowsInsteadOfHandingOutAnInvalidId)
{
    Fresh<KVATPTSSessionIdAllocator> a;
    unsigned int handedOut = 0;
    // The loop has no end of its own and leaves only through the exception. If the assertion
    // inside fails it returns from the lambda alone, and the check of e.thrown then stops the
    // test.
    const KVThrown e = ErrorOf([&] {
        for (;;) {
            const KVATPTSSessionId id = (*a).AllocateSession(0);
            ASSERT_TRUE(id.IsValid());
            ++handedOut;
        }
    });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(10019, e.code);
    // Keys 0-4,095 and the keys of 4,096-65,534 with bit 3 set.
    EXPECT_EQ(4096u + 30719u, handedOut);
    // The range 4,096 to 65,535 has 30,720 keys with bit 3 set. The last, 65,535, is not used, as
    // its entity would be 65,536 and would wrap to 0 in 16 bits. That leaves 34,815 ids, which
    // must agree with the published limit.
    EXPECT_EQ(KVATPTSSessionIdAllocator::sm_usMaxUsers, handedOut);
}

TEST(TSSessionIdAllocator, TagCannotReachTheEntityBits)
{
    Fresh<KVATPTSSessionIdAllocator> a;
    // 300 is 256 + 44. The expected legacy word carries the 44 in bits 12 to 19, directly below
    // the entity.
    const KVATPTSSessionId id = (*a).AllocateSession(300);
    EXPECT_EQ(1u, KVATPTSSessionId(id.GetLegacyId()).GetEntityId());
    EXPECT_EQ((1u << 20) | (44u << 12), id.GetLegacyId());
}

TEST(TSSessionIdAllocator, ReleasingInvalidOrEntityZeroIdsFreesNothing)
{
    Fresh<KVATPTSSessionIdAllocator> a;
    const KVATPTSSessionId first = (*a).AllocateSession(0);
    (*a).ReleaseSession(KVATPTSSessionId());
    (*a).ReleaseSession(KVATPTSSessionId(5u, 0u));  // entity 0
    // Entity 1 is still held, so the next id is 2. An entity of 0 has no key, since a key is the
    // entity minus one.
    EXPECT_EQ(2u, (*a).AllocateSession(0).GetEntityId());
    (*a).ReleaseSession(first);
    // The lowest free key is handed out first, so the released entity 1 comes before the unused 3.
    EXPECT_EQ(1u, (*a).AllocateSession(0).GetEntityId());
}

TEST(TSLegacyIdAllocator, Answers4095LegacyIdsThenInvalidOnesLeavingTheKeyFree)
{
    Fresh<KVATPTSLegacyIdAllocator> a;
    // These ids consist of the legacy word alone: entity from bit 20, tag 2 from bit 12. Entity
    // 4095 is the largest that 12 bits can hold, so the calls after the loop answer with an
    // invalid id, where the other allocator would go on to larger entities.
    for (unsigned int entity = 1; entity <= 4095; ++entity) {
        const KVATPTSSessionId id = (*a).AllocateSession(2);
        ASSERT_TRUE(id.IsLegacy());
        ASSERT_EQ(entity, id.GetEntityId());
        ASSERT_EQ((entity << 20) | (2u << 12), id.GetLegacyId());
    }
    EXPECT_FALSE((*a).AllocateSession(2).IsValid());
    EXPECT_FALSE((*a).AllocateSession(2).IsValid());  // the key was given back, not lost
    (*a).ReleaseSession(KVATPTSSessionId(7u << 20));
    // Entity 7 was allocated with tag 2 but released through an id with tag 0. The release
    // therefore goes by the entity and ignores the tag.
    EXPECT_EQ(7u, (*a).AllocateSession(0).GetEntityId());
}

TEST(TSLegacyIdAllocator, DeletingTheSingletonClearsIt)
{
    // The raw pointer is used here without Fresh, since the test itself destroys the singleton and
    // then looks at the static pointer. Fresh depends on this same behaviour.
    KVATPTSLegacyIdAllocator* a = KVATPTSLegacyIdAllocator::Instance();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, KVATPTSLegacyIdAllocator::Instance());
    delete a;
    EXPECT_EQ(nullptr, KVATPTSLegacyIdAllocator::sm_pInstance);
}

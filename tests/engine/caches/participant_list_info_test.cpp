/*
 * Checks who takes part in something and how that relates to a given id. Legal entities own users
 * stored by number, and each user points back to its entity, so copying an entity has to redirect
 * those pointers. The list info answers from the list set for an id or, failing that, from the
 * default list, and its predicates look at owners, related ids and states. P and List build such
 * lists from compact rows. Copies and assignments are changed or outlive their source to show that
 * nothing is shared.
 */
#include "engine/caches/participant_list_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The texts are stored as plain pointers, so the arguments must stay alive while the descriptor is
// in use; the tests pass literals.
KVATI_USER_INFO_DESC User(const char* name, unsigned int number, const char* code = "C")
{
    KVATI_USER_INFO_DESC d{};
    d.userName = name;
    d.fullUserName = "Full Name";
    d.userNumber = number;
    d.managedUserType = 4;
    d.userCode = code;
    return d;
}

TEST(ParticipantLegalEntity, SetUserReplacesByNumberAndIgnoresNumberZero)
{
    KVATIParticipantLegalEntityInfo le("Bank", "BK", "B1", 12);
    le.setUser(User("first", 3));
    // Same number as before, so this user replaces the first one and is not added beside it.
    le.setUser(User("second", 3));
    // Number 0 is ignored, which is why getUser(0) gives null below.
    le.setUser(User("nobody", 0));
    const KVATIParticipantUserInfo* u = le.getUser(3);
    ASSERT_NE(nullptr, u);
    EXPECT_STREQ("second", u->getName());
    EXPECT_STREQ("Full Name", u->getFullName());
    EXPECT_STREQ("C", u->getUserCode());
    EXPECT_EQ(3u, u->getUserNum());
    EXPECT_EQ(4u, u->getUserType());
    EXPECT_EQ(&le, u->getLegalEntity());
    EXPECT_EQ(nullptr, le.getUser(0));

    // Zeroed, so its text pointers are null; the stored user reads them back as empty strings.
    KVATI_USER_INFO_DESC blank{};
    blank.userNumber = 5;
    le.setUser(blank);
    EXPECT_STREQ("", le.getUser(5)->getName());
    EXPECT_STREQ("", le.getUser(5)->getUserCode());
}

TEST(ParticipantLegalEntity, SetDetailsReplacesOnlyTheTextsGiven)
{
    KVATIParticipantLegalEntityInfo le(nullptr, "BK", nullptr, 12);
    EXPECT_STREQ("", le.getName());
    // A null argument leaves the text as it was: the short name stays BK while name and code are
    // filled in.
    le.setDetails("Bank", nullptr, "B1");
    EXPECT_STREQ("Bank", le.getName());
    EXPECT_STREQ("BK", le.getShortName());
    EXPECT_STREQ("B1", le.getCode());
    EXPECT_EQ(12u, le.getLegalEntityId());
}

TEST(ParticipantLegalEntity, ACopyOwnsItsUsers)
{
    KVATIParticipantLegalEntityInfo original("Bank", "BK", "B1", 12);
    original.setUser(User("alice", 1));
    KVATIParticipantLegalEntityInfo copy(original);
    copy.setUser(User("bob", 1));
    EXPECT_STREQ("alice", original.getUser(1)->getName());
    EXPECT_STREQ("bob", copy.getUser(1)->getName());
    // A copied user has to point to the new entity; a pointer to the source would dangle once that
    // is destroyed.
    EXPECT_EQ(&copy, copy.getUser(1)->getLegalEntity());

    KVATIParticipantLegalEntityInfo assigned("Other", "", "", 1);
    // The target starts with a user that the source lacks, so its absence afterwards shows that
    // assignment replaces the users and does not merge them.
    assigned.setUser(User("carol", 2));
    assigned = original;
    EXPECT_EQ(nullptr, assigned.getUser(2));
    EXPECT_STREQ("alice", assigned.getUser(1)->getName());
    EXPECT_EQ(&assigned, assigned.getUser(1)->getLegalEntity());
    EXPECT_STREQ("Bank", assigned.getName());
}

// One participant: its owner id, its related ids (none when null) and its
// states (none when empty).
struct P {
    unsigned int owner;
    // Makes P movable but not copyable, so the tests fill their vectors with push_back and not
    // from a braced list of rows.
    std::unique_ptr<std::vector<unsigned int>> related;
    std::vector<std::pair<int, int>> states;
};

// Fills a list of fixed size in place. The optional parts stay null unless the row supplies them,
// so a null related and an empty one give different participants. The rows are only read and can
// be used for several lists.
std::unique_ptr<ParticipantList> List(const std::vector<P>& ps)
{
    std::unique_ptr<ParticipantList> list(new ParticipantList(static_cast<unsigned int>(ps.size())));
    for (unsigned int i = 0; i < ps.size(); ++i) {
        ParticipantInfo& p = (*list)[i];
        p.ownerId = ps[i].owner;
        if (ps[i].related) {
            p.relatedIds.reset(new ParticipantInfo::RelatedIds());
            for (unsigned int id : *ps[i].related)
                p.relatedIds->insert(id);
        }
        if (!ps[i].states.empty()) {
            p.states.reset(new ParticipantInfo::States());
            for (const auto& s : ps[i].states)
                p.states->insertKeyAndValue(s.first, s.second);
        }
    }
    return list;
}

std::unique_ptr<std::vector<unsigned int>> Ids(std::vector<unsigned int> ids)
{
    return std::unique_ptr<std::vector<unsigned int>>(new std::vector<unsigned int>(std::move(ids)));
}

// The case table fills this by position, so the order of the members matters.
struct Answers {
    bool allMine, partialMine, allMyLE, partialMyLE, gtu;
};

Answers Ask(const KVATIParticipantListInfo& info, unsigned int id)
{
    return {info.IsAllMine(id), info.IsPartialMine(id), info.IsAllMyLE(id), info.IsPartialMyLE(id),
            info.HasGTUParticipant(id)};
}

// Labels each comparison, as a bare true or false would not tell which predicate failed.
void ExpectAnswers(const Answers& expected, const Answers& got)
{
    EXPECT_EQ(expected.allMine, got.allMine) << "IsAllMine";
    EXPECT_EQ(expected.partialMine, got.partialMine) << "IsPartialMine";
    EXPECT_EQ(expected.allMyLE, got.allMyLE) << "IsAllMyLE";
    EXPECT_EQ(expected.partialMyLE, got.partialMyLE) << "IsPartialMyLE";
    EXPECT_EQ(expected.gtu, got.gtu) << "HasGTUParticipant";
}

// With no list at all even IsAllMine is false, unlike a list that exists but is empty, for which
// it is true.
TEST(ParticipantListInfo, WithoutListsEveryPredicateIsFalse)
{
    KVATIParticipantListInfo info;
    EXPECT_EQ(nullptr, info.GetParticipantList(1));
    EXPECT_EQ(0u, info.GetParticipantCount(1));
    ExpectAnswers({false, false, false, false, false}, Ask(info, 1));
}

TEST(ParticipantListInfo, AnswersEachPredicateFromTheDefaultList)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each case builds
        // its rows afresh when called.
        std::vector<P> (*participants)();
        Answers expected;  // for id 7
    };
    const Case cases[] = {
        {"empty list", [] { return std::vector<P>(); }, {true, false, true, false, false}},
        {"all mine, all related, state 1",
         [] {
             // Both owners are 7 and both related sets contain 7, so the two "all" answers are
             // true and the "partial" ones are false: partial means some but not all.
             std::vector<P> v;
             v.push_back(P{7, Ids({7, 8}), {{7, 1}}});
             v.push_back(P{7, Ids({7}), {{7, 1}}});
             return v;
         },
         {true, false, true, false, false}},
        {"one of two mine, one related, one without states",
         [] {
             // One of two participants matches by owner and by related id, which makes both
             // partial answers true. The second has no states, and HasGTUParticipant is true here.
             std::vector<P> v;
             v.push_back(P{7, Ids({7}), {{7, 1}}});
             v.push_back(P{9, nullptr, {}});
             return v;
         },
         {false, true, false, true, true}},
        {"none mine, states 2 and 3 for another id only",
         [] {
             // State 2 belongs to id 8 and must not count when 7 is asked about; the state of 7
             // itself is 1, which gives false.
             std::vector<P> v;
             v.push_back(P{9, Ids({8}), {{7, 1}, {8, 2}}});
             return v;
         },
         {false, false, false, false, false}},
        {"state 3 for the id",
         [] {
             // The related set exists but is empty, which counts as not related, just like a
             // missing one.
             std::vector<P> v;
             v.push_back(P{9, Ids({}), {{7, 3}}});
             return v;
         },
         {false, false, false, false, true}},
        {"state 2, and states lacking the id count as 0",
         [] {
             std::vector<P> v;
             v.push_back(P{9, nullptr, {{7, 2}}});
             v.push_back(P{9, nullptr, {{8, 1}}});
             return v;
         },
         {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVATIParticipantListInfo info;
        // Id 7 gets no list of its own, so the answers come from the default list.
        info.SetDefaultList(List(c.participants()));
        ExpectAnswers(c.expected, Ask(info, 7));
    }
}

TEST(ParticipantListInfo, AnIdWithItsOwnListIsAnsweredFromIt)
{
    KVATIParticipantListInfo info;
    std::vector<P> mine;
    mine.push_back(P{5, nullptr, {}});
    std::vector<P> others;
    others.push_back(P{1, nullptr, {}});
    others.push_back(P{2, nullptr, {}});
    info.SetDefaultList(List(others));
    // Id 5 now has its own list of one participant, while id 1 still gets the default list of two.
    info.SetParticipantList(5, List(mine));

    EXPECT_EQ(1u, info.GetParticipantCount(5));
    EXPECT_EQ(5u, info.GetParticipant(5, 0).ownerId);
    EXPECT_TRUE(info.IsAllMine(5));
    EXPECT_EQ(2u, info.GetParticipantCount(1));
    // The second argument is a zero-based position in the list, so 1 is the participant with owner
    // 2.
    EXPECT_EQ(2u, info.GetParticipant(1, 1).ownerId);
    EXPECT_TRUE(info.IsPartialMine(1));

    // Setting null removes the list of id 5, which falls back to the default: its count goes from
    // 1 to 2.
    info.SetParticipantList(5, nullptr);
    EXPECT_EQ(2u, info.GetParticipantCount(5));
}

TEST(ParticipantListInfo, CopiesAreDeep)
{
    // Held on the heap so that it can be destroyed before the copy is read.
    std::unique_ptr<KVATIParticipantListInfo> original(new KVATIParticipantListInfo());
    std::vector<P> ps;
    ps.push_back(P{5, Ids({5}), {{5, 1}}});
    std::unique_ptr<ParticipantList> list = List(ps);
    (*list)[0].amount = 2.5;
    (*list)[0].texts.reset(new std::array<KVATUString, 4>());
    (*list)[0].texts->at(2) = "third";
    original->SetDefaultList(std::move(list));
    original->SetParticipantList(6, List(ps));

    // The copy outlives the original: nothing of it may be shared.
    KVATIParticipantListInfo copy(*original);
    original.reset();
    EXPECT_TRUE(copy.IsAllMine(5));
    EXPECT_TRUE(copy.IsAllMyLE(5));
    EXPECT_FALSE(copy.HasGTUParticipant(5));
    // Id 1 has no list of its own, so this reads the default list, the one whose texts and amount
    // were set.
    EXPECT_STREQ("third", copy.GetParticipant(1, 0).texts->at(2).c_str());
    EXPECT_TRUE(copy.GetParticipant(1, 0).amount == 2.5);
    EXPECT_EQ(1u, copy.GetParticipantCount(6));

    // Assignment drops what the source lacks.
    KVATIParticipantListInfo bare;
    // The source has neither kind of list, so both the default list and the one for id 6 must go;
    // otherwise id 6 would still find one.
    copy = bare;
    EXPECT_EQ(nullptr, copy.GetParticipantList(6));
    EXPECT_EQ(0u, copy.GetParticipantCount(6));
}

TEST(ParticipantInfo, AssignmentCopiesOrRemovesEachOptionalPart)
{
    ParticipantInfo rich;
    rich.ownerId = 3;
    rich.texts.reset(new std::array<KVATUString, 4>());
    rich.states.reset(new ParticipantInfo::States());
    rich.states->insertKeyAndValue(1, 2);
    // An empty set still counts as present, so the later assignment has three optional parts to
    // remove.
    rich.relatedIds.reset(new ParticipantInfo::RelatedIds());

    ParticipantInfo copy(rich);
    // The copy is changed after it was made; the source still has its empty text and its state for
    // id 1.
    copy.texts->at(0) = "changed";
    copy.states->remove(1);
    EXPECT_STREQ("", rich.texts->at(0).c_str());
    EXPECT_TRUE(rich.states->contains(1));
    EXPECT_EQ(3u, copy.ownerId);

    // Assigning an empty participant takes the optional parts away and sets the owner back to 0.
    copy = ParticipantInfo();
    EXPECT_FALSE(copy.texts || copy.states || copy.relatedIds);
    EXPECT_EQ(0u, copy.ownerId);
}

TEST(ParticipantExtInfo, PairsASessionWithItsUser)
{
    KVATIParticipantExtInfo none;
    EXPECT_EQ(nullptr, none.getUser());
    EXPECT_FALSE(none.getSessionId().IsValid());

    KVATIParticipantLegalEntityInfo le("Bank", "BK", "B1", 12);
    le.setUser(User("alice", 1));
    const KVATPTSSessionId s(12, 1, 0);
    // Holds a pointer to a user owned by the legal entity, and the copy holds the same pointer.
    // The entity must outlive both, as it does here by being declared first.
    KVATIParticipantExtInfo ext(s, le.getUser(1));
    KVATIParticipantExtInfo copy(ext);
    EXPECT_TRUE(copy.getSessionId() == s);
    EXPECT_EQ(le.getUser(1), copy.getUser());
}

}  // namespace

/*
 * Tests a message list that takes over the messages inserted into it, using small message bodies
 * and sequence numbers to tell entries apart. Fill hands heap messages made by Trader to the list,
 * and Body turns a message into text so that two entries can be compared by content while their
 * addresses are compared separately. Copies and assignments must hold their own messages, while
 * equality between lists looks at the list names alone. The later tests look up entries in
 * changing orders, with inserts and an assignment in between, so a lookup must not depend on the
 * one before it.
 */
#include "protocol/core/message_list.h"

#include "protocol/core/protocol_message.h"
#include "protocol/session/authenticate_trader_message.h"
#include "support/message_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Exposes the protected copy rules.
class TestList : public KVATPMessageList {
public:
    using KVATPMessageList::KVATPMessageList;
    TestList(const TestList& other) : KVATPMessageList(other) {}
    TestList& operator=(const TestList& other)
    {
        KVATPMessageList::operator=(other);
        return *this;
    }
};

// The tests never delete the result; it goes straight to the list's insert. The second argument is
// fixed, so two messages differ only by name.
KVATPMessage* Trader(const char* name) { return new KVATPAuthenticateTraderMessage(name, "S1"); }

std::string Body(const KVATPMessage& m)
{
    std::string out;
    for (const BodyField& f : BodyFields(m))
        out += std::to_string(f.id) + "=" + f.text + ";";
    return out;
}

void Fill(KVATPMessageList& l, int n)
{
    // Fill reads this array by index, so n may be at most 4.
    const char* names[] = {"t1", "t2", "t3", "t4"};
    for (int i = 0; i < n; ++i)
        l.insert(Trader(names[i]));
}

}  // namespace

TEST(KVATPMessageList, IndexesItsEntriesAndRefusesOutOfRange)
{
    TestList l("parts");
    Fill(l, 3);
    EXPECT_EQ(3u, l.entries());
    EXPECT_EQ(Body(KVATPAuthenticateTraderMessage("t3", "S1")), Body(*l[2]));
    try {
        l[3];
        ADD_FAILURE() << "no exception";
    } catch (const KVATPMessageList::BoundsError& e) {
        EXPECT_STREQ("message list index out of bounds", e.what());
    }
    // The cast makes this the pointer form of insert. A null is dropped, not stored as an entry,
    // so the count stays at 3.
    l.insert(static_cast<KVATPMessage*>(nullptr));
    EXPECT_EQ(3u, l.entries());
}

TEST(KVATPMessageList, InsertByReferenceAppendsAClone)
{
    TestList l("parts");
    KVATPAuthenticateTraderMessage kept("t1", "S1");
    l.insert(kept);
    ASSERT_EQ(1u, l.entries());
    EXPECT_NE(static_cast<KVATPMessage*>(&kept), l[0]);
    EXPECT_EQ(Body(kept), Body(*l[0]));
}

TEST(KVATPMessageList, CloneIsDeep)
{
    auto original = std::make_unique<TestList>("parts");
    Fill(*original, 3);
    std::unique_ptr<KVATPMessageList> copy(original->clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(3u, copy->entries());
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_NE((*original)[i], (*copy)[i]);
        EXPECT_EQ((*original)[i]->GetType(), (*copy)[i]->GetType());
        EXPECT_EQ(Body(*(*original)[i]), Body(*(*copy)[i]));
    }
    // Equal lists prove little here, since only the names are compared; the loop above is what
    // checks the entries.
    EXPECT_TRUE(*copy == *original);
    const std::string first = Body(*(*original)[0]);
    // Destroys the clone and its messages. Had the two lists shared any, the next line would read
    // a deleted one.
    copy.reset();
    EXPECT_EQ(first, Body(*(*original)[0]));
}

TEST(KVATPMessageList, AssignmentReplacesTheEntries)
{
    TestList two("two"), three("three");
    Fill(two, 2);
    Fill(three, 3);
    three = two;
    EXPECT_EQ(2u, three.entries());
    EXPECT_TRUE(three == two);
    EXPECT_NE(two[0], three[0]);

    // The alias turns the next line into a self-assignment. A list that emptied itself before
    // copying from its source would end with no entries instead of two.
    TestList& same = three;
    three = same;
    EXPECT_EQ(2u, three.entries());
    EXPECT_EQ(Body(*two[1]), Body(*three[1]));
}

TEST(KVATPMessageList, EqualityComparesNamesOnly)
{
    TestList a("parts"), b("parts"), c("other"), unnamed(nullptr);
    Fill(a, 1);
    Fill(b, 3);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(unnamed == TestList(""));
}

TEST(KVATPMessageList, IndexesInAnyOrderAndAcrossChanges)
{
    // Each message carries its place in the list as its sequence number.
    constexpr unsigned int kCount = 2000;
    TestList l("many");
    for (unsigned int i = 0; i < kCount; ++i)
        l.insert(new KVATPMessage(200, 0, i));
    for (unsigned int i = 0; i < kCount; ++i)
        ASSERT_EQ(i, l[i]->GetSeqno());
    // The test runs before the decrement, so the body sees 1999 down to 0 and the unsigned counter
    // never wraps inside it.
    for (unsigned int i = kCount; i-- > 0;)
        ASSERT_EQ(i, l[i]->GetSeqno());
    // Repeats, jumps to both ends and steps to neighbours would expose a lookup that continues
    // wrongly from the previous position.
    for (unsigned int i : {7u, 7u, 1999u, 0u, 1000u, 999u, 1001u, 3u})
        EXPECT_EQ(i, l[i]->GetSeqno());

    // Inserting behind an index that was just used.
    EXPECT_EQ(1999u, l[1999]->GetSeqno());
    l.insert(new KVATPMessage(200, 0, kCount));
    EXPECT_EQ(kCount, l[kCount]->GetSeqno());
    EXPECT_EQ(1500u, l[1500]->GetSeqno());
    EXPECT_THROW(l[kCount + 1], KVATPMessageList::BoundsError);
    EXPECT_EQ(1501u, l[1501]->GetSeqno());

    // Assigning a shorter list while standing near the end.
    TestList shorter("few");
    for (unsigned int i = 0; i < 3; ++i)
        shorter.insert(new KVATPMessage(200, 0, 10 + i));
    // The last lookup was at 1501, but only three entries remain, so 1500 must throw and index 2
    // must give 10 + 2 = 12.
    l = shorter;
    EXPECT_THROW(l[1500], KVATPMessageList::BoundsError);
    EXPECT_EQ(12u, l[2]->GetSeqno());
    EXPECT_EQ(10u, l[0]->GetSeqno());
}

TEST(KVATPMessageList, IteratesInInsertionOrder)
{
    TestList l("parts");
    EXPECT_TRUE(l.begin() == l.end());
    for (unsigned int i = 0; i < 5; ++i)
        l.insert(new KVATPMessage(200, 0, i));
    std::vector<unsigned int> seqnos;
    for (KVATPMessage* m : l)
        seqnos.push_back(m->GetSeqno());
    EXPECT_EQ((std::vector<unsigned int>{0, 1, 2, 3, 4}), seqnos);
    // The iterator hands out the list's own messages, as operator[] does.
    KVATPMessageList::const_iterator it = l.begin();
    ++it;
    EXPECT_EQ(l[1], *it);
    // The prefix form moves first and reads entry 2; the postfix form below reads entry 2 again
    // and then moves to entry 3.
    EXPECT_EQ(l[2], *++it);
    EXPECT_EQ(l[2], *it++);
    EXPECT_EQ(l[3], *it);
}

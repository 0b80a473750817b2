#include "protocol/core/message_list.h"

#include "protocol/core/protocol_message.h"
#include "protocol/session/authenticate_trader_message.h"
#include "support/message_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

KVATPMessage* Trader(const char* name)
{
    return new KVATPAuthenticateTraderMessage(name, "S1");
}

std::string Body(const KVATPMessage& m)
{
    std::string out;
    for (const BodyField& f : BodyFields(m))
        out += std::to_string(f.id) + "=" + f.text + ";";
    return out;
}

void Fill(KVATPMessageList& l, int n)
{
    const char* names[] = {"t1", "t2", "t3", "t4"};
    for (int i = 0; i < n; ++i)
        l.insert(Trader(names[i]));
}

} // namespace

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
    EXPECT_TRUE(*copy == *original);
    const std::string first = Body(*(*original)[0]);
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

#include "engine/logins/user_manager.h"

#include "engine/manager/manager.h"

#include "engine/logins/user_session.h"
#include "support/session_manager_peer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Logins as the manager registers them. Names and session ids fall in these
// buckets of the 64: alice 7, carol 22, bob 42, dave 51; S4 2, S2 4, S3 37,
// S1 39.
class UserManagerTest : public ::testing::Test {
protected:
    static void NoCallback(unsigned int, KVATI_CMD_STATUS_DESC*, void*, void*) {}
    // A login needs its engine; one connected to a loopback peer, without flows.
    KVATIManager& Engine()
    {
        if (!m_engine)
            m_engine.reset(new KVATIManager(m_inbound, m_peer.address().c_str(), nullptr, 1, -1, ""));
        return *m_engine;
    }
    void TearDown() override
    {
        m_logins.clear();
        if (m_engine)
            m_engine->StopMessageFlows();
    }
    SessionManagerPeer m_peer;
    KVTPCPtrQueue<KVATPMessage> m_inbound;
    std::unique_ptr<KVATIManager> m_engine;
    // A login of the name, whose record carries the session id and whose
    // user id info carries idName (the name by default).
    KVATIUserSession* Login(const char* name, const char* sessionId = "", bool primary = false,
                            const char* idName = nullptr)
    {
        KVATIUserSessionInfo info(name, "secret", "", 0, &NoCallback, nullptr, 0);
        info.setSessionId(sessionId);
        if (idName != nullptr)
            info.setUserIdInfo(KVATPUserIdInfo(KVATUString(idName)));
        m_logins.emplace_back(new KVATIUserSession(&Engine(), info, primary));
        return m_logins.back().get();
    }

    // A login registered under its name.
    KVATIUserSession* Added(const char* name, const char* sessionId = "", bool primary = false)
    {
        KVATIUserSession* s = Login(name, sessionId, primary);
        EXPECT_TRUE(users.addUser(name, s));
        return s;
    }

    // How many entries of every table lead to the login.
    unsigned int KeysOf(const KVATIUserSession* s, std::initializer_list<unsigned int> tradingSystems,
                        std::initializer_list<KVATPTSSessionId> ids)
    {
        unsigned int n = 0;
        KVATIUserManager::UserTable table;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0)
                users.getUserList(table);
            else
                users.getSessionList(table);
            KVATIUserManager::UserTable::Iterator it(table);
            while (it())
                n += it.getKey().value == s;
        }
        for (unsigned int ts : tradingSystems)
            for (const KVATPTSSessionId& id : ids)
                n += users.getUserByTSSession(ts, id) == s;
        return n;
    }

    KVATIUserManager users;

private:
    std::vector<std::unique_ptr<KVATIUserSession>> m_logins;
};

const KVATPTSSessionId kTs1(0x00010001u, 0);
const KVATPTSSessionId kTs2(0x00020001u, 0);

}  // namespace

TEST_F(UserManagerTest, AddsEachNameOnce)
{
    KVATIUserSession* first = Added("alice");
    EXPECT_FALSE(users.addUser("alice", Login("alice")));
    EXPECT_EQ(first, users.getUserByName("alice"));
    EXPECT_EQ(nullptr, users.getUserByName("Alice"));
    EXPECT_EQ(nullptr, users.getUserByName("bob"));
}

TEST_F(UserManagerTest, MapsSessionIdsOfKnownNamesOnly)
{
    KVATIUserSession* alice = Added("alice");
    KVATIUserSession* bob = Added("bob");
    EXPECT_FALSE(users.setUserSession("alice", ""));
    EXPECT_FALSE(users.setUserSession("carol", "S1"));
    KVATIUserManager::UserTable sessions;
    users.getSessionList(sessions);
    EXPECT_EQ(0u, sessions.entryCount);

    EXPECT_TRUE(users.setUserSession("alice", "S1"));
    EXPECT_EQ(alice, users.getUserBySession("S1"));
    EXPECT_TRUE(users.setUserSession("bob", "S1"));  // the id passes to bob
    EXPECT_EQ(bob, users.getUserBySession("S1"));
    EXPECT_EQ(nullptr, users.getUserBySession("S2"));

    // With an id, only that id goes, whatever the name.
    EXPECT_TRUE(users.removeUserSession("nobody", "S1"));
    EXPECT_EQ(nullptr, users.getUserBySession("S1"));
    EXPECT_FALSE(users.removeUserSession("bob", "S1"));
}

TEST_F(UserManagerTest, WithoutAnIdTheLastSessionOfTheNameInTableOrderGoes)
{
    // Both logins' user id info carry the name "same"; S1 is mapped first
    // but lies after S2 in the table.
    ASSERT_TRUE(users.addUser("alice", Login("alice", "", false, "same")));
    ASSERT_TRUE(users.addUser("carol", Login("carol", "", false, "same")));
    ASSERT_TRUE(users.setUserSession("alice", "S1"));
    ASSERT_TRUE(users.setUserSession("carol", "S2"));

    EXPECT_FALSE(users.removeUserSession("alice", ""));  // the record's own name is not the one compared
    EXPECT_TRUE(users.removeUserSession("same", ""));
    EXPECT_EQ(nullptr, users.getUserBySession("S1"));
    EXPECT_NE(nullptr, users.getUserBySession("S2"));
    EXPECT_TRUE(users.removeUserSession("same", ""));
    EXPECT_EQ(nullptr, users.getUserBySession("S2"));
    EXPECT_FALSE(users.removeUserSession("same", ""));
}

TEST_F(UserManagerTest, TradingSessionsLiveInOneTablePerTradingSystem)
{
    KVATIUserSession* alice = Added("alice");
    EXPECT_FALSE(users.setUserTSSession("bob", 5, kTs1));
    EXPECT_EQ(nullptr, users.getUserByTSSession(5, kTs1));
    EXPECT_FALSE(users.removeUserTSSession("alice", 5, kTs1));  // no table for 5 yet

    EXPECT_TRUE(users.setUserTSSession("alice", 5, kTs1));
    EXPECT_EQ(alice, users.getUserByTSSession(5, kTs1));
    EXPECT_EQ(nullptr, users.getUserByTSSession(6, kTs1));
    EXPECT_EQ(nullptr, users.getUserByTSSession(5, kTs2));
    KVATIUserSession* bob = Added("bob");
    EXPECT_TRUE(users.setUserTSSession("bob", 5, kTs1));  // replaces
    EXPECT_EQ(bob, users.getUserByTSSession(5, kTs1));

    EXPECT_FALSE(users.removeUserTSSession("carol", 5, kTs1));
    EXPECT_FALSE(users.removeUserTSSession("bob", 5, kTs2));
    EXPECT_TRUE(users.removeUserTSSession("bob", 5, kTs1));
    EXPECT_EQ(nullptr, users.getUserByTSSession(5, kTs1));
    EXPECT_FALSE(users.removeUserTSSession("bob", 5, kTs1));
}

TEST_F(UserManagerTest, RemovingALoginTakesOutEveryKeyThatLeadsToIt)
{
    // alice logged in as S1, then a recovery login gave S2: both map to her.
    KVATIUserSession* alice = Added("alice", "S2");
    KVATIUserSession* bob = Added("bob", "S3");
    ASSERT_TRUE(users.setUserSession("alice", "S1"));
    ASSERT_TRUE(users.setUserSession("alice", "S2"));
    ASSERT_TRUE(users.setUserSession("bob", "S3"));
    ASSERT_TRUE(users.setUserTSSession("alice", 5, kTs1));
    ASSERT_TRUE(users.setUserTSSession("alice", 5, kTs2));
    ASSERT_TRUE(users.setUserTSSession("alice", 69, kTs1));
    ASSERT_TRUE(users.setUserTSSession("bob", 69, kTs2));
    ASSERT_EQ(6u, KeysOf(alice, {5, 69}, {kTs1, kTs2}));

    EXPECT_TRUE(users.removeUser("alice"));
    EXPECT_EQ(0u, KeysOf(alice, {5, 69}, {kTs1, kTs2}));
    EXPECT_EQ(nullptr, users.getUserBySession("S1"));
    EXPECT_EQ(nullptr, users.getUserBySession("S2"));
    EXPECT_FALSE(users.removeUser("alice"));

    // The other login keeps its keys, and the tables stay for new ones.
    EXPECT_EQ(3u, KeysOf(bob, {5, 69}, {kTs1, kTs2}));
    EXPECT_EQ(bob, users.getUserByTSSession(69, kTs2));
    EXPECT_FALSE(users.removeUserTSSession("bob", 5, kTs1));  // the table is there, empty
    EXPECT_TRUE(users.setUserTSSession("bob", 5, kTs1));
}

TEST_F(UserManagerTest, RemovingALoginLeavesAnotherLoginsSessionId)
{
    // carol's record still names S4, which has passed to dave.
    Added("carol", "S4");
    KVATIUserSession* dave = Added("dave", "S4");
    ASSERT_TRUE(users.setUserSession("carol", "S4"));
    ASSERT_TRUE(users.setUserSession("dave", "S4"));
    EXPECT_TRUE(users.removeUser("carol"));
    EXPECT_EQ(dave, users.getUserBySession("S4"));
}

TEST_F(UserManagerTest, ThePrimaryUserIsTheFirstInNameOrder)
{
    EXPECT_EQ(nullptr, users.getPrimaryUser());
    Added("alice");
    EXPECT_EQ(nullptr, users.getPrimaryUser());
    KVATIUserSession* dave = Added("dave", "", true);
    KVATIUserSession* bob = Added("bob", "", true);
    EXPECT_EQ(bob, users.getPrimaryUser());
    users.removeUser("bob");
    EXPECT_EQ(dave, users.getPrimaryUser());
}

TEST_F(UserManagerTest, ListsAreCopiesOfTheTables)
{
    KVATIUserSession* alice = Added("alice");
    Added("bob");
    users.setUserSession("alice", "S1");
    KVATIUserManager::UserTable byName;
    KVATIUserManager::UserTable bySession;
    byName.insertKeyAndValue("stale", nullptr);
    users.getUserList(byName);
    users.getSessionList(bySession);
    users.removeUser("alice");

    EXPECT_EQ(2u, byName.entryCount);
    EXPECT_FALSE(byName.contains("stale"));
    KVATIUserSession* found = nullptr;
    EXPECT_TRUE(byName.findValue("alice", found));
    EXPECT_EQ(alice, found);
    EXPECT_EQ(1u, bySession.entryCount);
    EXPECT_TRUE(bySession.contains("S1"));
}

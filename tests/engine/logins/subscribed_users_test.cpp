/*
 * Checks the record of one subscribed user's trading session and the manager that stores such
 * records by trading session id. An update creates the entry or applies details to the one already
 * there, find hands out a pointer to it, and removeAndDestroy ends it, while hasVisibleUsers must
 * follow these changes. A pointer from find is good only as long as the entry is stored, so with
 * several threads the lock has to span both the lookup and the use. The last test runs updates and
 * removals against a repeated clear from another thread.
 */
#include "engine/logins/subscribed_users.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

namespace {

// A full id and a legacy id with the same hash word.
const KVATPTSSessionId kClient(0x00070001u, 0x11u);
// Built from one word only, this is the legacy form; the manager must treat it as the same trading
// session as kClient.
const KVATPTSSessionId kClientLegacy(0x00070001u);
const KVATPTSSessionId kOther(0x00080001u, 0);

// The relationship type decides whether the user is visible. The user type is separate: 2 makes a
// tradefeed user.
KVATPUserInfo User(const char* name, unsigned short relationship, unsigned char userType = 0)
{
    KVATPUserInfo user(name, userType);
    user.setUserRelationshipType(relationship);
    return user;
}

// State 1 means logged in and 0 logged out; other values leave the state of a connection as it
// was. Without instruments the user counts as dominant in all of them.
KVATPSubscribedUserDetails Details(const KVATPTSSessionId& id, unsigned int state,
                                   std::initializer_list<const char*> instruments = {})
{
    KVATPSubscribedUserDetails details("client", id, state);
    for (const char* name : instruments)
        details.addDominantInstrumentName(name);
    return details;
}

// Gives null if the session is not stored. The lock is released on return, so the pointer is fit
// only for tests where no other thread can remove the entry.
KVATISubscribedUserConnection* Found(const KVATISubscribedConnectionManager& manager, const KVATPTSSessionId& id)
{
    KVMutexLockGuard guard(manager.getLock());
    KVATISubscribedUserConnection* found = nullptr;
    manager.find(id, found);
    return found;
}

}  // namespace

TEST(SubscribedUsers, OnlyRelationshipTypesZeroToTwoAndFiveAreVisible)
{
    const struct {
        // Types 3 and 4 are excluded although 5 is visible, so a single upper limit would not do.
        // 0xFFFF is the largest value the type can hold.
        unsigned short relationship;
        bool visible;
    } rows[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {5, true}, {6, false}, {0xFFFF, false}};
    for (const auto& row : rows) {
        // Names the relationship type in a failure message, since the comparisons below print only
        // true or false.
        SCOPED_TRACE(row.relationship);
        EXPECT_EQ(row.visible, KVATISubscribedUserSession::isVisible(User("client", row.relationship)));
        EXPECT_EQ(row.visible,
                  KVATISubscribedUserConnection(User("client", row.relationship), Details(kClient, 1)).isVisible());
    }
}

TEST(SubscribedUserConnection, TakesOverTheDetails)
{
    KVATISubscribedUserConnection c(User("client", 0), Details(kClient, 1));
    EXPECT_EQ(kClient, c.getTSSessionID());
    EXPECT_EQ(KVATISubscribedUserConnection::LOGGED_IN, c.getUserState());
    EXPECT_EQ(0u, c.getFlags());
    EXPECT_EQ(KVATUString("client"), c.getUserInfo().getUserName());
    // No dominant instruments: dominant in every one.
    EXPECT_TRUE(c.isDominantInInstrument("EUR 5Y"));
    EXPECT_TRUE(c.isDominantInInstrument(""));

    // A state other than 0 and 1 leaves the state; instruments accumulate.
    c.setDetails(Details(kOther, 7, {"EUR 5Y"}));
    // The session id is replaced by the newer details, unlike the instruments, which add up.
    EXPECT_EQ(kOther, c.getTSSessionID());
    EXPECT_EQ(KVATISubscribedUserConnection::LOGGED_IN, c.getUserState());
    // "EUR 5Y" is given a second time here, and a repeated name must do no harm.
    c.setDetails(Details(kOther, 0, {"USD 10Y", "EUR 5Y"}));
    EXPECT_EQ(KVATISubscribedUserConnection::LOGGED_OUT, c.getUserState());
    EXPECT_TRUE(c.isDominantInInstrument("EUR 5Y"));
    EXPECT_TRUE(c.isDominantInInstrument("USD 10Y"));
    // As soon as one instrument is known, a name not on the list no longer counts as dominant.
    EXPECT_FALSE(c.isDominantInInstrument("GBP 2Y"));
}

TEST(SubscribedUserConnection, ATradefeedUserIsFlagged)
{
    const KVATISubscribedUserConnection feed(User("feed", 0, 2), Details(kClient, 1));
    EXPECT_EQ(KVATISubscribedUserConnection::TRADEFEED_USER, feed.getFlags());
    const KVATISubscribedUserConnection trader(User("trader", 0, 1), Details(kClient, 1));
    EXPECT_EQ(0u, trader.getFlags());
}

TEST(SubscribedUserConnection, CopiesOwnTheirInstruments)
{
    KVATISubscribedUserConnection original(User("client", 0), Details(kClient, 1, {"EUR 5Y"}));
    KVATISubscribedUserConnection copy(original);
    // Starts with another session and the excluded relationship 3, so the checks below fail if the
    // assignment leaves either of them behind.
    KVATISubscribedUserConnection assigned(User("other", 3), Details(kOther, 0));
    assigned = original;
    // Adds an instrument to the original only. If the copies shared its set, they would become
    // dominant in "USD 10Y" too.
    original.setDetails(Details(kClient, 1, {"USD 10Y"}));

    for (const KVATISubscribedUserConnection* c : {&copy, &assigned}) {
        EXPECT_EQ(kClient, c->getTSSessionID());
        EXPECT_TRUE(c->isVisible());
        EXPECT_TRUE(c->isDominantInInstrument("EUR 5Y"));
        EXPECT_FALSE(c->isDominantInInstrument("USD 10Y"));
    }
    EXPECT_TRUE(original.isDominantInInstrument("USD 10Y"));
}

TEST(SubscribedConnectionManager, CountsOnlyVisibleUsers)
{
    KVATISubscribedConnectionManager manager;
    EXPECT_FALSE(manager.hasVisibleUsers());
    manager.update(User("excluded", 3), Details(kClient, 1));
    manager.update(User("excluded too", 4), Details(kOther, 1));
    EXPECT_FALSE(manager.hasVisibleUsers());
    // Users that are not visible are stored all the same; they are only left out of the count.
    EXPECT_NE(nullptr, Found(manager, kClient));
    EXPECT_NE(nullptr, Found(manager, kOther));
}

TEST(SubscribedConnectionManager, AnUpdateOfAKnownTradingSessionAppliesItsDetails)
{
    KVATISubscribedConnectionManager manager;
    manager.update(User("client", 0), Details(kClient, 1, {"EUR 5Y"}));
    // Kept to compare addresses later: the second update must change this very entry, not replace
    // it or add another.
    KVATISubscribedUserConnection* stored = Found(manager, kClient);
    ASSERT_NE(nullptr, stored);

    // The legacy form is the same trading session; the user info given with
    // the second update is not taken.
    manager.update(User("someone else", 3), Details(kClientLegacy, 0, {"USD 10Y"}));
    EXPECT_EQ(stored, Found(manager, kClient));
    EXPECT_EQ(stored, Found(manager, kClientLegacy));
    EXPECT_EQ(KVATUString("client"), stored->getUserInfo().getUserName());
    // A logout by itself does not remove the entry. Whoever handles the reply has to call
    // removeAndDestroy.
    EXPECT_EQ(KVATISubscribedUserConnection::LOGGED_OUT, stored->getUserState());
    EXPECT_TRUE(stored->isDominantInInstrument("EUR 5Y"));
    EXPECT_TRUE(stored->isDominantInInstrument("USD 10Y"));

    // Counted once: one removal leaves no visible user.
    ASSERT_TRUE(manager.hasVisibleUsers());
    KVMutexLockGuard guard(manager.getLock());
    // The argument is the stored entry itself, so stored must not be used after this call.
    EXPECT_TRUE(manager.removeAndDestroy(*stored));
    EXPECT_FALSE(manager.hasVisibleUsers());
}

TEST(SubscribedConnectionManager, RemovesTheStoredConnectionOfTheTradingSession)
{
    KVATISubscribedConnectionManager manager;
    manager.update(User("visible", 0), Details(kClient, 1));
    manager.update(User("excluded", 4), Details(kOther, 1));
    KVMutexLockGuard guard(manager.getLock());

    // A connection built from a reply names the stored one by its trading
    // session: the stored one goes, the given one is left alone.
    const KVATISubscribedUserConnection fromReply(User("excluded", 4), Details(kOther, 0));
    // A separate object with the same session id, so the manager has to look up its own entry by
    // that id and destroy that one, never the object it was given.
    KVATISubscribedUserConnection probe(fromReply);
    EXPECT_TRUE(manager.removeAndDestroy(probe));
    // The removed user was excluded and never counted, so the count must stay at the one visible
    // user.
    EXPECT_TRUE(manager.hasVisibleUsers());
    // Nothing is stored for this session any more: the call reports false and must not lower the
    // count again.
    EXPECT_FALSE(manager.removeAndDestroy(probe));
    EXPECT_EQ(kOther, probe.getTSSessionID());

    KVATISubscribedUserConnection* found = nullptr;
    ASSERT_TRUE(manager.find(kClientLegacy, found));
    EXPECT_TRUE(manager.removeAndDestroy(*found));
    EXPECT_FALSE(manager.hasVisibleUsers());
    // The entry behind the old pointer is gone. Starting from null also shows that a failed find
    // leaves the pointer alone.
    found = nullptr;
    EXPECT_FALSE(manager.find(kClient, found));
    EXPECT_EQ(nullptr, found);
}

TEST(SubscribedConnectionManager, ClearAndDestroyLeavesNothing)
{
    KVATISubscribedConnectionManager manager;
    manager.update(User("visible", 1), Details(kClient, 1));
    manager.update(User("also visible", 5), Details(kOther, 1));
    manager.clearAndDestroy();
    EXPECT_FALSE(manager.hasVisibleUsers());
    EXPECT_EQ(nullptr, Found(manager, kClient));
    EXPECT_EQ(nullptr, Found(manager, kOther));

    // The manager stays usable after clearing, and one new visible user is enough to be noticed.
    manager.update(User("visible", 0), Details(kClient, 1));
    EXPECT_TRUE(manager.hasVisibleUsers());
}

TEST(SubscribedConnectionManagerThreads, RepliesAndALostConnectionMayMeet)
{
    // Reply handlers update and, under the lock, remove logged-out sessions
    // while the connection is lost and cleared on another thread: the count
    // of visible users always matches what is stored.
    constexpr unsigned int kSessions = 64;
    constexpr unsigned int kRounds = 200;
    KVATISubscribedConnectionManager manager;
    std::atomic<bool> done{false};

    std::vector<std::thread> handlers;
    for (unsigned int t = 0; t < 2; ++t) {
        // The loop counter t is captured by value, because it changes and goes out of scope while
        // the thread is still running.
        handlers.emplace_back([&, t] {
            for (unsigned int round = 0; round < kRounds; ++round) {
                // The ids run from 0x00010001 to 0x00010040 and wrap after 64 rounds. The second
                // thread is one id ahead, so both work on the same sessions.
                const KVATPTSSessionId id(0x00010001u + (round + t) % kSessions, 0);
                // Rounds 0, 3, 6 and so on log the session out, which leads to the removal below.
                const unsigned int state = round % 3 == 0 ? 0 : 1;
                // Goes through types 0 to 5, so visible and excluded users mix. It matters only
                // when the update creates the entry, since a known session keeps its user info.
                const KVATPUserInfo user = User("client", static_cast<unsigned short>(round % 6));
                const KVATPSubscribedUserDetails details = Details(id, state, {"EUR 5Y"});
                // Held over update, find and removal together. Released in between, it would let
                // the clearing thread destroy the entry while found still points to it. So update
                // must also work with the lock already held.
                KVMutexLockGuard guard(manager.getLock());
                manager.update(user, details);
                KVATISubscribedUserConnection* found = nullptr;
                if (manager.find(id, found) && found->getUserState() == KVATISubscribedUserConnection::LOGGED_OUT)
                    manager.removeAndDestroy(*found);
            }
        });
    }
    std::thread lost([&] {
        while (!done.load()) {
            manager.clearAndDestroy();
            // The result is not needed; the call just reads the count while the other threads
            // change it.
            manager.hasVisibleUsers();
        }
    });
    for (std::thread& t : handlers)
        t.join();
    // Set only after both handlers have finished, so the clearing goes on during all their rounds.
    // Without it the loop would never end and the join would hang.
    done.store(true);
    lost.join();

    KVMutexLockGuard guard(manager.getLock());
    // Worked out afresh from the stored entries, over all 64 ids the handlers can have used. What
    // is left depends on the timing, so the test compares the two answers instead of expecting a
    // fixed one.
    bool anyVisible = false;
    for (unsigned int i = 0; i < kSessions; ++i) {
        KVATISubscribedUserConnection* found = nullptr;
        if (manager.find(KVATPTSSessionId(0x00010001u + i, 0), found))
            anyVisible = anyVisible || found->isVisible();
    }
    EXPECT_EQ(anyVisible, manager.hasVisibleUsers());
}

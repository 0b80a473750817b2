/*
 * Checks that a login session keeps the values its record held at construction, and that null
 * names and ids read back as empty strings.
 */
#include "engine/user_session.h"

#include <gtest/gtest.h>

#include <string>

TEST(UserSession, KeepsItsOwnCopyOfTheLoginRecord)
{
    KVATIUserSessionInfo info("alice", "secret", "", 0, nullptr, nullptr, 0);
    info.setSessionId("S1");
    KVATIUserSession login(nullptr, info, true);
    // The session was built while the record said S1, so this later change must not show through
    // it.
    info.setSessionId("S2");

    EXPECT_STREQ("KVATIUserSession", login.GetClassName());
    EXPECT_STREQ("alice", login.GetName());
    EXPECT_STREQ("S1", login.GetSessionId());
    EXPECT_EQ("S1", login.GetUserSessionInfo().getSessionId().std());
    EXPECT_TRUE(login.IsPrimaryUser());

    const KVATIUserSession other(nullptr, KVATIUserSessionInfo(nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0),
                                 false);
    EXPECT_STREQ("", other.GetName());
    EXPECT_STREQ("", other.GetSessionId());
    EXPECT_FALSE(other.IsPrimaryUser());
}

/*
 * Tests two related messages: a logout that names a session, a user or both, and a peer logout
 * that names a requesting user followed by a list of peers. In the peer message the user and the
 * peers share one field id, so position alone tells them apart. The tests check the fields
 * written, the values read back, descriptions, refused arguments, and wrong or damaged input.
 */
#include "protocol/session/logout_message.h"

#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using LO = KVATPLogoutMessage;
using LP = KVATPLogoutPeersMessage;

// Keeps null apart from empty: the "session only" row below expects a reason of "", the bare row
// expects "<null>".
std::string Str(const char* s) { return s ? s : "<null>"; }

// Walks the list by the count the message reports, so a count larger than the stored peers would
// show up here.
std::vector<std::string> Peers(LP& m)
{
    std::vector<std::string> out;
    for (unsigned int i = 0; i < m.GetNumUsers(); ++i)
        out.push_back(Str(m.GetUser(i)));
    return out;
}

}  // namespace

TEST(LogoutMessage, WritesTheGivenFieldsAndRoundTrips)
{
    // The session form takes session, preference and reason; the user form puts a user name in
    // front. A preference of 0 and null texts write no field, but an empty reason does.
    struct Row {
        const char* name;
        std::function<LO*()> make;
        std::vector<uint16_t> ids;
        std::string user, session, reason;
        unsigned int pref;
    } rows[] = {
        {"session form",
         [] { return new LO("S1", 4, "done"); },
         {LO::SESSIONID, LO::SYSPREF, LO::STATUSTEXT},
         "<null>",
         "S1",
         "done",
         4},
        {"session form, bare", [] { return new LO("S1", 0, nullptr); }, {LO::SESSIONID}, "<null>", "S1", "<null>", 0},
        {"user form",
         [] { return new LO("bob", "S1", 2, "bye"); },
         {LO::USERNAME, LO::SESSIONID, LO::SYSPREF, LO::STATUSTEXT},
         "bob",
         "S1",
         "bye",
         2},
        {"user only", [] { return new LO("bob", nullptr, 0, nullptr); }, {LO::USERNAME}, "bob", "<null>", "<null>", 0},
        {"session only",
         [] { return new LO(nullptr, "S2", 0, ""); },
         {LO::SESSIONID, LO::STATUSTEXT},
         "<null>",
         "S2",
         "",
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<LO> sent(r.make());
        EXPECT_EQ(3, sent->GetType());
        EXPECT_EQ(0, sent->GetFlags());
        EXPECT_EQ(r.ids, BodyIds(*sent));
        std::unique_ptr<LO> in = RoundTrip<LO>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.user, Str(in->GetUsername()));
        EXPECT_EQ(r.session, Str(in->GetSessionId()));
        EXPECT_EQ(r.reason, Str(in->GetReason()));
        EXPECT_EQ(r.pref, in->GetSystemPref());
    }
}

TEST(LogoutMessage, DescribesTheSession)
{
    LO session("S1", 0, nullptr);
    // The description goes by the session id alone: user bob is set, yet it reads Not Specified.
    LO userOnly("bob", nullptr, 0, nullptr);
    ExpectDescriptions({
        {&session, KVATUMessage::Level1, "Logout Request"},
        {&session, KVATUMessage::Level2, "Logout Request For S1"},
        {&session, KVATUMessage::Level3, "S1"},
        {&session, KVATUMessage::Level0, "Logout"},
        {&userOnly, KVATUMessage::Level2, "Logout Request For Not Specified"},
        {&userOnly, KVATUMessage::Level3, "Not Specified"},
    });
}

TEST(LogoutPeersMessage, SkipsNullPeersAndGrowsItsArray)
{
    std::vector<std::string> names;
    // Twenty-five names, two of them nulled below, leave 23 peers. With a chunk size of 10, the
    // receiving array must grow more than once.
    for (int i = 0; i < 25; ++i)
        names.push_back("peer" + std::to_string(i));
    // Borrows pointers into names, so it is filled after names is complete; growing names later
    // could leave them dangling.
    std::vector<const char*> peers;
    for (const std::string& n : names)
        peers.push_back(n.c_str());
    peers[3] = nullptr;
    peers[17] = nullptr;
    LP sent("bob", peers.data(), static_cast<unsigned int>(peers.size()));
    EXPECT_EQ(8, sent.GetType());
    EXPECT_EQ(0, sent.GetFlags());
    // 24 fields are the requesting user plus 23 peers, all under the same id.
    EXPECT_EQ(std::vector<uint16_t>(24, LP::USERNAME), BodyIds(sent));

    std::unique_ptr<LP> in = RoundTrip<LP>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("bob", Str(in->GetUser()));
    ASSERT_EQ(23u, in->GetNumUsers());
    EXPECT_EQ("peer0", Str(in->GetUser(0u)));
    // Null peers leave no gap: with index 3 dropped, peer4 moves to 3, and with 17 dropped as
    // well, peer24 moves to 22.
    EXPECT_EQ("peer4", Str(in->GetUser(3u)));
    EXPECT_EQ("peer24", Str(in->GetUser(22u)));
    // One past the last peer gives null, not an error.
    EXPECT_EQ(nullptr, in->GetUser(23u));

    // An appended peer is one more, not the list again.
    *in << KVATPField::String(LP::USERNAME, "late");
    EXPECT_EQ(24u, in->GetNumUsers());
    EXPECT_EQ("late", Str(in->GetUser(23u)));
    EXPECT_EQ("bob", Str(in->GetUser()));

    // A null array is accepted when the count is 0; with a count of 2 it is refused, as tested
    // below.
    LP alone("bob", nullptr, 0);
    EXPECT_EQ(1, alone.GetNumFields());
    std::unique_ptr<LP> none = RoundTrip<LP>(alone);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->GetNumUsers());
    EXPECT_EQ(nullptr, none->GetUser(0u));
    EXPECT_EQ(10u, LP::sm_uiChunkSize);
}

TEST(LogoutPeersMessage, DescribesTheRequestingUser)
{
    const char* peers[] = {"amy"};
    LP m("bob", peers, 1);
    // Carries one unrelated field and no user name, which the peer logout's constructor would
    // refuse to build.
    BuiltFrom<LP> nobody({KVATPField::UInt32(0xFC1F, 1u)});
    ExpectDescriptions({
        {&m, KVATUMessage::Level1, "Logout Peers Request"},
        {&m, KVATUMessage::Level2, "Logout Peers Of bob"},
        {&m, KVATUMessage::Level3, "bob"},
        {&m, KVATUMessage::Level0, "Logout Peers"},
        {&nobody, KVATUMessage::Level2, "Logout Peers Of Not Specified"},
    });
}

TEST(LogoutMessages, MissingArgumentsAreRefused)
{
    const char* peers[] = {"amy", "ben"};
    // The user form accepts either name missing, but not both. The session form always needs its
    // session id.
    ExpectRefusals({
        {"no session id", [] { LO m(nullptr, 0, "r"); }, 20006, "Bad parameters for logout message"},
        {"neither user nor session", [] { LO m(nullptr, nullptr, 1, "r"); }, 20006,
         "Bad parameters for logout message"},
        {"peers without a user", [&] { LP m(nullptr, peers, 2); }, 20006, "Bad parameters for peer logout message"},
        {"a count without peers", [] { LP m("bob", nullptr, 2); }, 20006, "Bad parameters for peer logout message"},
    });
}

TEST(LogoutMessages, FieldsOfAWrongTypeReadAsAbsent)
{
    const std::set<unsigned char> text = {KVATUField::String};
    ExpectWrongTypesReadAsAbsent<LO>(
        3, {
               {LO::USERNAME, text, [](LO& m) { return Str(m.GetUsername()); }, "<null>"},
               {LO::SESSIONID, text, [](LO& m) { return Str(m.GetSessionId()); }, "<null>"},
               {LO::STATUSTEXT, text, [](LO& m) { return Str(m.GetReason()); }, "<null>"},
               {LO::SYSPREF, IntegerTypes(), [](LO& m) { return std::to_string(m.GetSystemPref()); }, "0"},
           });
    // A lone USERNAME field is the first one and so is read as the requesting user, not as a peer.
    ExpectWrongTypesReadAsAbsent<LP>(8, {{LP::USERNAME, text, [](LP& m) { return Str(m.GetUser()); }, "<null>"}});
    // A peer that is no text is no peer.
    ExpectWrongTypesReadAsAbsent<LP>(8,
                                     {{LP::USERNAME, text, [](LP& m) { return std::to_string(m.GetNumUsers()); }, "0"}},
                                     {KVATPField::String(LP::USERNAME, "bob")});
}

TEST(LogoutMessages, DamagedFramesAreSafe)
{
    LO logout("bob", "S1", 2, "bye");
    ExpectDamagedFramesAreSafe<LO>(FrameOf(logout), [](LO& m) {
        Str(m.GetUsername());
        Str(m.GetSessionId());
        Str(m.GetReason());
        m.GetSystemPref();
        DescribeAtEveryLevel(m);
    });
    const char* peers[] = {"amy", "ben", "cat"};
    LP logoutPeers("bob", peers, 3);
    // Peers reads the whole list, so the decoded count and the stored entries have to agree on a
    // damaged frame too.
    ExpectDamagedFramesAreSafe<LP>(FrameOf(logoutPeers), [](LP& m) {
        Str(m.GetUser());
        Peers(m);
        DescribeAtEveryLevel(m);
    });
}

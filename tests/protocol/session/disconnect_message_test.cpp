/*
 * Builds disconnect requests, passes them through the Received helper and compares what comes out
 * with what went in. The main test is a table: each row gives the constructor arguments and the
 * exact body ids they must produce, in order. The other tests cover a refused null session id, the
 * description levels, an unknown field and a body with no session at all.
 */
#include "protocol/session/disconnect_message.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps null and empty apart in a comparison, which matters because a null reason travels as no
// field while an empty one does travel. It also avoids building a std::string from a null pointer.
std::string OrNull(const char* s) { return s ? s : "<null>"; }

}  // namespace

TEST(DisconnectMessage, RoundTripsWhatItWasBuiltWith)
{
    using D = KVATPDisconnectMessage;
    struct Row {
        const char* name;
        KVATPTSSessionId ts;
        unsigned int tsPref;
        const char* reason;
        const char* user;
        // Picks the six-argument constructor, so that a null user passed on purpose is tested
        // apart from no user argument.
        bool withUser;
        unsigned int flags;
        // Expected ids in body order. A zero half of the trading session id is left out: (7, 0)
        // writes only EXT_TS_SESSIONID, and the one-argument form writes only TS_SESSIONID.
        std::vector<uint16_t> ids;
    } rows[] = {
        {"bare", KVATPTSSessionId(), 0, nullptr, nullptr, false, 0, {D::SESSIONID, D::TS_ID}},
        {"legacy id only",
         KVATPTSSessionId(0x00100123u),
         0,
         nullptr,
         nullptr,
         false,
         0,
         {KVATPTSSessionId::TS_SESSIONID, D::SESSIONID, D::TS_ID}},
        {"everything",
         KVATPTSSessionId(0x00050002u, 0x00500002u),
         4,
         "bye",
         "bob",
         true,
         0x11,
         {KVATPTSSessionId::TS_SESSIONID, KVATPTSSessionId::EXT_TS_SESSIONID, D::SESSIONID, D::TS_ID, D::TS_PREF,
          D::STATUSTEXT, D::USERNAME, D::DISCONNECT_FLAGS}},
        {"null user given",
         KVATPTSSessionId(7u, 0u),
         0,
         "",
         nullptr,
         true,
         0,
         {KVATPTSSessionId::EXT_TS_SESSIONID, D::SESSIONID, D::TS_ID, D::STATUSTEXT}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<D> sent(r.withUser ? new D("S1", r.ts, 12, r.tsPref, r.reason, r.user)
                                           : new D("S1", r.ts, 12, r.tsPref, r.reason));
        // Set on every row, even with 0, which must add no DISCONNECT_FLAGS field.
        sent->SetDisconnectFlags(r.flags);
        EXPECT_EQ(6, sent->GetType());
        EXPECT_EQ(r.ids, BodyIds(*sent));

        Received<D> m(*sent);
        EXPECT_STREQ("S1", m.GetSessionId());
        EXPECT_EQ(r.ts.GetExtSessionId(), m.GetTradingSessionId().GetExtSessionId());
        EXPECT_EQ(r.ts.GetLegacyId(), m.GetTradingSessionId().GetLegacyId());
        EXPECT_TRUE(r.ts == m.GetTradingSessionId());
        EXPECT_EQ(12u, m.GetTradingSystemId());
        EXPECT_EQ(r.tsPref, m.GetTradingPref());
        EXPECT_EQ(OrNull(r.reason), OrNull(m.GetReason()));
        EXPECT_EQ(OrNull(r.user), OrNull(m.GetUsername()));
        EXPECT_EQ(r.flags, m.GetDisconnectFlags());
    }
}

TEST(DisconnectMessage, NullSessionIdIsRefused)
{
    const KVThrown e = ErrorOf([] { KVATPDisconnectMessage m(nullptr, KVATPTSSessionId(), 1, 0, "r", "u"); });
    // Code and text mean nothing unless something was thrown, so the test stops here.
    ASSERT_TRUE(e.thrown) << "built";
    EXPECT_EQ(20006, e.code);
    EXPECT_EQ("Bad parameters for disconnect message", e.text);
}

TEST(DisconnectMessage, DescribesItselfAndSkipsUnknownFields)
{
    KVATPDisconnectMessage sent("S1", KVATPTSSessionId(), 7, 0, nullptr);
    sent << KVATPField::String(0xFB0C, "unknown");
    Received<KVATPDisconnectMessage> m(sent);
    EXPECT_EQ("Disconnect Request", std::string(m.Describe(KVATUMessage::Level1).c_str()));
    EXPECT_EQ("Disconnect S1 from Trading System 7", std::string(m.Describe(KVATUMessage::Level2).c_str()));
    EXPECT_EQ("S1 TS:7", std::string(m.Describe(KVATUMessage::Level3).c_str()));
    EXPECT_EQ(7u, m.GetTradingSystemId());

    // A received message without SESSIONID.
    KVATUByteStream body;
    // The constructor refuses a null session id, so this case needs a body made by hand.
    KVATPField::UInt32(KVATPDisconnectMessage::TS_ID, 3u) >> body;
    ReceivedBody<KVATPDisconnectMessage> noSession(body);
    EXPECT_EQ(nullptr, noSession.GetSessionId());
    EXPECT_EQ("Disconnect Not Specified from Trading System 3",
              std::string(noSession.Describe(KVATUMessage::Level2).c_str()));
}

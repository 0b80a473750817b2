/*
 * Exercises the user status message, type 48, from construction through encoding, decoding and
 * description. Several tests append the same shared users to a message, pass it through a support
 * helper and compare what the decoded message reports. Others feed it hand-made bodies, which
 * settles which fields count as users and what becomes of truncated or deeply nested input. The
 * local helpers reduce a body or a user list to a plain vector, so a single comparison covers
 * content, order and count together.
 */
#include "protocol/session/user_status_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/nested_list_field.h"
#include "support/protocol_registry_environment.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using M = KVATPUserStatusMessage;
using R = KVATPRoutableMessage;

// The order matters: the round-trip test reads the first entry through head, the second through
// next and the third through tail. The first entry gives its numeric fields distinct values, so
// two swapped fields would show up. The third is mostly zeros and empty strings, which exposes
// values left over from an earlier user. Each password given here contains "secret", the text the
// description test searches for.
const KVATPUserInfo kUsers[] = {
    KVATPUserInfo(1, "u1", "secret1", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9),
    KVATPUserInfo("u2", 5),
    KVATPUserInfo(0, "u3", "secret3", "", 0, 0, 0, "", "Nick", 0, 0, 0),
};

// Keeps body order and repeated ids, so a field written twice shows up as two pairs.
std::vector<std::pair<uint16_t, uint8_t>> IdsAndTypes(const KVATPMessage& m)
{
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// Follows the next pointers instead of relying on count, so the links themselves are tested, from
// head to tail.
std::vector<std::string> UserNames(const KVTValSlist<KVATPUserInfo>& users)
{
    std::vector<std::string> out;
    for (const auto* n = users.head; n != nullptr; n = n->next)
        out.push_back(n->value.getUserName().std());
    return out;
}

}  // namespace

TEST(KVATPUserStatusMessage, ConstructorWritesTheRequestAndDestinationTwice)
{
    // The rows differ only in USERNAME: a null user drops that field and leaves the order of the
    // others unchanged.
    const struct {
        const char* user;
        std::vector<std::pair<uint16_t, uint8_t>> fields;
    } rows[] = {
        {"bob",
         {{R::TS_SESSION_LIST, KVATUField::ByteStream},
          {R::SESSIONID, KVATUField::String},
          {R::TS_ID, KVATUField::UInt32},
          {R::ROUTE_TYPE, KVATUField::Byte},
          {R::USERNAME, KVATUField::String},
          {R::DESTINATION, KVATUField::Byte},
          {R::DESTINATION, KVATUField::Byte}}},
        {nullptr,
         {{R::TS_SESSION_LIST, KVATUField::ByteStream},
          {R::SESSIONID, KVATUField::String},
          {R::TS_ID, KVATUField::UInt32},
          {R::ROUTE_TYPE, KVATUField::Byte},
          {R::DESTINATION, KVATUField::Byte},
          {R::DESTINATION, KVATUField::Byte}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.user ? r.user : "no user");
        M m(r.user, "S1", KVATPTSSessionId(5, 6), 7);
        EXPECT_EQ(48, m.GetType());
        EXPECT_EQ(KVATPMessage::ROUTABLE, m.GetFlags());
        EXPECT_EQ(r.fields, IdsAndTypes(m));
        const std::vector<KVATPField> body = FieldsOf(m);
        EXPECT_EQ(2u, body[3].Data().u8);  // ROUTE_TYPE
        // The two destinations are addressed from the end because the optional USERNAME shifts
        // them: they sit at 5 and 6 with a user, at 4 and 5 without. ROUTE_TYPE comes before it
        // and stays at 3.
        EXPECT_EQ(2u, body[body.size() - 2].Data().u8);
        EXPECT_EQ(2u, body.back().Data().u8);
    }
    // A null session id is refused with an exception, unlike a null user, which is accepted and
    // merely omitted.
    const KVThrown e = ErrorOf([] { M m("bob", nullptr, KVATPTSSessionId(1u), 7); });
    EXPECT_EQ(20006, e.code) << e;
    EXPECT_EQ("Bad parameters for message", e.text);
}

TEST(KVATPUserStatusMessage, RoundTripsThroughTheCatalogue)
{
    M sent("bob", "S1", KVATPTSSessionId(5, 6), 7);
    for (const KVATPUserInfo& u : kUsers)
        sent.AddUserStatus(u);
    std::unique_ptr<M> got = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("bob", got->GetUsername());
    EXPECT_STREQ("S1", got->GetSessionId());
    EXPECT_EQ(7u, got->GetTsId());
    EXPECT_EQ(R::TS_NOTIFY, got->GetRouteType());
    EXPECT_EQ(R::USER_LIST, got->GetDestinationFlag());
    EXPECT_TRUE(got->GetTsSessionId() == KVATPTSSessionId(5, 6));
    // Fatal on mismatch, because the lines below dereference head, its successor and tail.
    ASSERT_EQ(3u, got->GetUserList().count);
    const KVATPUserInfo& first = got->GetUserList().head->value;
    EXPECT_EQ(1u, first.getUserStatus());
    EXPECT_EQ("secret1", first.getPassword().std());
    EXPECT_EQ("User One", first.getFullUserName().std());
    EXPECT_EQ(2u, first.getUserType());
    EXPECT_EQ(7u, first.getTraderPreferences());
    EXPECT_EQ(42u, first.getLegalEntityId());
    EXPECT_EQ("Bank", first.getLegalEntityName().std());
    EXPECT_EQ("BK", first.getLegalEntityNickname().std());
    EXPECT_EQ(4u, first.getManagedUserType());
    EXPECT_EQ(3u, first.getRFQTier());
    EXPECT_EQ(9u, first.getRFQPermission());
    EXPECT_EQ((std::vector<std::string>{"u1", "u2", "u3"}), UserNames(got->GetUserList()));
    // The short constructor's second argument is the user type, so u2 comes back with 5.
    EXPECT_EQ(5u, got->GetUserList().head->next->value.getUserType());
    // Nothing of the first user is carried into the third.
    const KVATPUserInfo& third = got->GetUserList().tail->value;
    EXPECT_EQ("secret3", third.getPassword().std());
    EXPECT_EQ(0u, third.getRFQTier());
    EXPECT_EQ("Nick", third.getLegalEntityNickname().std());

    // Decoding again, and after an append, lists every user once.
    got->GetFieldData();
    EXPECT_EQ(3u, got->GetUserList().count);
    // Appends to a message that has already been decoded, so the list must hold the three received
    // users followed by the new one.
    got->AddUserStatus(KVATPUserInfo("u4", 0));
    EXPECT_EQ((std::vector<std::string>{"u1", "u2", "u3", "u4"}), UserNames(got->GetUserList()));
}

TEST(KVATPUserStatusMessage, DescriptionsCountTheUsersAndShowNoPassword)
{
    M sent("bob", "S1", KVATPTSSessionId(5, 6), 7);
    for (const KVATPUserInfo& u : kUsers)
        sent.AddUserStatus(u);
    Received<M> m(sent);
    const struct {
        KVATUMessage::DescribeLevel_e level;
        bool counted;
    } rows[] = {{KVATUMessage::Level1, true},
                {KVATUMessage::Level2, true},
                {KVATUMessage::Level3, false},
                {KVATUMessage::Level0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.level);
        // The qualified call bypasses virtual dispatch and yields the base class text for the same
        // object. Levels 1 and 2 must equal that text plus " (3 users)", the other two levels must
        // equal it exactly.
        const std::string routing = m.R::Describe(r.level).std();
        const std::string text = m.Describe(r.level).std();
        EXPECT_EQ(r.counted ? routing + " (3 users)" : routing, text);
        EXPECT_EQ(std::string::npos, text.find("secret"));
    }
    EXPECT_EQ("User Status", m.Describe(KVATUMessage::Level0).std());
}

TEST(KVATPUserStatusMessage, OnlyNestedListsAreUsersAndTheLastDestinationWins)
{
    // This stream encodes the same username as the real user below. Were a plain byte stream
    // accepted as a user, "u1" would be listed twice.
    KVATUByteStream one;
    KVATPField::String(KVATPUserInfo::USERNAME, "u1") >> one;
    const NestedListField user(M::USER_INFO, {KVATPField::String(KVATPUserInfo::USERNAME, "u1")});
    const std::vector<KVATPField> body = {
        KVATPField::Byte(R::DESTINATION, 2),
        KVATPField::String(M::USER_INFO, "u0"),
        KVATPField::UInt32(M::USER_INFO, 7u),
        KVATPField(M::USER_INFO, one, KVATUField::AlreadyCompressed),
        user.field,
        KVATPField::Byte(R::DESTINATION, 1),
    };
    BuiltFrom<M> m(body, KVATPMessage::ROUTABLE);
    EXPECT_EQ((std::vector<std::string>{"u1"}), UserNames(m.GetUserList()));
    // The body carries destination 2 first and 1 last, and the later value replaces the earlier
    // one.
    EXPECT_EQ(R::ALL_USERS, m.GetDestinationFlag());
}

// Run under AddressSanitizer: every cut of a real body, and a user info
// nested far deeper than any record, decode without reading past the data.
TEST(KVATPUserStatusMessage, CutAndHostileBodiesDecodeSafely)
{
    M sent("bob", "S1", KVATPTSSessionId(5, 6), 7);
    for (const KVATPUserInfo& u : kUsers)
        sent.AddUserStatus(u);
    // A cut may lose users but must never produce more than the three that were sent.
    ForEachCutBody<M>(sent, [](M& m) { EXPECT_LE(m.GetUserList().count, 3u); });

    // The vector keeps every level alive until the message is decoded, and the heap allocation
    // keeps each one at a fixed address while the vector grows.
    std::vector<std::unique_ptr<NestedListField>> levels;
    levels.push_back(std::make_unique<NestedListField>(
        M::USER_INFO, std::vector<KVATPField>{KVATPField::String(KVATPUserInfo::USERNAME, "deep")}));
    // Each pass wraps the previous list in another USER_INFO, giving 2001 nested lists with the
    // username only in the innermost.
    for (int i = 0; i < 2000; ++i)
        levels.push_back(
            std::make_unique<NestedListField>(M::USER_INFO, std::vector<KVATPField>{levels.back()->field}));
    BuiltFrom<M> m({levels.back()->field}, KVATPMessage::ROUTABLE);
    // The outermost list counts as one user. Its name is empty because it directly contains just
    // another USER_INFO, and the name "deep" far below is not lifted up to it.
    ASSERT_EQ(1u, m.GetUserList().count);
    EXPECT_EQ("", m.GetUserList().head->value.getUserName().std());
}

TEST(KVATPUserStatusMessage, CreatorRefusesAnotherType)
{
    // The creator returns a base pointer that the caller must delete, hence the unique_ptr and the
    // cast to check the concrete type.
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(48));
    ASSERT_NE(nullptr, dynamic_cast<M*>(own.get()));
    EXPECT_EQ(0u, dynamic_cast<M*>(own.get())->GetUserList().count);
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(M::CreateInstance(47)); });
    EXPECT_EQ(20002, e.code) << e;
    EXPECT_EQ("Invalid message type [47] Expecting [48]", e.text);
}

/*
 * Checks how the trader authentication message treats null, empty, missing, mistyped and
 * enciphered texts. Built messages are either inspected field by field or passed through Received,
 * while BuiltFrom supplies bodies that the constructor would not write. The decoded result is
 * observed through Describe, whose levels show both texts, the session alone or just the message
 * name.
 */
#include "protocol/session/authenticate_trader_message.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Msg = KVATPAuthenticateTraderMessage;

// The field is taken by value, so Encrypt changes this copy and the caller's field stays as it
// was.
KVATPField Enciphered(KVATPField f)
{
    f.Encrypt();
    return f;
}

}  // namespace

TEST(KVATPAuthenticateTraderMessage, NullArgumentsAreRefused)
{
    const struct {
        const char* user;
        const char* session;
    } cases[] = {{nullptr, "S1"}, {"trader1", nullptr}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        // Construction happens inside the lambda so that ErrorOf can catch the exception and hand
        // back its code and text.
        const KVThrown e = ErrorOf([&] { Msg m(c.user, c.session); });
        EXPECT_TRUE(e.thrown) << "no exception";
        EXPECT_EQ(20006, e.code);
        EXPECT_EQ("Bad parameters for trader authenticate message", e.text);
    }
}

TEST(KVATPAuthenticateTraderMessage, EmptyTextsAreSentAsTheyAre)
{
    // Empty is not the same as null: both fields are written with empty text and later print as
    // [], not as "Not Specified".
    Msg m("", "");
    const auto f = BodyFields(m);
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ(Msg::USERNAME, f[0].id);
    EXPECT_EQ(KVATUField::String, f[0].typeByte);
    EXPECT_EQ("", f[0].text);
    EXPECT_EQ(Msg::SESSIONID, f[1].id);
    EXPECT_EQ("", f[1].text);

    Received<Msg> r(m);
    EXPECT_EQ("Authenticate Trader [] for session []", r.Describe(KVATUMessage::Level2).std());
}

TEST(KVATPAuthenticateTraderMessage, DescribesAReceivedMessage)
{
    Msg m("trader1", "S1");
    Received<Msg> r(m);
    EXPECT_EQ("Authenticate Trader [trader1] for session [S1]", r.Describe(KVATUMessage::Level2).std());
    // Level3 gives the bare session id, while levels 1 and 0 give the name without any values.
    EXPECT_EQ("S1", r.Describe(KVATUMessage::Level3).std());
    EXPECT_EQ("Authenticate Trader", r.Describe(KVATUMessage::Level1).std());
    EXPECT_EQ("Authenticate Trader", r.Describe(KVATUMessage::Level0).std());
}

TEST(KVATPAuthenticateTraderMessage, MissingFieldsPrintAsNotSpecified)
{
    // With no session field in the body, the placeholder stands in for it and the user name is
    // still printed.
    BuiltFrom<Msg> onlyUser({KVATPField::String(Msg::USERNAME, "trader1")});
    EXPECT_EQ("Not Specified", onlyUser.Describe(KVATUMessage::Level3).std());
    EXPECT_EQ("Authenticate Trader [trader1] for session [Not Specified]",
              onlyUser.Describe(KVATUMessage::Level2).std());

    // A field of the right id but another type is not taken as the text.
    BuiltFrom<Msg> numbers({KVATPField::UInt32(Msg::USERNAME, 7u), KVATPField::UInt32(Msg::SESSIONID, 8u)});
    EXPECT_EQ("Authenticate Trader [Not Specified] for session [Not Specified]",
              numbers.Describe(KVATUMessage::Level2).std());
}

// The decoded texts of enciphered fields are the message's own copies: they
// stay readable after decoding, also when the body is decoded again.
TEST(KVATPAuthenticateTraderMessage, EncipheredFieldsDecodeToOwnedPlainTexts)
{
    BuiltFrom<Msg> m({Enciphered(KVATPField::String(Msg::USERNAME, "trader1")),
                      Enciphered(KVATPField::String(Msg::SESSIONID, "S1"))});
    const auto body = BodyFields(m);
    ASSERT_EQ(2u, body.size());
    // Shows that the body really is enciphered; otherwise the readable texts below would prove
    // nothing.
    EXPECT_NE(0, body[0].typeByte & KVATUField::ENCRYPTED_FLAG);

    EXPECT_EQ("Authenticate Trader [trader1] for session [S1]", m.Describe(KVATUMessage::Level2).std());
    EXPECT_EQ("S1", m.Describe(KVATUMessage::Level3).std());

    // Appending a field frees the decoded data; the next decoding starts over.
    m << KVATPField::String(Msg::SESSIONID, "S2");
    // The body now holds two session fields and the later one wins, so S2 replaces S1. The user
    // name is deciphered a second time from the unchanged body.
    EXPECT_EQ("Authenticate Trader [trader1] for session [S2]", m.Describe(KVATUMessage::Level2).std());

    // The body itself still holds the enciphered values.
    const auto after = BodyFields(m);
    EXPECT_NE(0, after[0].typeByte & KVATUField::ENCRYPTED_FLAG);
}

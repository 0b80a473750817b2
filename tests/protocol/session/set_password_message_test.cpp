/*
 * Exercises the set-password message, type 18, which sends a session id and a user name as plain
 * strings and three or four secrets as enciphered buffers. A built message is inspected field by
 * field, then decoded after a trip through six getters whose fixed order the tables rely on.
 * Further cases cover secrets sent as strings, descriptions that must not reveal a secret, refused
 * arguments, wrong types and damaged frames.
 */
#include "protocol/session/set_password_message.h"

#include "protocol/core/nested_fields.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using SP = KVATPSetPasswordMessage;

std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// The order is fixed: session id, user, old password, new password, confirmation, hint. The tests
// below index into the result, with 5 as the hint, so a change here has to be made there too.
std::vector<std::string> Getters(SP& m)
{
    return {Text(m.GetSessionId()),   Text(m.GetUsername()),          Text(m.GetPassword()),
            Text(m.GetNewPassword()), Text(m.GetConfirmedPassword()), Text(m.GetPasswordHint())};
}

// The type byte of an enciphered field is the Buffer type with a flag added, which tells a secret
// from a plain buffer.
const unsigned char kEncipheredBuffer = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;

}  // namespace

TEST(SetPasswordMessage, EnciphersEverySecretAndRoundTrips)
{
    struct Row {
        const char* name;
        const char* hint;
        const char* newPassword;
        std::vector<uint16_t> ids;
        // A null hint writes no field and reads as empty text. The last row also shows that the
        // constructor accepts a new password that differs from its confirmation: an empty text and
        // "new1" are both sent as given.
        std::vector<std::string> decoded;
    } rows[] = {
        {"with a hint",
         "pet",
         "new1",
         {SP::SESSIONID, SP::USERNAME, SP::PASSWORD, SP::NEW_PASSWORD, SP::CONFIRMED_PASSWORD, SP::PASSWORD_HINT},
         {"S1", "bob", "old", "new1", "new1", "pet"}},
        {"without a hint",
         nullptr,
         "new1",
         {SP::SESSIONID, SP::USERNAME, SP::PASSWORD, SP::NEW_PASSWORD, SP::CONFIRMED_PASSWORD},
         {"S1", "bob", "old", "new1", "new1", ""}},
        {"an empty new password",
         nullptr,
         "",
         {SP::SESSIONID, SP::USERNAME, SP::PASSWORD, SP::NEW_PASSWORD, SP::CONFIRMED_PASSWORD},
         {"S1", "bob", "old", "", "new1", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SP sent("S1", "bob", "old", r.newPassword, "new1", r.hint);
        EXPECT_EQ(18, sent.GetType());
        EXPECT_EQ(0, sent.GetFlags());
        EXPECT_EQ(r.ids, BodyIds(sent));
        for (const BodyField& f : BodyFields(sent)) {
            const bool secret = f.id != SP::SESSIONID && f.id != SP::USERNAME;
            const unsigned char plain = KVATUField::String;
            EXPECT_EQ(secret ? kEncipheredBuffer : plain, f.typeByte) << f.id;
            // The field holds the text and its ending zero: "new1" takes 5 bytes and an empty
            // password 1, so an empty one is still sent as a field.
            if (f.id == SP::NEW_PASSWORD) {
                EXPECT_EQ(std::strlen(r.newPassword) + 1, f.text.size());
            }
        }
        std::unique_ptr<SP> in = RoundTrip<SP>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.decoded, Getters(*in));
        // Decoding again reads the same, with the appended field.
        *in << KVATPTextBufferField(SP::PASSWORD_HINT, KVATUString("later"), true);
        std::vector<std::string> again = r.decoded;
        // The appended hint replaces "pet" in the first row and fills the gap in the others; the
        // remaining five texts must not change.
        again[5] = "later";
        EXPECT_EQ(again, Getters(*in));
    }
}

TEST(SetPasswordMessage, EachSecretReadsTheSameFromABufferOrAString)
{
    const unsigned short secrets[] = {SP::PASSWORD, SP::NEW_PASSWORD, SP::CONFIRMED_PASSWORD, SP::PASSWORD_HINT};
    for (unsigned short id : secrets) {
        for (bool asBuffer : {true, false}) {
            SCOPED_TRACE(std::to_string(id) + (asBuffer ? " as enciphered buffer" : " as string"));
            // The 4 bytes of the buffer are "abc" and its ending zero, which the getter must not
            // return as part of the text.
            KVATUByteStream body;
            (asBuffer ? KVATPField::Buffer(id, "abc", 4, true) : KVATPField::String(id, "abc")) >> body;
            std::unique_ptr<SP> in = ReceiveBody<SP>(18, body);
            ASSERT_NE(nullptr, in);
            // Starting from six empty texts, a secret that also lands in another getter shows up
            // as a difference.
            std::vector<std::string> expected(6);
            const size_t at = id == SP::PASSWORD             ? 2
                              : id == SP::NEW_PASSWORD       ? 3
                              : id == SP::CONFIRMED_PASSWORD ? 4
                                                             : 5;
            expected[at] = "abc";
            EXPECT_EQ(expected, Getters(*in));
        }
    }
}

TEST(SetPasswordMessage, DescriptionsShowOnlyTheUser)
{
    // The secrets differ from one another and from "bob", so finding one of them in a description
    // points to a leak.
    SP sent("S1", "bob", "old-pw", "new-pw", "confirmed-pw", "the-hint");
    std::unique_ptr<SP> in = RoundTrip<SP>(sent);
    ASSERT_NE(nullptr, in);
    ExpectDescriptions(
        {
            {in.get(), KVATUMessage::Level1, "Change Password For User bob"},
            {in.get(), KVATUMessage::Level2, "Change Password For User bob"},
            {in.get(), KVATUMessage::Level3, "bob"},
            {in.get(), KVATUMessage::Level0, "Set Password"},
        },
        {"old-pw", "new-pw", "confirmed-pw", "the-hint"});
}

TEST(SetPasswordMessage, MissingOrOversizedArgumentsAreRefused)
{
    // With its ending zero this text has 65536 bytes, one more than a 16-bit length can hold. The
    // hint may be null but not that long, and the refusals here share one code and text.
    const std::string huge(65535, 'p');
    const std::string bad = "Bad parameters for set password message";
    ExpectRefusals({
        {"no session", [] { SP m(nullptr, "u", "p", "n", "c", "h"); }, 20006, bad},
        {"no user", [] { SP m("s", nullptr, "p", "n", "c", "h"); }, 20006, bad},
        {"no password", [] { SP m("s", "u", nullptr, "n", "c", "h"); }, 20006, bad},
        {"no new password", [] { SP m("s", "u", "p", nullptr, "c", "h"); }, 20006, bad},
        {"no confirmed password", [] { SP m("s", "u", "p", "n", nullptr, "h"); }, 20006, bad},
        {"password too long", [&] { SP m("s", "u", huge.c_str(), "n", "c", nullptr); }, 20006, bad},
        {"hint too long", [&] { SP m("s", "u", "p", "n", "c", huge.c_str()); }, 20006, bad},
    });
}

TEST(SetPasswordMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    std::vector<KVDecodedField<SP>> fields;
    for (unsigned short id :
         {SP::SESSIONID, SP::USERNAME, SP::PASSWORD, SP::NEW_PASSWORD, SP::CONFIRMED_PASSWORD, SP::PASSWORD_HINT}) {
        // One getter joins the six results for whichever field is tried, so a value that turns up
        // in the wrong place is noticed. With nothing read, six bars remain.
        fields.push_back({id, TextTypes(),
                          [](SP& m) {
                              std::string all;
                              for (const std::string& s : Getters(m))
                                  all += s + "|";
                              return all;
                          },
                          "||||||"});
    }
    ExpectWrongTypesReadAsAbsent<SP>(18, fields);
}

TEST(SetPasswordMessage, DamagedFramesAreSafe)
{
    SP sent("S1", "bob", "old", "new", "new", "hint");
    ExpectDamagedFramesAreSafe<SP>(FrameOf(sent), [](SP& m) {
        Getters(m);
        DescribeAtEveryLevel(m);
    });
}

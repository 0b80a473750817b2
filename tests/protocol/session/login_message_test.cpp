/*
 * Exercises the login message through its two constructors, its setters and its decoding getters.
 * Most tests build a message, pass it through a round trip or a hand-made body, and compare what
 * the getters return. Field order on the wire, the enciphered and plain forms of the password, and
 * the difference between absent and empty text are all pinned down. The remaining tests cover
 * descriptions, refused arguments, a login rebuilt from an error message, and wrong or damaged
 * input.
 */
#include "protocol/session/login_message.h"

#include "protocol/session/ratify_message.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using L = KVATPLoginMessage;

// Gives null a visible form, so that an absent text does not compare equal to an empty one.
std::string Str(const char* s) { return s ? s : "<null>"; }
std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// Sets five items and leaves platform and OS null. The constructor test relies on this: its list
// of identification ids has just those five.
KVATPIdentInfo Ident()
{
    KVATPIdentInfo r;
    r.setExternalIdent(KVATI_IDENTIFICATION_DESC{"Co", "Desk", "2.1", nullptr, nullptr});
    r.appComponentType(6);
    r.sdkPrimarySM("p:1");
    return r;
}

std::vector<uint16_t> Ids(const KVATPMessage& m) { return BodyIds(m); }

// The flag shares the type byte with the type, so the enciphered form is recognised by both bits
// together.
const unsigned char kEncipheredBuffer = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;

}  // namespace

TEST(LoginMessage, PasswordsTravelAsAskedAndDecodeToTheSameText)
{
    // All three forms pass 0 as the system preference, which is therefore not written. That puts
    // PASSWORD directly after USERNAME, at index 1.
    struct Row {
        const char* name;
        std::function<L*(const char*)> make;
        unsigned char typeByte;
    } forms[] = {
        {"full, enciphered", [](const char* pw) { return new L("bob", pw, 1, Ident(), 0, nullptr, nullptr, true); },
         kEncipheredBuffer},
        {"full, plain", [](const char* pw) { return new L("bob", pw, 1, Ident(), 0, nullptr, nullptr, false); },
         KVATUField::String},
        {"short", [](const char* pw) { return new L("bob", pw, 0, nullptr, 1); }, KVATUField::String},
    };
    for (const Row& r : forms) {
        // The empty password is a real value here: it must still be written, and not dropped like
        // a null one.
        for (const std::string password : {"pw", ""}) {
            SCOPED_TRACE(std::string(r.name) + " '" + password + "'");
            std::unique_ptr<L> sent(r.make(password.c_str()));
            std::vector<BodyField> fields = BodyFields(*sent);
            ASSERT_EQ(L::PASSWORD, fields[1].id);
            EXPECT_EQ(r.typeByte, fields[1].typeByte);
            // The enciphered form carries the terminator: "pw" takes 3 bytes and the empty
            // password 1. The plain String form shows just the text.
            if (r.typeByte == kEncipheredBuffer)
                EXPECT_EQ(password.size() + 1, fields[1].text.size());  // the text and its zero
            else
                EXPECT_EQ(password, fields[1].text);
            // Taken before the round trip, to be compared with the received body after GetPassword
            // has deciphered the password.
            const std::string wire(sent->GetData(), sent->GetDataSize());

            std::unique_ptr<L> in = RoundTrip<L>(*sent);
            ASSERT_NE(nullptr, in);
            EXPECT_EQ(password, Text(in->GetPassword()));                    // the zero is no part of it
            EXPECT_EQ(wire, std::string(in->GetData(), in->GetDataSize()));  // deciphered aside, not in place
        }
    }
}

TEST(LoginMessage, ConstructorsWriteTheirFieldsInOrderAndDropUnsetOptions)
{
    using I = KVATPIdentInfo;
    const std::vector<uint16_t> ident = {I::IDENT_COMPANY, I::IDENT_APPLICATION, I::IDENT_VERSION, I::COMPONENT_TYPE,
                                         I::PRIMARY_SM};
    // Takes its first list by value, so the shared ident list is not changed by the joining.
    auto with = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The constructors differ in order: the full one writes the request type before the session
    // id, the short one after it. Zero numbers, null texts and an empty identification leave no
    // field behind. A null password is likewise left out by the short form, whereas the full form
    // refuses it.
    struct Row {
        const char* name;
        std::function<L*()> make;
        std::vector<uint16_t> ids;
    } rows[] = {
        {"full", [] { return new L("bob", "pw", 2, Ident(), 4, "S1", "tag", true); },
         with(with({L::USERNAME, L::SYSPREF, L::PASSWORD, L::LOGIN_REQUEST_TYPE, L::SESSIONID}, ident), {L::USER_TAG})},
        {"full, options unset",
         [] { return new L("bob", "pw", 0, KVATPIdentInfo(), 0, nullptr, nullptr, true); },
         {L::USERNAME, L::PASSWORD}},
        {"short",
         [] { return new L("bob", "pw", 4, "S1", 2); },
         {L::USERNAME, L::SYSPREF, L::PASSWORD, L::SESSIONID, L::LOGIN_REQUEST_TYPE}},
        {"short, options unset", [] { return new L("bob", nullptr, 0, nullptr, 0); }, {L::USERNAME}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<L> sent(r.make());
        EXPECT_EQ(1, sent->GetType());
        EXPECT_EQ(0, sent->GetFlags());
        EXPECT_EQ(r.ids, Ids(*sent));
    }
}

TEST(LoginMessage, EveryGetterRoundTrips)
{
    // The numbers differ on purpose: 2 is the request type and 5 the system preference, so swapped
    // arguments would show.
    L sent("bob", "secret", 2, Ident(), 5, "S1", "tag", true);
    // The address is not a constructor argument, so it is appended by its setter before the
    // message is sent.
    sent.SetSMIPAddress(KVATUString("sm.example:4000"));
    std::unique_ptr<L> in = RoundTrip<L>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("bob", Str(in->GetUsername()));
    EXPECT_EQ("secret", Text(in->GetPassword()));
    EXPECT_EQ(2, in->GetLoginRequestType());
    EXPECT_EQ(5u, in->GetSystemPref());
    EXPECT_EQ("S1", Str(in->GetSessionId()));
    EXPECT_EQ("tag", Str(in->GetUserTag()));
    EXPECT_EQ("sm.example:4000", Text(in->GetSMIPAddress()));
    EXPECT_EQ("Co", Text(in->GetIdent().appCompany()));
    EXPECT_EQ(6u, in->GetIdent().appComponentType());
    EXPECT_EQ("p:1", Text(in->GetIdent().sdkPrimarySM()));

    // Appending decodes again from the start: the last PASSWORD wins.
    in->SetPassword("newer", false);
    EXPECT_EQ("newer", Text(in->GetPassword()));
    // Fields decoded before the append must still be there after the second decoding.
    EXPECT_EQ("bob", Str(in->GetUsername()));
    EXPECT_EQ("Co", Text(in->GetIdent().appCompany()));

    // Absent values take two forms: session id and user tag come back as null pointers, while
    // password and address come back as empty strings. Callers must test the first pair before
    // use.
    L bareSent("amy", nullptr, 0, nullptr, 0);
    std::unique_ptr<L> bare = RoundTrip<L>(bareSent);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ("", Text(bare->GetPassword()));
    EXPECT_EQ(nullptr, bare->GetSessionId());
    EXPECT_EQ(nullptr, bare->GetUserTag());
    EXPECT_EQ(0u, bare->GetSystemPref());
    EXPECT_EQ(0, bare->GetLoginRequestType());
    EXPECT_EQ("", Text(bare->GetSMIPAddress()));
}

TEST(LoginMessage, ReceivedFormsThatNoBuilderWritesDecode)
{
    // User name and session id are enciphered here, although the constructors write them plain.
    // The getters must decipher them all the same.
    KVATPField user = KVATPField::String(L::USERNAME, "eve");
    user.Encrypt();
    KVATPField session = KVATPField::String(L::SESSIONID, "S1");
    session.Encrypt();
    // Has no terminator, so the length must travel with the field: reading on to a zero would run
    // past these three bytes.
    const char noZero[] = {'s', 'm', '1'};
    KVATUByteStream body;
    user >> body;
    session >> body;
    KVATPField::String(KVATPIdentInfo::CONNECTED_SM, "c:1") >> body;
    KVATPField::String(KVATPIdentInfo::PROXY_ADDRESS, "x:1") >> body;
    KVATPField::Buffer(L::SM_IP_ADDRESS, noZero, sizeof noZero, true) >> body;
    KVATPField::String(0xFC99, "unknown") >> body;
    KVATPField::UInt32(L::SYSPREF, 1u) >> body;
    KVATPField::UInt32(L::SYSPREF, 2u) >> body;
    std::unique_ptr<L> in = ReceiveBody<L>(1, body);
    ASSERT_NE(nullptr, in);
    // The pointer is kept across the getter calls below and compared after them, so a later
    // decipherment may not reuse its storage.
    const char* name = in->GetUsername();
    EXPECT_EQ("c:1", Text(in->GetIdent().sdkConnectedSM()));
    EXPECT_EQ("x:1", Text(in->GetIdent().sdkProxyAddress()));
    EXPECT_EQ("sm1", Text(in->GetSMIPAddress()));  // bounded by the buffer
    EXPECT_EQ(2u, in->GetSystemPref());            // the later field wins
    // The deciphered texts live as long as the message.
    EXPECT_EQ("eve", Str(name));
    EXPECT_EQ("S1", Str(in->GetSessionId()));

    // The same address id now arrives as a String field; the first body carried it as a Buffer.
    std::unique_ptr<L> plainAddress = ReceiveBody<L>(1, [] {
        KVATUByteStream b;
        KVATPField::String(L::SM_IP_ADDRESS, "sm2") >> b;
        return b;
    }());
    ASSERT_NE(nullptr, plainAddress);
    EXPECT_EQ("sm2", Text(plainAddress->GetSMIPAddress()));
}

TEST(LoginMessage, DescriptionsNeverShowThePassword)
{
    L full("bob", "hunter2", 2, Ident(), 0, nullptr, nullptr, true);
    full.SetSMIPAddress(KVATUString("10.1.1.1"));
    KVATPIdentInfo unknown;
    // With an empty identification and request type 0, both halves of the bracketed pair read
    // Unknown. The password is written plain here, so its text lies readable in the body.
    L noType("bob", "hunter2", 0, unknown, 0, nullptr, nullptr, false);
    // Holds a password but no user name, so the descriptions must fall back to Not Specified and
    // not to the one text present.
    BuiltFrom<L> nobody({KVATPField::String(L::PASSWORD, "hunter2")});
    // The second argument lists the texts that may not appear in a description: the password and
    // the address.
    ExpectDescriptions(
        {
            {&full, KVATUMessage::Level1, "Login Request"},
            {&full, KVATUMessage::Level2, "Login Request for bob with [Client External:Recovery]"},
            {&full, KVATUMessage::Level3, "bob"},
            {&full, KVATUMessage::Level0, "Login"},
            {&noType, KVATUMessage::Level2, "Login Request for bob with [Unknown:Unknown]"},
            {&nobody, KVATUMessage::Level2, "Login Request for Not Specified with [Unknown:Unknown]"},
            {&nobody, KVATUMessage::Level3, "Not Specified"},
        },
        {"hunter2", "10.1.1.1"});
}

TEST(LoginMessage, MissingOrOversizedArgumentsAreRefused)
{
    const std::string huge(65535, 'p');  // with its zero one byte more than a field holds
    const std::string bad = "Bad parameters for login message";
    // The full form needs both user and password, the short form just the user. The two setter
    // rows start from a valid login, so the refusal comes from the setter. A null password given
    // to SetPassword has a message text of its own.
    ExpectRefusals({
        {"full without user", [] { L m(nullptr, "pw", 1, Ident(), 0, nullptr, nullptr, true); }, 20006, bad},
        {"full without password", [] { L m("bob", nullptr, 1, Ident(), 0, nullptr, nullptr, true); }, 20006, bad},
        {"short without user", [] { L m(nullptr, "pw", 0, nullptr, 0); }, 20006, bad},
        {"enciphered password too long", [&] { L m("bob", huge.c_str(), 1, Ident(), 0, nullptr, nullptr, true); },
         20006, bad},
        {"address too long", [&] { L("bob", nullptr, 0, nullptr, 0).SetSMIPAddress(KVATUString(huge.c_str())); }, 20006,
         bad},
        {"null password set", [] { L("bob", nullptr, 0, nullptr, 0).SetPassword(nullptr, true); }, 20006,
         "Missing password in login message"},
    });
}

TEST(LoginMessage, ErrorAboutALoginRebuildsTheLogin)
{
    L login("bob", "pw", 1, Ident(), 0, "S1", nullptr, true);
    // Must be set before the error message is built from the login, since the rebuilt login is
    // expected to carry this number.
    login.SetSeqno(31);
    KVATI_CMD_STATUS_DESC status{7, "refused"};
    KVATPRatifyMessage sent(&status, login);
    std::unique_ptr<KVATPRatifyMessage> error = RoundTrip<KVATPRatifyMessage>(sent);
    ASSERT_NE(nullptr, error);
    // The caller owns the rebuilt message, hence the unique_ptr. The cast pointer below merely
    // borrows it.
    std::unique_ptr<KVATPMessage> source(error->GetErrorSourceMessage());
    // The cast succeeds just when the source was rebuilt as a login and not as some other message
    // class.
    L* rebuilt = dynamic_cast<L*>(source.get());
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(31u, rebuilt->GetSeqno());
    EXPECT_EQ("bob", Str(rebuilt->GetUsername()));
    // The enciphered password must remain readable after travelling inside another message.
    EXPECT_EQ("pw", Text(rebuilt->GetPassword()));
    EXPECT_EQ("S1", Str(rebuilt->GetSessionId()));
}

TEST(LoginMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    auto num = [](unsigned int v) { return std::to_string(v); };
    // Each row names a field id, the types it accepts, a getter, and what that getter gives when
    // the field is absent. User name, session id and user tag accept String alone and fall back to
    // null. Password and addresses accept the text types and fall back to an empty string.
    ExpectWrongTypesReadAsAbsent<L>(
        1, {
               {L::USERNAME, {KVATUField::String}, [](L& m) { return Str(m.GetUsername()); }, "<null>"},
               {L::SESSIONID, {KVATUField::String}, [](L& m) { return Str(m.GetSessionId()); }, "<null>"},
               {L::USER_TAG, {KVATUField::String}, [](L& m) { return Str(m.GetUserTag()); }, "<null>"},
               {L::SYSPREF, IntegerTypes(), [&](L& m) { return num(m.GetSystemPref()); }, "0"},
               {L::LOGIN_REQUEST_TYPE, IntegerTypes(), [&](L& m) { return num(m.GetLoginRequestType()); }, "0"},
               {L::PASSWORD, TextTypes(), [](L& m) { return Text(m.GetPassword()); }, ""},
               {L::SM_IP_ADDRESS, TextTypes(), [](L& m) { return Text(m.GetSMIPAddress()); }, ""},
               {KVATPIdentInfo::COMPONENT_TYPE, IntegerTypes(),
                [&](L& m) { return num(m.GetIdent().appComponentType()); }, "0"},
               {KVATPIdentInfo::PRIMARY_SM, TextTypes(), [](L& m) { return Text(m.GetIdent().sdkPrimarySM()); }, ""},
           });
}

TEST(LoginMessage, DamagedFramesAreSafe)
{
    // Sets every option, so that the damaged frames are made from one that carries all the kinds
    // of field a login writes.
    L sent("bob", "pw", 2, Ident(), 5, "S1", "tag", true);
    sent.SetSMIPAddress(KVATUString("sm:1"));
    // The values read are ignored, since damage may change them; the calls make the message decode
    // and describe what is left.
    ExpectDamagedFramesAreSafe<L>(FrameOf(sent), [](L& m) {
        Str(m.GetUsername());
        Str(m.GetSessionId());
        Str(m.GetUserTag());
        Text(m.GetPassword());
        Text(m.GetSMIPAddress());
        Text(m.GetIdent().sdkPrimarySM());
        m.GetSystemPref();
        m.GetLoginRequestType();
        DescribeAtEveryLevel(m);
    });
}

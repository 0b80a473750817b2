/*
 * Checks the connect request from both ends: what its two constructors and its setters write into
 * the body, and what the getters make of a body that arrives. Messages are built, then either
 * listed field by field or decoded again by a second message, and some bodies are assembled by
 * hand to hold field mixes the setters would not give. Getters decode on demand and must leave the
 * received bytes alone, so several tests compare the body before and after reading. The time
 * difference depends on the process-wide TZ setting and the clock, which the tests pin before
 * building a message.
 */
#include "protocol/session/connect_message.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using C = KVATPConnectMessage;

// Copies by length and not up to the first zero byte, so a terminator wrongly counted into a
// string makes the comparison fail.
std::string Str(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// Takes a snapshot of the body, so a test can call getters and then prove that the bytes did not
// change.
std::vector<unsigned char> BodyBytes(const KVATPMessage& m)
{
    return std::vector<unsigned char>(m.GetData(), m.GetData() + m.GetByteStream().GetStreamSize());
}

// An identification with a company, an application and a component type.
KVATPIdentInfo Ident()
{
    KVATPIdentInfo ident;
    KVATPField company = KVATPField::String(KVATPIdentInfo::IDENT_COMPANY, "Co");
    KVATPField app = KVATPField::String(KVATPIdentInfo::IDENT_APPLICATION, "App");
    // Company and application are set by decoding fields, the same route a received identification
    // takes; the component type and version have setters.
    ident.decode(company);
    ident.decode(app);
    ident.appComponentType(3);
    ident.sdkVersionNumber(99);  // the library part is not sent
    return ident;
}

// Pins the local zone for the object's life (tests otherwise run with TZ=UTC).
class ZoneFixture {
public:
    explicit ZoneFixture(const char* tz)
    {
        // The last argument makes setenv replace a TZ that is already set, which is the normal
        // case here.
        setenv("TZ", tz, 1);
        // The C library keeps its own copy of the zone, so without tzset a conversion such as
        // mktime could go on with the old one.
        tzset();
    }
    // Goes back to UTC and not to the value found on entry, so a fixture nested in another would
    // not restore the outer zone.
    ~ZoneFixture()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// Returns the first time difference in the body. The number is held unsigned, so the cast is what
// turns a zone west of UTC back into a negative value such as -18000.
int32_t SentDelta(const KVATPMessage& m)
{
    for (const BodyField& f : BodyFields(m))
        if (f.id == C::GMT_LOCAL_TIME_DIFFERENCE)
            return static_cast<int32_t>(f.number);
    // The 0 returned below is also the right answer for UTC, so the recorded failure is what tells
    // a missing field from a zero difference.
    ADD_FAILURE() << "no GMT_LOCAL_TIME_DIFFERENCE";
    return 0;
}

}  // namespace

// Runs three ways of sending a password, each with a normal and an empty text. The type byte on
// the wire must show the form, and the receiver must get the same text back from each.
TEST(ConnectMessage, PasswordTravelsAsBuiltAndDecodesBack)
{
    struct Row {
        const char* name;
        int form;  // 0 short, 1 full enciphered, 2 full plain
        unsigned char typeByte;
    } forms[] = {
        {"short", 0, KVATUField::String},
        {"full enciphered", 1, KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG},
        {"full plain", 2, KVATUField::String},
    };
    for (const Row& r : forms) {
        for (const char* password : {"pw", ""}) {
            SCOPED_TRACE(std::string(r.name) + " '" + password + "'");
            // The five-argument constructor gives the short form; the longer one takes the
            // enciphering choice as its last argument, true just for form 1.
            std::unique_ptr<C> sent(r.form == 0 ? new C("S1", 7, 1, password, "bob")
                                                : new C("S1", 7, 1, password, "bob", Ident(), "tag", r.form == 1));
            const std::vector<BodyField> body = BodyFields(*sent);
            // Stops the test here if the body is too short, because body[3] is read next.
            ASSERT_GE(body.size(), 4u);
            EXPECT_EQ(C::PASSWORD, body[3].id);
            EXPECT_EQ(r.typeByte, body[3].typeByte);
            if (r.form == 1) {
                // "pw" gives 3 bytes and "" gives 1, so an empty password still has content to
                // encipher and the length does not change.
                EXPECT_EQ(std::strlen(password) + 1, body[3].text.size());                  // the zero byte counted
                EXPECT_NE(std::string(password, std::strlen(password) + 1), body[3].text);  // enciphered
            } else {
                EXPECT_EQ(password, body[3].text);
            }

            Received<C> received(*sent);
            // Taken before the first getter call, since that is when the password is deciphered.
            const std::vector<unsigned char> before = BodyBytes(received);
            EXPECT_EQ(password, Str(received.GetPassword()));
            EXPECT_EQ(before, BodyBytes(received));  // decoding leaves the body as received
        }
    }
}

// Pins the exact sequence of field ids. Constructor fields come first, and the fields of the
// setters follow in the order of the calls.
TEST(ConnectMessage, BodyHoldsTheFieldsInTheirOrder)
{
    C full("S1", 7, 2, "pw", "bob", Ident(), "tag", true);
    full.SetAPIVersionId(0x0104);
    full.SetLocalConnectionId(5);
    full.SetManagedUserType(6);
    full.SetFullName("Bob B");
    // One rule that is not 0 is enough for the trade settings field to be written; the bare
    // message below has both at 0 and gets none.
    full.SetTradeSettings(KVATPTradeSettings(3, 0));
    full.PackGatewayIPAddress("10.1.1.1");
    EXPECT_EQ(4, full.GetType());
    // The time difference is listed twice because the full constructor writes it before and after
    // the identification fields. The version id appears once, from SetAPIVersionId, as the 99
    // inside the identification is left out.
    EXPECT_EQ((std::vector<uint16_t>{
                  C::SESSIONID, C::TS_ID, C::TS_PREF, C::PASSWORD, C::USERNAME, C::GMT_LOCAL_TIME_DIFFERENCE,
                  KVATPIdentInfo::IDENT_COMPANY, KVATPIdentInfo::IDENT_APPLICATION, KVATPIdentInfo::COMPONENT_TYPE,
                  C::GMT_LOCAL_TIME_DIFFERENCE, C::USER_TAG, C::IDENT_SDK_VERSION_ID, C::TS_CONNECTION_ID,
                  C::MANAGED_USER_TYPE, C::FULL_USERNAME, KVATPTradeSettings::TRADE_SETTINGS, C::GATEWAY_IP_ADDRESS}),
              BodyIds(full));

    // No tag, no user name, rules both 0, null name and address: none of their fields.
    C bare("S1", 7, 2, "pw", nullptr, KVATPIdentInfo(), nullptr, false);
    bare.SetFullName(nullptr);
    bare.SetTradeSettings(KVATPTradeSettings());
    bare.PackGatewayIPAddress(nullptr);
    // Both time differences stay even when the identification between them adds no field.
    EXPECT_EQ((std::vector<uint16_t>{C::SESSIONID, C::TS_ID, C::TS_PREF, C::PASSWORD, C::GMT_LOCAL_TIME_DIFFERENCE,
                                     C::GMT_LOCAL_TIME_DIFFERENCE}),
              BodyIds(bare));
}

// Sends a message with its optional parts filled in and reads each part back from the decoded
// copy, then changes that copy to check that it decodes afresh.
TEST(ConnectMessage, RoundTripsEveryMember)
{
    C sent("S1", 7, 2, "pw", "bob", Ident(), "tag", true);
    sent.SetAPIVersionId(0x0104);
    sent.SetLocalConnectionId(5);
    sent.SetManagedUserType(6);
    sent.SetFullName("Bob B");
    sent.SetTradeSettings(KVATPTradeSettings(3, 2));
    sent.PackGatewayIPAddress("10.1.1.1");

    Received<C> m(sent);
    EXPECT_STREQ("S1", m.GetSessionId());
    EXPECT_STREQ("bob", m.GetUsername());
    EXPECT_STREQ("tag", m.GetUserTag());
    EXPECT_EQ("pw", Str(m.GetPassword()));
    EXPECT_EQ("Bob B", Str(m.GetFullName()));
    EXPECT_EQ(7u, m.GetTradingSystemId());
    EXPECT_EQ(2u, m.GetTradingPref());
    EXPECT_EQ(5u, m.GetLocalConnectionId());
    EXPECT_EQ(6u, m.GetManagedUserType());
    // A difference of 0 is also what a message without the field returns, so the flag is needed to
    // show that the field arrived.
    EXPECT_TRUE(m.IsGMTDeltaSet());
    EXPECT_EQ(0u, m.GetGMTDeltaTime());  // TZ=UTC
    EXPECT_EQ("Co", Str(m.GetIdent().appCompany()));
    EXPECT_EQ("App", Str(m.GetIdent().appNameId()));
    EXPECT_EQ(3u, m.GetIdent().appComponentType());
    // This is the value given to SetAPIVersionId, not the 99 held by the sender's identification.
    EXPECT_EQ(0x0104u, m.GetAPIVersionId());
    EXPECT_EQ(3u, m.GetTradeSettings().retainRule());
    EXPECT_EQ(2u, m.GetTradeSettings().priorityFollowRule());

    // Appending after decoding decodes again from the initial values.
    m.SetAPIVersionId(0x0105);
    EXPECT_EQ(0x0105u, m.GetAPIVersionId());
    // Decoding starts over after the append, so fields read the first time must still be found.
    EXPECT_STREQ("S1", m.GetSessionId());
}

// Builds bodies by hand to fix how decoding treats repeated, unknown, missing and unusually typed
// fields.
TEST(ConnectMessage, DecodingRulesOfReceivedBodies)
{
    KVATUByteStream body;
    KVATPField::String(C::SESSIONID, "S9") >> body;
    KVATPField::Int32(C::GMT_LOCAL_TIME_DIFFERENCE, 3600) >> body;
    KVATPField::Int32(C::GMT_LOCAL_TIME_DIFFERENCE, -18000) >> body;  // the last one wins
    KVATPField::String(C::FULL_USERNAME, "Plain Name") >> body;       // the dictionary's own type
    // There is no terminator in this array, so sizeof gives 3 and a reader looking for a zero byte
    // would run past the end.
    const char noZero[] = {'p', 'w', 'x'};
    KVATPField::Buffer(C::PASSWORD, noZero, sizeof noZero, false) >> body;
    KVATPField::String(C::GATEWAY_IP_ADDRESS, "10.0.0.1") >> body;
    // An id the message does not know must not end the decoding; the version id placed after it
    // proves that reading goes on.
    KVATPField::String(0xF00D, "unknown") >> body;
    KVATPField::UInt32(C::IDENT_SDK_VERSION_ID, 42u) >> body;
    ReceivedBody<C> m(body);
    EXPECT_STREQ("S9", m.GetSessionId());
    EXPECT_TRUE(m.IsGMTDeltaSet());
    // The getter returns an unsigned value, so -18000 comes out as 4294949296 until it is cast
    // back.
    EXPECT_EQ(-18000, static_cast<int32_t>(m.GetGMTDeltaTime()));
    EXPECT_EQ("Plain Name", Str(m.GetFullName()));
    EXPECT_EQ("pwx", Str(m.GetPassword()));  // bounded by the buffer's length
    EXPECT_EQ(42u, m.GetAPIVersionId());
    // Missing names are null pointers, while a missing password or full name is an empty string,
    // as checked below. Callers have to test the two kinds differently.
    EXPECT_EQ(nullptr, m.GetUsername());
    EXPECT_EQ(nullptr, m.GetUserTag());

    // Without the field the difference still reads as 0, and IsGMTDeltaSet is the one way to tell
    // this from a sender in UTC.
    KVATUByteStream noGmt;
    KVATPField::String(C::SESSIONID, "S9") >> noGmt;
    ReceivedBody<C> without(noGmt);
    EXPECT_FALSE(without.IsGMTDeltaSet());
    EXPECT_EQ(0u, without.GetGMTDeltaTime());
    EXPECT_TRUE(without.GetPassword().empty());
    EXPECT_TRUE(without.GetFullName().empty());
}

// Three enciphered texts in one body must each get storage of their own once deciphered, because
// the getters hand out bare pointers.
TEST(ConnectMessage, EncipheredTextsStayValidAfterDecoding)
{
    KVATUByteStream body;
    for (unsigned short id : {C::SESSIONID, C::USERNAME, C::USER_TAG}) {
        KVATPField f = KVATPField::String(id, id == C::SESSIONID ? "S-enc" : id == C::USERNAME ? "bob-enc" : "tag-enc");
        f.Encrypt();
        // Without this check the test could pass on plain text and prove nothing about
        // deciphering.
        ASSERT_TRUE(f.IsEncrypted());
        f >> body;
    }
    ReceivedBody<C> m(body);
    const std::vector<unsigned char> before = BodyBytes(m);
    // The three pointers are fetched first and compared later. If the getters shared one work
    // buffer, the later calls would overwrite the session text.
    const char* session = m.GetSessionId();
    const char* user = m.GetUsername();
    const char* tag = m.GetUserTag();
    EXPECT_EQ(before, BodyBytes(m));
    // Read after every decoding step has finished: the texts live as long as the message.
    EXPECT_STREQ("S-enc", session);
    EXPECT_STREQ("bob-enc", user);
    EXPECT_STREQ("tag-enc", tag);
    // The body has no trading system field, so the description shows 0.
    EXPECT_EQ("Connect bob-enc to Trading System 0", Str(m.Describe(KVATUMessage::Level2)));
}

// Each refused constructor call must end in the same error, whether the cause is a null text or a
// password that cannot be enciphered.
TEST(ConnectMessage, BadParametersAreRefused)
{
    // 65535 characters and the zero byte make 65536, while a 16-bit length ends at 65535.
    const std::string huge(65535, 'x');  // with its zero byte one more than a Buffer holds
    struct Row {
        const char* name;
        const char* session;
        const char* password;
        bool full;
        bool encipher;
    } rows[] = {
        {"null session, short", nullptr, "pw", false, false},
        {"null password, short", "S1", nullptr, false, false},
        {"null session, full", nullptr, "pw", true, true},
        {"null password, full", "S1", nullptr, true, false},
        {"password too long to encipher", "S1", huge.c_str(), true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // ErrorOf turns the exception into a record of code, level and text. If nothing is thrown,
        // the unique_ptr frees the message and the thrown flag fails the row.
        const KVThrown e = ErrorOf([&] {
            std::unique_ptr<C> m(r.full ? new C(r.session, 1, 0, r.password, "u", KVATPIdentInfo(), nullptr, r.encipher)
                                        : new C(r.session, 1, 0, r.password, "u"));
        });
        EXPECT_TRUE(e.thrown) << "built";
        EXPECT_EQ(20006, e.code);
        EXPECT_EQ(KVATUErr::ERROR, e.level);
        // The overlong password gives the same code and text as a null one, so a caller cannot
        // tell them apart from the error.
        EXPECT_EQ("Bad parameters for connect message", e.text);
    }
    // The largest text that fits is accepted; one more byte is refused and appends nothing.
    C m("S1", 1, 0, "pw", nullptr);
    // Counted before the refused call, to show that a failed setter leaves no partly written field
    // behind.
    const unsigned short fields = m.GetNumFields();
    EXPECT_THROW(m.SetFullName(huge.c_str()), KVATUException);
    EXPECT_EQ(fields, m.GetNumFields());
    // Uses a fresh message, so acceptance does not depend on the state of the one that has just
    // refused a text.
    C ok("S1", 1, 0, "pw", nullptr);
    EXPECT_NO_THROW(ok.SetFullName(std::string(1000, 'n').c_str()));
}

// Shows which name a description picks: the user name, else the session id, else "Not Specified".
TEST(ConnectMessage, DescribeLevels)
{
    KVATUByteStream noNames;
    KVATPField::UInt32(C::TS_ID, 9u) >> noNames;
    ReceivedBody<C> anonymous(noNames);
    KVATUByteStream sessionOnly;
    KVATPField::String(C::SESSIONID, "S1") >> sessionOnly;
    KVATPField::UInt32(C::TS_ID, 7u) >> sessionOnly;
    ReceivedBody<C> bySession(sessionOnly);
    // This message has both a session id and a user name, so its Level2 row shows that the user
    // name goes first, with the full name in brackets.
    C named("S1", 7, 0, "pw", "bob");
    named.SetFullName("Bob B");

    // The rows point to the messages above, which must outlive the table. Level3 starts with the
    // session id even when a user name is known, and its text ends with a space.
    struct Row {
        KVATPConnectMessage* m;
        KVATUMessage::DescribeLevel_e level;
        const char* text;
    } rows[] = {
        {&named, KVATUMessage::Level1, "Connect Request"},
        {&named, KVATUMessage::Level2, "Connect bob[Bob B] to Trading System 7"},
        {&bySession, KVATUMessage::Level2, "Connect S1 to Trading System 7"},
        {&anonymous, KVATUMessage::Level2, "Connect Not Specified to Trading System 9"},
        {&named, KVATUMessage::Level3, "S1 TS:7 "},
        {&anonymous, KVATUMessage::Level3, "Not Specified TS:9 "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.text, Str(r.m->Describe(r.level)));
    }
}

TEST(ConnectMessage, LocalTimeDifferenceKeepsTheComputationPeersExpect)
{
    // 15 July 2026 12:00 UTC, in summer for the zones with daylight saving.
    KVTestClock clock(1784116800);
    // In these TZ strings a positive number lies west of UTC, so EST5 is five hours behind: -5 *
    // 3600 = -18000. JST-9 is nine hours ahead: 9 * 3600 = 32400.
    struct Row {
        const char* tz;
        int32_t delta;
    } rows[] = {
        {"UTC", 0},
        {"EST5", -18000},
        {"JST-9", 32400},
        // Daylight saving is not counted: the computation compares the two
        // broken-down times as standard time.
        {"EST5EDT,M3.2.0,M11.1.0", -18000},
        {"GMT0BST,M3.5.0/1,M10.5.0", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tz);
        // The zone has to be in force before the message is built, because the constructor writes
        // the difference into the body.
        ZoneFixture zone(r.tz);
        C m("S1", 1, 0, "pw", nullptr, KVATPIdentInfo(), nullptr, false);
        std::vector<int32_t> sent;
        for (const BodyField& f : BodyFields(m))
            if (f.id == C::GMT_LOCAL_TIME_DIFFERENCE)
                sent.push_back(static_cast<int32_t>(f.number));
        // Both copies of the field in the full form must carry the same value.
        EXPECT_EQ((std::vector<int32_t>{r.delta, r.delta}), sent);
        // The short form sends the difference as well, by the same computation.
        EXPECT_EQ(r.delta, SentDelta(C("S1", 1, 0, "pw", nullptr)));
    }
}

// Follows a message through the steps of a receiver: create from the header, fill in the body,
// then build. It runs once with no flags and once with the flag for an enciphered body.
TEST(ConnectMessage, ArrivesThroughTheInboundPathAsItsOwnClass)
{
    for (unsigned char flags : {0, 0x08 /* enciphered body */}) {
        SCOPED_TRACE(static_cast<int>(flags));
        C sent("S1", 7, 2, "pw", "bob", Ident(), "tag", true);
        sent.SetFullName("Bob B");
        // The flags are set before GetBuffer is called, so that the bytes taken below are made
        // with them.
        sent.SetFlags(flags);
        const char* bytes = sent.GetBuffer();
        const unsigned int size = sent.GetBufferSize();
        const int header = KVATPMessage::GetHeaderSize();

        // Only the header is given here, and it has to be enough to choose the message class and
        // to size the body.
        std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(bytes, header));
        // This equality also guards the copy below, which writes as many bytes as the new message
        // says it holds.
        ASSERT_EQ(size - static_cast<unsigned int>(header), in->GetDataSize());
        std::memcpy(in->GetData(), bytes + header, in->GetDataSize());
        // Runs after the copy because it works on the body; the getters below need its result,
        // above all in the enciphered round.
        KVATPMessage::BuildInbound(in.get());
        // The factory returns the base type, so the cast shows that it created a connect message
        // and not a general one.
        C* m = dynamic_cast<C*>(in.get());
        ASSERT_NE(nullptr, m);
        EXPECT_STREQ("S1", m->GetSessionId());
        EXPECT_STREQ("bob", m->GetUsername());
        EXPECT_EQ("pw", Str(m->GetPassword()));
        EXPECT_EQ("Bob B", Str(m->GetFullName()));
        EXPECT_EQ("Co", Str(m->GetIdent().appCompany()));
    }
}

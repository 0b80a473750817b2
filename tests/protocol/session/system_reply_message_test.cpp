/*
 * Exercises the system reply, message type 2, whose body mixes single values with repeated
 * records: trading systems, subsystems, traders and the features of a system or user. Replies are
 * built with constructors and builders, inspected as lists of field ids, sent through a round trip
 * and read back; other bodies are written field by field to reach forms the builders do not write.
 * Grouping depends on order, since a trading system's fields belong to the TS_ID before them. An
 * append makes the message decode its body again, so its lists must then start empty.
 */
#include "protocol/session/system_reply_message.h"

#include "protocol/core/name_map.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

KVATPTradingSystemDetails Details(unsigned int id, const char* description, const char* source)
{
    KVATPTradingSystemDetails d;
    d.tradingSystemId = id;
    d.description = description;
    d.source = source;
    return d;
}

// Flattens the linked list so that tests can index it. The pointers still belong to the message,
// and an append rebuilds the list, so call this again after one.
std::vector<KVATPTradingSystemDetails*> Records(KVATPSystemReplyMessage& m)
{
    std::vector<KVATPTradingSystemDetails*> out;
    for (auto* n = m.GetTradingSystems().head; n != nullptr; n = n->next)
        out.push_back(n->value);
    return out;
}

}  // namespace

TEST(SystemReplyMessage, TradingSystemsRoundTripWithTheirOwnFeatures)
{
    KVATPSystemReplyMessage sent(1, KVATPStatusInfo(0, "ok"), 3);
    KVATPTradingSystemDetails rates = Details(7, "Rates", "EU");
    rates.featureSetInfo.instanceTradingInfo().privileges(0x0C);
    rates.featureSetInfo.instanceRFQInfo().permissions(1);
    KVATPTradingSystemDetails fx = Details(9, "", "");
    fx.featureSetInfo.instanceSystemInfo().privileges(0x10);
    fx.featureSetInfo.instanceAdminInfo();  // no information: not written
    sent.AddTradingSystem(rates);
    sent.AddTradingSystem(fx);

    using K = KVATPTradingSystemDetails;
    // Read from TS_ID to TS_ID: 3 stands alone; 7 has a description, a source and two 0xFB24
    // fields, one for each of its features; 9 has no description field, because it is empty, and a
    // single feature, because the untouched admin one is left out.
    EXPECT_EQ((std::vector<uint16_t>{0xFF05, 0xFF07, 0xFF08, K::TS_ID, K::TS_ID, K::TS_DESC, K::TS_SOURCE, 0xFB24,
                                     0xFB24, K::TS_ID, K::TS_SOURCE, 0xFB24}),
              BodyIds(sent));
    // Index 10 is reached after three leading fields, the lone TS_ID and five fields for system 7;
    // the TS_ID of system 9 is then at 9 and its source at 10.
    const std::vector<BodyField> body = BodyFields(sent);
    EXPECT_EQ("", body[10].text);  // an empty source is still sent

    Received<KVATPSystemReplyMessage> received(sent);
    EXPECT_EQ(1u, received.GetCmd());
    EXPECT_EQ("ok", std::string(received.GetStatusInfo().getText().c_str()));
    ASSERT_EQ(3u, received.GetNumTradingSystems());  // the constructor's TS_ID is a record of its own
    const std::vector<KVATPTradingSystemDetails*> r = Records(received);
    EXPECT_EQ(3u, r[0]->tradingSystemId);
    EXPECT_EQ(7u, r[1]->tradingSystemId);
    EXPECT_EQ("Rates", std::string(r[1]->description.c_str()));
    EXPECT_EQ("EU", std::string(r[1]->source.c_str()));
    EXPECT_EQ(2u, r[1]->featureSetInfo.features().count);
    EXPECT_EQ(0x0Cu, r[1]->featureSetInfo.getTradingInfo().privileges());
    EXPECT_EQ(1, r[1]->featureSetInfo.getRFQInfo().permissions());
    EXPECT_EQ(9u, r[2]->tradingSystemId);
    EXPECT_TRUE(r[2]->description.empty());
    ASSERT_EQ(1u, r[2]->featureSetInfo.features().count);
    EXPECT_EQ(0x10u, r[2]->featureSetInfo.getSystemInfo().privileges());

    // Appending after decoding decodes again from scratch: no record twice.
    received.AddTradingSystem(Details(11, "New", "US"));
    // Three records from the first body and the new one make 4; keeping the old list as well would
    // give 7.
    EXPECT_EQ(4u, received.GetNumTradingSystems());
    EXPECT_EQ(11u, Records(received)[3]->tradingSystemId);
}

TEST(SystemReplyMessage, TradingSystemFieldsBeforeAnyTsIdBelongToNoRecord)
{
    // A body that starts with a trading system's fields but no TS_ID.
    KVATPSystemReplyMessage sent(29, KVATPStatusInfo(), 0);
    KVATUByteStream features;
    // The set is streamed apart from its message so that it can stand in front of the first TS_ID,
    // where AddTradingSystem would not put it.
    KVATPFeatureSetInfo set;
    set.instanceRFQInfo().permissions(3);
    set.serialise(features, KVATPFeatureInfo::FEATURE_SET);

    KVATUByteStream body;
    KVATPField::String(KVATPTradingSystemDetails::TS_DESC, "orphan") >> body;
    KVATPField::String(KVATPTradingSystemDetails::TS_SOURCE, "orphan") >> body;
    body += features;
    KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, 5u) >> body;
    KVATPField::String(KVATPTradingSystemDetails::TS_DESC, "five") >> body;

    ReceivedBody<KVATPSystemReplyMessage> received(body);
    // Three fields arrive while there is no record to put them in. They must be dropped, neither
    // opening a record nor being kept for system 5, whose source and features therefore stay
    // empty. The count is asserted first because the next line follows head.
    ASSERT_EQ(1u, received.GetNumTradingSystems());
    const KVATPTradingSystemDetails* only = received.GetTradingSystems().head->value;
    EXPECT_EQ(5u, only->tradingSystemId);
    EXPECT_EQ("five", std::string(only->description.c_str()));
    EXPECT_TRUE(only->source.empty());
    EXPECT_EQ(0u, only->featureSetInfo.features().count);
}

// A trading system's feature set that declares more fields than it holds is
// skipped; the trading systems after it are still read. It once ended the
// decoding of the whole reply.
TEST(SystemReplyMessage, AMalformedFeatureSetIsSkippedAndTheRestIsRead)
{
    KVATUByteStream properties;
    KVATPField::UInt32(KVATPFeatureTradingInfo::TRADING_FEATURES, 0x0Cu) >> properties;
    KVATPField::UInt32(KVATPFeatureTradingInfo::CONTRIBUTION_MASK, 0u) >> properties;
    KVATUByteStream feature;
    KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 3) >> feature;
    KVATPField::String(KVATPFeatureInfo::FEATURE_NAME, "Trading") >> feature;
    KVATPField(KVATPFeatureInfo::FEATURE_PROPERTIES, properties, KVATUField::NotCompressed) >> feature;
    // The same bytes with a false count: the feature holds three fields (id, name, properties),
    // and the third argument declares 4. A reader going by the count alone would look for a fourth
    // field past the end.
    KVATUByteStream declaresFour(feature.GetData(), feature.GetStreamSize(), 4);

    KVATUByteStream body;
    KVATPField::UInt32(KVATPSystemReplyMessage::CMD, 1u) >> body;
    KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, 7u) >> body;
    KVATPField(KVATPFeatureInfo::FEATURE_SET, declaresFour, KVATUField::NotCompressed) >> body;
    KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, 9u) >> body;
    KVATPField::String(KVATPTradingSystemDetails::TS_DESC, "FX") >> body;

    ReceivedBody<KVATPSystemReplyMessage> received(body);
    EXPECT_NO_THROW(received.GetCmd());
    // System 7 keeps its record and loses just the features; the description after TS_ID 9 shows
    // that reading went on to the last field.
    ASSERT_EQ(2u, received.GetNumTradingSystems());
    const std::vector<KVATPTradingSystemDetails*> r = Records(received);
    EXPECT_EQ(7u, r[0]->tradingSystemId);
    EXPECT_EQ(0u, r[0]->featureSetInfo.features().count);
    EXPECT_EQ(9u, r[1]->tradingSystemId);
    EXPECT_EQ("FX", std::string(r[1]->description.c_str()));
}

namespace {

using SR = KVATPSystemReplyMessage;

std::string Str(const char* s) { return s ? s : "<null>"; }
std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

std::vector<std::string> Traders(const KVTValSlist<KVATUString>& l)
{
    std::vector<std::string> out;
    for (const KVSListNode<KVATUString>* n = l.head; n != nullptr; n = n->next)
        out.push_back(Text(n->value));
    return out;
}

KVTValSlist<KVATUString> TraderList(std::initializer_list<const char*> names)
{
    KVTValSlist<KVATUString> l;
    for (const char* n : names)
        l.append(KVATUString(n));
    return l;
}

// The user behind the full reply and the logout. The setters' order does not decide the order in
// the body: the managed user type is set before the expiry values here, but the constructor writes
// it after the password status.
KVATPUserIdInfo Identity()
{
    KVATPUserIdInfo id(KVATUString("bob"));
    id.fullUserName("Bob Brown");
    id.majorRegion("EMEA");
    id.passwordHint("pet's name");
    id.userType(2);
    id.lastLoginTime(1700000000);
    id.managedUserType(4);
    id.userIdDaysToExpiry(30);
    id.userIdStatus(1);
    id.passwordDaysToExpiry(9);
    id.passwordStatus(2);
    id.featureSetInfo().instanceRFQInfo().permissions(5);
    return id;
}

// A login reply made with every builder, as the test peer answers a login.
std::unique_ptr<SR> FullReply()
{
    // This constructor writes no TS_ID, unlike the one taking a trading system number, so the two
    // systems added below are the only ones and the round trip can expect exactly 2.
    std::unique_ptr<SR> m(new SR(1, KVATPStatusInfo(0, "welcome"), Identity(), "S1"));
    KVATI_LEGAL_ENTITY_DESC entity{88, "Acme Bank plc", "Acme"};
    m->SetLegalEntity(&entity);
    KVATPTradingSystemDetails rates = Details(7, "Rates", "EU");
    rates.featureSetInfo.instanceTradingInfo().privileges(0x0C);
    // Each system gets a different kind of feature, trading (0x0C, read back as 12) and system
    // (0x10, read back as 16), so features given to the wrong record show up.
    KVATPTradingSystemDetails fx = Details(9, "FX", "");
    fx.featureSetInfo.instanceSystemInfo().privileges(0x10);
    m->AddTradingSystem(rates);
    m->AddTradingSystem(fx);
    // Subsystems form a plain list of numbers, read by index from 0: index 1 gives 71, while -1
    // and 2 lie outside it and give 0.
    m->AddTradingSubSystem(70);
    m->AddTradingSubSystem(71);
    m->AddTraderList(TraderList({"amy", "ben", "cat"}));
    m->SetSMIPAddress(KVATUString("sm.example:4000"));
    m->SetPassword("s3cret");
    m->SetPrivateLabelFlag(3);
    // Fits in 16 bits and is written as a UInt16. 0xBEEF has its top bit set, so a signed reading
    // would turn negative instead of giving 48879.
    m->SetInternalPermissioning(0xBEEF);
    m->SetSessionManagerVersion(0x00020001);
    m->SetBrokerName("Broker One");
    return m;
}

}  // namespace

TEST(SystemReplyMessage, ConstructorsWriteTheirFieldsInOrder)
{
    using U = KVATPUserIdInfo;
    // What is left out depends on the argument: a null user, session or region and a time of 0
    // write nothing, and an empty status text drops 0xFF08. The status code 0xFF07 is written even
    // for a null status. The session id goes before the status, the user's fields after it.
    KVATI_CMD_STATUS_DESC status{4, "text"};
    struct Row {
        const char* name;
        std::function<SR*()> make;
        std::vector<uint16_t> ids;
    } rows[] = {
        {"user, session, region and time",
         [&] { return new SR(30, &status, "bob", "S1", "EMEA", 1700000000); },
         {SR::CMD, SR::SESSIONID, 0xFF07, 0xFF08, U::USERNAME, U::MAJOR_REGION, U::LAST_LOGIN_TIME}},
        {"nothing optional", [] { return new SR(31, nullptr, nullptr, nullptr, nullptr, 0); }, {SR::CMD, 0xFF07}},
        {"user only", [] { return new SR(31, nullptr, "bob", nullptr, nullptr, 0); }, {SR::CMD, 0xFF07, U::USERNAME}},
        {"identity and session",
         [] { return new SR(1, KVATPStatusInfo(0, ""), Identity(), "S1"); },
         {SR::CMD, SR::SESSIONID, 0xFF07, U::USERNAME, U::FULL_USERNAME, U::MAJOR_REGION, U::PASSWORD_HINT,
          U::USER_TYPE, U::LAST_LOGIN_TIME, U::USER_ID_DAYS_TO_EXPIRY, U::USER_ID_STATUS, U::PASSWORD_DAYS_TO_EXPIRY,
          U::PASSWORD_STATUS, U::MANAGED_USER_TYPE, U::USER_FEATURE_SET}},
        {"trading system, status 0",
         [] { return new SR(24, KVATPStatusInfo(), 5); },
         {SR::CMD, 0xFF07, KVATPTradingSystemDetails::TS_ID}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<SR> m(r.make());
        EXPECT_EQ(2, m->GetType());
        EXPECT_EQ(0, m->GetFlags());
        EXPECT_EQ(r.ids, BodyIds(*m));
    }
    // The default status writes a code but no text. On the receiving side the text must then be an
    // empty string and not null, which EXPECT_STREQ tells apart.
    SR zeroSent(24, KVATPStatusInfo(), 5);
    std::unique_ptr<SR> zero = RoundTrip<SR>(zeroSent);
    ASSERT_NE(nullptr, zero);
    EXPECT_EQ(0, zero->GetCmdStatus()->status);
    EXPECT_STREQ("", zero->GetCmdStatus()->text);
}

TEST(SystemReplyMessage, AReplyMadeWithEveryBuilderRoundTrips)
{
    std::unique_ptr<SR> sent = FullReply();
    const std::vector<BodyField> fields = BodyFields(*sent);
    for (const BodyField& f : fields) {
        // The comparison works both ways: the listed fields must carry the enciphered Buffer type
        // and the remaining ones must not. A new enciphered field in the full reply therefore has
        // to be added to this list, or the test fails.
        const bool enciphered = f.id == SR::PASSWORD || f.id == SR::LE_NAME || f.id == SR::LE_SHORT_NAME ||
                                f.id == SR::SM_IP_ADDRESS || f.id == KVATPUserIdInfo::FULL_USERNAME ||
                                f.id == KVATPUserIdInfo::PASSWORD_HINT;
        EXPECT_EQ(enciphered, f.typeByte == (KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG)) << f.id;
        if (f.id == SR::INTERNAL_PERMISSIONING) {
            EXPECT_EQ(KVATUField::UInt16, f.typeByte);
        }
    }

    std::unique_ptr<SR> in = RoundTrip<SR>(*sent);
    ASSERT_NE(nullptr, in);
    // The getters are called while the table is being built and their results turned into text, so
    // one loop can compare them. The rows that follow head and tail need the trading systems to
    // have arrived; the trader row checks the size before taking index 2.
    struct Row {
        const char* getter;
        std::string value;
        std::string expected;
    } rows[] = {
        {"GetCmd", std::to_string(in->GetCmd()), "1"},
        {"GetSessionId", Str(in->GetSessionId()), "S1"},
        {"GetStatusInfo", Text(in->GetStatusInfo().getText()), "welcome"},
        {"GetCmdStatus code", std::to_string(in->GetCmdStatus()->status), "0"},
        {"GetCmdStatus text", Str(in->GetCmdStatus()->text), "welcome"},
        {"GetUsername", Str(in->GetUsername()), "bob"},
        {"GetFullUsername", Str(in->GetFullUsername()), "Bob Brown"},
        {"GetMajorRegion", Str(in->GetMajorRegion()), "EMEA"},
        {"GetUserType", std::to_string(in->GetUserType()), "2"},
        {"GetLastLoginTime", std::to_string(in->GetLastLoginTime()), "1700000000"},
        {"hint", Text(in->GetUserIdInfo().passwordHint()), "pet's name"},
        {"managed user type", std::to_string(in->GetUserIdInfo().managedUserType()), "4"},
        {"user id days", std::to_string(in->GetUserIdInfo().userIdDaysToExpiry()), "30"},
        {"user id status", std::to_string(in->GetUserIdInfo().userIdStatus()), "1"},
        {"password days", std::to_string(in->GetUserIdInfo().passwordDaysToExpiry()), "9"},
        {"password status", std::to_string(in->GetUserIdInfo().passwordStatus()), "2"},
        {"user features", std::to_string(in->GetUserIdInfo().featureSetInfo().getRFQInfo().permissions()), "5"},
        {"legal entity id", std::to_string(in->GetLegalEntity()->legalEntityId), "88"},
        {"legal entity name", Str(in->GetLegalEntity()->name), "Acme Bank plc"},
        {"legal entity short name", Str(in->GetLegalEntity()->shortName), "Acme"},
        {"GetPassword", Str(in->GetPassword()), "s3cret"},
        {"GetNumTradingSystems", std::to_string(in->GetNumTradingSystems()), "2"},
        {"first trading system", Text(in->GetTradingSystems().head->value->description), "Rates"},
        {"first trading system's features",
         std::to_string(in->GetTradingSystems().head->value->featureSetInfo.getTradingInfo().privileges()), "12"},
        {"second trading system", std::to_string(in->GetTradingSystems().tail->value->tradingSystemId), "9"},
        {"second trading system's features",
         std::to_string(in->GetTradingSystems().tail->value->featureSetInfo.getSystemInfo().privileges()), "16"},
        {"GetNumTradingSubSystems", std::to_string(in->GetNumTradingSubSystems()), "2"},
        {"GetTradingSubSystem(1)", std::to_string(in->GetTradingSubSystem(1)), "71"},
        {"GetTradingSubSystem(-1)", std::to_string(in->GetTradingSubSystem(-1)), "0"},
        {"GetTradingSubSystem(2)", std::to_string(in->GetTradingSubSystem(2)), "0"},
        {"GetTraderList", Traders(in->GetTraderList()).size() == 3 ? Traders(in->GetTraderList())[2] : "", "cat"},
        {"GetSMIPAddress", Text(in->GetSMIPAddress()), "sm.example:4000"},
        {"GetPrivateLabelFlag", std::to_string(in->GetPrivateLabelFlag()), "3"},
        {"GetInternalPermissioning", std::to_string(in->GetInternalPermissioning()), "48879"},
        {"GetSessionManagerVersion", std::to_string(in->GetSessionManagerVersion()), "131073"},
        {"GetBrokerName", Text(in->GetBrokerName()), "Broker One"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, r.value) << r.getter;
    EXPECT_EQ((std::vector<std::string>{"amy", "ben", "cat"}), Traders(in->GetTraderList()));

    // An append decodes again from empty lists and a fresh identity.
    in->SetBrokerName("Broker Two");
    // Both broker names are now in the body, and the later field wins.
    EXPECT_EQ("Broker Two", Text(in->GetBrokerName()));
    EXPECT_EQ(2u, in->GetNumTradingSystems());
    EXPECT_EQ(2u, in->GetNumTradingSubSystems());
    EXPECT_EQ(3u, in->GetTraderList().count);
    EXPECT_EQ(1u, in->GetUserIdInfo().featureSetInfo().features().count);
}

TEST(SystemReplyMessage, AbsentValuesAndTheEmptyBuilders)
{
    SR sent(29, KVATPStatusInfo(), 0);
    sent.SetPassword("");
    sent.SetPassword(nullptr);
    sent.SetLegalEntity(nullptr);
    sent.SetSMIPAddress(KVATUString());
    sent.SetBrokerName(nullptr);
    sent.AddTraderList(TraderList({}));
    std::unique_ptr<SR> in = RoundTrip<SR>(sent);
    ASSERT_NE(nullptr, in);
    // Of the six builder calls only AddTraderList leaves a field behind; the empty or null
    // arguments to the others write nothing. A trading system number of 0 is still sent as TS_ID.
    EXPECT_EQ((std::vector<uint16_t>{SR::CMD, 0xFF07, KVATPTradingSystemDetails::TS_ID, SR::TRADER_LIST}),
              BodyIds(sent));
    // Getters returning a C string answer null for a missing field, whereas those returning a
    // string object give an empty one. The legal entity itself can be followed even when no field
    // of it arrived; its two names are null.
    EXPECT_EQ(nullptr, in->GetPassword());
    EXPECT_EQ(nullptr, in->GetSessionId());
    EXPECT_EQ(nullptr, in->GetUsername());
    EXPECT_EQ(nullptr, in->GetLegalEntity()->name);
    EXPECT_EQ(nullptr, in->GetLegalEntity()->shortName);
    EXPECT_EQ("", Text(in->GetBrokerName()));
    EXPECT_EQ("", Text(in->GetSMIPAddress()));
    EXPECT_EQ(0u, in->GetTraderList().count);
}

TEST(SystemReplyMessage, ReceivedFormsThatNoBuilderWrites)
{
    KVATPField session = KVATPField::String(SR::SESSIONID, "S1");
    session.Encrypt();
    KVATPField name = KVATPField::String(SR::LE_NAME, "Acme");
    name.Encrypt();
    // Between the three names lie a field with another id and a USERNAME of integer type. Both
    // must be passed over without ending the list, which leaves amy, ben and cat.
    KVATUByteStream traders;
    KVATPField::String(KVATPUserIdInfo::USERNAME, "amy") >> traders;
    KVATPField::UInt32(0xFF09, 4u) >> traders;
    KVATPField::String(KVATPUserIdInfo::USERNAME, "ben") >> traders;
    KVATPField::UInt32(KVATPUserIdInfo::USERNAME, 5u) >> traders;
    KVATPField::String(KVATPUserIdInfo::USERNAME, "cat") >> traders;
    // Two characters with no terminating zero: the reader must take the length from the field,
    // sizeof noZero = 2, and not search for an end.
    const char noZero[] = {'s', 'm'};
    KVATUByteStream body;
    session >> body;
    name >> body;
    KVATPField::String(SR::LE_SHORT_NAME, "A") >> body;
    KVATPField::String(SR::TRADER_LIST, "not a list") >> body;
    KVATPField(SR::TRADER_LIST, traders, KVATUField::NotCompressed) >> body;
    KVATPField::Buffer(SR::SM_IP_ADDRESS, noZero, sizeof noZero, false) >> body;
    KVATPField::String(SR::PASSWORD, "plain") >> body;
    KVATPField::String(KVATPUserIdInfo::PASSWORD_HINT, "hint") >> body;
    // Wider than the 16 bits the builder writes. The getter keeps the low half: 0x12345678 reads
    // as 0x5678.
    KVATPField::UInt32(SR::INTERNAL_PERMISSIONING, 0x12345678u) >> body;
    std::unique_ptr<SR> in = ReceiveBody<SR>(2, body);
    ASSERT_NE(nullptr, in);
    // Both pointers are taken before the other getters run and compared after them, which would
    // expose a buffer reused between calls.
    const char* sessionId = in->GetSessionId();
    const char* entityName = in->GetLegalEntity()->name;
    EXPECT_EQ("A", Str(in->GetLegalEntity()->shortName));
    EXPECT_EQ((std::vector<std::string>{"amy", "ben", "cat"}), Traders(in->GetTraderList()));
    EXPECT_EQ("sm", Text(in->GetSMIPAddress()));
    EXPECT_EQ("plain", Str(in->GetPassword()));
    EXPECT_EQ("hint", Text(in->GetUserIdInfo().passwordHint()));
    EXPECT_EQ(0x5678, in->GetInternalPermissioning());
    // Deciphered texts stay valid while the message lives.
    EXPECT_EQ("S1", Str(sessionId));
    EXPECT_EQ("Acme", Str(entityName));

    // A legal-entity name as a String, or as an enciphered Buffer, reads the same.
    for (bool asBuffer : {false, true}) {
        SCOPED_TRACE(asBuffer);
        BuiltFrom<SR> m(
            {asBuffer ? KVATPField::Buffer(SR::LE_NAME, "Acme", 5, true) : KVATPField::String(SR::LE_NAME, "Acme")});
        EXPECT_EQ("Acme", Str(m.GetLegalEntity()->name));
    }
}

TEST(SystemReplyMessage, DescriptionsShowTheCommandAndWhomButNoSecret)
{
    std::unique_ptr<SR> full = FullReply();
    // Whom a login reply concerns is picked in order: the user name if there is one, else the
    // session, else "Not Specified". The messages here cover each step; the full reply has both a
    // user and a session and shows bob.
    SR sessionOnly(2, nullptr, nullptr, "S5", nullptr, 0);
    SR nobody(3, nullptr, nullptr, nullptr, nullptr, 0);
    SR status(29, KVATPStatusInfo(18, "link lost"), 7);
    SR twoSystems(29, KVATPStatusInfo(0, "ok"), 7);
    twoSystems.AddTradingSystem(Details(8, "", ""));
    SR logout(30, KVATPStatusInfo(), Identity(), nullptr);
    SR unknown(0, nullptr, "bob", nullptr, nullptr, 0);
    // The descriptions are taken from the received copies, which this vector owns;
    // ExpectDescriptions gets bare pointers to them. Indices 0 to 6 follow the order of the list
    // in the loop, so a message added there must go at the end or the rows shift.
    std::vector<std::unique_ptr<SR>> in;
    for (SR* sent : {full.get(), &sessionOnly, &nobody, &status, &twoSystems, &logout, &unknown}) {
        in.push_back(RoundTrip<SR>(*sent));
        ASSERT_NE(nullptr, in.back());
    }
    // Command 29 is described by its status: code 18 becomes a name, followed by the text. At
    // Level3 it names the trading system only when there is just one, so 7 alone gives "TS:7" and
    // 7 with 8 gives nothing. The second list holds the password, the hint and the legal entity's
    // short name, all carried by the full reply, which no description may show.
    ExpectDescriptions(
        {
            {in[0].get(), KVATUMessage::Level1, "Login Accepted"},
            {in[0].get(), KVATUMessage::Level2, "Login Accepted User bob"},
            {in[0].get(), KVATUMessage::Level3, "bob"},
            {in[0].get(), KVATUMessage::Level0, "System Reply"},
            {in[1].get(), KVATUMessage::Level2, "Login Rejected Session S5"},
            {in[1].get(), KVATUMessage::Level3, "S5"},
            {in[2].get(), KVATUMessage::Level2, "Login Terminated Session Not Specified"},
            {in[2].get(), KVATUMessage::Level3, "Not Specified"},
            {in[3].get(), KVATUMessage::Level2,
             std::string("Status : ") + KVATPNameMap::StatusToString(18) + " link lost"},
            {in[3].get(), KVATUMessage::Level3, "TS:7"},  // the only trading system
            {in[4].get(), KVATUMessage::Level3, ""},      // two of them
            {in[5].get(), KVATUMessage::Level2, "Logout Accepted"},
            {in[5].get(), KVATUMessage::Level3, "bob"},
            {in[6].get(), KVATUMessage::Level2, KVATPNameMap::SystemCommandToString(0)},
        },
        {"s3cret", "pet's name", "Acme"});
}

TEST(SystemReplyMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    auto num = [](unsigned int v) { return std::to_string(v); };
    using U = KVATPUserIdInfo;
    // Each row gives a field, the types it is accepted in, a reader and the value expected when
    // the field is ignored. For a list the value is its count, so a TS_ID of a wrong type must not
    // open a record. The second call puts a valid TS_ID in front, because its readers follow head,
    // which is null while there is no record.
    ExpectWrongTypesReadAsAbsent<SR>(
        2,
        {
            {SR::CMD, IntegerTypes(), [&](SR& m) { return num(m.GetCmd()); }, "0"},
            {SR::SESSIONID, {KVATUField::String}, [](SR& m) { return Str(m.GetSessionId()); }, "<null>"},
            {SR::PRIVATE_LABEL_FLAG, IntegerTypes(), [&](SR& m) { return num(m.GetPrivateLabelFlag()); }, "0"},
            {SR::SMGR_VERSION, IntegerTypes(), [&](SR& m) { return num(m.GetSessionManagerVersion()); }, "0"},
            {SR::INTERNAL_PERMISSIONING, IntegerTypes(), [&](SR& m) { return num(m.GetInternalPermissioning()); }, "0"},
            {SR::LE_ID, IntegerTypes(), [&](SR& m) { return num(m.GetLegalEntity()->legalEntityId); }, "0"},
            {SR::LE_NAME, TextTypes(), [](SR& m) { return Str(m.GetLegalEntity()->name); }, "<null>"},
            {SR::LE_SHORT_NAME, TextTypes(), [](SR& m) { return Str(m.GetLegalEntity()->shortName); }, "<null>"},
            {SR::PASSWORD, TextTypes(), [](SR& m) { return Str(m.GetPassword()); }, "<null>"},
            {SR::SM_IP_ADDRESS, TextTypes(), [](SR& m) { return Text(m.GetSMIPAddress()); }, ""},
            {SR::BROKERID, TextTypes(), [](SR& m) { return Text(m.GetBrokerName()); }, ""},
            {SR::SUBSYSTEM, IntegerTypes(), [&](SR& m) { return num(m.GetNumTradingSubSystems()); }, "0"},
            {SR::TRADER_LIST, {KVATUField::ByteStream}, [&](SR& m) { return num(m.GetTraderList().count); }, "0"},
            {0xFF07, IntegerTypes(), [](SR& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
            {U::USERNAME, TextTypes(), [](SR& m) { return Str(m.GetUsername()); }, "<null>"},
            {U::FULL_USERNAME, TextTypes(), [](SR& m) { return Str(m.GetFullUsername()); }, "<null>"},
            {U::USER_TYPE, IntegerTypes(), [&](SR& m) { return num(m.GetUserType()); }, "0"},
            {U::LAST_LOGIN_TIME, IntegerTypes(), [](SR& m) { return std::to_string(m.GetLastLoginTime()); }, "0"},
            {KVATPTradingSystemDetails::TS_ID, IntegerTypes(), [&](SR& m) { return num(m.GetNumTradingSystems()); },
             "0"},
        });
    // A trading system's texts of a wrong type leave its record's texts empty.
    ExpectWrongTypesReadAsAbsent<SR>(
        2,
        {
            {KVATPTradingSystemDetails::TS_DESC, TextTypes(),
             [](SR& m) { return Text(m.GetTradingSystems().head->value->description); }, ""},
            {KVATPTradingSystemDetails::TS_SOURCE, TextTypes(),
             [](SR& m) { return Text(m.GetTradingSystems().head->value->source); }, ""},
            {KVATPFeatureInfo::FEATURE_SET,
             {KVATUField::ByteStream},
             [&](SR& m) { return num(m.GetTradingSystems().head->value->featureSetInfo.features().count); },
             "0"},
        },
        {KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, 7u)});
}

TEST(SystemReplyMessage, DamagedFramesAreSafe)
{
    std::unique_ptr<SR> sent = FullReply();
    // The results are dropped; the calls matter. Passing texts through Str and Text copies them,
    // so their characters are read and not just their addresses.
    ExpectDamagedFramesAreSafe<SR>(FrameOf(*sent), [](SR& m) {
        m.GetCmd();
        Str(m.GetSessionId());
        Str(m.GetCmdStatus()->text);
        Str(m.GetUsername());
        Str(m.GetFullUsername());
        Str(m.GetLegalEntity()->name);
        Str(m.GetLegalEntity()->shortName);
        Str(m.GetPassword());
        Traders(m.GetTraderList());
        // Damage may leave no record at all, so this walks the list where the tables above go
        // straight to head.
        for (auto* n = m.GetTradingSystems().head; n != nullptr; n = n->next)
            Text(n->value->description);
        m.GetTradingSubSystem(0);
        Text(m.GetSMIPAddress());
        Text(m.GetBrokerName());
        DescribeAtEveryLevel(m);
    });
}

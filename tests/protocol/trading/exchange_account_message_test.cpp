/*
 * Builds exchange account requests (commands 54 and 55) and answers (187 and 190), then checks the
 * fields they write and what a receiver decodes from them. Answer packs account lists into a
 * message and passes it through RoundTrip, so the tests get the received copy and not the built
 * one. Snapshot folds the decoded values into one string, which lets a test compare two decodes of
 * the same message. The later tests feed the decoder wrong wire types, damaged frames and an
 * unexpected route type.
 */
#include "protocol/trading/exchange_account_message.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"
#include "support/routing_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPExchangeAccountMessage M;
typedef KVATPExchangeAccount A;
typedef KVATPExchangeAccountList L;
typedef KVATPRoutableMessage R;

enum : uint8_t {
    U8 = KVATUField::Byte,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream,
    NONE = KVATUField::Empty
};

// The two words differ, so mixing them up cannot go unnoticed.
const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// A received answer carrying one EXCH_ACCOUNT_LIST for each list.
std::unique_ptr<M> Answer(const std::vector<L>& lists, bool continued)
{
    // The account name is null because these answers carry whole lists; the status is 0 with a
    // text.
    M sent(187, nullptr, KVATPStatusInfo(0, "done"), "S1", kTs, 7);
    KVATUByteStream s;
    for (const L& l : lists) {
        KVATUByteStream accounts;
        // The accounts of one list share a stream, which is then wrapped as a single nested field.
        // Two lists therefore give two EXCH_ACCOUNT_LIST fields, not one longer field.
        for (unsigned int i = 0; i < l.entries(); ++i)
            l.at(i)->serialise(accounts);
        KVATPField(L::EXCH_ACCOUNT_LIST, accounts, KVATUField::NotCompressed) >> s;
    }
    KVATPAppendFields(sent, s);
    if (continued)
        sent.SetContinuedFlag();
    return RoundTrip<M>(sent);
}

// Ids restart at 1 in each list while the names follow the given order.
L Accounts(std::initializer_list<const char*> names)
{
    L l;
    unsigned int id = 1;
    for (const char* n : names)
        l.append(A(id++, n, 1));
    return l;
}

// Copies the names, so the result stays valid after the message frees its decoded accounts.
std::vector<std::string> Names(const L& l)
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < l.entries(); ++i)
        names.push_back(l.at(i)->name().c_str());
    return names;
}

// Joins command, account name, status, last or more, trading system and account names, for example
// "187|<null>|0:done|last|7|a|b". It holds copies only, so a snapshot taken before an append can
// be compared with one taken after it.
std::string Snapshot(M& m)
{
    std::string s = std::to_string(m.GetCmd()) + "|" + TextOrNull(m.GetAccountName()) + "|" +
                    std::to_string(m.GetStatus()->getState()) + ":" + m.GetStatus()->getText().c_str() + "|" +
                    (m.IsLastMessage() ? "last" : "more") + "|" + std::to_string(m.GetTsId());
    for (const std::string& n : Names(*m.GetAccountList()))
        s += "|" + n;
    return s;
}

}  // namespace

TEST(ExchangeAccountMessage, GoldenRequestsAndAnswers)
{
    const M list(54, nullptr, "S1", kTs, 7);
    // This 54 is the message type. That the command is 54 too is a coincidence: 55, 187 and 190
    // travel under the same type.
    EXPECT_EQ(54, list.GetType());
    EXPECT_EQ(R::ROUTABLE, list.GetFlags() & R::ROUTABLE);
    // A null account name writes no field at all. Requests expect the session head made with 1,
    // answers the one made with 2.
    EXPECT_EQ(KVJoined(KVSessionHead(1), {{R::CMD, U32, "54"}}), Body(list));

    const M one(55, "acc", "S1", kTs, 7);
    EXPECT_EQ(KVJoined(KVSessionHead(1), {{R::CMD, U32, "55"}, {A::EXCH_ACCOUNT_NAME, TEXT, "acc"}}), Body(one));

    const M rejected(190, "acc", KVATPStatusInfo(3, "no such account"), "S1", kTs, 7);
    EXPECT_EQ(KVJoined(KVSessionHead(2), {{R::CMD, U32, "190"},
                                          {A::EXCH_ACCOUNT_NAME, TEXT, "acc"},
                                          {KVATPStatusInfo::CMDSTATUS, I32, "3"},
                                          {KVATPStatusInfo::STATUSTEXT, TEXT, "no such account"}}),
              Body(rejected));

    // A default status still writes CMDSTATUS 0 but leaves out the text. The continued flag is an
    // Empty field appended last, so it says something only by being there.
    M accepted(187, nullptr, KVATPStatusInfo(), "S1", kTs, 7);
    accepted.SetContinuedFlag();
    EXPECT_EQ(KVJoined(KVSessionHead(2),
                       {{R::CMD, U32, "187"}, {KVATPStatusInfo::CMDSTATUS, I32, "0"}, {M::CONTINUED_FLAG, NONE, ""}}),
              Body(accepted));

    EXPECT_EQ(32767u, M::GetMaxRecommendedSize());
    // The session text is required, unlike the account name: passing null for it throws in the
    // constructor.
    const KVThrown e = ErrorOf([] { M none(54, nullptr, nullptr, kTs, 7); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(20006, e.code);
}

TEST(ExchangeAccountMessage, AnswersRoundTripThroughTheCatalogue)
{
    std::unique_ptr<M> last = Answer({Accounts({"a", "b"})}, false);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ("187|<null>|0:done|last|7|a|b", Snapshot(*last));
    EXPECT_STREQ("S1", last->GetOmbxSessionId());

    std::unique_ptr<M> more = Answer({Accounts({"a"})}, true);
    EXPECT_FALSE(more->IsLastMessage());

    // Two lists in one message give one list of both.
    std::unique_ptr<M> two = Answer({Accounts({"a", "b"}), Accounts({"c"})}, false);
    // In both lists the first account has id 1, so "a" and "c" share an id. Joining the lists
    // appends and does not drop repeated ids.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Names(*two->GetAccountList()));

    M request(55, "acc", "S1", kTs, 7);
    std::unique_ptr<M> in = RoundTrip<M>(request);
    // A request has no status fields, so its status reads as 0 with an empty text, and without the
    // flag it counts as the last message.
    EXPECT_EQ("55|acc|0:|last|7", Snapshot(*in));
    M whole(54, nullptr, "S1", kTs, 7);
    EXPECT_EQ(nullptr, RoundTrip<M>(whole)->GetAccountName());
}

TEST(ExchangeAccountMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // Each row gives a field id, the wire types that are accepted for it, a getter, and the value
    // expected for all other types. A name then reads as null, a number as 0 and the list as
    // empty.
    const std::vector<KVDecodedField<M>> fields = {
        {A::EXCH_ACCOUNT_NAME, {KVATUField::String}, [](M& m) { return TextOrNull(m.GetAccountName()); }, "<null>"},
        {R::CMD, {3, 4, 5, 6, 7}, [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
        {L::EXCH_ACCOUNT_LIST,
         {KVATUField::ByteStream},
         [](M& m) { return std::to_string(m.GetAccountList()->entries()); },
         "0"},
        {KVATPStatusInfo::CMDSTATUS,
         {3, 4, 5, 6, 7},
         [](M& m) { return std::to_string(m.GetStatus()->getState()); },
         "0"},
    };
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE, fields);

    // The marker counts whatever it carries.
    for (const KVTypedField& t : FieldsOfEachType(M::CONTINUED_FLAG)) {
        KVATUByteStream body;
        t.field >> body;
        EXPECT_FALSE(ReceiveBody<M>(M::MESSAGE_TYPE, body)->IsLastMessage()) << t.name;
    }
}

TEST(ExchangeAccountMessage, DecodingTwiceGivesTheSameValues)
{
    // Two lists and the flag are used because lists are what would double, giving a, b, c, a, b,
    // c, if a second decode added to the first.
    std::unique_ptr<M> m = Answer({Accounts({"a", "b"}), Accounts({"c"})}, true);
    const std::string first = Snapshot(*m);
    m->GetFieldData();
    EXPECT_EQ(first, Snapshot(*m));
    *m << KVATPField::UInt32(0x7A01, 1u);  // frees what was decoded
    EXPECT_EQ(first, Snapshot(*m));
}

TEST(ExchangeAccountMessage, DamagedBodiesAreSafe)
{
    L accounts = Accounts({"a", "b"});
    // Zeroed first because only three members are set below.
    KVATI_EXT_PROPERTY_DESC p = {};
    p.propertyId = 0x7A01;
    p.propertyType = KVATUField::String;
    p.value.str = "value";
    // This account carries a property, so the damage can also hit fields nested one level deeper
    // than the account itself.
    A withProperty(3, "c", 2);
    withProperty.addProperty(p);
    accounts.append(withProperty);
    KVTPtrSlist<KVATPMessage> sent = accounts.getMessageList(187, "acc", "S1", kTs, 7);
    // The next statement reads the head of the list, so the test has to stop here if the accounts
    // gave no message.
    ASSERT_EQ(1u, sent.count);
    ExpectDamagedFramesAreSafe<M>(FrameOf(*sent.head->value), [](M& m) {
        (void)Snapshot(m);
        // Values are not compared, since damage may change them; the point is to follow each
        // pointer. The names are read between fill and release, and the struct goes back to the
        // list that filled it.
        KVATI_EXCHANGE_ACCOUNT_LIST_DESC d = {};
        m.GetAccountList()->fill(d);
        for (uint32_t i = 0; i < d.count; ++i)
            (void)std::string(d.accounts[i].name);
        m.GetAccountList()->release(d);
        DescribeAtEveryLevel(m);
    });
}

TEST(ExchangeAccountMessage, DescribesItsCommandByRouteType)
{
    M request(54, nullptr, "S1", kTs, 7);
    std::unique_ptr<M> answer = Answer({Accounts({"a"})}, false);
    // Made field by field to combine a known command, 187, with route type 5. The command name
    // then gives way to "Unexpected route type", and at Level2 the command part is empty and the
    // session unknown.
    KVATUByteStream body;
    KVATPField::UInt32(R::CMD, 187u) >> body;
    KVATPField::Byte(R::ROUTE_TYPE, 5) >> body;
    std::unique_ptr<M> odd = ReceiveBody<M>(M::MESSAGE_TYPE, body);
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, "List Exchange Accounts"},
        {&request, KVATUMessage::Level2, "List Exchange Accounts Session S1"},
        {answer.get(), KVATUMessage::Level1, "List Accounts Accepted"},
        {answer.get(), KVATUMessage::Level2, "List Accounts Accepted Session S1"},
        {odd.get(), KVATUMessage::Level1, "Unexpected route type"},
        {odd.get(), KVATUMessage::Level2, " Session unknown"},
        {odd.get(), KVATUMessage::Level0, "Exchange Account"},
    });
}

TEST(ExchangeAccountMessage, CreatesOnlyItsOwnType)
{
    // The caller owns the new message, so it goes straight into a unique_ptr. The one in the
    // lambda below frees the message should the expected error not come.
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(54));
    ASSERT_NE(nullptr, dynamic_cast<M*>(own.get()));
    EXPECT_EQ(54, own->GetType());
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(M::CreateInstance(53)); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [53] Expecting [54]", e.text);
}

/*
 * Checks how a notify RFQ message is built, sent, decoded and described. Most tests start from the
 * shared dealing samples, build a message with the constructor, and then compare its body with
 * expected field tables or send it through a round trip and read the getters. Where the
 * constructor would not write the fields wanted, a test feeds a hand-made field list to the
 * decoder instead. The expected body has a fixed order: the lead with status and names, then an
 * optional text notification, then the tail. The getters are also called repeatedly, after appends
 * and on damaged frames, because decoding must not build up or lose entries.
 */
#include "protocol/trading/notify_rfq_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/status_info.h"
#include "protocol/trading-data/repo_desc.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "support/dealing_samples.h"
#include "support/dealing_test_support.h"
#include "support/error_test_support.h"
#include "support/member_table_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KVATPNotifyRFQMessage N;
typedef KVATPDDFields F;
typedef KVATPDDOwner W;

// Short names for the wire types, so that the tables below read as columns of field, type and
// value. The enum has uint8_t as its underlying type and is unscoped, which lets its values stand
// in the tables without a cast.
enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TIME = KVATUField::DateTime,
    TEXT = KVATUField::String,
    BUF = KVATUField::Buffer,
    DEC = KVATUField::Decimal
};

constexpr N::Destination kUsers = KVATPRoutableMessage::USER_LIST;
constexpr unsigned int kSystemMessage = N::DIRECT_DEALING_SYSTEM_MESSAGE;

// The sample request's fields up to and with its names.
std::vector<KVWritten> Lead(unsigned int command)
{
    // The order is part of what is checked, so a row moved here means a changed wire layout. A
    // list has no count of its own: the three counterparties are three LE_ID fields in a row. The
    // legal entity names and the full user name are expected as enciphered buffers, while the
    // other texts are plain strings.
    return {{KVATPRoutableMessage::TS_ID, U32, "12"},
            {KVATPRoutableMessage::ROUTE_TYPE, U8, "2"},
            {KVATPRoutableMessage::DESTINATION, U8, "2"},
            {F::CMD, U32, std::to_string(command)},
            {F::ID, U32, "51"},
            {F::REQUEST_ID, U32, "52"},
            {F::INSTNAME, TEXT, "UST10Y"},
            {F::SIZE, DEC, "10"},
            {F::MIN_SIZE, DEC, "2"},
            {F::MIN_PRICES, U32, "3"},
            {F::TIMELIMIT, U32, "60"},
            {F::TIMEREMAINING, U32, "45"},
            {F::TRADE_PREF, U32, "520"},
            {F::ACTION_TYPE, U8, "16"},
            {F::ASK_PRICE, DEC, "101"},
            {F::BID_PRICE, DEC, "99"},
            {F::ASK_RESERVE_PRICE, DEC, "102"},
            {F::BID_RESERVE_PRICE, DEC, "98"},
            {F::WEXA_SPREAD, DEC, "0.5"},
            {F::INSTRUMENT_CLASSIFICATION, U16, "6"},
            {F::QUERYINSTCLASS, TEXT, "GOVT"},
            {F::LE_ID, U32, "41"},
            {F::LE_ID, U32, "42"},
            {F::LE_ID, U32, "43"},
            {KVATPStatusInfo::CMDSTATUS, I32, "7"},
            {KVATPStatusInfo::STATUSTEXT, TEXT, "done"},
            {W::LE_NAME, BUF, KVEnciphered("Bank B")},
            {W::LE_SHORT_NAME, BUF, KVEnciphered("BKB")},
            {W::FULL_USERNAME, BUF, KVEnciphered("Bob Jones")}};
}

// These fields close the body. They follow the names directly, or follow kText when there is a
// text notification, which is why they are kept apart from Lead.
const std::vector<KVWritten> kTail = {{F::USERNAME, TEXT, "bob"},
                                      {F::REQUESTOR_NAME, TEXT, "req"},
                                      {F::ORIGINATOR_NAME, TEXT, "orig"},
                                      {F::CREATION_TIME, TIME, "1700000100"},
                                      {F::ALLOCATION_INFO, TEXT, "alloc"},
                                      {F::ORDER_INFO_TYPE, U32, "11"},
                                      {KVATPRepoFields::START_DATE, U32, "20240102"},
                                      {KVATPRepoFields::END_DATE_2, U32, "20240202"},
                                      {KVATPRepoDesc::RIGHTS_OF_SUBSTITUTION, U32, "1"},
                                      {KVATPRepoDesc::ANNOTATION, TEXT, "note"},
                                      {KVATPRepoDesc::DD_REPO_ATTRIBUTES, U32, "6"}};

// Severity, time and sender are written once, then one MESSAGE_TEXT field for each line, so the
// number of lines is known only by counting those fields.
const std::vector<KVWritten> kText = {{N::MESSAGE_SEVERITY, U32, "2"},
                                      {N::GMT_MESSAGE_TIME, TIME, "1700000200"},
                                      {N::MESSAGE_SENDER, TEXT, "desk"},
                                      {N::MESSAGE_TEXT, TEXT, "line one"},
                                      {N::MESSAGE_TEXT, TEXT, "line two"}};

// Copies the lines into strings so that they can be compared by value. The array must hold
// messageCount non-null pointers, since a std::string cannot be made from null; with a count of 0
// the array is not touched.
std::vector<std::string> Lines(const KVATI_TEXTNOTIFY_DESC& t)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < t.messageCount; ++i)
        out.push_back(t.messages[i]);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- building

TEST(NotifyRFQMessage, GoldenRequestWithAndWithoutATextNotification)
{
    KVDealingSamples samples;
    N plain(110, &samples.request, 12, &samples.status, kUsers);
    EXPECT_EQ(KVJoined(Lead(110), kTail), KVBodyOf(plain));
    // A shallow copy: the sample stays without the text for other uses, but the copy still points
    // at the sample's strings and arrays, so samples must outlive it.
    KVATI_DD_REQUEST_DESC r = samples.request;
    r.textNotify = &samples.text;
    N text(kSystemMessage, &r, 12, &samples.status, kUsers);
    // The text notification goes in the middle of the body, between the names and USERNAME, and
    // not at its end.
    EXPECT_EQ(KVJoined(KVJoined(Lead(kSystemMessage), kText), kTail), KVBodyOf(text));
}

TEST(NotifyRFQMessage, SetTextNotifySkipsWhatIsNotThere)
{
    KVDealingSamples samples;
    N m(kSystemMessage, &samples.request, 12, &samples.status, kUsers);
    // Taken before any call to SetTextNotify, so the later checks show exactly which fields the
    // calls add and that the earlier ones stay untouched.
    const std::vector<KVWritten> before = KVBodyOf(m);
    m.SetTextNotify(nullptr);
    EXPECT_EQ(before, KVBodyOf(m));
    // The null in the middle must be skipped without ending the loop: "a" and "c" are written, and
    // nothing stands in for the missing line.
    const char* lines[3] = {"a", nullptr, "c"};
    KVATI_TEXTNOTIFY_DESC t = {};
    t.severity = 1;
    t.messages = lines;
    t.messageCount = 3;
    m.SetTextNotify(&t);
    t.messages = nullptr;  // a count without lines writes none
    m.SetTextNotify(&t);
    // Both calls append, so the second does not replace the first on the sending side. The first
    // gives severity, time, "a" and "c"; the second gives just severity and time. The null sender
    // leaves no field at all, whereas the zero time is still written as "0".
    EXPECT_EQ(KVJoined(before, {{N::MESSAGE_SEVERITY, U32, "1"},
                                {N::GMT_MESSAGE_TIME, TIME, "0"},
                                {N::MESSAGE_TEXT, TEXT, "a"},
                                {N::MESSAGE_TEXT, TEXT, "c"},
                                {N::MESSAGE_SEVERITY, U32, "1"},
                                {N::GMT_MESSAGE_TIME, TIME, "0"}}),
              KVBodyOf(m));
}

TEST(NotifyRFQMessage, NullCounterpartiesAndAnOrderInformationWithoutItsStructSendNothing)
{
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC r = samples.request;
    // Just the pointers are cleared. The count of three counterparties and the order information
    // type stay set in the copy, so the constructor has to test the pointer and not trust the
    // count or the type alone.
    r.counterparties = nullptr;
    r.orderInfo = nullptr;
    r.classification = nullptr;
    for (uint16_t id : BodyIds(N(110, &r, 12, &samples.status, kUsers))) {
        EXPECT_NE(F::LE_ID, id);
        EXPECT_NE(F::ORDER_INFO_TYPE, id);
        EXPECT_NE(F::QUERYINSTCLASS, id);
    }
}

TEST(NotifyRFQMessage, MissingArgumentsAreRefused)
{
    KVDealingSamples samples;
    // Each bad request is a copy with one member changed, so a refusal can be put down to that
    // member.
    KVATI_DD_REQUEST_DESC nameless = samples.request;
    nameless.instrument = nullptr;
    KVATI_DD_REQUEST_DESC nan = samples.request;
    nan.wexaSpread = std::numeric_limits<double>::quiet_NaN();
    // The two wordings are different on purpose of the check: a missing request or status gives
    // "notify RFQ message", a missing instrument gives "RFQ notify message". Both carry code
    // 20006, while the NaN spread is refused with 10019.
    ExpectRefusals({
        {"no request", [&] { N(110, nullptr, 12, &samples.status, kUsers); }, 20006,
         "Bad parameters for notify RFQ message"},
        {"no status", [&] { N(110, &samples.request, 12, nullptr, kUsers); }, 20006,
         "Bad parameters for notify RFQ message"},
        {"no instrument", [&] { N(110, &nameless, 12, &samples.status, kUsers); }, 20006,
         "Bad parameters for RFQ notify message"},
        {"NaN WEXA spread", [&] { N(110, &nan, 12, &samples.status, kUsers); }, 10019, "is NaN [64323]"},
    });
}

// ---------------------------------------------------------------- decoding

TEST(NotifyRFQMessage, ARequestRoundTripsWithItsCounterpartiesTextAndNames)
{
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC sentRequest = samples.request;
    sentRequest.textNotify = &samples.text;
    N sent(kSystemMessage, &sentRequest, 12, &samples.status, kUsers);
    // The owner is not a constructor argument, so it is set on the finished message and has to
    // survive the trip together with the fields already written.
    sent.SetOwner(KVATPTSSessionId(0, 0x00700003u));
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(kSystemMessage, m->GetCmd());
    EXPECT_EQ(7, m->GetCmdStatus()->status);
    EXPECT_STREQ("done", m->GetCmdStatus()->text);
    EXPECT_EQ(0x00700003u, m->GetOwner().GetLegacyId());
    const KVATI_DD_REQUEST_DESC* r = m->GetRFQ();
    ASSERT_NE(nullptr, r);
    // Compares with the sample and not with sentRequest; the two differ just in textNotify, which
    // is checked separately further down.
    const KVATI_DD_REQUEST_DESC& e = samples.request;
    EXPECT_EQ(e.id, r->id);
    EXPECT_EQ(e.requestId, r->requestId);
    EXPECT_STREQ("UST10Y", r->instrument);
    EXPECT_EQ(e.preferences, r->preferences);
    EXPECT_EQ(e.size, r->size);
    EXPECT_EQ(e.minSize, r->minSize);
    EXPECT_EQ(e.askPrice, r->askPrice);
    EXPECT_EQ(e.bidPrice, r->bidPrice);
    EXPECT_EQ(e.askReservePrice, r->askReservePrice);
    EXPECT_EQ(e.bidReservePrice, r->bidReservePrice);
    EXPECT_EQ(e.minPrices, r->minPrices);
    EXPECT_EQ(e.timeLimit, r->timeLimit);
    EXPECT_EQ(e.timeRemaining, r->timeRemaining);
    EXPECT_EQ(e.actionType, r->actionType);
    EXPECT_EQ(e.wexaSpread, r->wexaSpread);
    EXPECT_STREQ("GOVT", r->classification);
    EXPECT_EQ(6, r->instrumentClassification);
    // An assertion that stops the test, because the next line reads three elements from the array
    // and would run past its end if fewer had been decoded.
    ASSERT_EQ(3u, r->numCounterparties);
    EXPECT_EQ((std::vector<uint32_t>{41, 42, 43}), std::vector<uint32_t>(r->counterparties, r->counterparties + 3));
    EXPECT_STREQ("Bob Jones", r->owner);
    EXPECT_STREQ("Bank B", r->legalEntity);
    EXPECT_STREQ("BKB", r->legalEntityShortName);
    EXPECT_STREQ("bob", r->userName);
    EXPECT_STREQ("req", r->requestorName);
    EXPECT_STREQ("orig", r->originatorName);
    EXPECT_EQ(e.creationTime, r->creationTime);
    EXPECT_STREQ("alloc", r->allocationInfo);
    ASSERT_NE(nullptr, r->textNotify);
    EXPECT_EQ(2u, r->textNotify->severity);
    EXPECT_EQ(1700000200, r->textNotify->sendTime);
    EXPECT_STREQ("desk", r->textNotify->sender);
    EXPECT_EQ((std::vector<std::string>{"line one", "line two"}), Lines(*r->textNotify));
    // None of the text fields carries a trading system id, so the decoded description has 0 here,
    // even though the message itself was sent with 12.
    EXPECT_EQ(0u, r->textNotify->tradingSystemId);
    // The type decides what orderInfo points to, so it must be confirmed before the cast below.
    // The sample's type goes out as 11, and its END_DATE_2 value 20240202 comes back as endDate.
    ASSERT_EQ(unsigned{KVATI_ORDER_INFO_BELLAM_REPO}, r->orderInfoType);
    EXPECT_EQ(20240202u, static_cast<const KVATI_BELLAM_REPO_DESC*>(r->orderInfo)->endDate);
    // A second GetRFQ call must give the same order information object, so that a pointer taken
    // from an earlier call still agrees with a later one.
    EXPECT_EQ(r->orderInfo, m->GetRFQ()->orderInfo);
    EXPECT_NE(nullptr, m->getRepoDescInfo());
}

TEST(NotifyRFQMessage, OnlyCommand125StartsATextNotificationAndASecondOneReplacesIt)
{
    const auto text = [](const char* line) {
        return std::vector<KVATPField>{KVATPField::UInt32(N::MESSAGE_SEVERITY, 3),
                                       KVATPField::String(N::MESSAGE_SENDER, "s"),
                                       KVATPField::String(N::MESSAGE_TEXT, line)};
    };
    // The same text fields that would fill a notification after the system message command are
    // ignored after command 126, and textNotify stays null.
    std::vector<KVATPField> other = {KVATPField::UInt32(F::CMD, 126)};
    for (const KVATPField& f : text("x"))
        other.push_back(f);
    std::unique_ptr<N> m = KVReceivedRoutable<N>(other);
    EXPECT_EQ(nullptr, m->GetRFQ()->textNotify);

    // Traced in order: "before" comes ahead of any command and is dropped; the first system
    // message command starts a notification with severity 3, sender "s" and line "first"; the
    // second command starts a fresh one, which receives "second". The last field has the right id
    // but is a number, so it adds no line.
    std::vector<KVATPField> twice = text("before");
    twice.push_back(KVATPField::UInt32(F::CMD, kSystemMessage));
    for (const KVATPField& f : text("first"))
        twice.push_back(f);
    twice.push_back(KVATPField::UInt32(F::CMD, kSystemMessage));
    twice.push_back(KVATPField::String(N::MESSAGE_TEXT, "second"));
    twice.push_back(KVATPField::UInt32(N::MESSAGE_TEXT, 5));  // not a line
    m = KVReceivedRoutable<N>(twice);
    const KVATI_TEXTNOTIFY_DESC* t = m->GetRFQ()->textNotify;
    ASSERT_NE(nullptr, t);
    EXPECT_EQ((std::vector<std::string>{"second"}), Lines(*t));
    // The second notification brought no severity or sender. Values of 3 and "s" here would mean
    // that the new one had been merged with the old one and had not replaced it.
    EXPECT_EQ(0u, t->severity);
    EXPECT_EQ(nullptr, t->sender);
}

TEST(NotifyRFQMessage, ARequestWithoutClassificationOrNamesAndAMessageWithoutFields)
{
    // One field is enough for a request to exist. Its absent names read as empty strings and not
    // as null, while an empty counterparty list has a null array, so callers must go by the count.
    std::unique_ptr<N> m = KVReceivedRoutable<N>({KVATPField::UInt32(F::CMD, 110)});
    const KVATI_DD_REQUEST_DESC* r = m->GetRFQ();
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(F::NO_CLASSIFICATION, r->instrumentClassification);
    EXPECT_STREQ("", r->owner);
    EXPECT_STREQ("", r->legalEntity);
    EXPECT_EQ(0u, r->numCounterparties);
    EXPECT_EQ(nullptr, r->counterparties);

    // With no fields at all there is no request and GetRFQ gives null, but GetCmdStatus still
    // gives a description with status 0. Callers therefore have to test the first result before
    // using it.
    std::unique_ptr<KVATUMessage> made(N::CreateInstance(N::MESSAGE_TYPE));
    N* empty = dynamic_cast<N*>(made.get());
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(nullptr, empty->GetRFQ());
    EXPECT_EQ(0, empty->GetCmdStatus()->status);
    // The factory accepts its own type, 21, and throws for 20. The unique_ptr would free the
    // message if the call returned one after all.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage>(N::CreateInstance(20)); });
    EXPECT_EQ(20002, e.code) << e;
    EXPECT_EQ("Invalid message type [20] Expecting [21]", e.text);
}

TEST(NotifyRFQMessage, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    // The classification's absent value is its own "no classification".
    KVExpectMembersAbsentUnlessTheirWireType<N>(
        F::RequestTable(), F::CMD, 110, [](N& m) { return m.GetRFQ(); },
        [](const KVATI_DD_REQUEST_DESC* r, const KVATPMemberField& row) {
            // The general check would expect an absent value that does not fit this member, so its
            // row is compared with NO_CLASSIFICATION instead.
            return row.id == F::INSTRUMENT_CLASSIFICATION ? r->instrumentClassification == F::NO_CLASSIFICATION
                                                          : MemberIsAbsent(r, row);
        });
    // These sets hold the wire types a member may be read from; a field sent with another type
    // must give the absent text in the last column. Names may come as a string or a buffer and
    // fall back to "", while the status text falls back to null. A counterparty id of a wrong type
    // is not counted, so the count stays 0.
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> names = {KVATUField::String, KVATUField::Buffer};
    const std::set<unsigned char> text = {KVATUField::String};
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {{F::CMD, numbers, [](N& m) { return std::to_string(m.GetCmd()); }, "0"},
         {KVATPStatusInfo::CMDSTATUS, numbers, [](N& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
         {KVATPStatusInfo::STATUSTEXT, text, [](N& m) { return TextOrNull(m.GetCmdStatus()->text); }, "<null>"},
         {F::ORDER_INFO_TYPE, numbers, [](N& m) { return std::to_string(m.GetRFQ()->orderInfoType); }, "0"},
         {F::LE_ID, numbers, [](N& m) { return std::to_string(m.GetRFQ()->numCounterparties); }, "0"},
         {W::LE_NAME, names, [](N& m) { return TextOrNull(m.GetRFQ()->legalEntity); }, ""},
         {W::LE_SHORT_NAME, names, [](N& m) { return TextOrNull(m.GetRFQ()->legalEntityShortName); }, ""},
         {W::FULL_USERNAME, names, [](N& m) { return TextOrNull(m.GetRFQ()->owner); }, ""},
         {W::OWNER,
          {KVATUField::ByteStream},
          [](N& m) { return std::string(m.GetOwner().AsString().c_str()); },
          "0:0"}});
    // The text members need a run of their own, with the system message command supplied as an
    // extra field. Without that command textNotify would be null, and these getters use it
    // unchecked.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {{N::MESSAGE_SEVERITY, numbers, [](N& m) { return std::to_string(m.GetRFQ()->textNotify->severity); }, "0"},
         {N::GMT_MESSAGE_TIME, numbers, [](N& m) { return std::to_string(m.GetRFQ()->textNotify->sendTime); }, "0"},
         {N::MESSAGE_SENDER, text, [](N& m) { return TextOrNull(m.GetRFQ()->textNotify->sender); }, "<null>"},
         {N::MESSAGE_TEXT, text, [](N& m) { return std::to_string(m.GetRFQ()->textNotify->messageCount); }, "0"}},
        {KVATPField::UInt32(F::CMD, kSystemMessage)});
}

TEST(NotifyRFQMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC r = samples.request;
    r.textNotify = &samples.text;
    N sent(kSystemMessage, &r, 12, &samples.status, kUsers);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    // Reading the request before the append matters: it makes the message decode once, so the
    // later reads show whether a repeated decode starts afresh. If lists were added to, the counts
    // would become 6 counterparties and 4 lines.
    ASSERT_EQ(3u, m->GetRFQ()->numCounterparties);
    m->SetOwner(KVATPTSSessionId(5, 6));
    const KVATI_DD_REQUEST_DESC* again = m->GetRFQ();
    EXPECT_EQ(3u, again->numCounterparties);
    EXPECT_EQ(2u, again->textNotify->messageCount);
    EXPECT_STREQ("Bank B", again->legalEntity);
    m->GetFieldData();
    EXPECT_EQ(3u, m->GetRFQ()->numCounterparties);
    EXPECT_EQ((std::vector<std::string>{"line one", "line two"}), Lines(*m->GetRFQ()->textNotify));
}

TEST(NotifyRFQMessage, DamagedFramesAreSafe)
{
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC r = samples.request;
    r.textNotify = &samples.text;
    N sent(kSystemMessage, &r, 12, &samples.status, kUsers);
    sent.SetOwner(KVATPTSSessionId(1, 2));
    // The callback follows the pointers and walks the arrays that decoding yields, so a count that
    // does not match its array shows up as a bad read. A damaged frame may leave no request, hence
    // the null test.
    ExpectDamagedFramesAreSafe<N>(FrameOf(sent), [](N& m) {
        if (const KVATI_DD_REQUEST_DESC* q = m.GetRFQ()) {
            TextOrNull(q->owner);
            TextOrNull(q->classification);
            uint32_t sum = 0;
            for (uint32_t i = 0; i < q->numCounterparties; ++i)
                sum += q->counterparties[i];
            (void)sum;
            if (q->textNotify != nullptr)
                Lines(*q->textNotify);
        }
        DescribeAtEveryLevel(m);
    });
}

TEST(NotifyRFQMessage, Descriptions)
{
    KVDealingSamples samples;
    // Level2 chooses its price text by action type. The unchanged sample, type 16, shows the WEXA
    // spread; the two-way request shows bid 99 before ask 101; the ask request shows just 101.
    // Type 0 leaves the command name alone, without instrument, size or preferences.
    KVATI_DD_REQUEST_DESC twoWay = samples.request;
    twoWay.actionType = KVATI_ACTION_DD_2WAY;
    KVATI_DD_REQUEST_DESC ask = samples.request;
    ask.actionType = KVATI_ACTION_DD_ASK;
    KVATI_DD_REQUEST_DESC plain = samples.request;
    plain.actionType = 0;
    N wexa(110, &samples.request, 12, &samples.status, kUsers);
    N buySell(111, &twoWay, 12, &samples.status, kUsers);
    N oneWay(112, &ask, 12, &samples.status, kUsers);
    N other(113, &plain, 12, &samples.status, KVATPRoutableMessage::ALL_USERS);
    // Taken from the name map with the sample's own preferences, so the expected texts follow the
    // map's wording and do not repeat it here.
    const std::string prefs = KVATPNameMap::RFQPreferenceToString(samples.request.preferences, false).c_str();
    const auto cmd = [](unsigned int c) { return std::string(KVATPNameMap::SystemCommandToString(c)); };
    ExpectDescriptions({
        {&wexa, KVATUMessage::Level1, cmd(110)},
        {&wexa, KVATUMessage::Level2,
         cmd(110) + " " + KVATPNameMap::OrderFlagToString(16) + " UST10Y 10 WEXA spread 0.5 " + prefs},
        {&buySell, KVATUMessage::Level2,
         cmd(111) + " " + KVATPNameMap::OrderFlagToString(15) + " UST10Y 10 buy at 99, sell at 101 " + prefs},
        {&oneWay, KVATUMessage::Level2,
         cmd(112) + " " + KVATPNameMap::OrderFlagToString(12) + " UST10Y 10 at 101 " + prefs},
        {&other, KVATUMessage::Level2, cmd(113)},
        {&other, KVATUMessage::Level3, "TS Notify TS:12 (All Users)"},
        {&wexa, KVATUMessage::Level0, "Notify RFQ"},
    });
}

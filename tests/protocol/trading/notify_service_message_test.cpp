/*
 * Checks the message that tells users which services of a trading system are available. The tests
 * build it from a shared two-entry list and a status, then compare the written fields or decode it
 * again and read the entries as short strings. A service type field opens an entry, and the status
 * and text that follow belong to it, so field order carries the grouping. Hand-made field lists
 * cover orders and wire types that the constructor does not produce.
 */
#include "protocol/trading/notify_service_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPNotifyServiceMessage S;
typedef KVATPRoutableMessage B;

constexpr uint8_t U8 = KVATUField::Byte;
constexpr uint8_t I32 = KVATUField::Int32;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t TEXT = KVATUField::String;

// One entry without a text and one with it, so both forms of an entry are written and read.
KVATI_SERVICE_DESC g_services[2] = {{1, 1, nullptr}, {2, 2, "closed for the day"}};
// The list's own id, 77, differs from the 9 passed to the constructor. The 9 is what appears in
// TS_ID and what the decoded list reports, so the id in the list is not the one sent.
const KVATI_SERVICE_LIST_DESC g_list{77, g_services, 2};
KVATI_CMD_STATUS_DESC g_ok{0, nullptr};

// "(type, status, text)" of every decoded entry.
std::vector<std::string> EntriesOf(S& m)
{
    // The list is used without a null test, so the message must yield one even when it has no
    // entries; a missing text is shown as "<null>" to keep it apart from an empty one.
    const KVATI_SERVICE_LIST_DESC* l = m.GetServiceList();
    std::vector<std::string> out;
    for (uint32_t i = 0; i < l->numServices; ++i)
        out.push_back(std::to_string(l->services[i].serviceType) + "," + std::to_string(l->services[i].status) + "," +
                      TextOrNull(l->services[i].text));
    return out;
}

std::unique_ptr<S> ReceivedOf(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<S>(S::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

}  // namespace

TEST(NotifyServiceMessage, GoldenFieldOrder)
{
    KVATI_CMD_STATUS_DESC status{4, "partial"};
    S m(&g_list, 9, &status, B::USER_LIST);
    EXPECT_EQ(24, m.GetType());
    // An entry without a text has no SERVICE_TEXT field, so the first takes two fields and the
    // second three. No count is written, and the command status closes the body.
    EXPECT_EQ((std::vector<KVWritten>{{B::TS_ID, U32, "9"},
                                      {B::ROUTE_TYPE, U8, "2"},
                                      {B::DESTINATION, U8, "2"},
                                      {S::SERVICE_TYPE, U8, "1"},
                                      {S::SERVICE_STATUS, U8, "1"},
                                      {S::SERVICE_TYPE, U8, "2"},
                                      {S::SERVICE_STATUS, U8, "2"},
                                      {S::SERVICE_TEXT, TEXT, "closed for the day"},
                                      {S::CMDSTATUS, I32, "4"},
                                      {S::STATUSTEXT, TEXT, "partial"}}),
              WrittenOf(m.GetByteStream()));

    // No entries: the status alone; a null array with count 0 is valid.
    const KVATI_SERVICE_LIST_DESC empty{77, nullptr, 0};
    // The status has a null text, so STATUSTEXT is left out as well and four fields remain.
    S none(&empty, 9, &g_ok, B::ALL_USERS);
    EXPECT_EQ((std::vector<KVWritten>{
                  {B::TS_ID, U32, "9"}, {B::ROUTE_TYPE, U8, "2"}, {B::DESTINATION, U8, "1"}, {S::CMDSTATUS, I32, "0"}}),
              WrittenOf(none.GetByteStream()));
    std::unique_ptr<S> in = RoundTrip<S>(none);
    EXPECT_EQ(0u, in->GetServiceList()->numServices);
    EXPECT_EQ(nullptr, in->GetServiceList()->services);
}

TEST(NotifyServiceMessage, MissingArgumentsAreRefused)
{
    // A count of 2 with no array must be refused. A null array is accepted with count 0, as
    // GoldenFieldOrder shows, so the check has to look at both together.
    const KVATI_SERVICE_LIST_DESC hollow{77, nullptr, 2};
    const std::string text = "Bad parameters for service notify message";
    ExpectRefusals({
        {"no list", [] { S m(nullptr, 9, &g_ok, B::USER_LIST); }, 20006, text},
        {"no status", [] { S m(&g_list, 9, nullptr, B::USER_LIST); }, 20006, text},
        {"entries without an array", [&] { S m(&hollow, 9, &g_ok, B::USER_LIST); }, 20006, text},
    });
}

TEST(NotifyServiceMessage, RoundTripsThroughTheCatalogue)
{
    KVATI_CMD_STATUS_DESC status{4, "partial"};
    S sent(&g_list, 9, &status, B::USER_LIST);
    std::unique_ptr<S> in = RoundTrip<S>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ((std::vector<std::string>{"1,1,<null>", "2,2,closed for the day"}), EntriesOf(*in));
    EXPECT_EQ(9u, in->GetServiceList()->tradingSystemId);
    EXPECT_EQ(4, in->GetCmdStatus()->status);
    EXPECT_STREQ("partial", in->GetCmdStatus()->text);

    // Entry fields before any service type belong to no entry.
    std::unique_ptr<S> early =
        ReceivedOf({KVATPField::Byte(S::SERVICE_STATUS, 2), KVATPField::String(S::SERVICE_TEXT, "lost"),
                    KVATPField::Byte(S::SERVICE_TYPE, 1)});
    // The status 2 and the text "lost" are dropped and not held back for the entry that follows,
    // which starts with status 0 and no text.
    EXPECT_EQ((std::vector<std::string>{"1,0,<null>"}), EntriesOf(*early));
}

TEST(NotifyServiceMessage, DecodingAgainAfterAnAppendGivesTheSameList)
{
    S sent(&g_list, 9, &g_ok, B::USER_LIST);
    std::unique_ptr<S> in = RoundTrip<S>(sent);
    // Kept as copied strings, so the comparison does not depend on arrays that a later decode may
    // rebuild. A decode that added to the old list would give four entries and not two.
    const std::vector<std::string> first = EntriesOf(*in);
    *in << KVATPField::UInt32(0x7001, 1);
    EXPECT_EQ(first, EntriesOf(*in));
    in->GetFieldData();
    EXPECT_EQ(first, EntriesOf(*in));
}

TEST(NotifyServiceMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<S>;
    // The wire types accepted for the byte-sized members and, below, for the numeric status.
    // Fields sent with other types must read as the absent value in the last column.
    const std::set<unsigned char> bytes = {1, 2};
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> text = {KVATUField::String};
    // Turns a function that prints one part of an entry into a getter for the whole message. If
    // there is not exactly one entry it returns the count as text, so the check fails with a clear
    // value and nothing is read outside the array.
    auto entry = [](std::string (*part)(const KVATI_SERVICE_DESC&)) {
        return [part](S& m) {
            const KVATI_SERVICE_LIST_DESC* l = m.GetServiceList();
            return l->numServices == 1 ? part(l->services[0]) : "count " + std::to_string(l->numServices);
        };
    };
    const std::vector<D> fields = {
        {S::SERVICE_STATUS, bytes, entry([](const KVATI_SERVICE_DESC& e) { return std::to_string(e.status); }), "0"},
        {S::SERVICE_TEXT, text, entry([](const KVATI_SERVICE_DESC& e) { return TextOrNull(e.text); }), "<null>"},
        {S::CMDSTATUS, numbers, [](S& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
        {S::STATUSTEXT, text, [](S& m) { return TextOrNull(m.GetCmdStatus()->text); }, "<null>"},
    };
    // The extra service type opens an entry first; without it the status and text under test would
    // belong to no entry and could not be read.
    ExpectWrongTypesReadAsAbsent<S>(S::MESSAGE_TYPE, fields, {KVATPField::Byte(S::SERVICE_TYPE, 1)});
    // A service type of another type still starts an entry, of type 0.
    ExpectWrongTypesReadAsAbsent<S>(
        S::MESSAGE_TYPE, {D{S::SERVICE_TYPE, bytes,
                            entry([](const KVATI_SERVICE_DESC& e) { return std::to_string(e.serviceType); }), "0"}});
}

TEST(NotifyServiceMessage, Descriptions)
{
    S sent(&g_list, 9, &g_ok, B::USER_LIST);
    std::unique_ptr<S> in = RoundTrip<S>(sent);
    const std::string update = KVATPNameMap::SystemCommandToString(104);
    // A plain routable message with the same system id, type and destination supplies the Level3
    // text, so the test holds the service message to the general routing description at that
    // level.
    KVATPRoutableMessage plain(9, B::TS_NOTIFY, 24, B::USER_LIST);
    // Level2 adds one bracketed pair per entry: type 1 with status 1 gives "Trade - Available",
    // type 2 with status 2 gives "Direct Dealing - Not Available". The second entry's own text is
    // not part of it.
    ExpectDescriptions({
        {in.get(), KVATUMessage::Level1, update},
        {in.get(), KVATUMessage::Level2, update + " [Trade - Available] [Direct Dealing - Not Available]"},
        {in.get(), KVATUMessage::Level3, std::string(plain.Describe(KVATUMessage::Level3))},
        {in.get(), KVATUMessage::Level0, "Notify Service"},
    });
}

TEST(NotifyServiceMessage, DamagedFramesAreSafe)
{
    KVATI_CMD_STATUS_DESC status{4, "partial"};
    S sent(&g_list, 9, &status, B::USER_LIST);
    // Reading the entries, the status and the descriptions touches the decoded strings and arrays,
    // so a frame that decodes to a wrong count or pointer is noticed here.
    ExpectDamagedFramesAreSafe<S>(FrameOf(sent), [](S& m) {
        EntriesOf(m);
        m.GetCmdStatus();
        DescribeAtEveryLevel(m);
    });
}

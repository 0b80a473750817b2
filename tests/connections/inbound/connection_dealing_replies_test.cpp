// Inbound direct dealing of a trading-system connection against the loopback
// session manager: RFQ and quote notifications with their owners and
// counterparties, service availability, the RFQ registration and the
// legal-entity list it asks for, quote ranks and the trading session.

#include "connections/core/connection_full.h"

#include "engine/caches/user_id_cache.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/line/session.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/trading/legal_entity_query_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/notify_service_message.h"
#include "protocol/trading/rfq_quote_rank_message.h"
#include "protocol/trading/rfq_registration_messages.h"
#include "protocol/trading/trading_session_message.h"
#include "support/connection_test_support.h"
#include "support/log_test_support.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/trans_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// The first number is the one that users of an entity share here: 5 for the first two, 9 for the
// stranger. The owner types 1, 2 and 3 expected below follow from these three ids.
const KVATPTSSessionId kOwn{5, 1, 0};        // alice's trading session (the fixture's reply)
const KVATPTSSessionId kColleague{5, 2, 0};  // another user of alice's entity
const KVATPTSSessionId kStranger{9, 3, 0};   // a user of another entity

// A feature bit that the tests put into registration replies and expect back unchanged in
// rfqSystemFeatures.
constexpr unsigned int kNameGiveupCallout = 0x2;

// The attributes of callback 130 are public plain data, members in this order.
static_assert(std::is_trivial_v<KVATI_DD_SYSTEM_ATTRIBUTES_DESC> &&
              std::is_standard_layout_v<KVATI_DD_SYSTEM_ATTRIBUTES_DESC>);
// Compares each member with the next, so a change of order stops the build, while a change of size
// or padding does not. It needs the standard layout asserted above, as offsetof is only sure to
// work on such types.
static_assert(offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, rfqSystemFeatures) <
                  offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, piRevenue) &&
              offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, piRevenue) <
                  offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, minSize) &&
              offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, minSize) <
                  offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, anonymousCalloutLE) &&
              offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, anonymousCalloutLE) <
                  offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, rfqDetails) &&
              offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, rfqDetails) <
                  offsetof(KVATI_DD_SYSTEM_ATTRIBUTES_DESC, quoteDetails));

// Plays the trading system towards alice's connection. OnLine brings the connection up, the Send
// methods build a message and inject it, and the handlers run while the test pumps. Tests
// therefore send first, then pump until a callback is counted or a trace line is seen, and only
// then check. Outcomes show in four places: the recorded calls, the dispatch errors, the topic
// output read by Seen, and the transaction log read by Records.
class DealingTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // The topic is shared by the whole test program, so its state is kept here and put back in
        // TearDown. Seen needs it enabled to find the traces.
        m_gumWasOn = API_GUM_TOPIC.IsEnabled();
        API_GUM_TOPIC.Enable(true);
        // The connection's records go to the application transaction log
        // that exists when it is built.
        m_log = std::make_unique<KVATUTransLog>("trans", m_dir.path().c_str(), 1, 256, true);
    }
    // The base goes first, so the log is still there while the connections are taken down.
    void TearDown() override
    {
        ConnectionTest::TearDown();
        m_log.reset();
        API_GUM_TOPIC.Enable(m_gumWasOn);
    }
    // Alice on line with direct dealing enabled.
    KVATIConnectionFull* OnLine()
    {
        // The script has to be in place before Open, as it answers the connect that follows. The
        // result may be null, so tests check it before use.
        peer.setConnectScript({Reply(24, 0, 0x200)});
        Open();
        return Connected();
    }
    // Addressed to alice's trading session, as the trading system answers.
    template <class M>
    void Send(std::unique_ptr<M> message)
    {
        // Takes the message over; the caller has nothing left to free or reuse.
        message->AddTradingSession(kOwn);
        Inject(std::move(message));
    }
    // Sends a request notification with fixed contents, so that a test varies only the command,
    // the owner and the counterparties. A default-made owner means that the message carries none.
    void SendRequest(unsigned int command, const KVATPTSSessionId& owner, std::vector<uint32_t> counterparties = {})
    {
        KVATI_DD_REQUEST_DESC request;
        // Clears the plain struct, so that each member not set below is zero or null and not stack
        // garbage.
        std::memset(&request, 0, sizeof request);
        request.instrument = "GB 5Y";
        request.id = 41;
        request.numCounterparties = static_cast<uint32_t>(counterparties.size());
        // Points into the by-value parameter, which lives until the message has been built. An
        // empty list is passed as null with a count of 0.
        request.counterparties = counterparties.empty() ? nullptr : counterparties.data();
        KVATI_CMD_STATUS_DESC status{0, "ok"};
        auto message =
            std::make_unique<KVATPNotifyRFQMessage>(command, &request, kTs, &status, KVATPRoutableMessage::USER_LIST);
        // An invalid id is left out of the message altogether, which is how the tests send a
        // missing owner.
        if (owner.IsValid())
            message->SetOwner(owner);
        Send(std::move(message));
    }
    // The quote's twin of SendRequest, with the same rule for a missing owner; it has no
    // counterparties to give.
    void SendQuote(unsigned int command, const KVATPTSSessionId& owner)
    {
        KVATI_DD_QUOTE_DESC quote;
        std::memset(&quote, 0, sizeof quote);
        quote.instrument = "GB 5Y";
        quote.quoteId = 42;
        KVATI_CMD_STATUS_DESC status{0, "ok"};
        auto message =
            std::make_unique<KVATPNotifyQuoteMessage>(command, &quote, kTs, &status, KVATPRoutableMessage::USER_LIST);
        if (owner.IsValid())
            message->SetOwner(owner);
        Send(std::move(message));
    }
    // Used with 126 for an accepted and 127 for a rejected registration. The fixed values come
    // back in the attributes callback: 2.5 as minSize, 0.125 as piRevenue, 3 as
    // anonymousCalloutLE, and 30 and 10 as the longest and shortest request timeouts. No quote
    // details are packed, so those show their default.
    void SendRegistration(unsigned int command, unsigned int features)
    {
        KVATI_CMD_STATUS_DESC status{0, "registered"};
        auto reply = std::make_unique<KVATPRegisterRFQReplyMessage>(command, features, kTs, &status, 2.5);
        reply->PackWEXAInfoFields(0.125);
        reply->PackAnonymousCalloutLE(3);
        reply->PackRFQDetails(KVATPDDDetailsDesc(30, 10, 5));
        Send(std::move(reply));
    }
    // One part of a legal-entity list; every part but the last is continued.
    void SendLegalEntities(unsigned int command, const std::vector<std::pair<uint32_t, const char*>>& entities,
                           bool last)
    {
        KVATI_CMD_STATUS_DESC status{0, "listed"};
        // The constructor is already given kOwn as the session, so this message goes straight to
        // Inject and not through Send.
        auto reply = std::make_unique<KVATPLEQueryMessage>(command, 0u, "alice", kOwn, kTs, &status);
        for (const auto& entity : entities)
            EXPECT_TRUE(reply->AddLE(entity.first, entity.second, nullptr));
        // The flag is added for its presence alone, without a value; the part without it closes
        // the list.
        if (!last)
            *reply << KVATPField(KVATPLEQueryMessage::CONTINUED_FLAG);
        Inject(std::move(reply));
    }
    // The transaction log's records, each time stamp replaced by "<t> ".
    std::string Records()
    {
        // Flushes first, since records still held in memory would be missing from the file.
        m_log->Flush();
        return std::regex_replace(readTestFile(m_log->GetPath().std()),
                                  std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} "), "<t> ");
    }
    bool Seen(const std::string& text) const { return Topics().find(text) != std::string::npos; }
    // The connection's own trading-system user-id cache.
    KVATIUserIdCache& Users() { return manager->getUserIdCache(kTs); }

private:
    // Declared before m_log, so it is destroyed after it and the directory outlives the log kept
    // in it.
    KVTestDirectory m_dir;
    std::unique_ptr<KVATUTransLog> m_log;
    bool m_gumWasOn = false;
};

TEST_F(DealingTest, OwnerStandsForTheUserOnlyInAnswersToTheUsersOwnRequests)
{
    ASSERT_NE(nullptr, OnLine());
    // Each row is one message and the owner type expected from it. The command decides what a
    // missing owner means: 79 without one gives type 1, since the user asked for it, while 85
    // without one gives type 0. A given owner is never replaced, so 80 from the stranger stays
    // type 3 although 80 is an answer.
    struct Case {
        bool quote;
        unsigned int command;
        KVATPTSSessionId owner;
        unsigned int ownerType;  // 1 own, 2 same entity, 3 another, 0 none
    } cases[] = {
        {false, 79, KVATPTSSessionId(), 1},                              // answers: a missing owner is the user
        {false, 158, KVATPTSSessionId(), 1}, {false, 80, kStranger, 3},  // a given owner stays
        {false, 85, KVATPTSSessionId(), 0},                              // events: kept as received
        {false, 110, kColleague, 2},         {false, 125, kStranger, 3},        {true, 87, KVATPTSSessionId(), 1},
        {true, 159, KVATPTSSessionId(), 1},  {true, 93, KVATPTSSessionId(), 0}, {true, 122, kStranger, 3},
    };
    for (const Case& c : cases) {
        // Calls pile up over the loop, so the wait compares with the count from before this
        // message.
        const size_t before = calls.count(c.command);
        if (c.quote)
            SendQuote(c.command, c.owner);
        else
            SendRequest(c.command, c.owner);
        ASSERT_TRUE(PumpUntil([&] { return calls.count(c.command) > before; })) << c.command;
        const KVConnectionEvent e = calls.last(c.command);
        EXPECT_EQ(c.ownerType, e.ownerType) << c.command;
        EXPECT_EQ("ok", e.text) << c.command;
        // The struct keeps the owner's mapped user id; no owner maps to 0.
        const KVATPTSSessionId owner = c.ownerType == 1 ? kOwn : c.owner;
        // Looks the owner up with false, to find the id that the handler has already made and not
        // to make one for the test.
        EXPECT_EQ(owner.IsValid() ? Users().getMappedId(owner, false) : 0u, e.ownerUserId) << c.command;
        // Without this check, a lookup that found nothing would give 0 on both sides and still
        // pass.
        if (owner.IsValid()) {
            EXPECT_NE(0u, e.ownerUserId) << c.command;
        }
    }
    EXPECT_TRUE(Seen("KVATIConnection::Message(KVATPNotifyRFQMessage): User Id Cache:\n\t"));
    EXPECT_TRUE(Seen("KVATIConnection::Message(KVATPNotifyRFQMessage): Counterparty ts session id not valid"));
    EXPECT_TRUE(Seen("KVATIConnection::Message(KVATPNotifyQuoteMessage): User Id Cache:\n\t"));
    EXPECT_TRUE(Seen("KVATIConnection::Message(KVATPNotifyQuoteMessage): Counterparty ts session id not valid"));
    // Written for the row with 110, the command of a created request.
    EXPECT_NE(std::string::npos, Records().find("\n\tDirect Dealing Request Created\n"));
}

// An unknown command has to come out as an error of the dispatch, with the same code and text for
// requests and quotes, and must not reach the application.
TEST_F(DealingTest, UnknownDealingCommandFailsTheDispatchWithoutCallback)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    const std::string expected = "Unknown command 200 for connection " + std::to_string(connection->GetId());

    SendRequest(200, kStranger);
    // The error arises while the message is pumped, not in SendRequest, so it is collected from
    // dispatchErrors.
    ASSERT_TRUE(PumpUntil([&] { return !dispatchErrors.empty(); }));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, dispatchErrors.back().GetError());
    EXPECT_EQ(expected, dispatchErrors.back().GetText());

    // A quote of an unknown command cannot be built by the quote class: the
    // peer sends its routing and command fields by hand.
    auto quote = std::make_unique<KVATPRoutableMessage>(
        kTs, KVATPRoutableMessage::TS_NOTIFY, KVATPNotifyQuoteMessage::MESSAGE_TYPE, KVATPRoutableMessage::USER_LIST);
    *quote << KVATPField::UInt32(KVATPRoutableMessage::CMD, 200);
    Send(std::move(quote));
    // Waits for a second entry, as the one from the request is still in the list.
    ASSERT_TRUE(PumpUntil([&] { return dispatchErrors.size() > 1; }));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, dispatchErrors.back().GetError());
    EXPECT_EQ(expected, dispatchErrors.back().GetText());
    EXPECT_EQ(0u, calls.count(200));
}

TEST_F(DealingTest, ServiceNotificationReplacesEarlierStates)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    // Sends one list of services and returns after its callback. A failed ASSERT in here leaves
    // only the lambda, so the checks after the call still run.
    auto send = [&](std::vector<KVATI_SERVICE_DESC> services) {
        KVATI_SERVICE_LIST_DESC list{kTs, services.data(), static_cast<uint32_t>(services.size())};
        KVATI_CMD_STATUS_DESC status{0, nullptr};
        Send(std::make_unique<KVATPNotifyServiceMessage>(&list, kTs, &status, KVATPRoutableMessage::USER_LIST));
        // Taken after Send but before pumping, which is in time, as the callback comes from the
        // pump.
        const size_t before = calls.count(KVATPSystemCommand::SERVICE_UPDATE);
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::SERVICE_UPDATE) > before; }));
    };
    // True before any notification, so a service counts as available until it is said to be down.
    EXPECT_TRUE(connection->IsServiceAvailable(2));

    // State 2 makes a service unavailable and 1 makes it available, as the next checks show.
    send({{2, 2, "down"}, {1, 1, nullptr}});
    EXPECT_FALSE(connection->IsServiceAvailable(2));
    EXPECT_TRUE(connection->IsServiceAvailable(1));
    EXPECT_TRUE(connection->IsServiceAvailable(3));  // never announced
    // The application gets the pairs of service and state in the order of the message, not sorted.
    EXPECT_EQ((std::vector<std::pair<uint8_t, uint8_t>>{{2, 2}, {1, 1}}), calls.last(104).services);

    send({{2, 1, nullptr}});
    EXPECT_TRUE(connection->IsServiceAvailable(2));
    send({{1, 2, nullptr}});
    EXPECT_FALSE(connection->IsServiceAvailable(1));
    // Service 2 is not named in the last list and has to stay available.
    EXPECT_TRUE(connection->IsServiceAvailable(2));
}

TEST_F(DealingTest, AcceptedRegistrationAsksForLegalEntitiesAndRequestsNameThemByInternalIds)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    SendRegistration(126, kNameGiveupCallout);
    // Waits for the later of the two callbacks, so that the 126 before it is already recorded.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES) > 0; }));

    // 126 with the reply's status and no data, then the system's attributes.
    const std::vector<KVConnectionEvent> events = calls.events();
    // Counted from the end, because the events of the connect come before these two.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(126u, events[events.size() - 2].event);
    EXPECT_EQ("registered", events[events.size() - 2].text);
    const KVConnectionEvent attributes = events.back();
    EXPECT_EQ(130u, attributes.event);
    // The attributes carry a status of 0 and an empty text of their own; the reply's "registered"
    // goes only with the 126.
    EXPECT_EQ(0, attributes.status);
    EXPECT_EQ("", attributes.text);
    EXPECT_EQ(kNameGiveupCallout, attributes.attributes.rfqSystemFeatures);
    EXPECT_EQ(0.125, attributes.attributes.piRevenue);
    EXPECT_EQ(2.5, attributes.attributes.minSize);
    EXPECT_EQ(3u, attributes.attributes.anonymousCalloutLE);
    EXPECT_EQ(30u, attributes.attributes.rfqDetails.maxTimeout);
    EXPECT_EQ(10u, attributes.attributes.rfqDetails.minTimeout);
    // SendRegistration packs no quote details, so this value does not come from the test.
    EXPECT_EQ(180u, attributes.attributes.quoteDetails.maxTimeout);  // the reply's default
    EXPECT_TRUE(connection->GetTradingSessionInfo().isRFQRegistered());
    EXPECT_TRUE(Seen("\n\tDirect Dealing Features : " +
                     KVATPNameMap::RFQServerFeaturesToString(kNameGiveupCallout, false).std()));
    EXPECT_NE(std::string::npos, Records().find(connection->Prefix() + "\n\tDirect Dealing Register Accepted\n\n"));

    // The legal-entity query went out for alice's legal entity and name.
    auto query = peer.waitFor(SessionManagerPeer::OfType(KVATPLEQueryMessage::MESSAGE_TYPE), 2000);
    // Comes without any call by the test: handling the accepted reply is what sends the query.
    ASSERT_TRUE(query);
    EXPECT_EQ("alice", query->text(0xFF01));
    EXPECT_EQ("S1", query->text(0xFF04));

    // The answer in two parts: the list comes once, after the last.
    SendLegalEntities(17, {{100, "Bank A"}}, false);
    ASSERT_TRUE(PumpUntil([&] { return Seen("Legal entity query response in progress"); }));
    // The first part is kept back and not handed on as a short list.
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::LEGAL_ENTITY_LIST));
    SendLegalEntities(17, {{200, "Bank B"}}, true);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::LEGAL_ENTITY_LIST) > 0; }));
    const KVConnectionEvent list = calls.last(129);
    EXPECT_EQ("listed", list.text);
    // Finds each internal id by the entity's name. The test assumes nothing about the ids
    // themselves, which need not be 100 and 200.
    std::map<std::string, uint32_t> internal;
    for (const auto& entity : list.legalEntities)
        internal[entity.second] = entity.first;
    // Both parts are in the one list, though only the second was followed by a callback.
    ASSERT_EQ(2u, internal.size());
    EXPECT_TRUE(Seen("Legal entity query response completed"));
    EXPECT_NE(std::string::npos, Records().find(connection->Prefix() + "\n\tLegal Entity List\n\n"));

    // A request's counterparties reach the application as internal ids,
    // unknown ones left out.
    SendRequest(110, kStranger, {200, 999, 100});
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_REQUEST_CREATED) > 0; }));
    // The order of the message is kept: 200 becomes the id of Bank B, 999 is dropped, and 100
    // becomes the id of Bank A.
    EXPECT_EQ((std::vector<uint32_t>{internal["Bank B"], internal["Bank A"]}), calls.last(110).counterparties);

    // Registered already: a later reply only writes its line.
    SendRegistration(126, kNameGiveupCallout);
    ASSERT_TRUE(PumpUntil([&] { return Seen("Direct Dealing registration accepted for already registered user"); }));
    // Gives a wrong second callback time to arrive, as the counts below would otherwise be read
    // too early to prove anything.
    PumpQuiet(50);
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::DIRECT_DEALING_REGISTER_ACCEPTED));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES));
}

TEST_F(DealingTest, LegalEntityQueryThatCannotBeSentIsLoggedAndRegistrationStands)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    // Lets what is left of the connect drain, so that the next message counted in inbound is the
    // registration reply.
    PumpQuiet(20);
    SendRegistration(126, kNameGiveupCallout);
    // The reply waits in the application's queue while the link goes down.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Sleeps and does not pump. Pumping would handle the reply while the link is still up, and the
    // query would go out.
    while (inbound.count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(inbound.count(), 1u);
    // Refuses new connects before the drop, so that the link cannot come back before the reply is
    // handled.
    ASSERT_TRUE(peer.refuse());
    ASSERT_TRUE(peer.drop());
    // Shares the three-second limit with the loop above; the check after it tells whether the link
    // went down in time.
    while (manager->GetSession()->IsLive() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(manager->GetSession()->IsLive());

    // Only now is the waiting reply handled. The failed query is logged, and both callbacks and
    // the registered state below are the same as for a query that went out.
    ASSERT_TRUE(PumpUntil([&] { return Seen("Failed to send legal entity query : Connection is down"); }));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::DIRECT_DEALING_REGISTER_ACCEPTED));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES));
    EXPECT_TRUE(connection->GetTradingSessionInfo().isRFQRegistered());
    EXPECT_EQ(0u, PeerCount(35));
}

TEST_F(DealingTest, CounterpartiesThatCannotBeMappedWithholdTheRequest)
{
    ASSERT_NE(nullptr, OnLine());
    SendRegistration(126, kNameGiveupCallout);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES) > 0; }));
    // Waits until the query has gone out, so the part sent next is an answer to it.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPLEQueryMessage::MESSAGE_TYPE), 2000));
    // Only the first part: the list is still being updated.
    SendLegalEntities(17, {{100, "Bank A"}}, false);
    ASSERT_TRUE(PumpUntil([&] { return Seen("Legal entity query response in progress"); }));

    // 100 is in the part already received, so it is the unfinished list that stops the mapping. An
    // id unknown to a finished list is merely left out, as 999 is in the test above.
    SendRequest(110, kStranger, {100});
    ASSERT_TRUE(PumpUntil([&] { return Seen("Direct Dealing Request Created Failed to map counterparty list"); }));
    // Barrier: a request without counterparties is delivered, the first is not.
    SendRequest(111, kStranger);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_REQUEST_MODIFIED) > 0; }));
    // The 111 was sent after the request and has been delivered, so the 110 has had its turn and
    // was withheld, not just late.
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::DIRECT_DEALING_REQUEST_CREATED));
}

TEST_F(DealingTest, RejectedRegistrationAndFailedLegalEntityQuery)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    // A rejection reaches the application as 127 but leaves the session unregistered, and no
    // attributes or query follow.
    SendRegistration(127, kNameGiveupCallout);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_REGISTER_REJECTED) > 0; }));
    EXPECT_FALSE(connection->GetTradingSessionInfo().isRFQRegistered());
    // Command 18 reports failure, so even a complete part with an entity in it gives the
    // application no list.
    SendLegalEntities(18, {{100, "Bank A"}}, true);
    ASSERT_TRUE(PumpUntil([&] { return Seen("Legal entity query failed"); }));
    // The checks below expect nothing to have come, so late callbacks are first given time to show
    // up.
    PumpQuiet(50);
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES));
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::LEGAL_ENTITY_LIST));
    EXPECT_EQ(0u, PeerCount(35));
}

// What the connection builds for a callback is freed after it also when the
// application throws (the sanitizer build reports any leak).
TEST_F(DealingTest, ThrowingCallbacksLeaveTheHandlersToFinishAndFree)
{
    ASSERT_NE(nullptr, OnLine());
    SendRegistration(126, kNameGiveupCallout);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_SYSTEM_ATTRIBUTES) > 0; }));
    // Set only after the registration, so that its two callbacks run undisturbed and the list is
    // the first to throw.
    calls.thrower = [] { throw std::runtime_error("application fault"); };
    SendLegalEntities(17, {{100, "Bank A"}}, true);
    // This line is seen although the callback threw, so the handler went on to its end.
    ASSERT_TRUE(PumpUntil([&] { return Seen("Legal entity query response completed"); }));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::LEGAL_ENTITY_LIST));

    // Sent without waiting for its callback: the rank sent after it arrives only if the throw for
    // this request does not stop the dispatch.
    SendRequest(110, kStranger, {100});
    KVATPRFQQuoteRankInfo info;
    info.setRFQId(77);
    info.add(KVATPQuoteRankInfo());
    KVATI_CMD_STATUS_DESC ranked{0, nullptr};
    auto rank = std::make_unique<KVATPRFQQuoteRankMessage>(134, kTs, &ranked);
    rank->AddRFQQuoteRankInfo(info);
    Send(std::move(rank));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::UPDATE_QUOTE_RANK) > 0; }));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::DIRECT_DEALING_REQUEST_CREATED));
    // The entity was mapped, so the list was put in place even though its own callback had thrown.
    EXPECT_EQ(1u, calls.last(110).counterparties.size());
    EXPECT_TRUE(Seen("Unhandled user exception in connection callback: Command [Update Quote Rank]: "
                     "STL exception: application fault"));
    // Cleared so that callbacks during the teardown do not throw as well.
    calls.thrower = nullptr;
}

TEST_F(DealingTest, QuoteRankAndTradingSessionReachTheApplication)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    KVATPRFQQuoteRankInfo info;
    info.setInstrumentName("GB 5Y");
    info.setRFQId(77);
    KVATPQuoteRankInfo first;
    // The two entries set different ranks, so a mix-up of entries or of members would show in the
    // checks.
    first.setQuoteId(1);
    first.setSortRank(2);
    KVATPQuoteRankInfo second;
    second.setQuoteId(3);
    second.setBidRank(1);
    info.add(first);
    info.add(second);
    KVATI_CMD_STATUS_DESC ranked{0, "ranked"};
    auto rank = std::make_unique<KVATPRFQQuoteRankMessage>(134, kTs, &ranked);
    rank->AddRFQQuoteRankInfo(info);
    Send(std::move(rank));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::UPDATE_QUOTE_RANK) > 0; }));
    const KVConnectionEvent r = calls.last(134);
    EXPECT_EQ("ranked", r.text);
    EXPECT_EQ(77u, r.rankedRfq);
    // Both entries arrive in the order in which they were added, not sorted by rank.
    ASSERT_EQ(2u, r.ranks.size());
    EXPECT_EQ(1u, r.ranks[0].quoteId);
    EXPECT_EQ(2u, r.ranks[0].sortRank);
    EXPECT_EQ(3u, r.ranks[1].quoteId);
    EXPECT_EQ(1u, r.ranks[1].bidRank);

    KVATPTradingSessionInfo session;
    session.setBusinessDate(20240102);
    session.setSessionState(1);
    auto state = std::make_unique<KVATPTradingSessionMessage>(135, session, kTs, KVATPStatusInfo(26, "late"),
                                                              KVATPRoutableMessage::USER_LIST);
    Send(std::move(state));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::TRADING_SESSION_STATUS_NOTIFICATION) > 0; }));
    const KVConnectionEvent s = calls.last(135);
    EXPECT_EQ(26, s.status);
    EXPECT_EQ("late", s.text);
    // The session was packed without a trading-system id, so this one has to come from the message
    // that carried it.
    EXPECT_EQ(kTs, s.tradingSession.tradingSystemId);
    EXPECT_EQ(20240102u, s.tradingSession.businessDate);
    EXPECT_EQ(1u, s.tradingSession.sessionState);

    // Other commands of the two messages are not handed on.
    auto other = std::make_unique<KVATPRFQQuoteRankMessage>(133, kTs, &ranked);
    Send(std::move(other));
    // The quiet time goes before a check that nothing came.
    PumpQuiet(50);
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::APPLICATION_SET_PROPERTY));

    // The records: the rank's lines; the session's status and lines.
    KVATI_TRADING_SESSION_INFO_DESC expectedSession{};
    // The expected struct needs the id that the connection filled in, or its printed lines would
    // differ from the record.
    session.setTradingSystemId(kTs);
    session.fill(expectedSession);
    std::ostringstream sessionLines;
    // Printed with the library's own operator, so the check follows its layout and does not repeat
    // it by hand.
    sessionLines << expectedSession;
    const std::string records = Records();
    EXPECT_NE(std::string::npos, records.find(connection->Prefix() + "\n\tUpdate Quote Rank\n\t\t"));
    // The record shows the status in hexadecimal: 26 is 0x1a.
    EXPECT_NE(std::string::npos,
              records.find(connection->Prefix() + "\n\tTrading Session Status Notification [0x1a - late]\n" +
                           sessionLines.str()));
}

// Every login on a trading system shares its user-id cache, and each
// accepted connection empties it: mapped ids handed out before then no longer
// lead back to a trading session.
TEST_F(DealingTest, MappedOwnerIdFailsAfterAnotherLoginsAcceptedConnection)
{
    KVPeerConnectReply bobs = Reply(24, 0, 0x200);
    bobs.tradingSessionId = kColleague;
    // The replies are used in order, the first for alice and the second for bob, who gets the
    // colleague's session.
    peer.setConnectScript({Reply(24, 0, 0x200), bobs});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    SendRequest(110, kStranger);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DIRECT_DEALING_REQUEST_CREATED) > 0; }));
    // Keeps the id as an application would, from the callback's struct, to use it again after the
    // cache has been emptied.
    const uint32_t mapped = calls.last(110).ownerUserId;
    ASSERT_NE(0u, mapped);
    unsigned int ownerType = 0;
    unsigned int bid = 0;
    unsigned int ask = 0;
    // The id still leads back to the stranger's session here, hence type 3. This shows that the
    // later failure comes from bob's login and not from a bad id.
    connection->GetCounterpartyState(0xFFFF, mapped, ownerType, bid, ask);
    EXPECT_EQ(3u, ownerType);

    KVATIUserSession* bob = LoggedIn("bob");
    ASSERT_NE(nullptr, bob);
    bob->Connect(nullptr, Ts());
    // Waits for the second acceptance, bob's; alice's own is already counted.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 1; }));
    // The same call with the same id must now throw. FAIL is reached only if it returns, and ends
    // the test there.
    try {
        connection->GetCounterpartyState(0xFFFF, mapped, ownerType, bid, ask);
        FAIL() << "the mapped id still maps";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, e.GetError());
    }
    EXPECT_TRUE(Seen("KVATIConnection::GetCounterpartyState: Counterparty=" + std::to_string(mapped) +
                     " failed map to ts session: "));
}

}  // namespace

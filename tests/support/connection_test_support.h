/*
 * Connects one user to a loopback peer and keeps what the application's callback received, so that
 * a test can check it afterwards. Ts names KVConnectionRecorder::Callback and passes the recorder
 * as its user data; each callback becomes a KVConnectionEvent in a list guarded by a mutex, which
 * tests read through copies and counts. Messages from the peer take effect when the inherited
 * PumpUntil or PumpQuiet dispatches them, so a test injects first and then pumps. The manager has
 * to be open before Connected is called, and Connected has to succeed before PostCode. The free
 * functions at the end build answers for the peer to give.
 */
#pragma once
// A login connected to one trading system (7) of the loopback session
// manager, with a recorder of the connection callbacks, for the tests of
// trading-system connections. The recovery's interval is a millisecond, so
// its waits are short.

#include "connections/core/connection_factory.h"
#include "connections/core/connection_full.h"
#include "connections/core/login_connections.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/field_ids.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/system_reply_message.h"
#include "support/engine_login_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shared by the peer's system list, the connect request, the injected replies and the
// FindConnection lookups, which have to agree on it.
constexpr unsigned int kTs = 7;

// One connection callback as the application saw it; descriptors are
// copied, they live only during the callback.
struct KVConnectionEvent {
    unsigned int event = 0;
    int status = 0;
    std::string text;
    uintptr_t data = 0;  // the data word of callback 29
    KVATI_INTERNAL_CONNECT_INFO info{};
    std::string description;
    std::string sessionId;                           // callback 25
    std::string userName;                            // callbacks 156, 157 and 196
    KVATI_OBSERVER_USER_INFO_DESC observer{};        // 156, 157 (texts cleared)
    KVATI_SUBSCRIBED_USER_UPDATE_DESC subscribed{};  // 196 (name cleared)
    std::string legalEntity;                         // 119-121: the entity's name
    uint32_t legalEntityUsers = 0;
    std::vector<std::string> waterfallNames;  // 269: eight texts, "<null>" for null
    // What a test's copyData took of other descriptors.
    std::vector<std::string> texts;
    std::vector<uint64_t> values;
    // Direct dealing: the owner and counterparties of a request or quote and
    // the contents of callbacks 104, 129, 130, 134 and 135.
    uint32_t ownerUserId = 0;
    uint32_t ownerType = 0;
    std::vector<uint32_t> counterparties;
    std::vector<std::pair<uint8_t, uint8_t>> services;            // type, status
    std::vector<std::pair<uint32_t, std::string>> legalEntities;  // internal id, name
    KVATI_DD_SYSTEM_ATTRIBUTES_DESC attributes{};
    uint32_t rankedRfq = 0;
    std::vector<KVATI_DD_QUOTE_RANK_DESC> ranks;
    KVATI_TRADING_SESSION_INFO_DESC tradingSession{};
};

// Turns callbacks into events that stay readable after the callback has returned. The mutex covers
// only the list; the two hooks, copyData and thrower, are read without it, so a test sets them
// before callbacks can arrive.
class KVConnectionRecorder {
public:
    // userData must be the recorder itself, because the cast checks nothing. The event is filled
    // in as a local and appended only when complete, so a reader sees all of it or none of it.
    static void Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
    {
        auto* self = static_cast<KVConnectionRecorder*>(userData);
        KVConnectionEvent e;
        e.event = event;
        // Without a descriptor the event keeps status 0 and an empty text, the same as for a
        // descriptor with status 0 and a null text.
        if (status != nullptr) {
            e.status = status->status;
            e.text = status->text != nullptr ? status->text : "";
        }
        switch (event) {
        case KVATPSystemCommand::CONNECTION_ACCEPTED:
        case KVATPSystemCommand::CONNECTION_TERMINATED:
        case KVATPSystemCommand::DISCONNECT_ACCEPTED:
        case KVATPSystemCommand::DISCONNECT_REJECTED:
        case KVATPSystemCommand::CONNECTION_MODIFIED: CopyConnectInfo(e, data); break;
        case KVATPSystemCommand::CONNECTION_REJECTED:
            e.sessionId = data != nullptr ? static_cast<const char*>(data) : "";
            break;
        // Here the pointer's own value is the payload and is not followed: a data word of 5 is
        // stored as 5.
        case KVATPSystemCommand::STATUS:
        case KVATPSystemCommand::GIVEUP_MATRIX_RECEIVED: e.data = reinterpret_cast<uintptr_t>(data); break;
        case KVATPSystemCommand::ADD_OBSERVER:
        case KVATPSystemCommand::REMOVE_OBSERVER:
            if (data != nullptr) {
                // The struct copy still points at the callback's texts, so the name is taken
                // before the struct is rebuilt with null pointers. The new value is complete
                // before it is assigned, which lets it read both user types from the struct it
                // replaces.
                e.observer = *static_cast<KVATI_OBSERVER_USER_INFO_DESC*>(data);
                e.userName = e.observer.userName != nullptr ? e.observer.userName : "";
                e.observer = KVATI_OBSERVER_USER_INFO_DESC{
                    nullptr, nullptr, e.observer.userType, e.observer.managedUserType, 0, nullptr, nullptr};
            }
            break;
        case KVATPSystemCommand::SUBSCRIBE_USER_UPDATE:
            if (data != nullptr) {
                e.subscribed = *static_cast<KVATI_SUBSCRIBED_USER_UPDATE_DESC*>(data);
                e.userName = e.subscribed.userName != nullptr ? e.subscribed.userName : "";
                e.subscribed.userName = nullptr;
            }
            break;
        case KVATPSystemCommand::BROKER_LEGAL_ENTITY_REFRESH:
        case KVATPSystemCommand::BROKER_ENABLE_USER:
        case KVATPSystemCommand::BROKER_DISABLE_USER:
            if (data != nullptr) {
                const auto* le = static_cast<KVATI_LE_INFO_DESC*>(data);
                e.legalEntity = le->name != nullptr ? le->name : "";
                e.legalEntityUsers = le->numUsers;
            }
            break;
        case KVATPSystemCommand::EXECUTION_WATERFALL:
            // Null data or null participants leave the list empty. Otherwise it gets eight
            // entries, the buyer's four and then the seller's four, so index 4 is the seller's
            // user name even when earlier texts are null.
            if (data != nullptr && static_cast<KVATI_WATERFALL_DESC*>(data)->participants != nullptr) {
                const KVATI_WATERFALL_PARTICIPANTS_DESC& p = *static_cast<KVATI_WATERFALL_DESC*>(data)->participants;
                for (const char* text :
                     {p.buyerUserName, p.buyerFullUserName, p.buyerLegalEntityName, p.buyerLegalEntityShortName,
                      p.sellerUserName, p.sellerFullUserName, p.sellerLegalEntityName, p.sellerLegalEntityShortName})
                    e.waterfallNames.push_back(text != nullptr ? text : "<null>");
            }
            break;
        default: break;
        }
        // Called without the mutex, so the hook may use count() or events(), which lock it; the
        // current event is not among them yet. CopyDealing runs afterwards and, for requests and
        // quotes, overwrites an owner the hook has set.
        if (self->copyData)
            self->copyData(e, data);
        if (data != nullptr)
            CopyDealing(event, data, e);
        {
            // The inner block frees the mutex before thrower runs. A thrower that reads the
            // recorder would otherwise lock a non-recursive mutex twice.
            std::lock_guard<std::mutex> guard(self->m_mutex);
            self->m_events.push_back(e);
        }
        // Comes last, so the event is already recorded when an exception leaves the callback.
        if (self->thrower)
            self->thrower();
    }
    // The connect information of callbacks 24-28 and 41 (and of a trader's
    // register-broker reply 42, which a test's copyData asks for: 42 is
    // also the instrument query's completion, whose data is a number).
    static void CopyConnectInfo(KVConnectionEvent& e, void* data)
    {
        if (data == nullptr)
            return;
        // The struct copy is shallow. The description is kept as a string and the three pointers
        // are then nulled, so a stored event never leads into data that lived only during the
        // callback.
        e.info = *static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data);
        e.description = e.info.tradingSystemDescription != nullptr ? e.info.tradingSystemDescription : "";
        e.info.tradingSystemDescription = nullptr;
        e.info.instrumentTypes = nullptr;
        e.info.features = nullptr;
    }
    std::vector<KVConnectionEvent> events() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    size_t count(unsigned int event) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const auto& e : m_events)
            n += e.event == event ? 1 : 0;
        return n;
    }
    // Searches from the newest event back. Without a match it returns a default event whose number
    // is 0, so a test can tell the two cases apart by the event member or by count().
    KVConnectionEvent last(unsigned int event) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
            if (it->event == event)
                return *it;
        return KVConnectionEvent();
    }
    std::function<void()> thrower;
    // Copies what a test needs of the callback's data into the event, or
    // acts on it as the application would (the data lives only during the
    // callback); called before the event is recorded.
    std::function<void(KVConnectionEvent&, void* data)> copyData;

private:
    // Picks the descriptor type from the event number alone, as data carries no type; an event put
    // in the wrong group would be read as the wrong struct. Callback has already excluded null
    // data. Events outside these groups leave the dealing members unchanged.
    static void CopyDealing(unsigned int event, void* data, KVConnectionEvent& e)
    {
        using C = KVATPSystemCommand;
        // Both ends are included: within(10, 12) holds for 10, 11 and 12. The groups rest on the
        // numeric order of the command ids, so an id that falls between two ends joins that group.
        auto within = [event](unsigned int first, unsigned int last) { return event >= first && event <= last; };
        const bool request = within(C::DIRECT_DEALING_SUBMIT_REQUEST_ACCEPTED, C::DIRECT_DEALING_REQUEST_EXECUTED) ||
                             within(C::DIRECT_DEALING_REQUEST_CREATED, C::DIRECT_DEALING_REQUEST_TRADED) ||
                             event == C::DIRECT_DEALING_SYSTEM_MESSAGE || event == C::REFRESH_DIRECT_DEAL_REQUEST;
        const bool quote = within(C::QUOTE_SUBMIT_ACCEPTED, C::SUBMIT_TO_MARKET_REJECTED) ||
                           within(C::QUOTE_CREATED, C::QUOTE_DELETED) || event == C::REFRESH_DIRECT_DEAL_QUOTE;
        if (request) {
            const auto* r = static_cast<const KVATI_DD_REQUEST_DESC*>(data);
            e.ownerUserId = r->ownerUserId;
            e.ownerType = r->ownerType;
            if (r->counterparties != nullptr)
                e.counterparties.assign(r->counterparties, r->counterparties + r->numCounterparties);
        } else if (quote) {
            const auto* q = static_cast<const KVATI_DD_QUOTE_DESC*>(data);
            e.ownerUserId = q->ownerUserId;
            e.ownerType = q->ownerType;
        } else if (event == C::SERVICE_UPDATE) {
            const auto* list = static_cast<const KVATI_SERVICE_LIST_DESC*>(data);
            // A null array counts as empty, whatever number the descriptor gives.
            for (uint32_t i = 0; list->services != nullptr && i < list->numServices; ++i)
                e.services.emplace_back(list->services[i].serviceType, list->services[i].status);
        } else if (event == C::LEGAL_ENTITY_LIST) {
            const auto* list = static_cast<const KVATI_LEGAL_ENTITY_LIST_DESC*>(data);
            for (uint32_t i = 0; list->entries != nullptr && i < list->count; ++i)
                e.legalEntities.emplace_back(list->entries[i].legalEntityId,
                                             list->entries[i].name != nullptr ? list->entries[i].name : "");
        } else if (event == C::DIRECT_DEALING_SYSTEM_ATTRIBUTES) {
            e.attributes = *static_cast<const KVATI_DD_SYSTEM_ATTRIBUTES_DESC*>(data);
        } else if (event == C::UPDATE_QUOTE_RANK) {
            const auto* rank = static_cast<const KVATI_DD_RANK_DESC*>(data);
            e.rankedRfq = rank->rfqId;
            if (rank->ranks != nullptr)
                e.ranks.assign(rank->ranks, rank->ranks + rank->numRanks);
        } else if (event == C::TRADING_SESSION_STATUS_NOTIFICATION) {
            e.tradingSession = *static_cast<const KVATI_TRADING_SESSION_INFO_DESC*>(data);
        }
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<KVConnectionEvent> m_events;
};

class ConnectionTest : public EngineLoginTest {
protected:
    // Open copies this pointer into the manager's options, so it has to be set before a test calls
    // Open.
    ConnectionTest() { connectionFactory = &KVATIStandardConnectionFactory(); }
    void SetUp() override
    {
        EngineLoginTest::SetUp();
        KVATIReconnectTiming timing;
        timing.firstWaitMs = [] { return 0u; };
        timing.retryIntervalMs = 1;
        timing.settleMs = 1;
        // The timing is set through a static call and outlasts the fixture unless TearDown resets
        // it.
        KVATIReconnectTiming::Set(timing);
        KVATPTradingSystemDetails d;
        d.tradingSystemId = kTs;
        peer.setTradingSystems({d});
    }
    void TearDown() override
    {
        // The base class destroys the manager first, so the short timing stays in force until
        // nothing of the manager is left to use it.
        EngineLoginTest::TearDown();
        KVATIReconnectTiming::Reset();
    }
    // The address of calls goes along as user data and comes back as Callback's last argument.
    KVATITradingSessionInfo Ts(unsigned int preferences = 0)
    {
        KVATI_TRADE_SETTINGS_DESC settings{3, 4};
        return KVATITradingSessionInfo(kTs, preferences, settings, &KVConnectionRecorder::Callback, &calls);
    }
    // Logs in, connects and waits for the connection's first callback.
    KVATIConnectionFull* Connected(unsigned int expectEvent = KVATPSystemCommand::CONNECTION_ACCEPTED)
    {
        login = LoggedIn("alice");
        if (login == nullptr)
            return nullptr;
        login->Connect(nullptr, Ts());
        // Any earlier event of this number satisfies the wait, so a second call in one test does
        // not wait for a new one. A timeout records a failure but still returns what the lookup
        // finds.
        EXPECT_TRUE(PumpUntil([&] { return calls.count(expectEvent) > 0; }));
        return KVATILoginConnections::FindConnection(*login, kTs);
    }
    void Inject(std::unique_ptr<KVATPMessage> message) { peer.inject(std::move(message)); }
    // Addressed to the user Connected logs in and the session LoginAnswer gives by default.
    // Nothing is dispatched here; the caller pumps.
    void InjectStatus(int status)
    {
        KVATI_CMD_STATUS_DESC desc{status, nullptr};
        auto reply = std::make_unique<KVATPSystemReplyMessage>(KVATPSystemCommand::STATUS, &desc, "alice", "S1", "", 0);
        KVATPTradingSystemDetails d;
        d.tradingSystemId = kTs;
        reply->AddTradingSystem(d);
        Inject(std::move(reply));
    }
    // Returns 0 when Post does not throw, otherwise the exception's error code; text is written
    // only in that case. Both login and its connection must exist, since they are dereferenced
    // unchecked.
    int PostCode(unsigned int command, void* data, std::string* text = nullptr)
    {
        try {
            login->Post(KVATILoginConnections::FindConnection(*login, kTs)->GetId(), command, data, 0);
        } catch (const KVATUException& e) {
            if (text != nullptr)
                *text = e.GetText();
            return e.GetError();
        }
        return 0;
    }

    // Destroyed before the base class's members, so the manager that may still call it has to be
    // gone by the end of TearDown.
    KVConnectionRecorder calls;
    KVATIUserSession* login = nullptr;
};

// A Login Accepted answer for the user the request names, with trading
// system 7, in session "S1" (or "S-<user>" with sessionPerUser); `identity`
// completes the user's identity before the reply is built, `reply` the
// reply.
inline SessionManagerPeer::Answer LoginAnswer(std::function<void(KVATPUserIdInfo&)> identity = nullptr,
                                              std::function<void(KVATPSystemReplyMessage&)> reply = nullptr,
                                              bool sessionPerUser = false)
{
    // The hooks are captured by value, so the answer can outlive the arguments it was made from.
    return [identity, reply, sessionPerUser](const KVPeerMessage& received, KVATPMessage&) {
        const std::string name = received.text(KVATPFieldIds::USERNAME);
        KVATPUserIdInfo user{KVATUString(name.c_str())};
        if (identity)
            identity(user);
        // With sessionPerUser, "bob" gets session "S-bob". The temporary string behind c_str()
        // lives until the whole expression ends, which covers the constructor call.
        auto accepted = std::make_unique<KVATPSystemReplyMessage>(KVATPSystemCommand::LOGIN_ACCEPTED, KVATPStatusInfo(),
                                                                  user, sessionPerUser ? ("S-" + name).c_str() : "S1");
        if (reply)
            reply(*accepted);
        // Added after the reply hook has run, so the hook sees the message without this system.
        KVATPTradingSystemDetails ts;
        ts.tradingSystemId = kTs;
        accepted->AddTradingSystem(ts);
        SessionManagerPeer::Messages out;
        out.push_back(std::move(accepted));
        return out;
    };
}

KVPeerConnectReply Reply(unsigned int command, int status = 0, unsigned int flags = 0)
{
    KVPeerConnectReply r;
    r.command = command;
    r.status = status;
    r.tradeControlFlags = flags;
    return r;
}

}  // namespace

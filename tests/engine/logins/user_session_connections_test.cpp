// A login's trading-system connections run against fakes on both sides: a
// host standing in for the manager (posting, queuing, the caches and the
// connection factory) and fake connections behind the engine's interfaces.
// Neither the manager nor the connections take part: the login builds,
// routes to and drops its connections through the interfaces alone.

#include "engine/logins/user_session.h"

#include "engine/caches/market_data_cache.h"
#include "engine/caches/user_id_cache.h"
#include "engine/logins/login_host.h"
#include "engine/logins/trading_connection.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/status_info.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/notify_message.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/error_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// What the fakes were asked, in order, one line a call.
using CallLog = std::vector<std::string>;

// Any connection of the login: answers from its fields and writes each
// request to the log.
class FakeTrading : public virtual KVATITradingConnection {
public:
    // The record is copied, but the log is held by reference, so it has to outlive the fake. Fakes
    // sharing one log also show the order of calls between them.
    FakeTrading(CallLog& log, const std::string& name, unsigned int id, const KVATITradingSessionInfo& info)
        : record(info), m_log(log), m_name(name), m_id(id)
    {
    }

    unsigned int GetId() const override { return m_id; }
    // The session id and the trading system id are read from the record on each call, so a test
    // that changes the record changes what the login sees next.
    KVATPTSSessionId GetSessionId() const override { return record.getTSSessionId(); }
    KVATITradingSessionInfo GetTradingSessionInfo() const override { return record; }
    unsigned int GetTradingSystemId() const override { return record.getTradingSystemId(); }
    bool IsOnline() const override { return online; }
    bool IsConnectionTerminated() const override { return terminated; }
    void WritePrefix(std::ostream& os) const override { os << m_name << " "; }

    void SendConnect(bool initial) override { Log(initial ? "SendConnect initial" : "SendConnect"); }
    void SendDisconnect(unsigned int flags, const char* reason) override
    {
        Log("SendDisconnect " + std::to_string(flags) + " " + reason);
    }
    void SetPendingDestruction() override { Log("SetPendingDestruction"); }
    int Post(unsigned int command, void* data, unsigned int preferences) override
    {
        // The word data is added only when the pointer is the address of this fake's own postData,
        // which shows that the caller's pointer came through unchanged.
        Log("Post " + std::to_string(command) + " " + std::to_string(preferences) + (data == &postData ? " data" : ""));
        return 0;
    }
    void* Decode(const KVATI_DECODE_DATA_DESC&) override
    {
        Log("Decode");
        // The address is what counts: a test compares it with what the login returns.
        return &decoded;
    }
    void SetTradeControlFlags(unsigned int flags, bool log) override
    {
        Log("SetTradeControlFlags " + std::to_string(flags) + (log ? " logged" : ""));
    }
    void GetCounterpartyState(uint16_t classification, unsigned int mappedUserId, unsigned int& ownerType,
                              unsigned int& bidState, unsigned int& askState) override
    {
        Log("GetCounterpartyState " + std::to_string(classification) + " " + std::to_string(mappedUserId));
        // Three different values, so that outputs passed on in the wrong order would be noticed.
        ownerType = 1;
        bidState = 2;
        askState = 3;
    }
    void DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number) override
    {
        Log("DeliverStatus " + std::to_string(status.status) + " " + std::to_string(number));
    }
    void Restore() override { Log("Restore"); }
    void Message(KVATPConnectReplyMessage* reply) override { Log("Connect reply " + std::to_string(reply->GetCmd())); }
    void Message(KVATPNotifyMessage* notify) override { Log("Notify " + std::to_string(notify->GetCmd())); }
    bool MessageIfAddressed(KVATPNotifyMessage* notify) override
    {
        // Logged before the decision, so an addressed notify leaves two lines, this one and the
        // one from Message, and a notify for others leaves one.
        Log("Notify if addressed");
        if (addressed)
            Message(notify);
        return addressed;
    }
    void Message(KVATPTextMessage*) override { Log("Text"); }
    void Message(KVATPUserMessage*) override { Log("User message"); }
    void Message(KVATPUserTraceRouteMessage*) override { Log("User trace route"); }
    void Message(KVATPGiveupMatrixMessage*) override { Log("Give-up matrix"); }
    bool Message(KVATPRoutableMessage*) override
    {
        Log("Routable");
        return true;
    }
    // There is no concrete connection behind a fake, so code that asks for one gets null.
    KVATIConnection* AsConnection() override { return nullptr; }

    KVATITradingSessionInfo record;
    bool online = false;
    // Set by a test to make the login refuse a new connect because the trading system ended this
    // connection.
    bool terminated = false;
    // Whether a notify for a list of destinations names this connection.
    bool addressed = true;
    // Only the addresses of these two fields are used, as recognizable pointers for Post and
    // Decode.
    int postData = 0;
    int decoded = 0;

protected:
    // Puts the fake's name in front, so lines from a broker and its trader can be told apart in
    // the shared log.
    void Log(const std::string& line) { m_log.push_back(m_name + ": " + line); }

private:
    CallLog& m_log;
    std::string m_name;
    unsigned int m_id;
};

// A login's own connection, with the traders a broker has attached.
class FakeLogin : public KVATILoginConnection, public FakeTrading {
public:
    using FakeTrading::FakeTrading;

    void ForceReconnect() override { Log("ForceReconnect"); }
    void SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>&) override
    {
        Log("SendSubscribeUserRequest");
    }
    bool HasTrader(const char* traderName) const override { return traders.count(traderName) != 0; }
    // Searches the attached traders by connection id, while the map is keyed by name. The shared
    // pointer keeps the trader alive for the caller; an unknown id gives null.
    std::shared_ptr<KVATITradingConnection> HoldTraderConnection(unsigned int connectionId) const override
    {
        for (const auto& trader : traders)
            if (trader.second->GetId() == connectionId)
                return trader.second;
        return nullptr;
    }
    std::shared_ptr<KVATITradingConnection> AttachTrader(const KVATIUserSessionInfo&, const KVATITradingSessionInfo&,
                                                         KVATITradingSystemMarketData*, KVATIUserIdCache*) override
    {
        // The attaches tried in these tests are refused before they get here, so this line in the
        // log would mean that a refusal came too late.
        Log("AttachTrader");
        return nullptr;
    }
    // Only writes the request down. The trader stays in the map, so HasTrader still answers true
    // after a detach.
    void DetachTrader(const char* traderName, unsigned int flags, const char* reason) override
    {
        Log("DetachTrader " + std::string(traderName) + " " + std::to_string(flags) + " " + reason);
    }
    KVATIConnectionFull* AsFullConnection() override { return nullptr; }

    // Filled directly by a test, by trader name, without going through AttachTrader.
    std::map<std::string, std::shared_ptr<FakeTrading>> traders;
};

// Builds fake login connections (ids from 501 on) and writes what it was
// handed; `fail` makes it run out of memory.
class FakeFactory : public KVATIConnectionFactory {
public:
    explicit FakeFactory(CallLog& log) : m_log(log) {}

    std::shared_ptr<KVATILoginConnection> NewConnection(KVATILoginHost* host, KVATIUserSession* login,
                                                        const KVATIUserSessionInfo& userInfo,
                                                        const KVATITradingSessionInfo& tradingInfo,
                                                        KVATITradingSystemMarketData* marketData,
                                                        KVATIUserIdCache* userIdCache) const override
    {
        // Thrown before anything is logged or built, so a failed connect leaves the log empty and
        // uses up no id.
        if (fail)
            throw std::bad_alloc();
        const unsigned int ts = tradingInfo.getTradingSystemId();
        // Each addition appears only when the pointer handed in is the expected one, so a wrong
        // host, login or market data cache shows as a missing phrase in the log.
        m_log.push_back("factory: ts " + std::to_string(ts) + " for " + userInfo.getUsername().c_str() +
                        (host == expectedHost ? ", its host" : "") + (login == expectedLogin ? ", its login" : "") +
                        (marketData == expectedMarketData(ts) ? ", the host's market data" : "") +
                        (userIdCache != nullptr ? ", a user-id cache" : ""));
        // The id is taken and then raised: the first connection is 501, the next 502.
        auto connection = std::make_shared<FakeLogin>(m_log, "ts " + std::to_string(ts), nextId++, tradingInfo);
        // A second owner beside the login, so a test can still look at a connection that the login
        // has dropped. A later connection to the same trading system takes the place of the
        // earlier one here.
        built[ts] = connection;
        return connection;
    }

    bool fail = false;
    KVATILoginHost* expectedHost = nullptr;
    KVATIUserSession* expectedLogin = nullptr;
    // Must be set before the first connection is built, since calling an empty std::function
    // throws. The fixture's constructor does this.
    std::function<KVATITradingSystemMarketData*(unsigned int)> expectedMarketData;
    // NewConnection is const in the interface, so the counter and the map it changes have to be
    // mutable.
    mutable unsigned int nextId = 501;
    mutable std::map<unsigned int, std::shared_ptr<FakeLogin>> built;

private:
    CallLog& m_log;
};

// The manager as the login sees it: messages posted or queued are counted
// and deleted, the caches are its own.
class FakeHost : public KVATILoginHost {
public:
    FakeHost() : m_marketData(false, false) {}

    // The message belongs to the host once it is handed over, so the fake has to delete it after
    // counting it.
    void OutboundMessage(KVATPMessage* message) override
    {
        ++posted;
        delete message;
    }
    // Takes over the message in the same way as OutboundMessage, but counts it apart.
    void InboundMessageToQueue(KVATPMessage* message) override
    {
        ++queued;
        delete message;
    }
    const char* GetCurrentConnectionMode() override { return "TCP"; }
    KVATIUserIdCache& getUserIdCache(unsigned int tradingSystemId) override
    {
        return *m_userIds.getMappedUserIdCache(tradingSystemId, true);
    }
    KVATIMarketDataCache& GetMarketDataCache() override { return m_marketData; }
    // May be null: a test clears the pointer to see the login refuse a connect without a factory.
    const KVATIConnectionFactory* GetConnectionFactory() const override { return factory; }

    const KVATIConnectionFactory* factory = nullptr;
    int posted = 0;
    int queued = 0;

private:
    KVATIUserIdCacheManager m_userIds;
    KVATIMarketDataCache m_marketData;
};

void IgnoreCallback(unsigned int, KVATI_CMD_STATUS_DESC*, void*, void*) {}

// The least a connect needs: the trading system's id and a callback that does nothing, with the
// other values zero or null.
KVATITradingSessionInfo Ts(unsigned int id)
{
    return KVATITradingSessionInfo(id, 0, KVATI_TRADE_SETTINGS_DESC{0, 0}, &IgnoreCallback, nullptr);
}

class UserSessionConnections : public ::testing::Test {
protected:
    UserSessionConnections() : factory(log)
    {
        host.factory = &factory;
        factory.expectedHost = &host;
        // Asks the host at the time of the call, so the pointer compared is that of the host's own
        // cache for the trading system being connected.
        factory.expectedMarketData = [this](unsigned int ts) { return &host.GetMarketDataCache().getCacheByTSID(ts); };
    }

    // A login of "alice" whose Login Accepted reply (session S9) grants
    // trading systems 3 and 8.
    void LogIn()
    {
        // Replaces the login of an earlier call, so a test can start afresh as often as it needs.
        login.reset(new KVATIUserSession(
            &host, KVATIUserSessionInfo("alice", "secret", "", 0, &IgnoreCallback, nullptr, 0), false));
        // The login's address is known only now, and it has to be set before the first connect for
        // the factory to recognize it.
        factory.expectedLogin = login.get();
        KVATPUserIdInfo identity(KVATUString("alice"));
        KVATPSystemReplyMessage sent(KVATPSystemReplyMessage::LOGIN_ACCEPTED, KVATPStatusInfo(0, ""), identity, "S9");
        // The grants decide what Connect allows: 3 and 8 pass, while 9 is refused for lack of
        // permission.
        for (unsigned int id : {3u, 8u}) {
            KVATPTradingSystemDetails system;
            system.tradingSystemId = id;
            sent.AddTradingSystem(system);
        }
        Received<KVATPSystemReplyMessage> reply(sent);
        login->Message(&reply);
        // A fatal assertion in a helper leaves only the helper, so the calling test would still
        // run on.
        ASSERT_STREQ("S9", login->GetSessionId());
    }

    // The code a request throws, 0 when it throws nothing; its text in
    // lastText.
    int Code(const std::function<void()>& request)
    {
        const KVThrown e = ErrorOf(request);
        // Overwritten by each call, with the text of that request alone, so a test has to check
        // lastText before its next Code.
        lastText = e.text;
        return e.code;
    }

    // A reply of trading system 3 for trading session 5.2/80.2, as received.
    static std::unique_ptr<KVATPConnectReplyMessage> ConnectReply(unsigned int command)
    {
        // The status text is a pointer to non-const char, hence the cast for a literal.
        KVATI_CMD_STATUS_DESC ok{0, const_cast<char*>("ok")};
        KVATPConnectReplyMessage sent(command, &ok, "S9", kSession, 3, "alice", 0);
        return std::make_unique<Received<KVATPConnectReplyMessage>>(sent);
    }
    // The reply is a temporary that lives until the end of this statement, so the login can use
    // the pointer only during the call.
    void Reply(unsigned int command) { login->Message(ConnectReply(command).get()); }

    // Each half is written as its upper and lower 16 bits: 0x00050002 is 5.2, and 0x00500002 is
    // 80.2, as 0x50 is 80.
    static inline const KVATPTSSessionId kSession{0x00050002u, 0x00500002u};

    // The order of these members matters. The log comes first because the factory takes a
    // reference to it, and the login comes after the host and the factory so that it is destroyed
    // before them.
    CallLog log;
    FakeFactory factory;
    FakeHost host;
    std::unique_ptr<KVATIUserSession> login;
    std::string lastText;
};

TEST_F(UserSessionConnections, ALoginBuildsItsConnectionThroughTheHostsFactoryAndHandsItItsRequests)
{
    LogIn();
    // Drops what logging in may have written, so that the list compared at the end starts with the
    // factory.
    log.clear();
    ASSERT_EQ(0, Code([&] { login->Connect("secret", Ts(3)); }));
    const std::shared_ptr<FakeLogin> connection = factory.built.at(3);
    EXPECT_EQ(connection, login->HoldLoginConnection(3));
    EXPECT_EQ(501u, connection->GetId());
    // The trading session the trading system grants.
    connection->record.SetSessionInfo(*ConnectReply(KVATPSystemCommand::CONNECTION_ACCEPTED));

    EXPECT_EQ(0, login->Post(501, KVATPUserCommand::POST_MARKET, &connection->postData, 2));
    KVATI_DECODE_DATA_DESC decode{};
    EXPECT_EQ(&connection->decoded, login->Decode(501, decode));
    // The caller gives no log argument; the login passes true by itself, which the fake shows as
    // logged.
    login->SetTradeControlFlags(501, 5);
    unsigned int owner = 0;
    unsigned int bid = 0;
    unsigned int ask = 0;
    login->GetCounterpartyState(501, 4, 77, owner, bid, ask);
    EXPECT_EQ(1u, owner);
    EXPECT_EQ(2u, bid);
    EXPECT_EQ(3u, ask);
    unsigned int ts = 0;
    // The two lookups are each other's inverse: 501 gives the session and trading system 3, and
    // these two give 501 again.
    EXPECT_EQ(kSession, login->GetTradingSessionId(501, ts));
    EXPECT_EQ(3u, ts);
    EXPECT_EQ(501u, login->GetConnectionId(kSession, 3));
    // The login passes the reply to the connection first and then has it send the subscribe
    // request; the log fixes that order.
    Reply(KVATPSystemCommand::CONNECTION_ACCEPTED);
    // Only asks for the disconnect. The connection stays in the login until the reply arrives,
    // which is why it can still log that reply.
    login->Disconnect(501, 1);
    Reply(KVATPSystemCommand::DISCONNECT_ACCEPTED);

    const std::string market = std::to_string(KVATPUserCommand::POST_MARKET);
    const CallLog expected = {
        "factory: ts 3 for alice, its host, its login, the host's market data, a user-id cache",
        "ts 3: SendConnect initial",
        "ts 3: Post " + market + " 2 data",
        "ts 3: Decode",
        "ts 3: SetTradeControlFlags 5 logged",
        "ts 3: GetCounterpartyState 4 77",
        "ts 3: Connect reply " + std::to_string(KVATPSystemCommand::CONNECTION_ACCEPTED),
        "ts 3: SendSubscribeUserRequest",
        "ts 3: SendDisconnect 1 User request",
        "ts 3: Connect reply " + std::to_string(KVATPSystemCommand::DISCONNECT_ACCEPTED),
    };
    // Compares the whole log, so an extra, missing or misplaced call fails as well as a wrong one.
    EXPECT_EQ(expected, log);
    // The accepted disconnect dropped the connection: the login holds it no
    // more, and its requests find nothing.
    EXPECT_EQ(nullptr, login->HoldLoginConnection(3));
    // The fake itself is still alive through the factory's map and the local pointer; what fails
    // is the login's lookup of 501.
    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, Code([&] { login->Post(501, KVATPUserCommand::POST_MARKET, nullptr, 0); }));
    EXPECT_EQ("Cannot post command " + market + " trading system session 501 not found", lastText);
}

TEST_F(UserSessionConnections, ARefusedConnectBuildsAndKeepsNothing)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        // A null password is not compared, so the rows after the first get past that check and
        // reach their own refusal.
        const char* password;
        unsigned int tradingSystem;
        int code;
        const char* text;
    };
    const Row rows[] = {
        {"wrong password", nullptr, "other", 3, KVATI_ERR_INVALID_ARGUMENT,
         "Session S9's password did not match the one given in the connection3"},
        {"no permission", nullptr, nullptr, 9, KVATI_ERR_NO_TS_PERMISSION,
         "Session S9 has no permission for trading system 9"},
        {"no factory", [this] { host.factory = nullptr; }, nullptr, 3, KVATI_ERR_NOT_SUPPORTED,
         "Session S9 has no connection factory to connect to trading system 3"},
        {"no memory", [this] { factory.fail = true; }, nullptr, 3, KVATI_ERR_NO_MEMORY,
         "Failed to allocate memory for trading system connection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes what the row before arranged, so each row fails for its own reason only.
        host.factory = &factory;
        factory.fail = false;
        LogIn();
        // An empty function cannot be called, so rows with nothing to arrange are skipped here.
        if (row.arrange)
            row.arrange();
        log.clear();
        EXPECT_EQ(row.code, Code([&] { login->Connect(row.password, Ts(row.tradingSystem)); }));
        EXPECT_EQ(row.text, lastText);
        // An empty log shows that no connection was built: the factory was not asked, or it threw
        // before writing its line.
        EXPECT_EQ(CallLog(), log);
        EXPECT_EQ(nullptr, login->HoldLoginConnection(row.tradingSystem));
    }

    // A second connection to one trading system is refused, and so is one
    // while the first is terminated.
    host.factory = &factory;
    // The last row left the factory failing, so it has to be reset before a connect can succeed.
    factory.fail = false;
    LogIn();
    ASSERT_EQ(0, Code([&] { login->Connect(nullptr, Ts(3)); }));
    const std::shared_ptr<FakeLogin> first = factory.built.at(3);
    log.clear();
    EXPECT_EQ(KVATI_ERR_ALREADY_CONNECTED, Code([&] { login->Connect(nullptr, Ts(3)); }));
    EXPECT_EQ("Session S9 is already connected to trading system 3", lastText);
    first->terminated = true;
    // The same request as before now gives another code, so termination is looked at ahead of the
    // existing connection.
    EXPECT_EQ(KVATI_ERR_CONNECTION_TERMINATED, Code([&] { login->Connect(nullptr, Ts(3)); }));
    EXPECT_EQ("Session S9 connection terminated by trading system  3", lastText);
    // Covers both refusals, since the log was cleared after the first connect: neither reached the
    // factory or the connection.
    EXPECT_EQ(CallLog(), log);
    EXPECT_EQ(first, login->HoldLoginConnection(3));
}

TEST_F(UserSessionConnections, NotifiesReachTheConnectionOfTheirTradingSystem)
{
    LogIn();
    ASSERT_EQ(0, Code([&] { login->Connect(nullptr, Ts(3)); }));
    const std::shared_ptr<FakeLogin> connection = factory.built.at(3);
    log.clear();
    KVATI_CMD_STATUS_DESC ok{0, const_cast<char*>("")};
    // Returns the login's own answer: 1 when the connection took the notify, 0 when none did.
    auto notify = [&](unsigned int ts, KVATPNotifyMessage::Destination destination) {
        KVATPNotifyMessage sent(KVATPSystemCommand::MARKET_DATA_UPDATE, &ok, ts, "GB 5Y");
        sent.SetDestinationFlag(destination);
        Received<KVATPNotifyMessage> received(sent);
        return login->Message(&received);
    };
    EXPECT_EQ(1, notify(3, KVATPNotifyMessage::ALL_USERS));
    // A notify for a list of users goes through MessageIfAddressed, so the connection decides,
    // while one for all users goes straight to Message.
    EXPECT_EQ(1, notify(3, KVATPNotifyMessage::USER_LIST));
    connection->addressed = false;
    EXPECT_EQ(0, notify(3, KVATPNotifyMessage::USER_LIST));
    // Trading system 8 is granted but not connected, so nothing takes the notify and nothing is
    // logged.
    EXPECT_EQ(0, notify(8, KVATPNotifyMessage::ALL_USERS));
    const std::string update = std::to_string(KVATPSystemCommand::MARKET_DATA_UPDATE);
    // The four notifies leave one, two, one and no lines, in that order.
    const CallLog expected = {
        "ts 3: Notify " + update,
        "ts 3: Notify if addressed",
        "ts 3: Notify " + update,
        "ts 3: Notify if addressed",
    };
    EXPECT_EQ(expected, log);
}

TEST_F(UserSessionConnections, ABrokersTradersAreReachedThroughTheBrokersConnection)
{
    LogIn();
    ASSERT_EQ(0, Code([&] { login->Connect(nullptr, Ts(3)); }));
    const std::shared_ptr<FakeLogin> broker = factory.built.at(3);
    // The trader's connection has an id of its own, 777, but belongs to trading system 3 like the
    // broker's.
    auto trader = std::make_shared<FakeTrading>(log, "tom", 777, Ts(3));
    broker->traders["tom"] = trader;
    log.clear();

    // The flag decides whether traders attached to the login's connections are searched too;
    // without it 777 is not found.
    EXPECT_EQ(trader, login->HoldTradingConnection(777, true));
    EXPECT_EQ(nullptr, login->HoldTradingConnection(777, false));
    EXPECT_EQ(0, login->Post(777, KVATPUserCommand::POST_MARKET, nullptr, 0));
    login->DetachBroker("tom", 3, 2);
    // Without a connection to 8, a detach and an attach are both refused, but with different
    // codes.
    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, Code([&] { login->DetachBroker("tom", 8, 2); }));
    EXPECT_EQ(KVATI_ERR_NOT_CONNECTED, Code([&] { login->AttachBroker("tom", Ts(8)); }));
    EXPECT_EQ("Session S9 is not connected to trading system 8", lastText);
    // The detach above was only logged by the fake, so tom still counts as attached and a second
    // attach is refused.
    EXPECT_EQ(KVATI_ERR_ALREADY_CONNECTED, Code([&] { login->AttachBroker("tom", Ts(3)); }));
    EXPECT_EQ("User tom is already attached to trading system 3", lastText);
    // Only the post and the first detach reached a connection; the three refused requests left no
    // line.
    const CallLog expected = {
        "tom: Post " + std::to_string(KVATPUserCommand::POST_MARKET) + " 0",
        "ts 3: DetachTrader tom 2 User request",
    };
    EXPECT_EQ(expected, log);
}

}  // namespace

/*
 * Feeds replies to the two login records, KVATITradingSessionInfo for one trading session and
 * KVATIUserSessionInfo for one user login, and reads the outcome back through their getters.
 * Helpers build a message with known contents, Received turns it into the form that SetSessionInfo
 * takes, and the record then takes over, keeps or clears its values. Much of the checking concerns
 * what a reply must leave alone, so the records start with values that differ from those in the
 * reply. The copy tests change or destroy the source first and read the copy afterwards.
 */
#include "engine/logins/session_records.h"

#include "protocol/session/connect_reply_message.h"
#include "protocol/session/system_reply_message.h"
#include "support/message_test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace {

typedef KVATITradingSessionInfo TSI;
typedef Received<KVATPConnectReplyMessage> ConnectReply;
typedef Received<KVATPSystemReplyMessage> SystemReply;

// Does nothing: the tests only compare its address with what the records hand back, and the same
// goes for g_userData.
void Callback(unsigned int, KVATI_CMD_STATUS_DESC*, void*, void*) {}

int g_userData;

// The arguments are read back in the first test: trading system 7, trading preferences 0x11,
// retain rule 1 and priority follow rule 2.
TSI NewTradingSession() { return TSI(7, 0x11, KVATI_TRADE_SETTINGS_DESC{1, 2}, &Callback, &g_userData); }

// A connect reply of trading system 7 with these trade flags, preferences
// and instrument types.
std::unique_ptr<KVATPConnectReplyMessage> Reply(unsigned int flags, unsigned int pref, unsigned int pref2,
                                                std::initializer_list<unsigned int> instTypes)
{
    KVATI_CMD_STATUS_DESC ok{0, "ok"};
    // The two words of the session id differ, so a mix-up of the extended id (0x00050002) and the
    // legacy id (0x00500002) shows in the getters.
    std::unique_ptr<KVATPConnectReplyMessage> r(
        new KVATPConnectReplyMessage(24, &ok, "S1", KVATPTSSessionId(0x00050002u, 0x00500002u), 7, "bob", flags));
    r->SetTradingPref(pref);
    r->SetTradingPref2(pref2);
    for (unsigned int t : instTypes)
        r->AddInstType(t);
    // Set in each reply, whatever its flags, so that a record still holding 0 shows that it
    // ignored the value. It is taken over only from the replies with flag 0x8000.
    r->SetTradeModifyFlags(0x70);
    return r;
}

// The register-RFQ reply as the direct-dealing update reads it.
struct RegisterRFQReply {
    unsigned int command;
    unsigned int GetCmd() const { return command; }
    // The same for both commands, so a record that holds 0 after command 127 got it from the
    // command and not from the reply.
    unsigned int GetServerFeatures() const { return 0x5A; }
};

KVATPTradingSystemDetails Details(unsigned int id, const char* description)
{
    KVATPTradingSystemDetails d;
    d.tradingSystemId = id;
    d.description = description;
    return d;
}

// A system reply of the command naming the user "bob", with a legal entity
// and trading systems 3 (RFQ tier 4, permissions 0x3) and 8 (no description).
std::unique_ptr<KVATPSystemReplyMessage> LoginReply(unsigned int command, const char* sessionId, const char* password)
{
    // The full name and user type 4 are not part of what NewLogin gives, whose user type is 0, so
    // finding them in the record proves that the identity came from the reply.
    KVATPUserIdInfo identity(KVATUString("bob"));
    identity.fullUserName("Bob Jones");
    identity.userType(4);
    std::unique_ptr<KVATPSystemReplyMessage> r(
        new KVATPSystemReplyMessage(command, KVATPStatusInfo(0, ""), identity, sessionId));
    // The null field has to come back as an empty nickname.
    KVATI_LEGAL_ENTITY_DESC entity{42, "Bank", nullptr};
    r->SetLegalEntity(&entity);
    r->SetPassword(password);
    KVATPTradingSystemDetails rates = Details(3, "Rates");
    rates.featureSetInfo.instanceRFQInfo().permissions(0x3);
    rates.featureSetInfo.instanceRFQInfo().RFQTierId(4);
    // The order of adding matters: getSysList and the written lines are expected to give system 3
    // first and then 8.
    r->AddTradingSystem(rates);
    r->AddTradingSystem(Details(8, ""));
    return r;
}

// 0x4 is the system preference and the last argument the user type. The password "secret" differs
// from the "other" that some replies carry.
KVATIUserSessionInfo NewLogin() { return KVATIUserSessionInfo("bob", "secret", "tag", 0x4, &Callback, &g_userData, 0); }

std::string TSLines(const KVATIUserSessionInfo& info)
{
    std::ostringstream os;
    info.writeTSDetailsToStream(os);
    return os.str();
}

}  // namespace

TEST(TradingSessionInfo, StartsWithAllPreferencesAndLiquidityCredit)
{
    const TSI t = NewTradingSession();
    EXPECT_EQ(0u, t.getConnectionId());
    EXPECT_FALSE(t.getTSSessionId().IsValid());
    EXPECT_EQ(7u, t.getTradingSystemId());
    EXPECT_EQ(0x11u, t.getTradingPref());
    EXPECT_EQ(1u, t.getTradeSettings().retainRule());
    EXPECT_EQ(2u, t.getTradeSettings().priorityFollowRule());
    // The lowest 27 bits, all set: until a reply brings a nonzero word, the record counts every
    // preference of the first word as supported. The second word starts at 0 instead.
    EXPECT_EQ(0x7FFFFFFu, t.getSupportedPref());
    EXPECT_TRUE(t.hasLiquidityCredit());
    for (unsigned int word :
         {t.getTradeControlFlags(), t.getInternalTradeControlFlags(), t.getExternalTradeControlFlags(),
          t.getSupportedPref2(), t.getRFQSystemFeatures(), t.getMinOutrightTime(), t.getTradeModifyFlags()})
        EXPECT_EQ(0u, word);
    EXPECT_FALSE(t.isRFQRegistered());
    EXPECT_FALSE(t.isExchange());
    EXPECT_FALSE(t.IsInstTypeSwap());
    EXPECT_TRUE(t.getTickerGroup().empty());
    EXPECT_EQ(&Callback, t.getTradingCallback());
    EXPECT_EQ(&g_userData, t.getUserData());
}

TEST(TradingSessionInfo, InstrumentTypesMarkExchangesAndSwaps)
{
    // The rows sit on both sides of the limits: 31 and 33 surround 32, and 40 lies between the
    // exchange types 39 and 41, so a plain range check would fail. Only 9 marks a swap here, and a
    // swap is not an exchange.
    struct Case {
        unsigned int type;
        bool exchange;
        bool swap;
    } cases[] = {
        {9, false, true},  {25, false, false}, {31, false, false}, {32, true, false},  {33, false, false},
        {34, true, false}, {35, true, false},  {39, true, false},  {40, false, false}, {41, true, false},
        {47, true, false}, {48, false, false}, {1, false, false},
    };
    for (const Case& c : cases) {
        TSI t = NewTradingSession();
        // Type 1 marks nothing by itself, as the last row shows, and comes first, so the record
        // must look beyond the first type. The sent message is gone after this statement, so reply
        // must not depend on it.
        ConnectReply reply(*Reply(0x100, 0, 0, {1, c.type}));
        t.SetSessionInfo(reply);
        EXPECT_EQ(c.exchange, t.isExchange()) << c.type;
        EXPECT_EQ(c.swap, t.IsInstTypeSwap()) << c.type;
        // The exchange bit 0x40000000 is added to the flags of the reply: 0x100 becomes
        // 0x40000100.
        EXPECT_EQ(c.exchange ? 0x40000100u : 0x100u, t.getTradeControlFlags()) << c.type;
    }

    // An exchange stays one: later flags keep the exchange bit, and a reply
    // without exchange types does not clear it.
    TSI t = NewTradingSession();
    t.SetSessionInfo(ConnectReply(*Reply(0, 0, 0, {35})));
    t.setTradeControlFlags(0);
    EXPECT_EQ(0x40000000u, t.getTradeControlFlags());
    // The flags themselves are replaced, not accumulated: 0x200 from this reply joined with the
    // kept bit 0x40000000 gives 0x40000200.
    t.SetSessionInfo(ConnectReply(*Reply(0x200, 0, 0, {1})));
    EXPECT_TRUE(t.isExchange());
    EXPECT_EQ(0x40000200u, t.getTradeControlFlags());
    EXPECT_TRUE(t.IsRFQEnabled());
    EXPECT_FALSE(t.IsGiveupEnabled());
}

TEST(TradingSessionInfo, TakesOverWhatAConnectReplyGrants)
{
    TSI t = NewTradingSession();
    // These three are set to the opposite of a new record's values before the reply arrives, so a
    // SetSessionInfo that reset them would be caught below.
    t.setConnectionId(12);
    t.setRFQRegistered(true);
    t.setLiquidityCreditState(false);
    // No instrument types, so no exchange bit is mixed into the flags and 0x4100 must come back
    // unchanged.
    std::unique_ptr<KVATPConnectReplyMessage> sent = Reply(0x4100, 0x33, 0x7, {});
    sent->SetInternalTradingProperties(0x10);
    sent->SetExternalTradingProperties(0x8);
    sent->SetTradeSettings(KVATPTradeSettings(4, 5));
    sent->SetMinOutrightTime(60);
    sent->SetTickerGroup("G1");
    t.SetSessionInfo(ConnectReply(*sent));

    EXPECT_EQ(0x00050002u, t.getTSSessionId().GetExtSessionId());
    EXPECT_EQ(0x00500002u, t.getTSSessionId().GetLegacyId());
    EXPECT_EQ(7u, t.getTradingSystemId());
    EXPECT_EQ(0x4100u, t.getTradeControlFlags());
    EXPECT_TRUE(t.IsGiveupEnabled());
    EXPECT_TRUE(t.IsPriceImprovementEnabled());
    EXPECT_EQ(0x10u, t.getInternalTradeControlFlags());
    // One common bit is enough: the record holds 0x10 and the mask 0x30 asks for 0x10 or 0x20.
    EXPECT_TRUE(t.IsInternalTradeControlFlagSet(0x30));
    EXPECT_TRUE(t.isPINeutral());
    EXPECT_EQ(4u, t.getTradeSettings().retainRule());
    EXPECT_EQ(5u, t.getTradeSettings().priorityFollowRule());
    EXPECT_EQ(0x33u, t.getSupportedPref());
    EXPECT_EQ(0x7u, t.getSupportedPref2());
    EXPECT_EQ(60u, t.getMinOutrightTime());
    EXPECT_EQ("G1", t.getTickerGroup().std());
    EXPECT_EQ(0u, t.getTradeModifyFlags());  // not a checkout broker user
    // What a reply does not grant stays.
    EXPECT_EQ(12u, t.getConnectionId());
    EXPECT_EQ(0x11u, t.getTradingPref());
    EXPECT_TRUE(t.isRFQRegistered());
    EXPECT_FALSE(t.hasLiquidityCredit());
    EXPECT_EQ(&Callback, t.getTradingCallback());

    // Preferences of 0 and a missing ticker group keep the record's values.
    t.SetSessionInfo(ConnectReply(*Reply(0x8000, 0, 0, {})));
    EXPECT_EQ(0x33u, t.getSupportedPref());
    EXPECT_EQ(0x7u, t.getSupportedPref2());
    EXPECT_EQ("G1", t.getTickerGroup().std());
    // The flag 0x8000 in this second reply lets the 0x70 through, which the first reply with
    // 0x4100 carried as well but left at 0.
    EXPECT_EQ(0x70u, t.getTradeModifyFlags());
}

// Flag 0x8000 marks the checkout broker user. Both replies carry the same second preference word
// and modify flags, so the differences come from the trade flags alone.
TEST(TradingSessionInfo, ACheckoutBrokerUserLosesTradeModifiedAndKeepsTheModifyFlags)
{
    TSI broker = NewTradingSession();
    broker.SetSessionInfo(ConnectReply(*Reply(0x8000, 0, 0x7, {})));
    // The bit 0x4 is taken out of the granted word: 0x7 becomes 0x3. The trader below keeps all
    // three bits.
    EXPECT_EQ(0x3u, broker.getSupportedPref2());
    EXPECT_EQ(0x70u, broker.getTradeModifyFlags());

    TSI trader = NewTradingSession();
    trader.SetSessionInfo(ConnectReply(*Reply(0x100, 0, 0x7, {})));
    EXPECT_EQ(0x7u, trader.getSupportedPref2());
    EXPECT_EQ(0u, trader.getTradeModifyFlags());
}

// Command 126 registers and stores the server features, 127 takes both back. Both go to the same
// record, so the second half shows a real reset and not the starting values.
TEST(TradingSessionInfo, DirectDealingRegistrationFollowsTheReplysCommand)
{
    TSI t = NewTradingSession();
    RegisterRFQReply accepted{126};
    t.SetDirectDealingInfo(accepted);
    EXPECT_TRUE(t.isRFQRegistered());
    EXPECT_EQ(0x5Au, t.getRFQSystemFeatures());
    const RegisterRFQReply rejected{127};
    t.SetDirectDealingInfo(rejected);
    EXPECT_FALSE(t.isRFQRegistered());
    EXPECT_EQ(0u, t.getRFQSystemFeatures());
}

TEST(TradingSessionInfo, CopiesAreIndependent)
{
    TSI original = NewTradingSession();
    original.SetSessionInfo(ConnectReply(*Reply(0x100, 0, 0, {35})));
    TSI copy(original);
    // Changed only after the copy was made. The copy must still show 0x40000100, the reply's 0x100
    // with the exchange bit, and stay an exchange.
    original.setTradeControlFlags(0x200);
    original.setIsExchange(false);
    EXPECT_EQ(0x40000100u, copy.getTradeControlFlags());
    EXPECT_TRUE(copy.isExchange());
    EXPECT_EQ(original.getTSSessionId(), copy.getTSSessionId());
    // The alias makes this a self-assignment without the warning some compilers give for writing
    // copy = copy.
    TSI& self = copy;
    copy = self;
    EXPECT_EQ(0x40000100u, copy.getTradeControlFlags());
}

TEST(UserSessionInfo, StartsFromTheLoginsArguments)
{
    const KVATIUserSessionInfo info = NewLogin();
    EXPECT_EQ("bob", info.getUsername().std());
    // The user name is kept in two places that must agree, the record itself and its user info.
    EXPECT_EQ("bob", info.getUserInfo().userName().std());
    EXPECT_EQ(0u, info.getUserInfo().userType());
    EXPECT_EQ("secret", info.getPassword().std());
    EXPECT_EQ("tag", info.getUserTag().std());
    EXPECT_EQ(0x4u, info.getSystemPref());
    EXPECT_EQ(&Callback, info.getSystemCallback());
    EXPECT_EQ(&g_userData, info.getUserData());
    EXPECT_TRUE(info.getSessionId().empty());
    EXPECT_EQ(0u, info.getLegalEntityId());
    EXPECT_EQ(0u, info.getPrivateLabelFlag());

    // Null strings are allowed and read back as empty ones. The last argument, 3, arrives as the
    // user type.
    const KVATIUserSessionInfo nulls(nullptr, nullptr, nullptr, 0, nullptr, nullptr, 3);
    EXPECT_TRUE(nulls.getUsername().empty());
    EXPECT_TRUE(nulls.getPassword().empty());
    EXPECT_TRUE(nulls.getUserTag().empty());
    EXPECT_EQ(3u, nulls.getUserInfo().userType());
}

// Before a reply brings the list, lookups give null, 0 or false instead of failing. getSysList
// gives null and not an empty list, so a caller has to check it before indexing.
TEST(UserSessionInfo, WithoutATradingSystemListEveryQueryAnswersNothing)
{
    const KVATIUserSessionInfo info = NewLogin();
    EXPECT_FALSE(info.haveTradingSystem(3));
    EXPECT_EQ(nullptr, info.getTSDescription(3));
    EXPECT_EQ(nullptr, info.getTSFeatures(3));
    EXPECT_EQ(0, info.getRFQUserTierId(3));
    EXPECT_EQ(0u, info.getRFQPermission(3));
    EXPECT_EQ(nullptr, info.getSysList());
    EXPECT_EQ("", TSLines(info));
}

TEST(UserSessionInfo, ALoginAcceptedGivesTheSessionAndTheTradingSystems)
{
    KVATIUserSessionInfo info = NewLogin();
    SystemReply reply(*LoginReply(1, "S9", "other"));
    info.SetSessionInfo(reply);

    EXPECT_EQ("S9", info.getSessionId().std());
    // The reply carried the password "other", but a Login Accepted does not touch the stored one.
    EXPECT_EQ("secret", info.getPassword().std());
    EXPECT_EQ(42u, info.getLegalEntityId());
    EXPECT_EQ("Bank", info.getLegalEntityName().std());
    EXPECT_TRUE(info.getLegalEntityNickname().empty());
    EXPECT_EQ("Bob Jones", info.getUserInfo().fullUserName().std());
    EXPECT_EQ(4u, info.getUserInfo().userType());

    EXPECT_TRUE(info.haveTradingSystem(3));
    EXPECT_FALSE(info.haveTradingSystem(5));
    EXPECT_STREQ("Rates", info.getTSDescription(3));
    // An empty description and an unknown system are told apart: system 8 is listed and gives "",
    // while system 5 is not and gives null.
    EXPECT_STREQ("", info.getTSDescription(8));
    EXPECT_EQ(nullptr, info.getTSDescription(5));
    EXPECT_EQ(4, info.getRFQUserTierId(3));
    EXPECT_EQ(0x3u, info.getRFQPermission(3));
    EXPECT_EQ(0u, info.getRFQPermission(8));
    ASSERT_NE(nullptr, info.getTSFeatures(3));
    EXPECT_EQ(1u, info.getTSFeatures(3)->count);
    // The list is an array of pointers closed by a null entry, which is how a reader finds its
    // end; no count comes with it.
    KVATI_TRADING_SYS_DESC** systems = info.getSysList();
    ASSERT_NE(nullptr, systems);
    EXPECT_EQ(3u, systems[0]->tradingSystemId);
    EXPECT_EQ(8u, systems[1]->tradingSystemId);
    EXPECT_EQ(nullptr, systems[2]);
    // Each system gets a line with its id and its description in brackets, and a system with RFQ
    // permissions a further line below it. Permissions 0x3 print as Submit and Quote; system 8 has
    // none, so its line stands alone.
    EXPECT_EQ("\t\t3\t[Rates]\n\t\t\t\tDirect Dealing\t[Submit, Quote]\n\t\t8\t[]\n", TSLines(info));
}

TEST(UserSessionInfo, TheReplysCommandDecidesBetweenSessionIdAndPassword)
{
    // Each record starts with session "S0" and password "secret", and each reply offers "S9" and
    // "other". Command 1 takes only the session id, 154 only the password and 29 neither, while
    // the trading systems are taken in all three cases.
    struct Case {
        unsigned int command;
        const char* session;
        const char* password;
    } cases[] = {
        {1, "S9", "secret"},   // Login Accepted
        {154, "S0", "other"},  // Trader Authenticated
        {29, "S0", "secret"},  // Status
    };
    for (const Case& c : cases) {
        KVATIUserSessionInfo info = NewLogin();
        info.setSessionId("S0");
        SystemReply reply(*LoginReply(c.command, "S9", "other"));
        info.SetSessionInfo(reply);
        EXPECT_EQ(c.session, info.getSessionId().std()) << c.command;
        EXPECT_EQ(c.password, info.getPassword().std()) << c.command;
        EXPECT_TRUE(info.haveTradingSystem(3)) << c.command;
    }

    // A reply without a session id or password empties them.
    KVATIUserSessionInfo accepted = NewLogin();
    accepted.setSessionId("S0");
    SystemReply bare(*LoginReply(1, nullptr, nullptr));
    accepted.SetSessionInfo(bare);
    EXPECT_TRUE(accepted.getSessionId().empty());
    // Starts with the password "secret", so an empty one afterwards means that the null in the
    // reply cleared it.
    KVATIUserSessionInfo trader = NewLogin();
    SystemReply bareTrader(*LoginReply(154, nullptr, nullptr));
    trader.SetSessionInfo(bareTrader);
    EXPECT_TRUE(trader.getPassword().empty());
}

TEST(UserSessionInfo, ACopyHasItsOwnTradingSystemList)
{
    // Held by pointer so that it can be destroyed in the middle of the test, while the copies live
    // on.
    std::unique_ptr<KVATIUserSessionInfo> original(new KVATIUserSessionInfo(NewLogin()));
    SystemReply reply(*LoginReply(1, "S9", ""));
    original->SetSessionInfo(reply);
    KVATIUserSessionInfo copy(*original);
    KVATIUserSessionInfo assigned = NewLogin();
    assigned = *original;
    KVATIUserSessionInfo withoutList = NewLogin();
    original->setPassword("changed");
    ASSERT_NE(original->getSysList(), copy.getSysList());
    // From here on, a copy that shared the list or its descriptions with the original would read
    // freed memory in the loop below.
    original.reset();

    for (const KVATIUserSessionInfo* info : {&copy, &assigned}) {
        EXPECT_EQ("S9", info->getSessionId().std());
        EXPECT_EQ("secret", info->getPassword().std());
        EXPECT_EQ(42u, info->getLegalEntityId());
        ASSERT_NE(nullptr, info->getSysList());
        EXPECT_EQ(3u, info->getSysList()[0]->tradingSystemId);
        EXPECT_STREQ("Rates", info->getSysList()[0]->description);
        EXPECT_EQ(4, info->getRFQUserTierId(3));
    }

    // Assigning from a record without a list must drop the list held so far, not keep the old
    // systems.
    assigned = withoutList;
    EXPECT_EQ(nullptr, assigned.getSysList());
    EXPECT_TRUE(assigned.getSessionId().empty());
    // An assignment that frees its own list before copying would lose the source here, since both
    // sides are the same record.
    KVATIUserSessionInfo& self = copy;
    copy = self;
    EXPECT_STREQ("Rates", copy.getSysList()[0]->description);
}

/*
 * Checks the connect reply: which fields its constructor and setters append, and how a received
 * body turns into numbers, texts, lists and descriptions. One group of tests builds replies
 * through the class and compares field ids or a decoded copy; another feeds it bodies put together
 * by hand, with repeated, mistyped or broken fields. Decoding runs through the body in order, so
 * the position of a field can matter, and it starts again after an append. Lists are the delicate
 * part: instrument types and default market data add up over repeated fields, while a later
 * currency list replaces the earlier one.
 */
#include "protocol/session/connect_reply_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using R = KVATPConnectReplyMessage;

std::string Str(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// Copies the texts out in list order, so tests can compare both content and order with a plain
// vector.
std::vector<std::string> Currencies(const R& m)
{
    std::vector<std::string> out;
    for (auto* n = m.GetDominantCCYList().head; n != nullptr; n = n->next)
        out.push_back(Str(n->value));
    return out;
}

// A reply with only the constructor's fields: command 3, status 0, no user.
std::unique_ptr<R> Bare()
{
    // A null status text, a default trading session id and a null user name each leave their field
    // out, which keeps the baseline small.
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    return std::make_unique<R>(3, &ok, "S1", KVATPTSSessionId(), 7, nullptr, 0);
}

// The ids a setter appended to a bare reply.
std::vector<uint16_t> Appended(const std::function<void(R&)>& set)
{
    std::unique_ptr<R> m = Bare();
    // The length is measured and not written as a number, so the rows do not depend on how many
    // fields the constructor writes.
    const size_t before = BodyIds(*m).size();
    set(*m);
    // Setters append at the end, so what follows the first "before" ids is the work of the setter
    // alone.
    std::vector<uint16_t> ids = BodyIds(*m);
    return std::vector<uint16_t>(ids.begin() + static_cast<long>(before), ids.end());
}

}  // namespace

// Sets the optional parts of a reply, then reads them from a decoded copy. The flag values 0x10 to
// 0x70 differ from each other, so a getter that reads a neighbour's field is noticed.
TEST(ConnectReplyMessage, FullReplyRoundTripsThroughItsGetters)
{
    KVATI_CMD_STATUS_DESC status{18, "lost"};
    // The two session words look alike but are not equal, which would show up a swap between the
    // extended and the legacy word.
    R sent(5, &status, "S1", KVATPTSSessionId(0x00050002u, 0x00500002u), 7, "bob", 0x01);
    sent.SetInternalTradingProperties(0x10);
    sent.SetExternalTradingProperties(0x20);
    sent.SetTradingPref(0x30);
    sent.SetTradingPref2(0x40);
    sent.SetExchangeInfo(KVATI_EXCHANGE_INFO_DESC{11, 0x3});
    sent.SetCheckoutBusinessInfo(KVATUString("Business"), KVATUString("BIZ"));
    // One number and one text, so that both kinds of value are checked when the fields are read
    // back.
    KVTValSlist<KVATPField> marketData;
    marketData.append(KVATPField::UInt32(100, 5u));
    marketData.append(KVATPField::String(101, "text"));
    sent.SetDefaultMarketData(marketData);
    sent.SetTradeSettings(KVATPTradeSettings(4, 2));
    sent.AddInstType(1);
    sent.AddInstType(9);
    sent.SetDisconnectFlags(0x50);
    KVTValSlist<KVATUString> ccys;
    ccys.append(KVATUString("EUR"));
    ccys.append(KVATUString("USD"));
    sent.SetDominantCCYList(ccys);
    sent.SetMinOutrightTime(60);
    sent.SetTickerGroup("G1");
    sent.SetTradeModifyFlags(0x70);
    EXPECT_EQ(5, sent.GetType());
    // Read from the sender itself, before any transfer.
    EXPECT_EQ(5u, sent.GetCmd());  // a built reply decodes its own fields

    Received<R> m(sent);
    // The getters run while this table is filled, ahead of the loop. A null exchange info is
    // turned into 0, so its rows fail with a message and do not crash the test.
    struct Row {
        const char* getter;
        unsigned int value;
        unsigned int expected;
    } numbers[] = {
        {"GetCmd", m.GetCmd(), 5},
        {"status", static_cast<unsigned int>(m.GetCmdStatus()->status), 18},
        {"GetTradingSystem", m.GetTradingSystem(), 7},
        {"GetTradeFlags", m.GetTradeFlags(), 0x01},
        {"GetInternalTradingProperties", m.GetInternalTradingProperties(), 0x10},
        {"GetExternalTradingProperties", m.GetExternalTradingProperties(), 0x20},
        {"GetTradingPref", m.GetTradingPref(), 0x30},
        {"GetTradingPref2", m.GetTradingPref2(), 0x40},
        {"GetDisconnectFlags", m.GetDisconnectFlags(), 0x50},
        {"GetMinOutrightTime", m.GetMinOutrightTime(), 60},
        {"GetTradeModifyFlags", m.GetTradeModifyFlags(), 0x70},
        {"retain rule", m.GetTradeSettings().retainRule(), 4},
        {"priority-follow rule", m.GetTradeSettings().priorityFollowRule(), 2},
        {"id word", m.GetTradingSessionId().GetExtSessionId(), 0x00050002u},
        {"legacy word", m.GetTradingSessionId().GetLegacyId(), 0x00500002u},
        {"GetNumTSInstTypes", static_cast<unsigned int>(m.GetNumTSInstTypes()), 2},
        {"GetTSInstType(1)", m.GetTSInstType(1), 9},
        {"exchange id", m.GetExchangeInfo() ? m.GetExchangeInfo()->exchangeId : 0, 11},
        {"exchange permissions", m.GetExchangeInfo() ? m.GetExchangeInfo()->exchangePermissions : 0, 3},
    };
    for (const Row& r : numbers)
        EXPECT_EQ(r.expected, r.value) << r.getter;
    EXPECT_STREQ("lost", m.GetCmdStatus()->text);
    EXPECT_STREQ("S1", m.GetSessionId());
    EXPECT_STREQ("bob", m.GetUsername());
    EXPECT_STREQ("G1", m.GetTickerGroup());
    // Ends the test on null, as the next lines read through the pointer.
    ASSERT_NE(nullptr, m.GetCheckoutBusinessInfo());
    EXPECT_STREQ("Business", m.GetCheckoutBusinessInfo()->businessName);
    EXPECT_STREQ("BIZ", m.GetCheckoutBusinessInfo()->businessShortName);
    EXPECT_EQ((std::vector<std::string>{"EUR", "USD"}), Currencies(m));
    ASSERT_NE(nullptr, m.GetTSInstTypes());
    EXPECT_EQ(1u, m.GetTSInstTypes()[0]);

    const KVATI_INSTRUMENT_DATA_DESC* d = m.GetDefaultInstrumentData();
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("Default", d->name);
    // Taken from the trading system field, which the constructor writes ahead of the market data;
    // the order matters, because the number is picked up while the list is decoded.
    EXPECT_EQ(7u, d->tradingSystemId);
    ASSERT_EQ(2, d->numFields);
    EXPECT_EQ(100, d->fields[0].id);
    // Each field is read through the union member that fits its type: u32 for the number, str for
    // the text.
    EXPECT_EQ(5u, d->fields[0].value.u32);
    EXPECT_EQ(101, d->fields[1].id);
    EXPECT_STREQ("text", d->fields[1].value.str);

    // Level1 gives the text for the command alone. Level2 adds the user, the trading system and
    // the status, with the status text after the colon, and Level3 gives the session id and
    // system.
    EXPECT_EQ("Market Rejected User bob TS 7 Bid disabled Session Lost :lost", Str(m.Describe(KVATUMessage::Level2)));
    EXPECT_EQ("Market Rejected", Str(m.Describe(KVATUMessage::Level1)));
    EXPECT_EQ("S1 TS:7", Str(m.Describe(KVATUMessage::Level3)));
}

// Pins which setters stay silent for an empty value. Trading preferences, instrument types, market
// data and currency lists are appended even when 0 or empty, so a receiver can see that they were
// sent; the flag, property and time setters drop a 0.
TEST(ConnectReplyMessage, SettersAppendNothingForTheirEmptyValues)
{
    KVTValSlist<KVATPField> noFields;
    KVTValSlist<KVATUString> noCurrencies;
    struct Row {
        const char* name;
        std::function<void(R&)> set;
        std::vector<uint16_t> appended;
    } rows[] = {
        {"internal properties 0", [](R& m) { m.SetInternalTradingProperties(0); }, {}},
        {"external properties 0", [](R& m) { m.SetExternalTradingProperties(0); }, {}},
        {"trading pref 0", [](R& m) { m.SetTradingPref(0); }, {R::TRADE_PREF}},
        {"trading pref2 0", [](R& m) { m.SetTradingPref2(0); }, {R::TRADE_PREF2}},
        {"exchange info 0 0",
         [](R& m) {
             // Nothing is written when both halves are 0.
             m.SetExchangeInfo(KVATI_EXCHANGE_INFO_DESC{0, 0});
         },
         {}},
        {"exchange permissions only",
         [](R& m) {
             // The halves are judged one by one: the id of 0 is left out and the permissions still
             // go.
             m.SetExchangeInfo(KVATI_EXCHANGE_INFO_DESC{0, 4});
         },
         {R::EXCHANGE_PERMISSIONS}},
        {"checkout short name null",
         [](R& m) {
             // The two names go together or not at all, so one null pointer keeps both fields out.
             m.SetCheckoutBusinessInfo(KVATI_CHECKOUT_BUSINESS_INFO_DESC{"Biz", nullptr});
         },
         {}},
        {"checkout name null",
         [](R& m) {
             m.SetCheckoutBusinessInfo(KVATI_CHECKOUT_BUSINESS_INFO_DESC{nullptr, "B"});
         },
         {}},
        {"checkout texts empty", [](R& m) { m.SetCheckoutBusinessInfo(KVATUString("Biz"), KVATUString()); }, {}},
        {"checkout both given",
         [](R& m) {
             // With this overload an empty text counts as given, since it is not null. The
             // overload taking two string objects, tested just above, writes nothing for an empty
             // short name.
             m.SetCheckoutBusinessInfo(KVATI_CHECKOUT_BUSINESS_INFO_DESC{"", "B"});
         },
         {R::BUSINESS_NAME, R::BUSINESS_SHORTNAME}},
        {"empty market data", [&](R& m) { m.SetDefaultMarketData(noFields); }, {R::INSTRUMENT_DATA}},
        {"trade settings 0 0", [](R& m) { m.SetTradeSettings(KVATPTradeSettings()); }, {}},
        {"inst type 0", [](R& m) { m.AddInstType(0); }, {R::TS_INST_TYPE}},
        {"disconnect flags 0", [](R& m) { m.SetDisconnectFlags(0); }, {}},
        {"empty currency list", [&](R& m) { m.SetDominantCCYList(noCurrencies); }, {R::DOMINANT_CCY_LIST}},
        {"min outright time 0", [](R& m) { m.SetMinOutrightTime(0); }, {}},
        {"ticker group null", [](R& m) { m.SetTickerGroup(nullptr); }, {}},
        {"ticker group empty", [](R& m) { m.SetTickerGroup(""); }, {R::TICKER_GROUP}},
        {"trade modify flags 0", [](R& m) { m.SetTradeModifyFlags(0); }, {}},
    };
    // Appended builds a new reply for each row, so no row sees what another one added.
    for (const Row& r : rows)
        EXPECT_EQ(r.appended, Appended(r.set)) << r.name;
}

// Compares a reply with few optional parts to one with more, to fix both the order of the fields
// and the conditions for them.
TEST(ConnectReplyMessage, ConstructorWritesItsFieldsInOrder)
{
    KVATI_CMD_STATUS_DESC noText{0, nullptr};
    // A session id made from one word gives just TS_SESSIONID. The trade flags are written
    // although they are 0, unlike in the setters that skip a 0.
    R legacy(3, &noText, "S1", KVATPTSSessionId(0x00100123u), 7, nullptr, 0);
    EXPECT_EQ((std::vector<uint16_t>{R::CMD, R::CMDSTATUS, KVATPTSSessionId::TS_SESSIONID, R::SESSIONID, R::TS_ID,
                                     R::TRADE_CONTROL_FLAGS}),
              BodyIds(legacy));
    KVATI_CMD_STATUS_DESC text{1, "t"};
    // With two words the extended id follows the legacy one, the status text comes right after the
    // status, and the user name goes last.
    R full(3, &text, "S1", KVATPTSSessionId(5u, 6u), 7, "bob", 1);
    EXPECT_EQ((std::vector<uint16_t>{R::CMD, R::CMDSTATUS, R::STATUSTEXT, KVATPTSSessionId::TS_SESSIONID,
                                     KVATPTSSessionId::EXT_TS_SESSIONID, R::SESSIONID, R::TS_ID, R::TRADE_CONTROL_FLAGS,
                                     R::USERNAME}),
              BodyIds(full));
}

TEST(ConnectReplyMessage, NullSessionIdIsRefused)
{
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    // Caught by hand because the number, level and text of the error are all checked, not just its
    // type.
    try {
        R m(1, &ok, nullptr, KVATPTSSessionId(), 7, nullptr, 0);
        ADD_FAILURE() << "built";
    } catch (const KVATUException& e) {
        EXPECT_EQ(20006, e.GetError());
        EXPECT_EQ(KVATUErr::ERROR, e.GetErrorLevel());
        EXPECT_STREQ("Bad parameters for connect reply message", e.GetText());
    }
}

// A null status must act like status 0 without text: the status field is still sent, but no text
// field.
TEST(ConnectReplyMessage, NullStatusIsTakenAsEmpty)
{
    R m(1, nullptr, "S1", KVATPTSSessionId(), 7, nullptr, 0);
    EXPECT_EQ((std::vector<uint16_t>{R::CMD, R::CMDSTATUS, R::SESSIONID, R::TS_ID, R::TRADE_CONTROL_FLAGS}),
              BodyIds(m));
    Received<R> got(m);
    // The getter returns a usable record here, so callers may read the status without a null check
    // and need one just for the text.
    EXPECT_EQ(0, got.GetCmdStatus()->status);
    EXPECT_EQ(nullptr, got.GetCmdStatus()->text);
}

// Puts repeated, empty and mistyped fields into one body to fix what decoding keeps, replaces or
// ignores.
TEST(ConnectReplyMessage, DecodingRulesOfReceivedReplies)
{
    KVATUByteStream ccy1;
    KVATPField::String(R::CURRENCY, "GBP") >> ccy1;
    KVATUByteStream ccy2;
    KVATPField::String(R::CURRENCY, "EUR") >> ccy2;
    KVATPField::UInt32(0xFF09, 1u) >> ccy2;  // not a currency: skipped
    KVATPField::String(R::CURRENCY, "JPY") >> ccy2;
    KVATUByteStream empty;

    KVATUByteStream body;
    // The values 4, 2, 8 are not in rising order, so the checks below show that the order of
    // arrival is kept and nothing is sorted.
    KVATPField::UInt32(R::TS_INST_TYPE, 4u) >> body;
    KVATPField::UInt32(R::TS_INST_TYPE, 2u) >> body;
    KVATPField::UInt32(R::TS_INST_TYPE, 8u) >> body;
    // Permissions come without an exchange id; the record must still exist, with the id left at 0.
    KVATPField::UInt32(R::EXCHANGE_PERMISSIONS, 6u) >> body;
    KVATPField(R::INSTRUMENT_DATA, empty, KVATUField::NotCompressed) >> body;
    KVATPField(R::DOMINANT_CCY_LIST, ccy1, KVATUField::NotCompressed) >> body;
    KVATPField(R::DOMINANT_CCY_LIST, ccy2, KVATUField::NotCompressed) >> body;
    // These two fields have a known id but are not nested lists. They must be passed over, and the
    // number sent as a currency list must not clear the list read before it.
    KVATPField::String(R::INSTRUMENT_DATA, "not a list") >> body;
    KVATPField::UInt32(R::DOMINANT_CCY_LIST, 3u) >> body;
    // Placed after the mistyped fields, so the command is found only if decoding went on past
    // them.
    KVATPField::UInt32(R::CMD, 29u) >> body;
    ReceivedBody<R> m(body);

    EXPECT_EQ(3, m.GetNumTSInstTypes());
    EXPECT_EQ(4u, m.GetTSInstType(0));
    EXPECT_EQ(2u, m.GetTSInstType(1));
    EXPECT_EQ(8u, m.GetTSInstType(2));
    // An index past the end or below zero gives 0 and does not read outside the array. A stored
    // type of 0 looks the same, so callers should go by the count.
    EXPECT_EQ(0u, m.GetTSInstType(3));
    EXPECT_EQ(0u, m.GetTSInstType(-1));
    ASSERT_NE(nullptr, m.GetExchangeInfo());
    EXPECT_EQ(0u, m.GetExchangeInfo()->exchangeId);
    EXPECT_EQ(6u, m.GetExchangeInfo()->exchangePermissions);
    EXPECT_EQ(nullptr, m.GetDefaultInstrumentData());  // empty, then not a list
    EXPECT_EQ(nullptr, m.GetCheckoutBusinessInfo());
    EXPECT_EQ((std::vector<std::string>{"EUR", "JPY"}), Currencies(m));  // the second list replaced the first
    EXPECT_EQ(0u, m.GetTradingSessionId().GetExtSessionId());
    EXPECT_EQ(0u, m.GetTradingSessionId().GetLegacyId());
    // A result of 0 from rfind with start position 0 means the text begins with this prefix; what
    // follows is left open.
    EXPECT_EQ(0, m.Describe(KVATUMessage::Level2).std().rfind("Status : Trading System Error", 0));

    // A body with just the trading system shows the defaults: null for the optional records and
    // lists, and 0 for the count.
    KVATUByteStream none;
    KVATPField::UInt32(R::TS_ID, 2u) >> none;
    ReceivedBody<R> plain(none);
    EXPECT_EQ(nullptr, plain.GetExchangeInfo());
    EXPECT_EQ(nullptr, plain.GetTSInstTypes());
    EXPECT_EQ(0, plain.GetNumTSInstTypes());
    EXPECT_EQ(nullptr, plain.GetSessionId());
    EXPECT_EQ(nullptr, plain.GetCmdStatus()->text);
}

// Covers a currency that is enciphered inside a list which is itself plain.
TEST(ConnectReplyMessage, EncipheredCurrenciesAreReadInTheClear)
{
    KVATUByteStream currencies;
    KVATPField usd = KVATPField::String(R::CURRENCY, "USD");
    // Only this inner field is enciphered. The plain one after it shows that each currency is
    // treated by its own type and not by that of the first.
    usd.Encrypt();
    usd >> currencies;
    KVATPField::String(R::CURRENCY, "CHF") >> currencies;
    KVATUByteStream body;
    KVATPField(R::DOMINANT_CCY_LIST, currencies, KVATUField::NotCompressed) >> body;
    ReceivedBody<R> m(body);
    EXPECT_EQ((std::vector<std::string>{"USD", "CHF"}), Currencies(m));
}

// The same id may arrive with different types, and the type decides how the bits widen to 32.
TEST(ConnectReplyMessage, TradeModifyFlagsAreReadByTheirWireType)
{
    // Int16 -1 and UInt16 65535 share the bits 0xFFFF, but the signed one is extended to
    // 0xFFFFFFFF and the unsigned one stays 65535. A String or a Byte is not converted and reads
    // as 0, even though the text is "7".
    struct Row {
        const char* name;
        KVATPField field;
        unsigned int expected;
    } rows[] = {
        {"Int16 -1", KVATPField::Int16(R::TRADE_MODIFY_FLAGS, -1), 0xFFFFFFFFu},
        {"UInt16 65535", KVATPField::UInt16(R::TRADE_MODIFY_FLAGS, 65535), 65535u},
        {"Int32", KVATPField::Int32(R::TRADE_MODIFY_FLAGS, -2), 0xFFFFFFFEu},
        {"UInt32", KVATPField::UInt32(R::TRADE_MODIFY_FLAGS, 0x12345678u), 0x12345678u},
        {"DateTime", KVATPField::DateTime(R::TRADE_MODIFY_FLAGS, 1000L), 1000u},
        {"String", KVATPField::String(R::TRADE_MODIFY_FLAGS, "7"), 0u},
        {"Byte", KVATPField::Byte(R::TRADE_MODIFY_FLAGS, 7), 0u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream body;
        r.field >> body;
        ReceivedBody<R> m(body);
        EXPECT_EQ(r.expected, m.GetTradeModifyFlags());
    }
}

// Three market data fields go in and two come out: field 537 is dropped, while 360 is kept.
TEST(ConnectReplyMessage, DefaultMarketDataLeavesMultiUserAvailabilityOut)
{
    // A static call that nothing here takes back, so the setting is not tied to the message under
    // test.
    KVATPProtocol::EnableCustomFields();
    KVATUByteStream nested;
    KVATPField::UInt32(100, 1u) >> nested;
    KVATPField::UInt32(360, 2u) >> nested;  // STATE_EXT_1
    KVATPField::UInt32(537, 3u) >> nested;  // multi-user availability
    KVATUByteStream body;
    KVATPField(R::INSTRUMENT_DATA, nested, KVATUField::NotCompressed) >> body;  // before TS_ID
    KVATPField::UInt32(R::TS_ID, 7u) >> body;
    ReceivedBody<R> m(body);
    const KVATI_INSTRUMENT_DATA_DESC* d = m.GetDefaultInstrumentData();
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("Default", d->name);
    // The number is copied when the list is decoded and is not filled in later, so it stays 0
    // although the body goes on to give 7.
    EXPECT_EQ(0u, d->tradingSystemId);  // TS_ID came later
    ASSERT_EQ(2, d->numFields);
    EXPECT_EQ(100, d->fields[0].id);
    EXPECT_EQ(360, d->fields[1].id);
}

// Repeated market data lists add up in one array. The array has to grow and the second list then
// fails, and the result must still point to the grown array with the good fields in it.
TEST(ConnectReplyMessage, DefaultMarketDataFollowsAListThatGrewBeforeItBrokeOff)
{
    KVATUByteStream first;
    KVATPField::UInt32(100, 100u) >> first;
    // Enough fields to move the list's array, then one of an unknown type.
    KVATUByteStream second;
    // Twelve fields, with value and id equal, so that one running number can check both below.
    for (unsigned short id = 101; id <= 112; ++id)
        KVATPField::UInt32(id, id) >> second;
    const char unknownType[] = {0x00, 0x01, 0x1E};
    // The last argument declares one field, which makes the decoder try to read these bytes.
    KVATUByteStream broken(unknownType, sizeof unknownType, 1);
    second += broken;
    KVATUByteStream body;
    // The first list already creates the description, so its field pointer exists before the array
    // has to move.
    KVATPField(R::INSTRUMENT_DATA, first, KVATUField::NotCompressed) >> body;
    KVATPField(R::INSTRUMENT_DATA, second, KVATUField::NotCompressed) >> body;
    ReceivedBody<R> m(body);

    const KVATI_INSTRUMENT_DATA_DESC* d = m.GetDefaultInstrumentData();
    ASSERT_NE(nullptr, d);
    // One field from the first list and twelve from the second make 13; the broken one is not
    // counted.
    ASSERT_EQ(13, d->numFields);  // what was read before the broken field stands
    // Reads each entry, from id 100 at index 0 to 112 at index 12, because a pointer to the old
    // array could still give some right values.
    for (uint16_t i = 0; i < d->numFields; ++i) {
        EXPECT_EQ(100 + i, d->fields[i].id);
        EXPECT_EQ(100u + i, d->fields[i].value.u32);
    }
}

// An append makes the next getter decode the whole body again. Lists that add up must be emptied
// first, or the older fields would be counted twice.
TEST(ConnectReplyMessage, DecodingAgainAfterAnAppendHoldsNothingTwice)
{
    std::unique_ptr<R> m = Bare();
    m->AddInstType(1);
    KVTValSlist<KVATPField> data;
    data.append(KVATPField::UInt32(100, 1u));
    m->SetDefaultMarketData(data);
    KVTValSlist<KVATUString> ccys;
    ccys.append(KVATUString("EUR"));
    m->SetDominantCCYList(ccys);
    // These getter calls force the first decoding; without them the append below would have
    // nothing to repeat.
    ASSERT_EQ(1, m->GetNumTSInstTypes());
    ASSERT_EQ(1, m->GetDefaultInstrumentData()->numFields);

    m->AddInstType(2);
    // The body now holds types 1 and 2. Keeping the earlier result would give three entries: 1, 1,
    // 2.
    EXPECT_EQ(2, m->GetNumTSInstTypes());
    EXPECT_EQ(2u, m->GetTSInstType(1));
    ASSERT_NE(nullptr, m->GetDefaultInstrumentData());
    // Still 1. Market data from repeated lists adds up, so a leftover from the first decoding
    // would make it 2.
    EXPECT_EQ(1, m->GetDefaultInstrumentData()->numFields);
    EXPECT_EQ((std::vector<std::string>{"EUR"}), Currencies(*m));
}

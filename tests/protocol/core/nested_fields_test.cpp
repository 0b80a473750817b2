/*
 * Tests the reader that hands each field nested inside a ByteStream field to a callback, together
 * with helpers that append fields, build text buffers and read a field as text or number. The
 * reader's result says whether the field was opened as a list, while a list whose bytes fall short
 * of its declared count throws after the whole fields have been handed on. Compressed or
 * enciphered lists must be inflated or deciphered by the caller first. One large table builds
 * lists through the library's own classes, and a recursive helper compares a plain byte-by-byte
 * read of each with what the reader delivers.
 */
#include "protocol/core/nested_fields.h"

#include "protocol/core/protocol_registry.h"
#include "protocol/core/trade_settings.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/component_version_info.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/directory_listing.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/feature_info.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trace_records.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/session/user_records.h"
#include "protocol/session/user_trace_route_message.h"
#include "support/error_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A nested list of twenty identical text fields (compressible).
KVATUByteStream Texts()
{
    // The texts repeat so that a list built from them really shrinks under CompressOnBuild; the
    // first test asserts this before relying on it.
    KVATUByteStream s;
    for (int i = 0; i < 20; ++i)
        KVATPField::String(0xFFCF, "EUR EUR EUR EUR") >> s;
    return s;
}

// Returns the texts in the order the callback received them and reports through opened whether the
// field was taken as a list. An exception from the reader passes straight through, and the texts
// gathered so far are lost with it.
std::vector<std::string> Walk(const KVATPField& f, bool& opened)
{
    std::vector<std::string> texts;
    opened = KVATPForEachNestedField(f, [&](KVATPField& g) { texts.push_back(g.ValueStringSafe()); });
    return texts;
}

}  // namespace

TEST(NestedFields, OnlyPlainNestedListsAreOpened)
{
    KVATUByteStream texts = Texts();
    KVATPField plain(0xFC92, texts, KVATUField::NotCompressed);
    KVATPField compressed(0xFC92, texts, KVATUField::CompressOnBuild);
    // Without this check, a list left uncompressed would turn the "compressed" row into a second
    // plain one. The assertion after Encrypt does the same for the enciphered row.
    ASSERT_TRUE(compressed.IsCompressed());
    KVATPField enciphered(0xFC92, texts, KVATUField::NotCompressed);
    enciphered.Encrypt();
    ASSERT_TRUE(enciphered.IsEncrypted());
    struct Row {
        const char* name;
        const KVATPField* field;
        bool opened;
        size_t count;
    } rows[] = {
        {"plain", &plain, true, 20},
        {"compressed", &compressed, false, 0},
        {"enciphered", &enciphered, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts at the opposite of the expected answer, so the check below passes only if Walk
        // really set it.
        bool opened = !r.opened;
        EXPECT_EQ(r.count, Walk(*r.field, opened).size());
        EXPECT_EQ(r.opened, opened);
    }
    // A number or a text in the value union is never read as a list.
    bool opened = true;
    // opened is true on entry, so the false expected next must come from this call. The same holds
    // less strictly for the String case, where it is already false.
    EXPECT_TRUE(Walk(KVATPField::UInt32(0xFC92, 0x00100020u), opened).empty());
    EXPECT_FALSE(opened);
    EXPECT_TRUE(Walk(KVATPField::String(0xFC92, "list"), opened).empty());
    EXPECT_FALSE(opened);
    // Once inflated, the list is plain again.
    compressed.Uncompress();
    // Uncompress changed the field in place, so the very object that was refused above now yields
    // all twenty texts.
    EXPECT_EQ(20u, Walk(compressed, opened).size());
    EXPECT_TRUE(opened);
}

TEST(NestedFields, ACutListThrowsAtTheCut)
{
    KVATUByteStream texts = Texts();
    // Drops the last three bytes but keeps the declared count of twenty. Nineteen fields are whole
    // and the twentieth is cut short.
    KVATUByteStream cut(texts.GetData(), texts.GetStreamSize() - 3, texts.GetNumFields());
    KVATPField f(0xFC92, cut, KVATUField::NotCompressed);
    size_t seen = 0;
    EXPECT_THROW(KVATPForEachNestedField(f, [&](KVATPField&) { ++seen; }), KVATUException);
    // Fields are handed on as they are read, not gathered first, so the callback has already run
    // for the 19 whole fields when the exception arrives. A caller must expect such partial work.
    EXPECT_EQ(19u, seen);
}

// A list is read by the count it declares: bytes behind the declared fields
// are left alone, and a count the bytes cannot hold is malformed.
TEST(NestedFields, AListIsReadByTheFieldsItDeclares)
{
    KVATUByteStream three;
    for (const char* text : {"a", "b", "c"})
        KVATPField::String(0xFFCF, text) >> three;
    struct Row {
        const char* name;
        unsigned int length;  // bytes of the three fields given to the list
        int declared;
        std::vector<std::string> texts;
        bool thrown;
    } rows[] = {
        {"as many as it holds", three.GetStreamSize(), 3, {"a", "b", "c"}, false},
        {"fewer than it holds", three.GetStreamSize(), 2, {"a", "b"}, false},
        {"none of what it holds", three.GetStreamSize(), 0, {}, false},
        {"one more than it holds", three.GetStreamSize(), 4, {"a", "b", "c"}, true},
        {"40 where one is held", 5, 40, {"a"}, true},
        {"fields but no bytes", 0, 2, {}, true},
        {"nothing at all", 0, 0, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Length and count are given separately, so they can disagree. With all the bytes and a
        // count of 2, "c" stays unread without an error; with a count of 4, "a", "b" and "c" are
        // delivered before the throw.
        KVATUByteStream list(three.GetData(), r.length, r.declared);
        const KVATPField f(0xFC92, list, KVATUField::NotCompressed);
        std::vector<std::string> texts;
        bool opened = false;
        // ErrorOf catches what the lambda throws, so the texts collected before the failure can
        // still be compared. After a throw the assignment to opened never happens, which is why it
        // is checked only on the other branch; there even an empty list must count as opened.
        const KVThrown e = ErrorOf(
            [&] { opened = KVATPForEachNestedField(f, [&](KVATPField& g) { texts.push_back(g.ValueStringSafe()); }); });
        EXPECT_EQ(r.texts, texts);
        EXPECT_EQ(r.thrown, e.thrown) << e;
        if (r.thrown)
            EXPECT_EQ(KVATU_ERR_STREAM_SPACE, e.code) << e;
        else
            EXPECT_TRUE(opened);
    }
}

namespace {

using IdAndType = std::pair<unsigned short, unsigned char>;

// Every list among `packed`'s fields, and every list inside those, made plain
// as the decoders make them (deciphered, inflated): it declares exactly the
// fields its bytes hold, and the reader hands on exactly those. Answers the
// number of lists seen.
unsigned int ExpectListsReadAsPacked(const char* data, unsigned int length, int count)
{
    unsigned int lists = 0;
    KVATUByteStream bytes(data, length, count);
    bytes.Start();
    // The loop runs to the end of the bytes and ignores the declared count, because that count is
    // the thing under test.
    while (bytes.Loc() < static_cast<int>(bytes.GetStreamSize())) {
        KVATPField f;
        f << bytes;
        // The field has been read in full by now, so skipping it leaves the stream at the start of
        // the next one.
        if (f.Type() != KVATUField::ByteStream)
            continue;
        // Works on a copy. Deciphering comes before inflating, since a list that is both has to be
        // readable before it can be inflated. A list in neither state goes through both calls too,
        // so they must leave it as it is.
        KVATPField plain(f);
        plain.Decrypt();
        plain.Uncompress();
        EXPECT_FALSE(plain.IsCompressed()) << "list " << f.Id();
        // This refers to data inside plain, so plain has to stay alive as long as v is used,
        // including during the recursive call.
        const KVATUDataRep& v = plain.Data();
        std::vector<IdAndType> held;
        // A list without data gets length 0, so the loop below does not run and the declared count
        // must then be 0 as well.
        KVATUByteStream inner(v.stream.data, v.stream.data != nullptr ? v.stream.len : 0u, v.stream.numFields);
        inner.Start();
        while (inner.Loc() < static_cast<int>(inner.GetStreamSize())) {
            KVATPField g;
            g << inner;
            held.emplace_back(g.Id(), g.Type());
        }
        EXPECT_EQ(held.size(), v.stream.numFields) << "list " << f.Id();
        std::vector<IdAndType> read;
        EXPECT_TRUE(KVATPForEachNestedField(plain, [&](KVATPField& g) { read.emplace_back(g.Id(), g.Type()); }));
        // Compares ids and types in order, not values. Together with the count check above, it
        // shows that the reader neither skips nor adds a field.
        EXPECT_EQ(held, read) << "list " << f.Id();
        // Adds one for this list and whatever its own bytes contain. The size comes from inner,
        // not from v, so a list without data recurses with length 0 and ends at once.
        lists += 1 + ExpectListsReadAsPacked(v.stream.data, inner.GetStreamSize(), v.stream.numFields);
    }
    return lists;
}

// Entry point for a whole stream; the recursion itself uses the overload that takes raw bytes.
unsigned int ExpectListsReadAsPacked(const KVATUByteStream& s)
{
    return ExpectListsReadAsPacked(s.GetData(), s.GetStreamSize(), s.GetNumFields());
}

KVATPFeatureSetInfo EveryFeature()
{
    // Every feature kind touched here gets a value other than zero. Two rows of the table use this
    // set, so a change here can alter the list counts that both expect.
    KVATPFeatureSetInfo set;
    set.instanceRFQInfo().permissions(0x0013);
    set.instanceRFQInfo().RFQTierId(7);
    set.instanceIndicativePricingInfo().permissions(1);
    set.instanceTradingInfo().privileges(0x2C);
    set.instanceAdminInfo().privileges(1);
    set.instanceSystemInfo().privileges(0x41);
    return set;
}

KVATPUserInfo SampleUser() { return KVATPUserInfo(1, "u1", "pw1", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9); }

}  // namespace

// The lists the library builds read back as before: each declares the fields
// it holds, so reading by the declared count takes every one of them.
TEST(NestedFields, EveryListTheLibraryBuildsDeclaresTheFieldsItHolds)
{
    // Called for its effect alone; the shared protocol object exists before any row builds a
    // message.
    KVATPProtocol::Instance();
    const TRComponentIdent ident("OMBX_API", "1.4.13.0");
    struct Row {
        const char* name;
        std::function<void(KVATUByteStream&)> build;
        unsigned int lists;  // lists the row builds, nested ones included
    } rows[] = {
        {"trace-route hops",
         [&](KVATUByteStream& s) {
             KVATPTraceRouteMessage m(KVATPTraceRouteMessage::ADMIN, KVATPTSSessionId(5, 6), 7, "S1", 9,
                                      KVATPRoutableMessage::TS_POST);
             m.AddComponentHop(ident, "NETWORK");
             // This hop has an empty identity and an empty text, so a hop with nothing to say is
             // also checked for a correct count.
             m.AddComponentHop(TRComponentIdent(), "");
             s += m.GetByteStream();
         },
         3},
        {"market-data hops",
         [&](KVATUByteStream& s) {
             // The two calls use different overloads, one taking plain texts and one taking a hop
             // record. Both append to the same stream.
             KVATPUserTraceRouteMessage::PackMarketDataHop(KVATUString("TS"), KVATUString("PRICE"), s);
             KVATPUserTraceRouteMessage::PackMarketDataHop(KVATPTraceHopInfo(ident, "NETWORK", 5, 6), s);
         },
         2},
        {"a hop serialised",
         [&](KVATUByteStream& s) {
             KVATUByteStream hop;
             // Serialize writes the hop's fields without a list around them, so the next line
             // wraps them by hand; that wrapper is the one list expected.
             KVATPTraceHopInfo(ident, "NETWORK", 5, 6).Serialize(hop);
             KVATPField::DataBuffer(KVATPTraceHopInfo::TRACEROUTE_HOP_LIST, hop, KVATUField::NotCompressed) >> s;
         },
         1},
        {"feature sets", [&](KVATUByteStream& s) { EveryFeature().serialise(s, KVATPFeatureInfo::FEATURE_SET); }, 10},
        {"system reply with trading systems and traders",
         [&](KVATUByteStream& s) {
             KVATPUserIdInfo identity(KVATUString("anna"));
             identity.featureSetInfo().instanceRFQInfo().permissions(3);
             KVATPSystemReplyMessage m(1, KVATPStatusInfo(0, "ok"), identity, "S1");
             KVATPTradingSystemDetails rates;
             rates.tradingSystemId = 7;
             rates.description = "Rates";
             rates.featureSetInfo = EveryFeature();
             m.AddTradingSystem(rates);
             KVTValSlist<KVATUString> traders;
             traders.append(KVATUString("t1"));
             traders.append(KVATUString("t2"));
             m.AddTraderList(traders);
             s += m.GetByteStream();
         },
         13},
        {"user details, attributes and value lists",
         [&](KVATUByteStream& s) {
             KVATPUserAttribute a("colour", "key", "group");
             a.setValue("blue");
             KVATPStringList values;
             for (int i = 0; i < 40; ++i)  // long enough to go compressed
                 values.append(KVATUString("value value value"));
             // This long value list is what brings a compressed list into the check and gives the
             // helper's Uncompress call something to do.
             a.setValueList(values);
             KVTPtrSlist<KVATPUserAttribute> list;
             list.append(new KVATPUserAttribute(a));
             list.append(new KVATPUserAttribute("second", "", ""));
             KVATPUserDetails("u", "s", 1, list).serialise(s);
         },
         4},
        {"user info", [&](KVATUByteStream& s) { SampleUser().serialise(s); }, 1},
        {"subscribed users queried",
         [&](KVATUByteStream& s) {
             KVTValSlist<KVATPUserInfo> users;
             users.append(SampleUser());
             users.append(KVATPUserInfo("u2", 5));
             KVATPQuerySubscribeUserMessage m(57, "bob", "s1", users);
             s += m.GetByteStream();
         },
         3},
        {"subscriptions",
         [&](KVATUByteStream& s) {
             KVATUStringDictionary<KVATPUserInfo> users;
             users[KVATUString("u1")] = SampleUser();
             KVATPSubscribeUserMessage request(60, "bob", "s1", users, KVATPTSSessionId(1u), 7);
             // Two messages share this row's stream, the request here and the notice below, so the
             // expected count of 8 covers both.
             s += request.GetByteStream();
             KVATPSubscribedUserDetails a("a", KVATPTSSessionId(5, 6), 1);
             a.addDominantInstrumentName("X");
             KVATPSubscribeUserMessage notice(7, 61);
             notice.AddSubscribedUserDetails(a);
             notice.AddSubscribedUserDetails(KVATPSubscribedUserDetails("b", KVATPTSSessionId(), 0));
             s += notice.GetByteStream();
         },
         8},
        {"directory listing",
         [&](KVATUByteStream& s) {
             KVATPDirectory d("logs");
             d.addDirectoryEntry(KVATPDirectoryEntry("a.log", 10, 1700000000, KVATPDirectoryEntry::FILE_TYPE_FILE));
             d.addDirectoryEntry(KVATPDirectoryEntry("old", 0, 0, KVATPDirectoryEntry::FILE_TYPE_DIRECTORY));
             d.serialise(s);
         },
         3},
        {"component versions",
         [&](KVATUByteStream& s) {
             KVATPComponentVersionInfo v;
             v.setIdent("ident");
             v.SetVersionInfo("2.1");
             v.setFromVersion(5);
             v.setToVersion(7);
             v.serialise(0xFB50, s);
             // A record with nothing set is serialised as well, to check the count a nearly empty
             // list declares.
             KVATPComponentVersionInfo().serialise(0xFB50, s);
         },
         2},
        {"event-service routes",
         [&](KVATUByteStream& s) {
             KVEventServiceMessage::Event e(KVEventServiceMessage::ONLINE, "svc", "host", "app", "data");
             e.userName = "bob";
             e.routeInfos.append(
                 KVEventServiceMessage::RouteInfo(KVEventServiceMessage::SM_INFO, KVATUString("10.0.0.1"), 1));
             e.routeInfos.append(KVEventServiceMessage::RouteInfo(KVEventServiceMessage::CMSERVER_INFO));
             KVEventServiceMessage m(e);
             s += m.GetByteStream();
         },
         5},
        {"file data and a listing",
         [&](KVATUByteStream& s) {
             KVATPFileTransferMessage m("f.txt", KVATPFileTransferMessage::NOT_SPECIFIED, 1, nullptr);
             const std::string text(2000, 'x');
             // The length is cast to 16 bits, so a longer test text must stay within 65,535 bytes;
             // 2,000 fits.
             m.AddFileData(text.data(), static_cast<unsigned short>(text.size()), true);
             m.AddFileData("plain", 5, false);
             KVATPDirectory d("dir");
             d.addDirectoryEntry(KVATPDirectoryEntry("a", 1, 2, KVATPDirectoryEntry::FILE_TYPE_FILE));
             m.AddDirectoryList(d);
             s += m.GetByteStream();
         },
         4},
        {"connect reply",
         [&](KVATUByteStream& s) {
             KVATI_CMD_STATUS_DESC status{0, nullptr};
             KVATPConnectReplyMessage m(5, &status, "S1", KVATPTSSessionId(5, 6), 7, "bob", 1);
             KVTValSlist<KVATPField> marketData;
             marketData.append(KVATPField::UInt32(100, 5u));
             marketData.append(KVATPField::String(101, "text"));
             m.SetDefaultMarketData(marketData);
             m.SetTradeSettings(KVATPTradeSettings(4, 2));
             KVTValSlist<KVATUString> ccys;
             ccys.append(KVATUString("EUR"));
             m.SetDominantCCYList(ccys);
             // Passes an empty currency list after a filled one, so the row also covers a call
             // that has no names to pack.
             m.SetDominantCCYList(KVTValSlist<KVATUString>());
             s += m.GetByteStream();
         },
         4},
        {"application properties",
         [&](KVATUByteStream& s) {
             KVATPApplicationPropertyCollection c("Blotter", "2.0", 0x01040D00u);
             c.setProperty("text", "hello", PropertyInfo::String, true);
             c.setBufferProperty("doc", KVATUString("<doc>payload</doc>"), true);
             KVATPApplicationPropertyCollection::PropertyValueList values;
             values.append(PropertyInfo("a", PropertyInfo::String, false));
             // The length is given explicitly: 3 covers the letters but not the literal's closing
             // zero.
             values.append(PropertyInfo("xyz", 3, PropertyInfo::Buffer, false));
             c.setProperty("list", values);
             KVATPApplicationPropertyMessage m(KVATUString("bob"), KVATUString("s1"), 1);
             // Checked inside the builder, because a refused collection would otherwise show up
             // only as a puzzling list count.
             EXPECT_TRUE(m.SetProperties(c, true, true));
             s += m.GetByteStream();
         },
         3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream s;
        r.build(s);
        // The helper's checks pass trivially when it finds no lists. Comparing the total catches a
        // builder that stops packing a list, and a row's number must change when its builder gains
        // or loses one.
        EXPECT_EQ(r.lists, ExpectListsReadAsPacked(s));
    }
}

TEST(NestedFields, AppendFieldsMovesEveryFieldAndRefreshesDecodedData)
{
    KVATPDisconnectMessage m("S1", KVATPTSSessionId(), 7, 0, nullptr);
    // Makes the message decode its fields before any are added. The later checks for "bob" and 5
    // would fail if this first decoded state were kept.
    ASSERT_EQ(0u, m.GetDisconnectFlags());  // decoded once
    KVATUByteStream extra;
    KVATPField::String(KVATPDisconnectMessage::USERNAME, "bob") >> extra;
    KVATPField::UInt32(KVATPDisconnectMessage::DISCONNECT_FLAGS, 5u) >> extra;
    KVATPAppendFields(m, extra);
    // Two fields were appended, so the message held two before.
    EXPECT_EQ(4, m.GetNumFields());
    EXPECT_STREQ("bob", m.GetUsername());
    EXPECT_EQ(5u, m.GetDisconnectFlags());
    // Appending an empty stream is allowed and changes nothing.
    KVATPAppendFields(m, KVATUByteStream());
    EXPECT_EQ(4, m.GetNumFields());
}

// A 16-bit length cannot hold a text of 65,535 bytes and its zero: such a text
// once went out as a one-byte buffer.
TEST(NestedFields, TextBufferHoldsTheTextAndItsZeroOrIsRefused)
{
    const KVATUString name("trader");
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt);
        KVATPField f = KVATPTextBufferField(0xFF02, name, encrypt);
        EXPECT_EQ(encrypt, f.IsEncrypted());
        // Runs for both values of encrypt, so it must leave a field that was never enciphered
        // unchanged.
        f.Decrypt();
        ASSERT_EQ(KVATUField::Buffer, f.Type());
        // Six letters and the closing zero make 7, and the comparison below covers that zero too.
        ASSERT_EQ(7, f.Data().buffer.len);
        EXPECT_EQ(0, std::memcmp(f.Data().buffer.data, "trader", 7));
    }

    // The longest text accepted: 65,534 characters and the zero give 65,535, the largest 16-bit
    // value. Enciphering leaves the length as it is.
    const KVATUString longest(std::string(65534, 'p').c_str());
    EXPECT_EQ(65535, KVATPTextBufferField(0xFF03, longest, true).Data().buffer.len);

    const KVATUString tooLong(std::string(65535, 'p').c_str());
    // One character more needs 65,536 bytes and is refused. Without a text from the caller, the
    // error has code 10004 and names the field in decimal, so 0xFF03 appears as 65283.
    const KVThrown plain = ErrorOf([&] { KVATPTextBufferField(0xFF03, tooLong, true); });
    EXPECT_EQ(10004, plain.code) << plain;
    EXPECT_EQ("Text too long for field 65283", plain.text);
    // A text supplied by the caller replaces the default one and also changes the code, here to
    // 20006.
    const KVThrown own =
        ErrorOf([&] { KVATPTextBufferField(0xFF03, tooLong, true, "Bad parameters for login message"); });
    EXPECT_EQ(20006, own.code) << own;
    EXPECT_EQ(KVATUErr::ERROR, own.level);
    EXPECT_EQ("Bad parameters for login message", own.text);
}

// Nested fields reach the caller in the clear, as the fields of a message body
// do, whatever reads them.
TEST(NestedFields, EncipheredNestedFieldsAreDecipheredFirst)
{
    KVATUByteStream list;
    KVATPField text = KVATPField::String(0xFFCF, "GBP");
    text.Encrypt();
    text >> list;
    // The length 9 covers eight characters and the closing zero. The last argument asks for
    // enciphering, whereas the String above is enciphered by a separate call.
    KVATPField::Buffer(0xFFD0, "10.0.0.1", 9, true) >> list;
    KVATPField::String(0xFFCF, "EUR") >> list;
    // Only two of the nested fields are enciphered; the list around them is plain, which is why
    // the reader opens it at all.
    KVATPField f(0xFC92, list, KVATUField::NotCompressed);

    std::vector<std::string> texts;
    std::vector<bool> enciphered;
    // Records the state as well as the text, because the callback must receive fields that are
    // already marked as deciphered. The third field was never enciphered and must come through
    // unchanged.
    EXPECT_TRUE(KVATPForEachNestedField(f, [&](KVATPField& g) {
        texts.push_back(KVATPTextOfField(g).c_str());
        enciphered.push_back(g.IsEncrypted());
    }));
    EXPECT_EQ((std::vector<std::string>{"GBP", "10.0.0.1", "EUR"}), texts);
    EXPECT_EQ((std::vector<bool>{false, false, false}), enciphered);
}

// Bytes that nobody deciphered are no text.
TEST(NestedFields, TextOfAFieldStillEncipheredIsEmpty)
{
    KVATPField buffer = KVATPField::Buffer(0xFFD0, "10.0.0.1", 9, true);
    EXPECT_STREQ("", KVATPTextOfField(buffer).c_str());
    KVATPField text = KVATPField::String(0xFFCF, "GBP");
    text.Encrypt();
    EXPECT_STREQ("", KVATPTextOfField(text).c_str());
    // Deciphers the same two objects and reads them again, which shows that the empty results came
    // from their state and not from their contents.
    buffer.Decrypt();
    text.Decrypt();
    EXPECT_STREQ("10.0.0.1", KVATPTextOfField(buffer).c_str());
    EXPECT_STREQ("GBP", KVATPTextOfField(text).c_str());
}

// Byte and Int8 fields read 0 through the 32-bit accessor; the shared reader
// widens every integer type up to 32 bits by its own width and sign.
TEST(NestedFields, NumberOfFieldWidensEveryIntegerTypeAndGivesZeroOtherwise)
{
    KVATPField enciphered = KVATPField::String(0xFF0D, "7");
    enciphered.Encrypt();
    // Signed types extend their sign, so Int16 -3 becomes 0xFFFFFFFD, while UInt16 0xFFFE stays
    // 0x0000FFFE. A String is not parsed, so "12" gives 0, and so does an Int64 holding 6, being
    // wider than 32 bits.
    struct Row {
        const char* name;
        KVATPField field;
        unsigned int expected;
        bool integer;  // KVATPIsIntegerField
    } rows[] = {
        {"Int8", KVATPField::Char(0xFF0D, static_cast<char>(-2)), 0xFFFFFFFEu, true},
        {"Byte", KVATPField::Byte(0xFF0D, 0xF0), 0xF0u, true},
        {"Int16", KVATPField::Int16(0xFF0D, -3), 0xFFFFFFFDu, true},
        {"UInt16", KVATPField::UInt16(0xFF0D, 0xFFFE), 0xFFFEu, true},
        {"Int32", KVATPField::Int32(0xFF0D, -4), 0xFFFFFFFCu, true},
        {"UInt32", KVATPField::UInt32(0xFF0D, 0x80000001u), 0x80000001u, true},
        {"DateTime", KVATPField::DateTime(0xFF0D, 1700000000L), 1700000000u, true},
        {"String", KVATPField::String(0xFF0D, "12"), 0, false},
        {"enciphered String", enciphered, 0, false},
        {"Buffer", KVATPField::Buffer(0xFF0D, "\x01\x02\x03\x04", 4, false), 0, false},
        {"Decimal", KVATPField::Decimal(0xFF0D, 5.0), 0, false},
        {"Int64", KVATPField::Int64(0xFF0D, 6LL), 0, false},
        {"Empty", KVATPField(0xFF0D), 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.expected, KVATPNumberOfField(r.field));
        // A result of 0 can be a real number or a field that holds none; this second function is
        // how a caller tells them apart.
        EXPECT_EQ(r.integer, KVATPIsIntegerField(r.field));
    }
}

TEST(NestedFields, TextReadersStopAtTheBufferAndPointOnlyAtStrings)
{
    // There is no closing zero, so a reader that ignored the buffer's length of 3 would run past
    // the array's contents.
    const char noZero[] = {'a', 'b', 'c'};
    // A Buffer's text ends at its first zero or at its length, whichever comes first: nine bytes
    // holding "bob", a zero and "tail" give "bob". No Buffer yields a pointer, even one that
    // contains a zero.
    struct Row {
        const char* name;
        KVATPField field;
        std::string text;
        const char* pointed;  // what KVATPStringOrNull gives; null for none
    } rows[] = {
        {"String", KVATPField::String(0xFF01, "bob"), "bob", "bob"},
        {"empty String", KVATPField::String(0xFF01, ""), "", ""},
        {"Buffer with its zero", KVATPField::Buffer(0xFF01, "bob\0tail", 9, false), "bob", nullptr},
        {"Buffer without a zero", KVATPField::Buffer(0xFF01, noZero, sizeof noZero, false), "abc", nullptr},
        {"empty Buffer", KVATPField::Buffer(0xFF01, "", 0, false), "", nullptr},
        {"UInt32", KVATPField::UInt32(0xFF01, 0x41424300u), "", nullptr},
        {"Byte", KVATPField::Byte(0xFF01, 'A'), "", nullptr},
        {"Empty", KVATPField(0xFF01), "", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const KVATUString text = KVATPTextOfField(r.field);
        // Built from pointer and length, so bytes wrongly kept behind a zero would make the
        // comparison fail.
        EXPECT_EQ(r.text, std::string(text.c_str(), text.length()));
        const char* p = KVATPStringOrNull(r.field);
        // Null and empty differ here: an empty String must give a pointer to an empty text, while
        // a field of another type gives null.
        if (r.pointed == nullptr)
            EXPECT_EQ(nullptr, p);
        else
            EXPECT_STREQ(r.pointed, p);
    }
}

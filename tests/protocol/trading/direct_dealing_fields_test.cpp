/*
 * Packs direct dealing fields into a byte stream and checks both what was written and what the
 * decoders make of it. The packing tests run a lambda through Written and compare id, wire type
 * and text of the fields in order. The decoding tests hand received fields one by one to decode,
 * whose bool says whether the field belongs to that decoder, not whether its value was usable. The
 * decoders keep what they took until clear(), so the order of the fields matters. The last test
 * turns a finished deal into a line of text instead.
 */
#include "protocol/trading/direct_dealing_fields.h"

#include "protocol/core/name_map.h"
#include "protocol/core/typed_field_reads.h"
#include "support/member_table_test_support.h"
#include "support/record_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPDDFields F;
typedef KVATPDDOwner W;

// Short names for the wire type bytes, so that the tables of expected fields below stay readable.
enum : uint8_t {
    U32 = KVATUField::UInt32,
    DEC = KVATUField::Decimal,
    TEXT = KVATUField::String,
    BUF = KVATUField::Buffer,
    LIST = KVATUField::ByteStream
};

// XORs each byte with the key, starting the key again after sm_uiEncryptionKeyLen bytes. XOR
// undoes itself, so the same steps would also encipher. It works on a copy, and because the string
// carries its length, zero bytes inside it survive.
std::string Deciphered(const std::string& bytes)
{
    const unsigned char* key = KVATUField::EncryptionKey();
    std::string out(bytes);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ key[i % KVATUField::sm_uiEncryptionKeyLen]);
    return out;
}

}  // namespace

TEST(DirectDealingFields, OrderInformationGoesOnlyForATreasurySwapOrARepoWithItsStruct)
{
    // The four values differ, so two members packed in the wrong order would show in the
    // comparison.
    KVATI_TSWAP_DESC tswap = {1.5, 2.5, 3.5, 4.5};
    KVATI_BELLAM_REPO_DESC repo = {20240102, 20240202, 1, "note", 6};
    KVATI_FX_TRADE_DESC fx = {};
    // The type goes first, then the members of its struct. The expected "8" and "11" are written
    // as plain numbers, not through the constants, so changing a constant's value fails here.
    EXPECT_EQ((std::vector<KVWritten>{{F::ORDER_INFO_TYPE, U32, "8"},
                                      {KVATPTSwapDescInfo::TSWAP_RATIO, DEC, "1.5"},
                                      {KVATPTSwapDescInfo::LOCK_PRICE, DEC, "2.5"},
                                      {KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, DEC, "3.5"},
                                      {KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, DEC, "4.5"}}),
              Written([&](KVATUByteStream& s) { KVATPDDOrderInfo::Pack(s, KVATI_ORDER_INFO_TREASURY_SWAP, &tswap); }));
    EXPECT_EQ((std::vector<KVWritten>{{F::ORDER_INFO_TYPE, U32, "11"},
                                      {KVATPRepoFields::START_DATE, U32, "20240102"},
                                      {KVATPRepoFields::END_DATE_2, U32, "20240202"},
                                      {KVATPRepoDesc::RIGHTS_OF_SUBSTITUTION, U32, "1"},
                                      {KVATPRepoDesc::ANNOTATION, TEXT, "note"},
                                      {KVATPRepoDesc::DD_REPO_ATTRIBUTES, U32, "6"}}),
              Written([&](KVATUByteStream& s) { KVATPDDOrderInfo::Pack(s, KVATI_ORDER_INFO_BELLAM_REPO, &repo); }));
    // Three calls share one stream, and the empty result proves that not even ORDER_INFO_TYPE was
    // written. The first two lack their struct; the third has one, so there the type alone is the
    // reason.
    EXPECT_TRUE(Written([&](KVATUByteStream& s) {
                    KVATPDDOrderInfo::Pack(s, KVATI_ORDER_INFO_TREASURY_SWAP, nullptr);
                    KVATPDDOrderInfo::Pack(s, KVATI_ORDER_INFO_BELLAM_REPO, nullptr);
                    KVATPDDOrderInfo::Pack(s, KVATI_ORDER_INFO_FX_TRADE, &fx);
                }).empty());
}

TEST(DirectDealingFields, ALaterOrderInformationTypeReplacesTheEarlierOne)
{
    // After the second type arrives the swap is gone: LOCK_PRICE 7.0 is taken while the swap is
    // current, LOCK_PRICE 8.0 is refused once the repo has replaced it, and START_DATE is then
    // accepted. 0x7001 is refused as an unknown id.
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([](KVATUByteStream& s) {
        KVATPField::UInt32(F::ORDER_INFO_TYPE, KVATI_ORDER_INFO_TREASURY_SWAP) >> s;
        KVATPField::Decimal(KVATPTSwapDescInfo::LOCK_PRICE, 7.0) >> s;
        KVATPField::UInt32(F::ORDER_INFO_TYPE, KVATI_ORDER_INFO_BELLAM_REPO) >> s;
        KVATPField::Decimal(KVATPTSwapDescInfo::LOCK_PRICE, 8.0) >> s;
        KVATPField::UInt32(KVATPRepoFields::START_DATE, 5) >> s;
        KVATPField::UInt32(0x7001, 1) >> s;
    });
    KVATPDDOrderInfo info;
    std::vector<bool> taken;
    for (const KVATPField& f : received->fields())
        taken.push_back(info.decode(f));
    EXPECT_EQ((std::vector<bool>{true, true, true, false, true, false}), taken);
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_BELLAM_REPO}, info.type());
    EXPECT_EQ(nullptr, info.tswap());
    ASSERT_NE(nullptr, info.repo());
    // fill() returns void* because the struct depends on the type, so the caller has to look at
    // type() before casting. The struct belongs to the decoder and is not freed here.
    void* filled = info.fill();
    ASSERT_NE(nullptr, filled);
    EXPECT_EQ(5u, static_cast<KVATI_BELLAM_REPO_DESC*>(filled)->startDate);
    EXPECT_EQ(filled, info.fill()) << "the same struct on every call";

    // A type without a struct is still remembered, so type() can be set while fill() gives null.
    // Callers have to check both.
    KVATPDDOrderInfo other;
    other.decode(KVATPField::UInt32(F::ORDER_INFO_TYPE, KVATI_ORDER_INFO_FX_TRADE));
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_FX_TRADE}, other.type());
    EXPECT_EQ(nullptr, other.fill());
    info.clear();
    EXPECT_EQ(0u, info.type());
    EXPECT_EQ(nullptr, info.repo());
}

TEST(DirectDealingFields, TheOwnerAndItsNamesRoundTrip)
{
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([](KVATUByteStream& s) {
        // The session id goes out as one nested list of two words. The null short name writes no
        // field, which leaves three fields: the owner, the legal entity and the full name.
        W::PackOwner(s, KVATPTSSessionId(0x00070003u, 0x00700003u));
        W::PackNames(s, "Bank", nullptr, "Ann Smith");
    });
    ASSERT_EQ(3u, received->fields().size());
    EXPECT_EQ(W::OWNER, (*received)[0].Id());
    EXPECT_EQ(2u, NestedWritten((*received)[0]).size());
    const KVATPField& name = (*received)[1];
    EXPECT_EQ(W::LE_NAME, name.Id());
    EXPECT_EQ(BUF, name.TypeByte()) << "enciphered without the flag";
    // Five bytes are compared because the terminating zero is enciphered along with "Bank".
    // Without the explicit length the expected string would stop at four.
    EXPECT_EQ(std::string("Bank\0", 5), Deciphered(std::string(name.Data().buffer.data, name.Data().buffer.len)));
    EXPECT_EQ(W::FULL_USERNAME, (*received)[2].Id());

    W owner;
    // Passed to each decode call and still alive when the names are read below.
    KVATPKeptBytes keep;
    for (const KVATPField& f : received->fields())
        EXPECT_TRUE(owner.decode(f, keep));
    EXPECT_TRUE(owner.owner() == KVATPTSSessionId(0x00070003u, 0x00700003u));
    EXPECT_STREQ("Bank", owner.legalEntity().c_str());
    // A name that was not sent reads as an empty string, not as null.
    EXPECT_STREQ("", owner.shortName().c_str());
    EXPECT_STREQ("Ann Smith", owner.fullName().c_str());
    EXPECT_FALSE(owner.decode(KVATPField::UInt32(F::ID, 1), keep));
    owner.clear();
    EXPECT_FALSE(owner.owner().IsValid());
    EXPECT_STREQ("", owner.fullName().c_str());
}

TEST(DirectDealingFields, AnOwnerListGivesTheWordsItHolds)
{
    // Has the extended id but no legacy word, plus an unknown field that has to be skipped without
    // spoiling the list.
    const ListField onlyId(
        W::OWNER, {KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 9), KVATPField::String(0x7001, "other")});
    // Right ids with wrong wire types: neither the text "1" nor the decimal 2.0 is converted, and
    // both words stay 0.
    const ListField wrongTypes(W::OWNER, {KVATPField::String(KVATPTSSessionId::TS_SESSIONID, "1"),
                                          KVATPField::Decimal(KVATPTSSessionId::EXT_TS_SESSIONID, 2.0)});
    // A list that counts two fields but holds the bytes of one and a half.
    KVATUByteStream cut;
    KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 4) >> cut;
    KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 5) >> cut;
    // Dropping 3 bytes leaves the first field whole and cuts into the value of the second. The
    // legacy word 4 is therefore kept, while the extended id stays 0.
    const KVATUByteStream shorter(cut.GetData(), cut.GetStreamSize() - 3, cut.GetNumFields());
    KVATUByteStream shorterCopy(shorter);
    const KVATPField broken(W::OWNER, shorterCopy, KVATUField::NotCompressed);

    struct Case {
        const char* what;
        // Held by reference, so the fields above have to outlive the table.
        const KVATPField& field;
        unsigned int id;
        unsigned int legacy;
    } cases[] = {
        {"only the id word", onlyId, 9, 0},
        {"words of other types", wrongTypes, 0, 0},
        {"a list cut short", broken, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W owner;
        KVATPKeptBytes keep;
        // True even for the damaged lists: the field id alone decides whether the owner takes a
        // field.
        EXPECT_TRUE(owner.decode(c.field, keep));
        EXPECT_EQ(c.id, owner.owner().GetExtSessionId());
        EXPECT_EQ(c.legacy, owner.owner().GetLegacyId());
    }

    W owner;
    KVATPKeptBytes keep;
    owner.decode(onlyId, keep);
    // Taken by its id, yet its value 3 is ignored and the 9 decoded before stays in place.
    EXPECT_TRUE(owner.decode(KVATPField::UInt32(W::OWNER, 3), keep));
    EXPECT_EQ(9u, owner.owner().GetExtSessionId()) << "what is not a list leaves the owner";
}

TEST(DirectDealingFields, CounterpartiesAreOneIdPerNumericField)
{
    const uint32_t ids[] = {4, 5, 6};
    EXPECT_EQ((std::vector<KVWritten>{{F::LE_ID, U32, "4"}, {F::LE_ID, U32, "5"}, {F::LE_ID, U32, "6"}}),
              Written([&](KVATUByteStream& s) { KVATPDDCounterparties::Pack(s, ids, 3); }));
    // A null array writes nothing even though the count says 3.
    EXPECT_TRUE(Written([](KVATUByteStream& s) { KVATPDDCounterparties::Pack(s, nullptr, 3); }).empty());

    KVATPDDCounterparties c;
    // All the wire types are accepted by id, but only the integer ones add an entry. Signed values
    // are sign-extended to 32 bits: an Int16 of -2 becomes 0xFFFFFFFE and an Int32 of -7 becomes
    // 0xFFFFFFF9. The UInt16 40000 is above 32767 and must not turn negative.
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(F::LE_ID);
    for (const KVATPField& f : every->fields())
        EXPECT_TRUE(c.decode(f));
    // Int16, UInt16, Int32, UInt32 and DateTime hold an id.
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFEu, 40000u, 0xFFFFFFF9u, 0x12345678u, 123u}),
              std::vector<uint32_t>(c.ids(), c.ids() + c.count()));
    EXPECT_FALSE(c.decode(KVATPField::UInt32(F::ID, 1)));
    c.clear();
    EXPECT_EQ(nullptr, c.ids());
    EXPECT_EQ(0u, c.count());
}

TEST(DirectDealingFields, SummariesByActionAndForm)
{
    const std::string cmd = "Cmd";
    // Takes the action's word from the name map, so the table below checks the layout of the line
    // and not the wording of each action.
    const auto action = [](int a) {
        return std::string(KVATPNameMap::OrderFlagToString(static_cast<unsigned char>(a)));
    };
    const std::string prefs = KVATPNameMap::RFQPreferenceToString(DD_VOICE, false).c_str();
    // Actions 11 and 13 quote only the first price, 12 and 14 only the second, and 15 to 18 both.
    // The form picks bid/ask or buy/sell and may add the spread. Only action 16 with BuySellWexa
    // shows the spread in place of the prices; action 15 with that same form still shows both.
    // Actions 10 and 19 lie just outside the range and give no summary.
    struct Case {
        uint8_t action;
        KVATPTwoWayForm form;
        std::string text;  // empty: no summary
    } cases[] = {
        {11, KVATPTwoWayForm::BidAsk, "Cmd " + action(11) + " UST 5 at 99.5 " + prefs},
        {13, KVATPTwoWayForm::BuySell, "Cmd " + action(13) + " UST 5 at 99.5 " + prefs},
        {12, KVATPTwoWayForm::BidAsk, "Cmd " + action(12) + " UST 5 at 100.25 " + prefs},
        {14, KVATPTwoWayForm::BuySellWexa, "Cmd " + action(14) + " UST 5 at 100.25 " + prefs},
        {15, KVATPTwoWayForm::BidAsk, "Cmd " + action(15) + " UST 5 bid at 99.5, ask at 100.25 " + prefs},
        {18, KVATPTwoWayForm::BidAskSpread,
         "Cmd " + action(18) + " UST 5 bid at 99.5, ask at 100.25 " + prefs + " (spread 0.75)"},
        {17, KVATPTwoWayForm::BuySell, "Cmd " + action(17) + " UST 5 buy at 99.5, sell at 100.25 " + prefs},
        {16, KVATPTwoWayForm::BuySell, "Cmd " + action(16) + " UST 5 buy at 99.5, sell at 100.25 " + prefs},
        {16, KVATPTwoWayForm::BuySellWexa, "Cmd " + action(16) + " UST 5 WEXA spread 0.75 " + prefs},
        {15, KVATPTwoWayForm::BuySellWexa, "Cmd " + action(15) + " UST 5 buy at 99.5, sell at 100.25 " + prefs},
        {10, KVATPTwoWayForm::BidAsk, ""},
        {19, KVATPTwoWayForm::BidAsk, ""},
    };
    for (const Case& c : cases) {
        // The cast prints the action as a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.action));
        const KVATPDealSummary s = {cmd.c_str(), c.action, "UST", 5.0, 99.5, 100.25, DD_VOICE, 0.75};
        // Filled beforehand to prove that a refused summary leaves the caller's string as it was.
        KVATUString out("untouched");
        EXPECT_EQ(!c.text.empty(), KVATPDescribeDeal(out, s, c.form));
        EXPECT_EQ(c.text.empty() ? "untouched" : c.text, std::string(out.c_str()));
    }
    // A missing instrument name becomes "Not Specified", and preference 0 adds no text, so the
    // line ends with the blank that would have come before it.
    const KVATPDealSummary unnamed = {"C", 11, nullptr, 1.0, 2.0, 3.0, 0, 0.0};
    KVATUString out;
    KVATPDescribeDeal(out, unnamed, KVATPTwoWayForm::BidAsk);
    EXPECT_EQ("C " + action(11) + " Not Specified 1 at 2 ", std::string(out.c_str()));
}

/*
 * Checks the commission list from struct to wire and back, and who owns the rules on the way.
 * Structure 1 is the one whose rules are written, read and printed; the rules travel as a count
 * followed by rule, amount and rate fields. Decoding is driven by order: the structure must come
 * first, then the count, then the rules, and anything out of turn is ignored. Structs filled or
 * cloned from a commission carry their own array, which has to be handed back through release or
 * destroyStruct.
 */
#include "protocol/trading-data/commission.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

typedef KVATPCommission C;
typedef KVATPUSTCommission U;

namespace {

// The entry is zeroed before the three values are set, so no other member holds a random value.
KVATI_UST_COMMISSION_ENTRY_DESC Entry(uint32_t rule, double amount, double rate)
{
    KVATI_UST_COMMISSION_ENTRY_DESC e{};
    e.rule = rule;
    e.amount = amount;
    e.rate = rate;
    return e;
}

std::string Lines(const C& c)
{
    std::ostringstream os;
    c.writeToStream(os);
    return os.str();
}

}  // namespace

TEST(Commission, OnlyTheUSTStructureTravelsAndPrints)
{
    // The array must outlive the constructor call, since the description holds just a pointer to
    // it.
    KVATI_UST_COMMISSION_ENTRY_DESC entries[] = {Entry(2, 1000.0, 0.5)};
    KVATI_COMMISSION_DESC other{};
    other.commissionStructure = 2;
    other.ustCommission.numEntries = 1;
    other.ustCommission.entries = entries;
    // Structure 2 carries a complete rule, yet neither serialise nor writeToStream gives anything:
    // the structure number decides, not the presence of entries.
    const C structure2(other);
    EXPECT_TRUE(Written([&](KVATUByteStream& s) { structure2.serialise(s); }).empty());
    EXPECT_EQ("", Lines(structure2));

    // Structure 1 without rules still sends its list, with a count of 0. A receiver can thus tell
    // "no rules" from "no commission".
    KVATI_COMMISSION_DESC empty{};
    empty.commissionStructure = 1;
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { C(empty).serialise(s); });
    ASSERT_EQ(1u, received->fields().size());
    EXPECT_EQ(C::ATF_COMMISSION_INFO, (*received)[0].Id());
    EXPECT_EQ((std::vector<KVWritten>{{C::COMMISSION_STRUCTURE, KVATUField::UInt32, "1"},
                                      {U::COMMISSION_COUNT, KVATUField::UInt16, "0"}}),
              NestedWritten((*received)[0]));
}

TEST(Commission, WritesTheRulesAsTriplesAndReadsThemBackOnce)
{
    KVATI_UST_COMMISSION_ENTRY_DESC entries[] = {Entry(1, 1000.0, 0.25), Entry(4, 2000.0, 0.5)};
    KVATI_COMMISSION_DESC d{};
    d.commissionStructure = 1;
    d.ustCommission.numEntries = 2;
    d.ustCommission.entries = entries;
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { C(d).serialise(s); });
    // Two rules give 2 + 2 * 3 = 8 fields. Rule, amount and rate repeat flat in the same list, so
    // their order is what ties an amount to its rule.
    EXPECT_EQ((std::vector<KVWritten>{{C::COMMISSION_STRUCTURE, KVATUField::UInt32, "1"},
                                      {U::COMMISSION_COUNT, KVATUField::UInt16, "2"},
                                      {U::COMMISSION_RULE, KVATUField::UInt32, "1"},
                                      {U::COMMISSION_AMOUNT, KVATUField::Decimal, "1000"},
                                      {U::COMMISSION_RATE, KVATUField::Decimal, "0.25"},
                                      {U::COMMISSION_RULE, KVATUField::UInt32, "4"},
                                      {U::COMMISSION_AMOUNT, KVATUField::Decimal, "2000"},
                                      {U::COMMISSION_RATE, KVATUField::Decimal, "0.5"}}),
              NestedWritten((*received)[0]));

    C back;
    ASSERT_TRUE(back.decode((*received)[0]));
    EXPECT_EQ(1u, back.commissionStructure());
    ASSERT_NE(nullptr, back.ustCommission());
    // The rules belong to the decoded commission. They are fetched anew after the second decode
    // below, because that call builds them again.
    const KVATI_UST_COMMISSION_DESC& rules = back.ustCommission()->desc();
    ASSERT_EQ(2u, rules.numEntries);
    EXPECT_EQ(4u, rules.entries[1].rule);
    EXPECT_EQ(2000.0, rules.entries[1].amount);
    EXPECT_EQ(0.5, rules.entries[1].rate);

    // A second field starts the rules again rather than adding to them.
    ASSERT_TRUE(back.decode((*received)[0]));
    // Adding instead of replacing would give 4 here.
    EXPECT_EQ(2u, back.ustCommission()->desc().numEntries);
}

TEST(Commission, ReadsWhatTheListHolds)
{
    // The fields go into one list in the order given. The remaining members are what the
    // commission must then hold: its structure, the number of rules, and the rule and amount of
    // the last one.
    struct Case {
        const char* name;
        std::vector<KVATPField> fields;
        uint32_t structure;
        int entries;  // -1: no rules held
        uint32_t lastRule;
        double lastAmount;
    };
    // In the first case the amount 4.0 follows a rule that found no room. It must be dropped too,
    // or it would overwrite the 3.0 of the last rule held. In the case with the structure at the
    // end, the count and the rule come too early, so the rules exist but stay empty. In the case
    // of 60000 claimed rules, a list of just two fields gets 4 zeroed entries, so a false count
    // cannot force a large allocation.
    const Case cases[] = {
        {"a fourth rule after a count of 3 takes its amount and rate with it",
         {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u), KVATPField::UInt16(U::COMMISSION_COUNT, 3),
          KVATPField::UInt32(U::COMMISSION_RULE, 1u), KVATPField::Decimal(U::COMMISSION_AMOUNT, 1.0),
          KVATPField::UInt32(U::COMMISSION_RULE, 2u), KVATPField::Decimal(U::COMMISSION_AMOUNT, 2.0),
          KVATPField::UInt32(U::COMMISSION_RULE, 3u), KVATPField::Decimal(U::COMMISSION_AMOUNT, 3.0),
          KVATPField::UInt32(U::COMMISSION_RULE, 4u), KVATPField::Decimal(U::COMMISSION_AMOUNT, 4.0)},
         1,
         3,
         3,
         3.0},
        {"a rule before the count is dropped",
         {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u), KVATPField::UInt32(U::COMMISSION_RULE, 9u),
          KVATPField::UInt16(U::COMMISSION_COUNT, 1), KVATPField::UInt32(U::COMMISSION_RULE, 2u)},
         1,
         1,
         2,
         0.0},
        {"a second count is refused",
         {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u), KVATPField::UInt16(U::COMMISSION_COUNT, 1),
          KVATPField::UInt16(U::COMMISSION_COUNT, 2), KVATPField::UInt32(U::COMMISSION_RULE, 3u)},
         1,
         1,
         3,
         0.0},
        {"a count beyond what the list could hold allocates what it could",
         {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u), KVATPField::UInt16(U::COMMISSION_COUNT, 60000)},
         1,
         4,
         0,
         0.0},
        {"rules of no known structure are not held",
         {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 2u), KVATPField::UInt16(U::COMMISSION_COUNT, 1),
          KVATPField::UInt32(U::COMMISSION_RULE, 3u)},
         2,
         -1,
         0,
         0.0},
        {"a structure last in the list has no rules after it",
         {KVATPField::UInt16(U::COMMISSION_COUNT, 1), KVATPField::UInt32(U::COMMISSION_RULE, 3u),
          KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u)},
         1,
         0,
         0,
         0.0},
        {"numbers of another wire type read as 0",
         {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u), KVATPField::UInt16(U::COMMISSION_COUNT, 1),
          KVATPField::String(U::COMMISSION_RULE, "7"), KVATPField::UInt32(U::COMMISSION_AMOUNT, 5u)},
         1,
         1,
         0,
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list has a name so that it stays alive while the commission read from it is checked.
        const ListField list(C::ATF_COMMISSION_INFO, c.fields);
        C commission;
        ASSERT_TRUE(commission.decode(list));
        EXPECT_EQ(c.structure, commission.commissionStructure());
        // A negative count means that no rules object exists at all, which differs from one with 0
        // entries. The loop moves on here because the lines below use the pointer.
        if (c.entries < 0) {
            EXPECT_EQ(nullptr, commission.ustCommission());
            continue;
        }
        ASSERT_NE(nullptr, commission.ustCommission());
        const KVATI_UST_COMMISSION_DESC& rules = commission.ustCommission()->desc();
        ASSERT_EQ(static_cast<unsigned int>(c.entries), rules.numEntries);
        // With 0 entries there is no last one, and the index would be -1.
        if (c.entries > 0) {
            EXPECT_EQ(c.lastRule, rules.entries[c.entries - 1].rule);
            EXPECT_EQ(c.lastAmount, rules.entries[c.entries - 1].amount);
        }
    }
}

TEST(Commission, RefusesFieldsThatAreNotItsList)
{
    // One field has the right content under another id, the other has the right id but is a
    // number. Either fault alone is enough for both classes to refuse, and the structure stays 0.
    const ListField otherId(0xFC2C, {KVATPField::UInt32(C::COMMISSION_STRUCTURE, 1u)});
    const KVATPField notAList = KVATPField::UInt32(C::ATF_COMMISSION_INFO, 1u);
    for (const KVATPField* f : {&otherId.field(), &notAList}) {
        C commission;
        EXPECT_FALSE(commission.decode(*f));
        EXPECT_EQ(0u, commission.commissionStructure());
        U rules;
        EXPECT_FALSE(rules.decode(*f));
    }
}

TEST(Commission, FilledStructsOwnTheirRules)
{
    KVATI_UST_COMMISSION_ENTRY_DESC entries[] = {Entry(1, 1.0, 0.1), Entry(2, 2.0, 0.2), Entry(3, 3.0, 0.3)};
    KVATI_COMMISSION_DESC d{};
    d.commissionStructure = 1;
    d.ustCommission.numEntries = 3;
    d.ustCommission.entries = entries;
    std::unique_ptr<C> commission(new C(d));
    // Changing the source after construction shows the copy: the checks below still expect rule 3,
    // not 9.
    entries[2].rule = 9;  // the commission holds a copy

    KVATI_COMMISSION_DESC filled;
    commission->fill(filled);
    KVATI_COMMISSION_DESC* clone = commission->cloneStruct();
    // The commission goes before the structs are read, so a struct that merely pointed into it
    // would fail here.
    commission.reset();
    for (KVATI_COMMISSION_DESC* f : {&filled, clone}) {
        EXPECT_EQ(1u, f->commissionStructure);
        ASSERT_EQ(3u, f->ustCommission.numEntries);
        EXPECT_NE(entries, f->ustCommission.entries);
        EXPECT_EQ(3u, f->ustCommission.entries[2].rule);
        EXPECT_EQ(0.3, f->ustCommission.entries[2].rate);
    }
    // The two ways back differ. release frees the array and clears the members of a struct the
    // caller owns, while destroyStruct takes the whole clone and also accepts null.
    C::release(filled);
    EXPECT_EQ(0u, filled.ustCommission.numEntries);
    EXPECT_EQ(nullptr, filled.ustCommission.entries);
    C::destroyStruct(clone);
    C::destroyStruct(nullptr);

    // A structure without rules fills none; another structure fills zeros.
    KVATI_COMMISSION_DESC other{};
    other.commissionStructure = 3;
    // The struct was released above, so filling it again loses no array.
    C(other).fill(filled);
    EXPECT_EQ(0u, filled.commissionStructure);
}

TEST(Commission, PrintsEachRuleByName)
{
    // Rule 2 has a name and 77 has none, so it prints as "Unknown" instead of being left out. The
    // rate is printed before the amount, the reverse of the order on the wire, and the amount is
    // labelled "Size".
    KVATI_UST_COMMISSION_ENTRY_DESC entries[] = {Entry(2, 500.0, 0.75), Entry(77, 1.0, 2.0)};
    KVATI_COMMISSION_DESC d{};
    d.commissionStructure = 1;
    d.ustCommission.numEntries = 2;
    d.ustCommission.entries = entries;
    EXPECT_EQ("\t\tCommission Structure [UST]\n"
              "\t\t\tRule [Screen Activator] Rate [0.75] Size [500]\n"
              "\t\t\tRule [Unknown] Rate [2] Size [1]\n",
              Lines(C(d)));
}

TEST(Commission, ANaNInARuleIsRefusedByTheFieldLayer)
{
    // One bad amount is enough: serialise throws and does not send the rule with some other
    // number.
    KVATI_UST_COMMISSION_ENTRY_DESC entries[] = {Entry(1, std::numeric_limits<double>::quiet_NaN(), 0.1)};
    KVATI_COMMISSION_DESC d{};
    d.commissionStructure = 1;
    d.ustCommission.numEntries = 1;
    d.ustCommission.entries = entries;
    KVATUByteStream s;
    const KVThrown e = ErrorOf([&] { C(d).serialise(s); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(10019, e.code);
}

/*
 * Builds trading system lists from hand-filled source lists and checks what can be read back: the
 * null-terminated descriptor array, the lookups by trading system id, the feature lists and the
 * written text. Details and AddRatesAndFx fill a source, a KVATITradingSystemList is built from
 * it, and SysIds and Written turn the result into plain values to compare. Two tests destroy what
 * was copied from before they read the copy, so a copy that still pointed into it would fail. The
 * last test makes allocations fail and checks both the reported error and the list that is left.
 */
#include "engine/logins/trading_system_list.h"

#include "support/error_test_support.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns a raw pointer from new; the callers here hand it on to a list with append, some after
// filling in features first.
KVATPTradingSystemDetails* Details(unsigned int id, const char* description)
{
    KVATPTradingSystemDetails* d = new KVATPTradingSystemDetails();
    d->tradingSystemId = id;
    d->description = description;
    d->source = "EU";
    return d;
}

// Rates (7) with RFQ and trading features, FX (9) without a description
// and with a system feature.
void AddRatesAndFx(KVTPtrSlist<KVATPTradingSystemDetails>& list)
{
    KVATPTradingSystemDetails* rates = Details(7, "Rates");
    rates->featureSetInfo.instanceRFQInfo().permissions(0x3);
    rates->featureSetInfo.instanceRFQInfo().RFQTierId(4);
    rates->featureSetInfo.instanceTradingInfo().privileges(0x0C);
    list.append(rates);
    KVATPTradingSystemDetails* fx = Details(9, "");
    // The empty description comes back as a null pointer in the descriptor, not as an empty
    // string.
    fx->featureSetInfo.instanceSystemInfo().privileges(0x10);
    list.append(fx);
}

std::vector<unsigned int> SysIds(const KVATITradingSystemList& l)
{
    std::vector<unsigned int> ids;
    // Walks to the terminating null instead of using getCount, so a missing terminator or a gap
    // shows up as wrong ids. A null array, as after Cleanup, gives no ids.
    for (KVATI_TRADING_SYS_DESC** p = l.getSysList(); p != nullptr && *p != nullptr; ++p)
        ids.push_back((*p)->tradingSystemId);
    return ids;
}

std::string Written(const KVATITradingSystemList& l)
{
    std::ostringstream os;
    l.writeToStream(os);
    return os.str();
}

}  // namespace

TEST(TradingSystemList, AnEmptyListHasOnlyTheTerminatingNull)
{
    KVTPtrSlist<KVATPTradingSystemDetails> none;
    KVATITradingSystemList l(none);
    EXPECT_EQ(0u, l.getCount());
    // An empty list still has an array, with the terminator in slot 0. Only after Cleanup is the
    // array pointer itself null.
    ASSERT_NE(nullptr, l.getSysList());
    EXPECT_EQ(nullptr, l.getSysList()[0]);
    EXPECT_EQ(nullptr, l.getSys(0));
    EXPECT_EQ("", Written(l));
}

TEST(TradingSystemList, KeepsOwnCopiesAndHandsOutDescriptorsIntoThem)
{
    std::unique_ptr<KVATITradingSystemList> l;
    {
        KVTPtrSlist<KVATPTradingSystemDetails> source;
        AddRatesAndFx(source);
        // A null entry ends the copying: 7 and 9 are taken, while 11 behind it is not, which is
        // why the count below is 2.
        source.append(nullptr);
        source.append(Details(11, "after the null entry"));
        l.reset(new KVATITradingSystemList(source));
    }  // the source is gone: everything below points into the list's copies

    EXPECT_EQ(2u, l->getCount());
    EXPECT_EQ((std::vector<unsigned int>{7, 9}), SysIds(*l));
    EXPECT_STREQ("Rates", l->getSys(0)->description);
    EXPECT_EQ(nullptr, l->getSys(1)->description);  // empty description
    EXPECT_EQ(nullptr, l->getSys(2));
    EXPECT_FALSE(l->ContainsTSDetails(11));

    ASSERT_TRUE(l->ContainsTSDetails(7));
    EXPECT_EQ(4, l->getTSDetails(7)->featureSetInfo.getRFQInfo().RFQTierId());
    const KVATI_FEATURE_LIST_DESC* rates = l->getFeatureList(7);
    ASSERT_NE(nullptr, rates);
    // Only the features that were set up are listed: RFQ as feature 1 and trading as feature 3,
    // with their permission or privilege bits in properties1.
    ASSERT_EQ(2u, rates->count);
    EXPECT_EQ(1, rates->features[0].featureId);
    EXPECT_STREQ("", rates->features[0].featureName);
    EXPECT_EQ(0x3u, rates->features[0].properties1);
    EXPECT_EQ(3, rates->features[1].featureId);
    EXPECT_EQ(0x0Cu, rates->features[1].properties1);
    ASSERT_NE(nullptr, l->getFeatureList(9));
    EXPECT_EQ(1u, l->getFeatureList(9)->count);
}

TEST(TradingSystemList, UnknownTradingSystemsAreAbsent)
{
    KVTPtrSlist<KVATPTradingSystemDetails> source;
    AddRatesAndFx(source);
    KVATITradingSystemList l(source);
    // 71 is the telling id: 70 falls in bucket 6, so 71 shares bucket 7 with the rates system, and
    // the lookup has to compare the id itself. 0 and 0xFFFFFFFF are the ends of the range.
    for (unsigned int id : {0u, 8u, 71u, 0xFFFFFFFFu}) {
        EXPECT_EQ(nullptr, l.getTSDetails(id)) << id;
        EXPECT_EQ(nullptr, l.getFeatureList(id)) << id;
        EXPECT_FALSE(l.ContainsTSDetails(id)) << id;
    }
}

TEST(TradingSystemList, ASecondEntryForOneTradingSystemLeavesNoGap)
{
    KVTPtrSlist<KVATPTradingSystemDetails> source;
    source.append(Details(5, "first"));
    source.append(Details(5, "second"));
    source.append(Details(6, "other"));
    KVATITradingSystemList l(source);
    // The first entry for an id wins and the second is dropped, so 6 moves up to slot 1 and the
    // terminator sits in slot 2.
    EXPECT_EQ(2u, l.getCount());
    EXPECT_EQ((std::vector<unsigned int>{5, 6}), SysIds(l));
    EXPECT_STREQ("first", l.getSys(0)->description);
    EXPECT_STREQ("first", l.getTSDetails(5)->description.c_str());
    EXPECT_EQ(nullptr, l.getSys(2));

    // Here the duplicate comes last, so the slot it would have taken has to hold the terminator.
    KVTPtrSlist<KVATPTradingSystemDetails> twice;
    twice.append(Details(1, "a"));
    twice.append(Details(1, "b"));
    KVATITradingSystemList one(twice);
    EXPECT_EQ(1u, one.getCount());
    EXPECT_EQ(nullptr, one.getSys(1));
    EXPECT_EQ(nullptr, one.getSysList()[1]);
}

TEST(TradingSystemList, CopiesListTheSameSystemsAndOwnTheirDescriptors)
{
    KVTPtrSlist<KVATPTradingSystemDetails> source;
    // 70 lands in bucket 6, before 7 and after 3: the copy's array follows
    // the table, not the source's array.
    source.append(Details(70, "seventy"));
    AddRatesAndFx(source);
    source.append(Details(3, "three"));
    std::unique_ptr<KVATITradingSystemList> original(new KVATITradingSystemList(source));
    // A list built from a source keeps the order of the source.
    EXPECT_EQ((std::vector<unsigned int>{70, 7, 9, 3}), SysIds(*original));

    KVATITradingSystemList copy(*original);
    // The target already holds systems, so the assignment has to replace a filled list, not just
    // fill an empty one.
    KVATITradingSystemList assigned(source);
    assigned = *original;
    // The copies must give this same text although their arrays are ordered differently, so the
    // written order cannot be that of the array.
    const std::string written = Written(*original);
    // From here on a descriptor shared with the original would dangle.
    original.reset();

    for (const KVATITradingSystemList* l : {&copy, &assigned}) {
        EXPECT_EQ((std::vector<unsigned int>{3, 70, 7, 9}), SysIds(*l));
        EXPECT_EQ(4u, l->getCount());
        EXPECT_STREQ("seventy", l->getSys(1)->description);
        EXPECT_EQ(2u, l->getFeatureList(7)->count);
        EXPECT_EQ(written, Written(*l));
    }

    // A second name for the same object: the assignment must not free the contents it is about to
    // copy.
    KVATITradingSystemList& self = assigned;
    assigned = self;
    EXPECT_EQ((std::vector<unsigned int>{3, 70, 7, 9}), SysIds(assigned));
}

TEST(TradingSystemList, WritesEachSystemAndTheFeaturesWithSomethingToShow)
{
    // One row is one feature setup. The lambdas capture nothing, so they convert to the plain
    // function pointer, and the name only labels a failure.
    struct Case {
        const char* name;
        void (*features)(KVATPFeatureSetInfo&);
        const char* lines;  // after the system's own line
    } cases[] = {
        {"RFQ and trading",
         [](KVATPFeatureSetInfo& f) {
             f.instanceRFQInfo().permissions(0x3);
             f.instanceTradingInfo().privileges(0x0C);
         },
         "\t\t\t\tDirect Dealing\t[Submit, Quote]\n\t\t\t\tTrading\t[Buy, Sell]\n"},
        {"RFQ without permissions still shows", [](KVATPFeatureSetInfo& f) { f.instanceRFQInfo().permissions(0); },
         "\t\t\t\tDirect Dealing\t[Access Denied]\n"},
        {"indicative pricing only as a contributor",
         [](KVATPFeatureSetInfo& f) { f.instanceIndicativePricingInfo().permissions(0x2); }, ""},
        {"indicative pricing contributor",
         [](KVATPFeatureSetInfo& f) { f.instanceIndicativePricingInfo().permissions(0x1); },
         "\t\t\t\tIndicative Pricing\t[Contributor]\n"},
        {"trading privileges and mask",
         [](KVATPFeatureSetInfo& f) {
             f.instanceTradingInfo().privileges(0x0C);
             // Privileges and contribution mask are written apart, so one trading feature can give
             // two lines.
             f.instanceTradingInfo().contributionMask(0x1);
         },
         "\t\t\t\tTrading\t[Buy, Sell]\n\t\t\t\tTrading\t[Last Prices]\n"},
        {"contribution mask without trading information",
         [](KVATPFeatureSetInfo& f) { f.instanceTradingInfo().setContributionLastPrices(); },
         "\t\t\t\tTrading\t[Last Prices]\n"},
        {"system and admin",
         [](KVATPFeatureSetInfo& f) {
             f.instanceSystemInfo().privileges(0x10);
             f.instanceAdminInfo().privileges(0x1);
         },
         "\t\t\t\tSystem\t[Broker User]\n\t\t\t\tAdmin\t[Install]\n"},
        {"privileges of 0 show nothing",
         [](KVATPFeatureSetInfo& f) {
             // Unlike RFQ permissions of 0, which still write a line with Access Denied,
             // privileges of 0 write no line at all.
             f.instanceTradingInfo().privileges(0);
             f.instanceSystemInfo().privileges(0);
             f.instanceAdminInfo().privileges(0);
         },
         ""},
    };
    for (const Case& c : cases) {
        KVTPtrSlist<KVATPTradingSystemDetails> source;
        KVATPTradingSystemDetails* d = Details(12, "Repo");
        c.features(d->featureSetInfo);
        source.append(d);
        KVATITradingSystemList l(source);
        // The system's own line comes first whatever the features are, even when no feature line
        // follows it.
        EXPECT_EQ(std::string("\t\t12\t[Repo]\n") + c.lines, Written(l)) << c.name;
    }
}

TEST(TradingSystemList, CleanupLeavesNoSystems)
{
    KVTPtrSlist<KVATPTradingSystemDetails> source;
    AddRatesAndFx(source);
    KVATITradingSystemList l(source);
    l.Cleanup();
    EXPECT_EQ(0u, l.getCount());
    EXPECT_EQ(nullptr, l.getSysList());
    EXPECT_EQ(nullptr, l.getSys(0));
    EXPECT_FALSE(l.ContainsTSDetails(7));
    EXPECT_EQ(nullptr, l.getFeatureList(7));
    // Cleanup does not end the use of the object: an assignment fills it again.
    l = KVATITradingSystemList(source);
    EXPECT_EQ(2u, l.getCount());
}

TEST(TradingSystemList, RunningOutOfMemoryIsReportedWithTheStepThatFailed)
{
    const std::set<std::string> texts = {
        "Failed to allocate memory for trading system list",
        "Failed to allocate memory for trading system details",
        "Failed to allocate memory for trading system feature lists",
        "Failed to allocate memory for trading system description",
    };
    KVTPtrSlist<KVATPTradingSystemDetails> source;
    AddRatesAndFx(source);
    // The second 7 takes the path of a dropped duplicate while memory runs out, and the long
    // description after it needs an allocation of its own.
    source.append(Details(7, "again"));
    source.append(Details(300, "a description too long to be kept inside the string"));

    std::set<std::string> seen;
    auto expectReported = [&](const KVAllocationOutcome& o) {
        // An attempt in which no allocation failed has no error to check.
        if (!o.failed)
            return;
        // A bare bad_alloc must not escape: it has to arrive as the engine's own error with one of
        // the four texts.
        EXPECT_FALSE(o.badAlloc) << "allocation " << o.n;
        ASSERT_TRUE(o.error.thrown) << "allocation " << o.n;
        EXPECT_EQ(KVATI_ERR_NO_MEMORY, o.error.code);
        EXPECT_EQ(KVATUErr::ERROR, o.error.level);
        EXPECT_EQ(1u, texts.count(o.error.text)) << o.error.text;
        seen.insert(o.error.text);
    };

    // A constructor that fails frees what it built (the leak check sees it).
    const unsigned long built = ForEachFailingAllocation([&] { KVATITradingSystemList l(source); }, expectReported);
    EXPECT_GT(built, 4u);
    // Comparing the sets shows that each of the four texts was really reached, not just that no
    // other text appeared.
    EXPECT_EQ(texts, seen);

    // An assignment that fails keeps a list that can still be read.
    KVATITradingSystemList from(source);
    KVATITradingSystemList into(source);
    ForEachFailingAllocation([&] { into = from; },
                             [&](const KVAllocationOutcome& o) {
                                 expectReported(o);
                                 // Whatever the failed assignment left, count and array must
                                 // agree: a descriptor in each slot below the count and null at
                                 // the count.
                                 for (unsigned int i = 0; i < into.getCount(); ++i)
                                     ASSERT_NE(nullptr, into.getSys(i));
                                 EXPECT_EQ(nullptr, into.getSys(into.getCount()));
                                 // The text is not compared; the call only has to get through the
                                 // table that is left.
                                 Written(into);
                             });
    // Both hold three systems, 7, 9 and 300, since the second 7 was dropped.
    EXPECT_EQ(SysIds(from).size(), SysIds(into).size());
}

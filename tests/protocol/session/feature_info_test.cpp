/*
 * Checks how a set of session features moves between objects, wire fields and the C descriptors
 * handed to callers. The tests either build a set through its instance getters, serialise it and
 * decode the fields into a second set, or write the nested lists by hand to reach input that
 * serialise would not produce. Descriptor checks go through one helper that pairs fill with clear.
 * Two behaviours shape the order of the checks: a getter, even a const one, adds a missing
 * feature, so counts and orders are read before getters run; and a feature counts for serialise
 * and fill only once it has information.
 */
#include "protocol/session/feature_info.h"

#include "protocol/core/protocol_field.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A nested list of fields; the ByteStream field over it refers to its bytes,
// so the list must outlive the field.
struct Nested {
    KVATUByteStream stream;
    // Appends one field and returns the list, so a whole list can be chained in wire order. That
    // order matters to decode, which applies a FEATURE_PROPERTIES field to the FEATURE_ID that
    // came before it.
    Nested& operator<<(const KVATPField& f)
    {
        f >> stream;
        return *this;
    }
    // The tests call this after the last append, when the bytes and the field count of the list
    // are final.
    KVATPField As(unsigned short id) { return KVATPField(id, stream, KVATUField::NotCompressed); }
};

// Opens a nested list by laying a second stream over the field's bytes, with the field count the
// field itself carries. It reads Data().stream without looking at the type, so pass only fields of
// type ByteStream.
std::vector<KVATPField> NestedOf(const KVATPField& f)
{
    KVATUByteStream view(f.Data().stream.data, f.Data().stream.len, f.Data().stream.numFields);
    std::vector<KVATPField> out = FieldsOf(view);
    return out;  // the fields refer into f's bytes, not into the view
}

// Runs fill and clear as a pair and returns the descriptors by value. Only the structs are copied:
// featureName is still a pointer, and callers read it after clear has run, so they keep the set
// alive while they use the result.
std::vector<KVATI_FEATURE_SET_DESC> Filled(const KVATPFeatureSetInfo& set)
{
    // Starts with a wrong count and a null array, so a fill that left either one untouched would
    // show up, even for a set with nothing to report.
    KVATI_FEATURE_LIST_DESC list{99, nullptr};
    set.fill(list);
    EXPECT_NE(nullptr, list.features);  // an empty list is a valid empty allocation
    // Copied before clear, which resets the array pointer and the count.
    std::vector<KVATI_FEATURE_SET_DESC> out(list.features, list.features + list.count);
    set.clear(list);
    EXPECT_EQ(nullptr, list.features);
    EXPECT_EQ(0u, list.count);
    return out;
}

// Builds the reference set that ExpectSameAsFullSet describes; change the two together. The values
// mix several named bits: permissions 0x0013 is submit 0x01, quote 0x02 and view quote 0x10;
// trading privileges 0x2C are buy 0x04, sell 0x08 and post trade 0x20. The indicative pricing and
// admin features get no name, so that empty names travel too.
KVATPFeatureSetInfo FullSet()
{
    KVATPFeatureSetInfo set;
    KVATPFeatureSystemInfo system;  // added first: the set keeps the order of adding
    system.featureName("System");
    system.privileges(0x41);
    // The set must hold its own copy, since this local is gone when the function returns.
    set.set(system);
    // The first call adds the feature and the next ones return the same one, so the three lines
    // build a single RFQ feature.
    set.instanceRFQInfo().featureName("Direct Dealing");
    set.instanceRFQInfo().permissions(0x0013);
    set.instanceRFQInfo().RFQTierId(7);
    set.instanceIndicativePricingInfo().permissions(1);
    set.instanceTradingInfo().featureName("Trading");
    set.instanceTradingInfo().privileges(0x2C);
    set.instanceTradingInfo().contributionMask(0x80000002u);
    set.instanceAdminInfo().privileges(1);
    return set;
}

void ExpectSameAsFullSet(const KVATPFeatureSetInfo& set)
{
    // The ids are collected before any getter runs. A getter adds a feature it does not find, so
    // asking first would hide a feature that was lost on the way.
    std::vector<unsigned short> ids;
    for (auto* n = set.features().head; n != nullptr; n = n->next)
        ids.push_back(n->value->featureId());
    EXPECT_EQ((std::vector<unsigned short>{5, 1, 2, 3, 4}), ids);
    EXPECT_EQ("System", std::string(set.getSystemInfo().featureName().c_str()));
    EXPECT_EQ(0x41u, set.getSystemInfo().privileges());
    EXPECT_EQ("Direct Dealing", std::string(set.getRFQInfo().featureName().c_str()));
    EXPECT_EQ(0x0013, set.getRFQInfo().permissions());
    EXPECT_EQ(7, set.getRFQInfo().RFQTierId());
    EXPECT_EQ(1, set.getIndicativePricingInfo().permissions());
    EXPECT_TRUE(set.getIndicativePricingInfo().featureName().empty());
    EXPECT_EQ(0x2Cu, set.getTradingInfo().privileges());
    EXPECT_EQ(0x80000002u, set.getTradingInfo().contributionMask());
    EXPECT_EQ(1u, set.getAdminInfo().privileges());
    // A feature that one of the getters above had to add would have no information, so this
    // catches it as well.
    for (auto* n = set.features().head; n != nullptr; n = n->next)
        EXPECT_TRUE(n->value->haveInfo());
}

}  // namespace

TEST(FeatureSetInfo, FiveFeaturesRoundTripThroughTheirFields)
{
    const KVATPFeatureSetInfo sent = FullSet();
    KVATUByteStream s;
    sent.serialise(s, KVATPFeatureInfo::FEATURE_SET);
    std::vector<KVATPField> fields = FieldsOf(s);
    // One field for each feature of the set, in the set's order, so fields[0] below is the system
    // feature.
    ASSERT_EQ(5u, fields.size());

    // Each field holds FEATURE_ID, FEATURE_NAME and FEATURE_PROPERTIES.
    const std::vector<KVATPField> first = NestedOf(fields[0]);
    ASSERT_EQ(3u, first.size());
    EXPECT_EQ(KVATPFeatureInfo::FEATURE_ID, first[0].Id());
    EXPECT_EQ(KVATUField::UInt16, first[0].TypeByte());
    EXPECT_EQ(KVATPFeatureInfo::FEATURE_NAME, first[1].Id());
    EXPECT_EQ(KVATPFeatureInfo::FEATURE_PROPERTIES, first[2].Id());
    EXPECT_EQ(KVATUField::ByteStream, first[2].TypeByte());

    // The fields are decoded one by one into the same set: decode adds to what is there and does
    // not start over.
    KVATPFeatureSetInfo received;
    for (KVATPField& f : fields) {
        EXPECT_EQ(KVATPFeatureInfo::FEATURE_SET, f.Id());
        EXPECT_EQ(KVATUField::ByteStream, f.TypeByte());
        EXPECT_TRUE(received.decode(f));
    }
    ExpectSameAsFullSet(received);

    const std::vector<KVATI_FEATURE_SET_DESC> d = Filled(received);
    ASSERT_EQ(5u, d.size());
    // The expected descriptors: properties1 takes the permissions or privileges of the feature,
    // properties2 the contribution mask, which only the trading feature has. The row of id 3 is
    // therefore 0x2C and 0x80000002, and the other rows end in 0.
    struct Row {
        unsigned short id;
        uint32_t first;
        uint32_t second;
    } expected[] = {{5, 0x41, 0}, {1, 0x13, 0}, {2, 1, 0}, {3, 0x2C, 0x80000002u}, {4, 1, 0}};
    for (size_t i = 0; i < d.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, d[i].featureId);
        EXPECT_EQ(expected[i].first, d[i].properties1);  // the RFQ tier id never reaches the descriptor
        EXPECT_EQ(expected[i].second, d[i].properties2);
        ASSERT_NE(nullptr, d[i].featureName);
    }
    // Index 3 is the trading feature in the order 5, 1, 2, 3, 4. Index 2 is indicative pricing,
    // which was never named: its descriptor has an empty string and not a null pointer.
    EXPECT_STREQ("Trading", d[3].featureName);
    EXPECT_STREQ("", d[2].featureName);
}

TEST(FeatureSetInfo, DecodesTheTradingFeatureIntoBitsAndDescriptor)
{
    // The lists are built from the inside out: the properties first, then the feature that wraps
    // them. 0x0C is buy 0x04 plus sell 0x08, so bid/offer 0x02 must read as not set.
    Nested properties;
    properties << KVATPField::UInt32(KVATPFeatureTradingInfo::TRADING_FEATURES, 0x0Cu)
               << KVATPField::UInt32(KVATPFeatureTradingInfo::CONTRIBUTION_MASK, 0x80000000u);
    Nested feature;
    feature << KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 3)
            << KVATPField::String(KVATPFeatureInfo::FEATURE_NAME, "Trading")
            << properties.As(KVATPFeatureInfo::FEATURE_PROPERTIES);
    KVATPField f = feature.As(KVATPFeatureInfo::FEATURE_SET);

    KVATPFeatureSetInfo set;
    EXPECT_TRUE(set.decode(f));
    const KVATPFeatureTradingInfo& t = set.getTradingInfo();
    EXPECT_TRUE(t.hasPrivilegeBuy());
    EXPECT_TRUE(t.hasPrivilegeSell());
    EXPECT_FALSE(t.hasPrivilegeBidOffer());
    EXPECT_TRUE(t.hasContributionAll());
    EXPECT_FALSE(t.hasContributionNone());
    // The descriptor carries the same two words undivided: 0x0C comes out as 12, the mask as it
    // was sent.
    const std::vector<KVATI_FEATURE_SET_DESC> d = Filled(set);
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ(3, d[0].featureId);
    EXPECT_EQ(12u, d[0].properties1);
    EXPECT_EQ(0x80000000u, d[0].properties2);
}

TEST(FeatureSetInfo, OneFieldMayCarrySeveralFeaturesAndUnknownPartsAreSkipped)
{
    // Installed before decode runs, because the messages it reports are part of what is checked at
    // the end.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());

    Nested rfq;
    rfq << KVATPField::UInt16(KVATPFeatureRFQInfo::RFQ_PERMISSIONS, 0x0008)
        << KVATPField::UInt32(0xFB90, 0x7u)  // not an RFQ property: skipped
        << KVATPField::UInt16(KVATPFeatureRFQInfo::RFQ_USER_TIER_ID, 2);
    Nested orphan;  // properties without a FEATURE_ID before them
    orphan << KVATPField::UInt32(KVATPFeatureAdminInfo::SELF_ADMIN_FEATURES, 1u);
    Nested unknown;
    unknown << KVATPField::UInt32(0xFB8F, 1u);
    Nested system;
    system << KVATPField::UInt32(KVATPFeatureSystemInfo::SYSTEM_FEATURES, 0x10u);
    // Read in order, the list gives: id 1 with a name and properties, which become the RFQ
    // feature; the orphan, for which no id is left, so it is reported as id 0; id 9, which matches
    // no feature; a stray field; and id 5 with properties but no name. Two features come out of
    // it.
    Nested field;
    field << KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 1)
          << KVATPField::String(KVATPFeatureInfo::FEATURE_NAME, "DD") << rfq.As(KVATPFeatureInfo::FEATURE_PROPERTIES)
          << orphan.As(KVATPFeatureInfo::FEATURE_PROPERTIES) << KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 9)
          << unknown.As(KVATPFeatureInfo::FEATURE_PROPERTIES)
          << KVATPField::String(0xFF01, "stray")                  // an unknown nested field
          << KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 5)  // no name: an empty one
          << system.As(KVATPFeatureInfo::FEATURE_PROPERTIES);
    // The sender's own id for this field differs from the FEATURE_SET of the other tests; decode
    // opens the list under either id.
    KVATPField f = field.As(KVATPFeatureInfo::USER_FEATURE_SET);

    KVATPFeatureSetInfo set;
    EXPECT_TRUE(set.decode(f));
    // Counted before the getters below, which would add the RFQ and system features if decode had
    // not.
    ASSERT_EQ(2u, set.features().count);
    EXPECT_EQ("DD", std::string(set.getRFQInfo().featureName().c_str()));
    EXPECT_TRUE(set.getRFQInfo().hasPermissionViewRFQ());
    EXPECT_EQ(2, set.getRFQInfo().RFQTierId());
    EXPECT_TRUE(set.getSystemInfo().haveInfo());
    EXPECT_TRUE(set.getSystemInfo().featureName().empty());
    EXPECT_TRUE(set.getSystemInfo().hasPrivilegeBrokerUser());

    // Only the two properties fields without a usable id are reported, at information level. The
    // unknown RFQ property and the stray field are skipped without a record.
    std::vector<std::string> reported;
    for (const auto& r : errors.records()) {
        EXPECT_EQ(20008, r.code);
        EXPECT_EQ(KVATUErr::INFORMATION, r.level);
        reported.push_back(r.text);
    }
    EXPECT_EQ((std::vector<std::string>{"Feature Set Info: Unexpected feature id [0]",
                                        "Feature Set Info: Unexpected feature id [9]"}),
              reported);
}

TEST(FeatureSetInfo, FieldsThatAreNotNestedListsAreSkipped)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVATPFeatureSetInfo set;
    // Both fields have the right id but the wrong type. Each makes decode answer false, adds no
    // feature and leaves one error record, hence the two records below.
    KVATPField wrong = KVATPField::String(KVATPFeatureInfo::FEATURE_SET, "not a list");
    EXPECT_FALSE(set.decode(wrong));
    KVATPField number = KVATPField::UInt32(KVATPFeatureInfo::FEATURE_SET, 0x1234u);
    EXPECT_FALSE(set.decode(number));
    EXPECT_EQ(0u, set.features().count);
    EXPECT_EQ(2u, errors.records().size());

    // Properties that are not a nested list: the feature is named, its properties skipped.
    Nested field;
    field << KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 4)
          << KVATPField::UInt32(KVATPFeatureInfo::FEATURE_PROPERTIES, 0xFFFFu);
    KVATPField f = field.As(KVATPFeatureInfo::FEATURE_SET);
    // True here, unlike above: the outer list could be read, and only the properties inside it are
    // of the wrong type. The feature counts as informed through its id, and its privileges keep
    // their 0.
    EXPECT_TRUE(set.decode(f));
    EXPECT_TRUE(set.getAdminInfo().haveInfo());
    EXPECT_EQ(0u, set.getAdminInfo().privileges());
}

// A feature field whose list cannot be read (one that declares more fields
// than it holds, or one cut short) adds nothing: it once threw out of decode
// with half a feature taken, ending the decoding of the message around it.
TEST(FeatureSetInfo, AMalformedFeatureFieldLeavesTheSetAsItWas)
{
    Nested properties;
    properties << KVATPField::UInt32(KVATPFeatureTradingInfo::TRADING_FEATURES, 0x0Cu)
               << KVATPField::UInt32(KVATPFeatureTradingInfo::CONTRIBUTION_MASK, 0x80000000u);
    // Two damaged views over the same good bytes. The first declares 3 fields where 2 are present;
    // the second still declares 2 but lacks the last byte of the second field. Both refer to the
    // bytes of properties, which must stay alive for the whole loop.
    KVATUByteStream& p = properties.stream;
    KVATUByteStream propertiesDeclareThree(p.GetData(), p.GetStreamSize(), 3);
    KVATUByteStream propertiesCut(p.GetData(), p.GetStreamSize() - 1u, 2);
    struct Row {
        const char* name;
        KVATPField properties;
        int extraDeclared;  // fields the feature field declares beyond those it holds
    } rows[] = {
        {"properties declare one more",
         KVATPField(KVATPFeatureInfo::FEATURE_PROPERTIES, propertiesDeclareThree, KVATUField::NotCompressed), 0},
        {"properties cut inside their last field",
         KVATPField(KVATPFeatureInfo::FEATURE_PROPERTIES, propertiesCut, KVATUField::NotCompressed), 0},
        {"feature field declares one more", properties.As(KVATPFeatureInfo::FEATURE_PROPERTIES), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Nested feature;
        feature << KVATPField::UInt16(KVATPFeatureInfo::FEATURE_ID, 3)
                << KVATPField::String(KVATPFeatureInfo::FEATURE_NAME, "Trading") << r.properties;
        KVATUByteStream& b = feature.stream;
        // With extraDeclared 1 the list holds 3 fields and declares 4. With 0 it is well formed
        // itself, and the damage sits one level deeper, in the properties.
        KVATUByteStream declared(b.GetData(), b.GetStreamSize(), b.GetNumFields() + r.extraDeclared);
        KVATPField f(KVATPFeatureInfo::FEATURE_SET, declared, KVATUField::NotCompressed);

        KVATPFeatureSetInfo set;
        // A feature that was there beforehand, to show that a refused field neither removes nor
        // changes it.
        set.instanceRFQInfo().permissions(0x0002);
        // Starts as true, so that the false expected below can only come from decode itself and
        // not from a call that threw.
        bool opened = true;
        EXPECT_NO_THROW(opened = set.decode(f));
        EXPECT_FALSE(opened);
        // Exactly the RFQ feature: a trading feature added from the id and name read before the
        // damage would make this 2.
        ASSERT_EQ(1u, set.features().count);
        EXPECT_EQ(0x0002, set.getRFQInfo().permissions());
        const std::vector<KVATI_FEATURE_SET_DESC> d = Filled(set);
        ASSERT_EQ(1u, d.size());
        EXPECT_EQ(1, d[0].featureId);
    }
}

TEST(FeatureSetInfo, FeaturesWithoutInformationAreNeitherWrittenNorFilled)
{
    KVATPFeatureSetInfo set;
    KVATUByteStream s;
    set.serialise(s, KVATPFeatureInfo::FEATURE_SET);
    // With nothing to say, serialise appends no field at all, not an empty one.
    EXPECT_EQ(0, s.GetNumFields());
    EXPECT_TRUE(Filled(set).empty());

    // A const getter adds the feature, without information.
    const KVATPFeatureSetInfo& view = set;
    EXPECT_FALSE(view.getRFQInfo().haveInfo());
    EXPECT_EQ(1u, set.features().count);
    set.serialise(s, KVATPFeatureInfo::FEATURE_SET);
    EXPECT_EQ(0, s.GetNumFields());
    EXPECT_TRUE(Filled(set).empty());

    // A named bit alone leaves the feature without information; the whole value does not.
    set.instanceRFQInfo().setPermissionQuote();
    EXPECT_EQ(0x0002, set.getRFQInfo().permissions());
    EXPECT_FALSE(set.getRFQInfo().haveInfo());
    EXPECT_TRUE(Filled(set).empty());
    // The value is the same 0x0002 as before; what changes is that the whole value was set, and
    // that marks the feature as informed.
    set.instanceRFQInfo().permissions(0x0002);
    EXPECT_EQ(1u, Filled(set).size());

    // Some features with and some without information: count and order of the first.
    set.instanceTradingInfo();
    set.instanceSystemInfo().privileges(0);
    const std::vector<KVATI_FEATURE_SET_DESC> d = Filled(set);
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ(1, d[0].featureId);
    EXPECT_EQ(5, d[1].featureId);

    // clear keeps the features but drops their information.
    set.clear();
    EXPECT_EQ(3u, set.features().count);
    EXPECT_TRUE(Filled(set).empty());
    EXPECT_EQ(0, set.getRFQInfo().permissions());
}

TEST(FeatureSetInfo, RFQFeatureWritesBothPropertiesEvenWhenZero)
{
    KVATPFeatureSetInfo set;
    // A null name is accepted and stored as an empty one. The call alone gives the feature
    // information, otherwise no field would be written below.
    set.instanceRFQInfo().featureName(nullptr);
    KVATUByteStream s;
    set.serialise(s, KVATPFeatureInfo::FEATURE_SET);
    std::vector<KVATPField> fields = FieldsOf(s);
    ASSERT_EQ(1u, fields.size());
    const std::vector<KVATPField> nested = NestedOf(fields[0]);
    ASSERT_EQ(3u, nested.size());
    EXPECT_STREQ("", nested[1].ValueStringSafe());
    const std::vector<KVATPField> properties = NestedOf(nested[2]);
    // Both properties are present with the value 0, so a receiver need not tell a missing property
    // from a zero one.
    ASSERT_EQ(2u, properties.size());
    EXPECT_EQ(KVATPFeatureRFQInfo::RFQ_PERMISSIONS, properties[0].Id());
    EXPECT_EQ(KVATPFeatureRFQInfo::RFQ_USER_TIER_ID, properties[1].Id());
    EXPECT_EQ(0u, properties[0].ValueUInt32Safe());
    EXPECT_EQ(0u, properties[1].ValueUInt32Safe());
}

TEST(FeatureSetInfo, CopiesAreDeep)
{
    // Held by pointer so that it can be destroyed before the copies are looked at; a copy that
    // shared its nodes would then read freed memory.
    auto source = std::make_unique<KVATPFeatureSetInfo>(FullSet());
    KVATPFeatureSetInfo copy(*source);
    KVATPFeatureSetInfo assigned;
    // Gives the target an admin feature of its own. After the assignment it must be gone: kept in
    // place, it would come first in the order of ids and show 99 instead of 1.
    assigned.instanceAdminInfo().privileges(99);
    assigned = *source;
    source.reset();
    ExpectSameAsFullSet(copy);
    ExpectSameAsFullSet(assigned);

    // An assignment that dropped its own features before copying the other side's would end with
    // an empty set here.
    KVATPFeatureSetInfo& self = assigned;
    assigned = self;
    ExpectSameAsFullSet(assigned);
}

TEST(FeatureInfo, NamedBitsSetAndTestTheirOwnBitOnly)
{
    // One named bit: how to set it, how to test it, and the whole word it lives in. Comparing the
    // word and not just the tester shows that the setter touched no neighbouring bit.
    struct Row {
        const char* name;
        std::function<void(KVATPFeatureSetInfo&)> set;
        std::function<bool(const KVATPFeatureSetInfo&)> test;
        std::function<uint32_t(const KVATPFeatureSetInfo&)> word;
        uint32_t bit;
    };
    // The explicit return type lets the permissions and privileges of the different features share
    // one Row member.
    auto rfq = [](const KVATPFeatureSetInfo& s) -> uint32_t { return s.getRFQInfo().permissions(); };
    auto ip = [](const KVATPFeatureSetInfo& s) -> uint32_t { return s.getIndicativePricingInfo().permissions(); };
    auto trading = [](const KVATPFeatureSetInfo& s) -> uint32_t { return s.getTradingInfo().privileges(); };
    auto contrib = [](const KVATPFeatureSetInfo& s) -> uint32_t { return s.getTradingInfo().contributionMask(); };
    auto system = [](const KVATPFeatureSetInfo& s) -> uint32_t { return s.getSystemInfo().privileges(); };
    auto admin = [](const KVATPFeatureSetInfo& s) -> uint32_t { return s.getAdminInfo().privileges(); };
// Builds a Row from the member names; the setter's name doubles as the label a failure is traced
// with.
#define BIT(getter, instance, setter, tester, word, bit)                                                               \
    Row                                                                                                                \
    {                                                                                                                  \
#setter,                                                                                                       \
            [](KVATPFeatureSetInfo &                                                                                   \
               s) { s.instance().setter(); }, [](const KVATPFeatureSetInfo& s) { return s.getter().tester(); }, word,  \
                                                                                                             bit       \
    }
    const Row rows[] = {
        BIT(getRFQInfo, instanceRFQInfo, setPermissionSubmit, hasPermissionSubmit, rfq, 0x0001),
        BIT(getRFQInfo, instanceRFQInfo, setPermissionQuote, hasPermissionQuote, rfq, 0x0002),
        BIT(getRFQInfo, instanceRFQInfo, setPermissionViewOnly, hasPermissionViewOnly, rfq, 0x0004),
        BIT(getRFQInfo, instanceRFQInfo, setPermissionViewRFQ, hasPermissionViewRFQ, rfq, 0x0008),
        BIT(getRFQInfo, instanceRFQInfo, setPermissionViewQuote, hasPermissionViewQuote, rfq, 0x0010),
        BIT(getIndicativePricingInfo, instanceIndicativePricingInfo, setPermissionPriceContributor,
            hasPermissionPriceContributor, ip, 0x0001),
        BIT(getTradingInfo, instanceTradingInfo, setPrivilegeViewMarketData, hasPrivilegeViewMarketData, trading, 0x01),
        BIT(getTradingInfo, instanceTradingInfo, setPrivilegeBidOffer, hasPrivilegeBidOffer, trading, 0x02),
        BIT(getTradingInfo, instanceTradingInfo, setPrivilegeBuy, hasPrivilegeBuy, trading, 0x04),
        BIT(getTradingInfo, instanceTradingInfo, setPrivilegeSell, hasPrivilegeSell, trading, 0x08),
        BIT(getTradingInfo, instanceTradingInfo, setPrivilegePIBestPremium, hasPrivilegePIBestPremium, trading, 0x10),
        BIT(getTradingInfo, instanceTradingInfo, setPrivilegePostTrade, hasPrivilegePostTrade, trading, 0x20),
        BIT(getTradingInfo, instanceTradingInfo, setContributionLastPrices, hasContributionLastPrices, contrib, 0x01),
        BIT(getTradingInfo, instanceTradingInfo, setContributionPV01Lock, hasContributionPV01Lock, contrib, 0x02),
        BIT(getTradingInfo, instanceTradingInfo, setContributionAll, hasContributionAll, contrib, 0x80000000u),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeTradingUser, hasPrivilegeTradingUser, system, 0x01),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeOperatorUser, hasPrivilegeOperatorUser, system, 0x02),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeTradefeedUser, hasPrivilegeTradefeedUser, system, 0x04),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeDatafeedUser, hasPrivilegeDatafeedUser, system, 0x08),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeBrokerUser, hasPrivilegeBrokerUser, system, 0x10),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeZIZISupervisorUser, hasPrivilegeZIZISupervisorUser, system,
            0x20),
        BIT(getSystemInfo, instanceSystemInfo, setPrivilegeAlltradesUser, hasPrivilegeAlltradesUser, system, 0x40),
        BIT(getAdminInfo, instanceAdminInfo, setPrivilegeInstall, hasPrivilegeInstall, admin, 0x01),
    };
#undef BIT
    // Each row gets a fresh set. The first test call adds the feature through a const getter, with
    // the bit clear, and the setter then works on that same feature.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATPFeatureSetInfo s;
        EXPECT_FALSE(r.test(s));
        r.set(s);
        EXPECT_TRUE(r.test(s));
        EXPECT_EQ(r.bit, r.word(s));
        for (auto* n = s.features().head; n != nullptr; n = n->next)
            EXPECT_FALSE(n->value->haveInfo());
    }

    // The none state has no row in the table, so it is checked as a pair with the all bit. Neither
    // setter gives the feature information.
    KVATPFeatureTradingInfo t;
    t.setContributionAll();
    EXPECT_FALSE(t.hasContributionNone());
    t.setContributionNone();
    EXPECT_TRUE(t.hasContributionNone());
    EXPECT_FALSE(t.haveInfo());
}

TEST(FeatureSetInfo, SetReplacesTheFeatureOfItsIdInPlace)
{
    KVATPFeatureSetInfo set;
    set.instanceAdminInfo().privileges(1);
    KVATPFeatureTradingInfo first;
    first.privileges(0x04);
    first.featureName("First");
    set.set(first);
    // Carries only a mask. If set merged the two instead of replacing the old one whole, the
    // privileges 0x04 and the name "First" would survive.
    KVATPFeatureTradingInfo second;
    second.contributionMask(0x02);
    set.set(second);
    // Two and not three: the second trading feature took the place of the first, behind the admin
    // feature.
    ASSERT_EQ(2u, set.features().count);
    EXPECT_EQ(KVATPFeatureInfo::ADMIN, set.features().head->value->featureId());
    const KVATPFeatureTradingInfo& t = set.getTradingInfo();
    EXPECT_EQ(0u, t.privileges());
    EXPECT_EQ(0x02u, t.contributionMask());
    EXPECT_TRUE(t.featureName().empty());
    EXPECT_TRUE(t.haveInfo());
}

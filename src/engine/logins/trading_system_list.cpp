/*
 * Builds, copies, prints and frees a login's set of trading systems. Construction and assignment
 * both end in build, which allocates the pointer array and passes each record to add. There the
 * record is copied into m_details, its feature list is filled from that copy, and a descriptor
 * goes into m_descriptions and the array. The three tables own their values under a common key,
 * while the array only borrows, so Cleanup takes down the dependent parts before the details.
 */
#include "engine/logins/trading_system_list.h"

#include "protocol/core/name_map.h"
#include "utilities/errors/errors.h"

#include <new>
#include <ostream>

namespace {

const char* const kListText = "Failed to allocate memory for trading system list";
const char* const kDetailsText = "Failed to allocate memory for trading system details";
const char* const kFeatureListText = "Failed to allocate memory for trading system feature lists";
const char* const kDescriptionText = "Failed to allocate memory for trading system description";

// Runs an allocating step; running out of memory becomes the list's error
// with the text of the step.
template <class Step>
auto Allocating(const char* text, Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, text);
    }
}

// The tables take int keys. Ids above the int range wrap to negative keys, 4294967295 to -1, yet
// distinct ids keep distinct keys.
int KeyOf(unsigned int tradingSystemId) { return static_cast<int>(tradingSystemId); }

void FeatureLine(std::ostream& os, unsigned short featureId, const KVATUString& text)
{
    os << "\t\t\t\t" << KVATPNameMap::FeatureSetToString(featureId) << "\t[" << text << "]\n";
}

}  // namespace

// The tables themselves may fail to allocate before the body runs: that is
// the list's failure too.
KVATITradingSystemList::KVATITradingSystemList(const KVTPtrSlist<KVATPTradingSystemDetails>& details)
try {
    try {
        build(details.count, details.head);
    } catch (...) {
        Cleanup();  // no destructor runs for a half-built list
        throw;
    }
} catch (const std::bad_alloc&) {
    throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, kListText);
}

KVATITradingSystemList::KVATITradingSystemList(const KVATITradingSystemList& other)
try {
    try {
        *this = other;
    } catch (...) {
        Cleanup();
        throw;
    }
} catch (const std::bad_alloc&) {
    throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, kListText);
}

KVATITradingSystemList& KVATITradingSystemList::operator=(const KVATITradingSystemList& other)
{
    // Without this test Cleanup would destroy the very records that are about to be copied.
    if (this == &other)
        return *this;
    Cleanup();
    // Borrows pointers to the other list's records, which that list keeps alive; gathering them
    // first gives build its count and its chain.
    KVTValSlist<const KVATPTradingSystemDetails*> order;
    Allocating(kListText,
               [&] { other.forEachDetails([&order](const KVATPTradingSystemDetails& d) { order.append(&d); }); });
    build(order.count, order.head);
    return *this;
}

KVATITradingSystemList::~KVATITradingSystemList() { Cleanup(); }

template <class Node>
void KVATITradingSystemList::build(unsigned int capacity, const Node* node)
{
    // The trailing () zeroes the slots, which provides the terminator. With capacity 3 and one
    // repeated id, 4 slots are made, 2 are filled and 2 stay null. The capacity must cover the
    // records walked, as add does not check it.
    m_systems.reset(Allocating(kListText, [capacity] { return new KVATI_TRADING_SYS_DESC*[capacity + 1](); }));
    for (; node != nullptr && node->value != nullptr; node = node->next)
        add(*node->value);
}

void KVATITradingSystemList::add(const KVATPTradingSystemDetails& details)
{
    const int key = KeyOf(details.tradingSystemId);
    // Details go in first and come out last, so a key missing here is missing from the other two
    // tables as well, and the inserts below cannot meet a duplicate.
    if (m_details.contains(key))
        return;

    std::unique_ptr<KVATPTradingSystemDetails> copy(
        Allocating(kDetailsText, [&details] { return new KVATPTradingSystemDetails(details); }));
    // The pointer is released only after the insert has succeeded; if the insert throws, copy
    // still owns the record and frees it.
    Allocating(kDetailsText, [&] { m_details.insertKeyAndValue(key, copy.get()); });
    const KVATPTradingSystemDetails* kept = copy.release();

    std::unique_ptr<KVATI_FEATURE_LIST_DESC> features(Allocating(kFeatureListText, [] {
        return new KVATI_FEATURE_LIST_DESC{0, nullptr};
    }));
    Allocating(kFeatureListText, [&] {
        kept->featureSetInfo.fill(*features);
        try {
            m_featureLists.insertKeyAndValue(key, features.get());
        } catch (...) {
            // The table did not take the list, so Cleanup would not find it; it is cleared here
            // before the unique_ptr deletes it.
            kept->featureSetInfo.clear(*features);
            throw;
        }
    });
    features.release();

    std::unique_ptr<KVATI_TRADING_SYS_DESC> sys(Allocating(kDescriptionText, [kept] {
        // Points at the stored copy's text, not the argument's, so it stays valid after the call;
        // an empty description becomes a null pointer.
        return new KVATI_TRADING_SYS_DESC{kept->tradingSystemId,
                                          kept->description.empty() ? nullptr : kept->description.c_str()};
    }));
    Allocating(kDescriptionText, [&] { m_descriptions.insertKeyAndValue(key, sys.get()); });
    // Ownership already sits with m_descriptions; the array gets a borrowed pointer.
    m_systems[m_count++] = sys.release();
}

void KVATITradingSystemList::Cleanup()
{
    m_systems.reset();
    m_count = 0;
    // clear needs both the details and the feature list, so this pass runs before either table is
    // emptied. A record can lack a list when add failed between the two inserts, hence the lookup.
    forEachDetails([this](const KVATPTradingSystemDetails& d) {
        KVATI_FEATURE_LIST_DESC* features = nullptr;
        if (m_featureLists.findValue(KeyOf(d.tradingSystemId), features))
            d.featureSetInfo.clear(*features);
    });
    m_descriptions.clearAndDestroy();
    m_featureLists.clearAndDestroy();
    m_details.clearAndDestroy();
}

template <class Visit>
void KVATITradingSystemList::forEachDetails(Visit visit) const
{
    // Walking a table changes nothing in it.
    DetailsTable::Iterator it(const_cast<DetailsTable&>(m_details));
    while (it())
        visit(*it.getKey().value);
}

const KVATPTradingSystemDetails* KVATITradingSystemList::getTSDetails(unsigned int tradingSystemId) const
{
    KVATPTradingSystemDetails* details = nullptr;
    m_details.findValue(KeyOf(tradingSystemId), details);
    return details;
}

bool KVATITradingSystemList::ContainsTSDetails(unsigned int tradingSystemId) const
{
    return m_details.contains(KeyOf(tradingSystemId));
}

KVATI_FEATURE_LIST_DESC* KVATITradingSystemList::getFeatureList(unsigned int tradingSystemId) const
{
    KVATI_FEATURE_LIST_DESC* features = nullptr;
    m_featureLists.findValue(KeyOf(tradingSystemId), features);
    return features;
}

KVATI_TRADING_SYS_DESC* KVATITradingSystemList::getSys(unsigned int index) const
{
    // After Cleanup the array is null, but the count is 0 then, so no index reaches it.
    return index < m_count ? m_systems[index] : nullptr;
}

void KVATITradingSystemList::writeToStream(std::ostream& os) const
{
    forEachDetails([&os](const KVATPTradingSystemDetails& d) {
        os << "\t\t" << d.tradingSystemId << "\t[" << d.description << "]\n";
        const KVATPFeatureSetInfo& set = d.featureSetInfo;
        const KVATPFeatureRFQInfo& rfq = set.getRFQInfo();
        if (rfq.haveInfo())
            FeatureLine(os, rfq.featureId(), KVATPNameMap::RFQPermissionsToString(rfq.permissions(), false));
        const KVATPFeatureIndicativePricingInfo& pricing = set.getIndicativePricingInfo();
        // Only bit 0 decides: permissions 0x3 print a line, 0x2 print none.
        if (pricing.haveInfo() && (pricing.permissions() & 0x1) != 0)
            FeatureLine(os, pricing.featureId(),
                        KVATPNameMap::IndicativePricingPermissionsToString(pricing.permissions(), false));
        const KVATPFeatureTradingInfo& trading = set.getTradingInfo();
        if (trading.haveInfo() && trading.privileges() != 0)
            FeatureLine(os, trading.featureId(), KVATPNameMap::TradingPrivilegesToString(trading.privileges(), false));
        // Tested apart from haveInfo and the privileges, so one trading system can show two lines
        // with the trading feature's id.
        if (trading.contributionMask() != 0)
            FeatureLine(os, trading.featureId(),
                        KVATPNameMap::ContributionMaskToString(trading.contributionMask(), false));
        const KVATPFeatureSystemInfo& system = set.getSystemInfo();
        if (system.haveInfo() && system.privileges() != 0)
            FeatureLine(os, system.featureId(), KVATPNameMap::SystemPrivilegesToString(system.privileges(), false));
        const KVATPFeatureAdminInfo& admin = set.getAdminInfo();
        if (admin.haveInfo() && admin.privileges() != 0)
            FeatureLine(os, admin.featureId(), KVATPNameMap::AdminPrivilegesToString(admin.privileges(), false));
    });
}

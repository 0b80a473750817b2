#pragma once
// KVATITradingSystemList: the trading systems that a login reply names, kept
// for the login and handed to the application in the shapes the interface
// wants: a null-terminated array of KVATI_TRADING_SYS_DESC pointers for the
// login callback, one KVATI_FEATURE_LIST_DESC per trading system, and the
// details themselves by trading system id.
//
// The list owns copies of the details and everything it hands out; the
// descriptors point into those copies and stay valid while the list lives
// and is not assigned to. A login reply that names one trading system twice
// keeps the first: the array then has no gap and the count is the number of
// systems kept.
//
// Allocation failures throw KVATUException KVATI_ERR_NO_MEMORY; an
// assignment that fails keeps what it had built. Not synchronised: the
// login's owner uses it on one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/session/trading_system_details.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class OMBX_EXPORT KVATITradingSystemList {
public:
    // Copies every details record of the list in order, up to a null entry.
    explicit KVATITradingSystemList(const KVTPtrSlist<KVATPTradingSystemDetails>& details);
    KVATITradingSystemList(const KVATITradingSystemList& other);
    // Rebuilt from the other list's details in its table order, so the array
    // may come out in another order than the other's.
    KVATITradingSystemList& operator=(const KVATITradingSystemList& other);
    virtual ~KVATITradingSystemList();

    // Frees the array, the descriptors, the feature lists and the details:
    // no systems and a count of 0.
    void Cleanup();

    // Null (or false) when the list holds no such trading system.
    const KVATPTradingSystemDetails* getTSDetails(unsigned int tradingSystemId) const;
    bool ContainsTSDetails(unsigned int tradingSystemId) const;
    KVATI_FEATURE_LIST_DESC* getFeatureList(unsigned int tradingSystemId) const;
    // The entry at index, null at or past the count.
    KVATI_TRADING_SYS_DESC* getSys(unsigned int index) const;
    // The null-terminated array; null after Cleanup.
    KVATI_TRADING_SYS_DESC** getSysList() const { return m_systems.get(); }
    unsigned int getCount() const { return m_count; }

    // For every trading system, "\t\t<id>\t[<description>]\n", then one
    // "\t\t\t\t<feature>\t[<text>]\n" line per feature with something to show.
    void writeToStream(std::ostream& os) const;

private:
    typedef KVATUIntDictionary<KVATPTradingSystemDetails*> DetailsTable;

    // A new array for capacity systems, then a copy of every record of the
    // nodes from `node` on, up to a null record.
    template <class Node>
    void build(unsigned int capacity, const Node* node);
    void add(const KVATPTradingSystemDetails& details);
    // Every details copy in the table's iteration order.
    template <class Visit>
    void forEachDetails(Visit visit) const;

    uint32_t m_count = 0;
    std::unique_ptr<KVATI_TRADING_SYS_DESC*[]> m_systems;
    KVATUIntDictionary<KVATI_TRADING_SYS_DESC*> m_descriptions;
    KVATUIntDictionary<KVATI_FEATURE_LIST_DESC*> m_featureLists;
    DetailsTable m_details;
};

#pragma once
// The latest market data of every instrument that trading systems report,
// kept so that the connections' field decoders can answer the application's
// decode calls long after the notification that carried a value:
//   KVATIMarketDataCache         one per manager: trading system -> its data;
//   KVATITradingSystemMarketData the instruments of one trading system by
//                                name, and the users on line with it;
//   KVATIInstrumentMarketData    one instrument: its values, its overrides,
//                                its availability records and the names of
//                                its compound instruments.
//
// Threads: any thread. The table of trading systems is used under the
// cache's lock, and a trading system's data lives as long as the cache.
// Every operation of a trading system's data runs under that trading
// system's lock: the updates (the dispatch), the lookups, the users on line
// and the clearing that follows the last deregistration. A reference to an
// instrument's data holds until its trading system's last user goes off
// line; a caller on a thread other than the dispatching one holds the
// trading system's lock (lock()) for as long as it uses it, as decoding
// does.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "engine/caches/instrument_availability.h"
#include "engine/caches/override_cache.h"
#include "platform/export.h"
#include "protocol/core/field_value.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/instrument.h"
#include "utilities/concurrency/locks.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/containers/name_index.h"
#include "utilities/text/string_value.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

class OMBX_EXPORT KVATIInstrumentMarketData {
public:
    // ByteStream of INST_SPEC
    static constexpr unsigned short COMPOUND_INST_LIST = KVATPMarketDataFieldIds::COMPOUND_INST_LIST;
    static constexpr unsigned short INST_SPEC = KVATPFieldIds::INST_SPEC;  // ByteStream holding INSTNAME

    explicit KVATIInstrumentMarketData(const char* name);
    KVATIInstrumentMarketData(const KVATIInstrumentMarketData&) = delete;
    KVATIInstrumentMarketData& operator=(const KVATIInstrumentMarketData&) = delete;
    ~KVATIInstrumentMarketData();

    const KVATUString& name() const { return m_name; }

    // Each stores the value(s): true when a stored value changed.
    bool update(const KVATPFieldValue& value);
    bool update(const KVATI_INSTRUMENT_DATA_DESC& data);
    // Stores every descriptor up to the first null entry. True only when
    // each changed a value; a COMPOUND_INST_LIST also replaces the compound
    // names with those its INST_SPEC entries give (none when it holds no
    // list) and is then stored again, which decides the result. A compound
    // list that cannot be read (cut short, or declaring more fields than it
    // holds) leaves no compound names and is stored all the same.
    bool update(const KVTPtrSlist<KVATI_FIELD_DESC>& fields);
    // Stores the out-of-band values up to the first null entry, except the
    // override fields (488-497), and notes which availability sides changed.
    // The result is whether the last value stored changed.
    bool updateOOB(const KVTPtrSlist<KVATPFieldValue>& values);

    // Decodes the availability sides that changed since the last call and
    // fills `out` as `viewer` sees it: the name, the twenty tiers and the
    // four changed flags. A malformed stored report throws KVATUException
    // once; its side is then reported as reset.
    void calculateAvailability(const KVATPTSSessionId& viewer, KVATI_MARKET_AVAILABILITY_DESC& out);

    bool contains(unsigned short id) const;
    // The stored value; null when there is none.
    const KVATPFieldValue* field(unsigned short id) const;
    // The session's override when it has one for the field, else the stored value.
    bool contains(unsigned short id, const KVATPTSSessionId& session) const;
    const KVATPFieldValue* field(unsigned short id, const KVATPTSSessionId& session) const;

    // As KVATIOverrideCache has them, on the instrument's overrides (made
    // empty on first use).
    bool hasOverrideFields(const KVATPTSSessionId& session);
    bool processOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out, const KVATI_INSTRUMENT_DATA_DESC& in,
                               const KVATPTSSessionId& session);
    void releaseOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out);
    // The instrument's overrides, made empty on first use.
    KVATIOverrideCache& overrides();

    // Exactly among the names of the last COMPOUND_INST_LIST.
    bool hasCompoundInstrument(const KVATUString& name) const;

private:
    // Replaces the compound names with those of a COMPOUND_INST_LIST.
    void takeCompoundNames(const KVATI_FIELD_DESC& d);

    KVATUString m_name;
    KVATPInstrument m_values;
    std::unique_ptr<KVATIOverrideCache> m_overrides;
    std::unique_ptr<KVATIInstrumentAvailability> m_availability;
    // By KVATIInstrumentAvailability::Side: bid, ask, sell, buy.
    bool m_availabilityChanged[KVATIInstrumentAvailability::SIDES] = {false, false, false, false};
    KVSList<KVATUString> m_compoundInstruments;
};

class OMBX_EXPORT KVATITradingSystemMarketData {
public:
    // An instrument whose data cannot be had: its name (empty for a null name).
    class OMBX_EXPORT InstrumentNameUnknown : public std::exception {
    public:
        explicit InstrumentNameUnknown(const char* name) : m_name(name ? name : "") {}
        const char* what() const noexcept override { return m_name.c_str(); }

    private:
        std::string m_name;
    };

    // The two switches are the preferences OOBMarketDataCacheEnabled and
    // AllMarketDataCacheEnabled as the manager read them.
    KVATITradingSystemMarketData(bool oobCacheEnabled, bool allCacheEnabled);
    KVATITradingSystemMarketData(const KVATITradingSystemMarketData&) = delete;
    KVATITradingSystemMarketData& operator=(const KVATITradingSystemMarketData&) = delete;
    ~KVATITradingSystemMarketData();

    // Finds or creates the instrument and stores the value in it.
    bool update(const KVATUString& name, const KVATPFieldValue& value);
    // With either switch on, finds or creates the named instrument and stores
    // the out-of-band values (OOB switch) and the data's fields (all switch):
    // true when either changed a value. Nothing is stored, false, with both
    // switches off or without a name.
    bool update(const KVATI_INSTRUMENT_DATA_DESC& data, const KVTPtrSlist<KVATPFieldValue>& oobValues);
    // Finds or creates the instrument whatever the switches and stores the
    // fields; false without a name.
    bool update(const char* name, const KVTPtrSlist<KVATI_FIELD_DESC>& fields);

    // The instrument's data, created empty on first request. Throws
    // InstrumentNameUnknown for a null name or when it cannot be created.
    KVATIInstrumentMarketData& getInstrumentByName(const char* name);

    void registerUserOnline(const KVATUString& userName);
    // When no user is left on line, deletes every instrument's data.
    void deregisterUserOnline(const KVATUString& userName);

    bool oobCacheEnabled() const { return m_oobCacheOn; }
    bool allCacheEnabled() const { return m_allCacheOn; }
    // The trading system's lock (recursive).
    KVMutexLock& lock() { return m_lock; }

private:
    typedef KVATUStringDictionary<KVATIInstrumentMarketData*> Instruments;
    struct NameOf {
        std::string_view operator()(const KVATIInstrumentMarketData& i) const
        {
            return std::string_view(i.name().c_str(), i.name().length());
        }
    };

    void clear();

    // The table owns the instruments and keeps their order; the index finds
    // them by the names they carry without walking a bucket. Both change
    // together.
    Instruments m_instruments;
    KVATUNameIndex<KVATIInstrumentMarketData, NameOf> m_index;
    KVTValHashSet<KVATUString> m_usersOnline;
    KVMutexLock m_lock;  // guards the instruments and m_usersOnline
    bool m_oobCacheOn;
    bool m_allCacheOn;
};

class OMBX_EXPORT KVATIMarketDataCache {
public:
    // The switches every trading system's data is built with.
    KVATIMarketDataCache(bool oobCacheEnabled, bool allCacheEnabled);
    KVATIMarketDataCache(const KVATIMarketDataCache&) = delete;
    KVATIMarketDataCache& operator=(const KVATIMarketDataCache&) = delete;
    ~KVATIMarketDataCache();

    // The trading system's data, created empty on first request.
    KVATITradingSystemMarketData& getCacheByTSID(unsigned int tradingSystemId);
    // The update of the data of the instrument data's trading system.
    bool update(const KVATI_INSTRUMENT_DATA_DESC& data, const KVTPtrSlist<KVATPFieldValue>& oobValues);
    bool update(const char* name, unsigned int tradingSystemId, const KVTPtrSlist<KVATI_FIELD_DESC>& fields);

private:
    KVMutexLock m_lock;  // guards m_systems
    KVATUIntDictionary<KVATITradingSystemMarketData*> m_systems;
    bool m_oobCacheOn;
    bool m_allCacheOn;
};

/*
 * An update picks the trading system by id, then the instrument by name, creating either on first
 * use, and ends in the instrument's field set. While storing, the instrument also keeps the names
 * found in a compound list and marks the availability sides that changed. Availability reports
 * stay encoded until calculateAvailability asks for them. Reads given a session look at the
 * overrides before the stored values. A trading system's updates hold its lock from lookup to
 * store, because the last user's deregistration deletes the instruments.
 */
#include "engine/caches/market_data_cache.h"

#include "engine/caches/cached_field_lists.h"
#include "utilities/errors/errors.h"

#include <new>

// ---------------------------------------------------------------- an instrument

KVATIInstrumentMarketData::KVATIInstrumentMarketData(const char* name)
    : m_name(name ? name : ""), m_values(m_name, false)
{
}

KVATIInstrumentMarketData::~KVATIInstrumentMarketData() = default;

bool KVATIInstrumentMarketData::update(const KVATPFieldValue& value) { return m_values.update(value); }

bool KVATIInstrumentMarketData::update(const KVATI_INSTRUMENT_DATA_DESC& data) { return m_values.update(data); }

bool KVATIInstrumentMarketData::update(const KVTPtrSlist<KVATI_FIELD_DESC>& fields)
{
    // An empty list, or one whose first entry is null, returns true, since nothing clears the
    // result.
    bool result = true;
    for (const KVSListNode<KVATI_FIELD_DESC*>* n = fields.head; n != nullptr && n->value != nullptr; n = n->next) {
        const KVATI_FIELD_DESC& d = *n->value;
        if (!m_values.update(d))
            result = false;
        if (d.id == COMPOUND_INST_LIST) {
            takeCompoundNames(d);
            result = m_values.update(d);
        }
    }
    return result;
}

void KVATIInstrumentMarketData::takeCompoundNames(const KVATI_FIELD_DESC& d)
{
    // The old names go before the new list is read and the new ones gather in a local list, so a
    // list that breaks off after two good names leaves none instead of two.
    m_compoundInstruments.clear();
    KVSList<KVATUString> names;
    try {
        KVATIForEachCachedListField(d, [&](const KVATPField& entry) {
            if (entry.Id() != INST_SPEC)
                return;
            KVATIForEachInnerListField(entry, [&](const KVATPField& f) {
                if (f.Id() != KVATPInstrument::INSTNAME)
                    return;
                if (const char* text = KVATPStringOrNull(f))
                    names.append(KVATUString(text));
            });
        });
    } catch (const KVATUException&) {
        // A list that cannot be read names no compound instrument. It is in
        // the error log; the update, and the notification that carries it,
        // go on.
        return;
    }
    m_compoundInstruments = std::move(names);
}

bool KVATIInstrumentMarketData::updateOOB(const KVTPtrSlist<KVATPFieldValue>& values)
{
    bool result = false;
    for (const KVSListNode<KVATPFieldValue*>* n = values.head; n != nullptr && n->value != nullptr; n = n->next) {
        const KVATPFieldValue& v = *n->value;
        if (KVATIOverrideCache::IsOverrideField(v.id()))
            continue;
        result = m_values.update(v);
        // The mark stays until calculateAvailability takes it, so a changed bid report is still
        // decoded when a later value in the same list makes the result false.
        const int side = KVATIInstrumentAvailability::SideOf(v.id());
        if (side >= 0 && result)
            m_availabilityChanged[side] = true;
    }
    return result;
}

void KVATIInstrumentMarketData::calculateAvailability(const KVATPTSSessionId& viewer,
                                                      KVATI_MARKET_AVAILABILITY_DESC& out)
{
    if (!m_availability)
        m_availability.reset(new KVATIInstrumentAvailability());
    // Indexed by Side like m_availabilityChanged, so the order must stay bid, ask, sell, buy;
    // otherwise one side's mark would decode another side's report.
    static const unsigned short fields[KVATIInstrumentAvailability::SIDES] = {
        KVATIInstrumentAvailability::BID_AVAILABILITY, KVATIInstrumentAvailability::ASK_AVAILABILITY,
        KVATIInstrumentAvailability::SELL_AVAILABILITY, KVATIInstrumentAvailability::BUY_AVAILABILITY};
    for (int side = 0; side < KVATIInstrumentAvailability::SIDES; ++side) {
        // The caller gets the mark as it stood before this call clears it. With only the ask side
        // marked, changed is set to 0, 1, 0, 0 and one report is decoded; calling again without an
        // update sets four zeros and uses the records decoded earlier.
        out.changed[side] = m_availabilityChanged[side] ? 1 : 0;
        if (!m_availabilityChanged[side])
            continue;
        // Cleared first: a report that fails to decode is not tried again.
        m_availabilityChanged[side] = false;
        // If this throws, the sides not yet reached keep their marks and are decoded by the next
        // call.
        if (const KVATPFieldValue* v = m_values.field(fields[side]))
            m_availability->decode(*v);
    }
    // Points into this instrument, so the name in out holds only as long as the instrument does.
    out.instrumentName = m_name.c_str();
    m_availability->calculateAvailability(viewer, out);
}

bool KVATIInstrumentMarketData::contains(unsigned short id) const { return m_values.contains(id); }

const KVATPFieldValue* KVATIInstrumentMarketData::field(unsigned short id) const { return m_values.field(id); }

bool KVATIInstrumentMarketData::contains(unsigned short id, const KVATPTSSessionId& session) const
{
    if (m_overrides && m_overrides->contains(id, session))
        return true;
    return m_values.contains(id);
}

const KVATPFieldValue* KVATIInstrumentMarketData::field(unsigned short id, const KVATPTSSessionId& session) const
{
    // The test comes first because KVATIOverrideCache::field throws for a session without override
    // data.
    if (m_overrides && m_overrides->contains(id, session))
        return m_overrides->field(id, session);
    return m_values.field(id);
}

KVATIOverrideCache& KVATIInstrumentMarketData::overrides()
{
    if (!m_overrides)
        m_overrides.reset(new KVATIOverrideCache(m_name.c_str()));
    return *m_overrides;
}

bool KVATIInstrumentMarketData::hasOverrideFields(const KVATPTSSessionId& session)
{
    return overrides().hasOverrideFields(session);
}

bool KVATIInstrumentMarketData::processOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out,
                                                      const KVATI_INSTRUMENT_DATA_DESC& in,
                                                      const KVATPTSSessionId& session)
{
    return overrides().processOverrideFields(out, in, session);
}

void KVATIInstrumentMarketData::releaseOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out)
{
    overrides().releaseOverrideFields(out);
}

bool KVATIInstrumentMarketData::hasCompoundInstrument(const KVATUString& name) const
{
    for (const KVSListNode<KVATUString>* n = m_compoundInstruments.head; n != nullptr; n = n->next) {
        if (n->value == name)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- a trading system

KVATITradingSystemMarketData::KVATITradingSystemMarketData(bool oobCacheEnabled, bool allCacheEnabled)
    : m_oobCacheOn(oobCacheEnabled), m_allCacheOn(allCacheEnabled)
{
}

KVATITradingSystemMarketData::~KVATITradingSystemMarketData() { clear(); }

KVATIInstrumentMarketData& KVATITradingSystemMarketData::getInstrumentByName(const char* name)
{
    if (name == nullptr)
        throw InstrumentNameUnknown(nullptr);
    // Two threads asking for the same new name get the same instrument. The updates already hold
    // this lock when they call, so it must be recursive.
    KVMutexLockGuard guard(m_lock);
    if (KVATIInstrumentMarketData* found = m_index.find(std::string_view(name)))
        return *found;
    try {
        std::unique_ptr<KVATIInstrumentMarketData> created(new KVATIInstrumentMarketData(name));
        // Room in the index is made while neither container knows the instrument; should memory
        // run out here, created deletes it and the two still agree.
        m_index.reserveOne();
        // The index says the name is new: the table need not walk its bucket.
        m_instruments.insertAbsentKeyAndValue(created->name(), created.get());
        m_index.insert(created.get());
        return *created.release();
    } catch (const std::bad_alloc&) {
        throw InstrumentNameUnknown(name);
    }
}

bool KVATITradingSystemMarketData::update(const KVATUString& name, const KVATPFieldValue& value)
{
    KVMutexLockGuard guard(m_lock);
    return getInstrumentByName(name.c_str()).update(value);
}

bool KVATITradingSystemMarketData::update(const KVATI_INSTRUMENT_DATA_DESC& data,
                                          const KVTPtrSlist<KVATPFieldValue>& oobValues)
{
    // Tested before the lookup, so a call that would store nothing creates no instrument either.
    if ((!m_oobCacheOn && !m_allCacheOn) || data.name == nullptr)
        return false;
    KVMutexLockGuard guard(m_lock);
    KVATIInstrumentMarketData& instrument = getInstrumentByName(data.name);
    bool changed = false;
    if (m_oobCacheOn)
        changed = instrument.updateOOB(oobValues);
    // The update stands left of the ||, so the data is stored even when the out-of-band values
    // have already changed something.
    if (m_allCacheOn)
        changed = instrument.update(data) || changed;
    return changed;
}

bool KVATITradingSystemMarketData::update(const char* name, const KVTPtrSlist<KVATI_FIELD_DESC>& fields)
{
    if (name == nullptr)
        return false;
    KVMutexLockGuard guard(m_lock);
    return getInstrumentByName(name).update(fields);
}

void KVATITradingSystemMarketData::registerUserOnline(const KVATUString& userName)
{
    KVMutexLockGuard guard(m_lock);
    m_usersOnline.insert(userName);
}

void KVATITradingSystemMarketData::deregisterUserOnline(const KVATUString& userName)
{
    KVMutexLockGuard guard(m_lock);
    m_usersOnline.remove(userName);
    // Tested whether or not the name was registered. References obtained from getInstrumentByName
    // end here once nobody is on line.
    if (m_usersOnline.entryCount == 0)
        clear();
}

// Takes no lock itself: deregisterUserOnline already holds it, and by the time the destructor runs
// no other thread may use the object.
void KVATITradingSystemMarketData::clear()
{
    // The index goes first, as it finds instruments by the names they carry and must not outlive
    // them.
    m_index.clear();
    m_instruments.clearAndDestroy();
}

// ---------------------------------------------------------------- every trading system

KVATIMarketDataCache::KVATIMarketDataCache(bool oobCacheEnabled, bool allCacheEnabled)
    : m_oobCacheOn(oobCacheEnabled), m_allCacheOn(allCacheEnabled)
{
}

KVATIMarketDataCache::~KVATIMarketDataCache() { m_systems.clearAndDestroy(); }

KVATITradingSystemMarketData& KVATIMarketDataCache::getCacheByTSID(unsigned int tradingSystemId)
{
    KVMutexLockGuard guard(m_lock);
    // The table's keys are int; ids above 2147483647 become negative, 4294967295 for instance -1,
    // and distinct ids still give distinct keys.
    const int key = static_cast<int>(tradingSystemId);
    KVATITradingSystemMarketData* data = nullptr;
    if (m_systems.findValue(key, data))
        return *data;
    std::unique_ptr<KVATITradingSystemMarketData> created(new KVATITradingSystemMarketData(m_oobCacheOn, m_allCacheOn));
    m_systems.insertKeyAndValue(key, created.get());
    return *created.release();
}

bool KVATIMarketDataCache::update(const KVATI_INSTRUMENT_DATA_DESC& data, const KVTPtrSlist<KVATPFieldValue>& oobValues)
{
    // The cache's lock is free again before the trading system's update starts, so a long update
    // does not block lookups of other systems. The reference stays good because entries leave
    // m_systems only in the destructor.
    return getCacheByTSID(data.tradingSystemId).update(data, oobValues);
}

bool KVATIMarketDataCache::update(const char* name, unsigned int tradingSystemId,
                                  const KVTPtrSlist<KVATI_FIELD_DESC>& fields)
{
    return getCacheByTSID(tradingSystemId).update(name, fields);
}

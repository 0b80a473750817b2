/*
 * Keeps an instrument's field values in a table indexed by slot, with slots given out by one
 * mapping shared by the process. A descriptor passes the optional id check, gets its slot from
 * MapFieldToIndex, and then updates the held value, replaces it or creates one. The other update
 * overloads, copying and assignment all reduce to that path. The table owns the values through raw
 * pointers, so each change to a slot must keep m_held in step. The lock covers the mapping alone,
 * not the values.
 */
#include "protocol/trading-data/instrument.h"

#include "protocol/core/field_value.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/concurrency/locks.h"
#include "utilities/errors/errors.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace {

// The fields whose slots come first, in slot order from 1.
constexpr int kFirstFields[] = {
    KVATPMarketDataFieldIds::DESCRIPTION,
    KVATPMarketDataFieldIds::COUPON,
    KVATPMarketDataFieldIds::MAT_DATE,
    KVATPMarketDataFieldIds::ISSUE_DATE,
    KVATPMarketDataFieldIds::AUCTION_DATE,
    KVATPMarketDataFieldIds::ANNOUNCEMENT_DATE,
    KVATPMarketDataFieldIds::CUSIP,
    KVATPMarketDataFieldIds::FIRST_COUPON,
    KVATPMarketDataFieldIds::INST_CLASSIFICATION,
    KVATPMarketDataFieldIds::SQ_INST_LABEL,
    KVATPMarketDataFieldIds::SQ_BENCHMARK_KEY_LABEL,
    KVATPMarketDataFieldIds::DISPLAY_PROPERTIES,
    KVATPMarketDataFieldIds::INSTRUMENT_CHAIN,
    KVATPMarketDataFieldIds::CHAIN_PARENT_LIST,
};

constexpr int kMaxFieldId = 0xFFFF;
// Field id to slot: one entry per id, growing to id + 16; slot to field id:
// 256 entries, growing to slot + 32.
constexpr uint32_t kFieldEntries = 0xFFFF;
constexpr uint32_t kFieldGrowth = 16;
constexpr uint32_t kSlotEntries = 256;
constexpr uint32_t kSlotGrowth = 32;

// The process-wide mapping between field ids and slots.
struct Mapping {
    KVMutexLock lock;
    std::unique_ptr<KVIntArray<int>> fieldToIndex;
    std::unique_ptr<KVIntArray<int>> indexToField;
    int nextIndex = 1;  // slot 0 is never handed out
    bool firstCall = true;

    // Runs without the lock: the object is a function-local static, which the language lets one
    // thread build while others wait.
    Mapping() { reset(); }
    void reset()
    {
        fieldToIndex.reset(new KVIntArray<int>(kFieldEntries, kFieldGrowth));
        indexToField.reset(new KVIntArray<int>(kSlotEntries, kSlotGrowth));
        nextIndex = 1;
        firstCall = true;
    }
    // REQUIRES: the lock is held.
    int slotOf(int id)
    {
        const uint32_t key = static_cast<uint32_t>(id);
        // Zero means the id has no slot yet, so numbering starts at 1. With slots 1 to 14 taken, a
        // new id finds 0 here, gets 15, and nextIndex becomes 16.
        const int known = (*fieldToIndex)[key];
        if (known != 0 && nextIndex > 1)
            return known;
        const int slot = nextIndex++;
        fieldToIndex->store(key, slot);
        indexToField->store(static_cast<uint32_t>(slot), id);
        return slot;
    }
};

Mapping& TheMapping()
{
    static Mapping mapping;
    return mapping;
}

}  // namespace

// Stated in the negative: true skips the check. Atomic, because threads may update instruments
// while another switches it.
std::atomic<bool> KVATPInstrument::sm_dontCheckFieldIsValid{true};

// ---------------------------------------------------------------- mapping

int KVATPInstrument::MapFieldToIndex(int id)
{
    // Slot 0 holds no value: an id outside the 16-bit range has none.
    if (id < 0 || id > kMaxFieldId)
        return 0;
    Mapping& m = TheMapping();
    KVMutexLockGuard guard(m.lock);
    // The reserved fields are entered before the requested id is looked up. If the first call asks
    // for CUSIP, the loop gives it slot 7 and the lookup below finds it; an id outside the list
    // gets 15.
    if (m.firstCall) {
        m.firstCall = false;
        for (int first : kFirstFields)
            m.slotOf(first);
    }
    // contains, field and remove come here too, so merely asking about an unseen id uses up a
    // slot.
    return m.slotOf(id);
}

int KVATPInstrument::MapIndexToField(int slot)
{
    if (slot < 0)
        return 0;
    Mapping& m = TheMapping();
    KVMutexLockGuard guard(m.lock);
    return (*m.indexToField)[static_cast<uint32_t>(slot)];
}

void KVATPInstrument::ResetMapping()
{
    Mapping& m = TheMapping();
    KVMutexLockGuard guard(m.lock);
    m.reset();
}

void KVATPInstrument::enableFieldChecking(bool on) { sm_dontCheckFieldIsValid = !on; }

// ---------------------------------------------------------------- life

KVATPInstrument::KVATPInstrument(const char* name, bool fullImage, unsigned int /*unused*/)
    : m_name(name != nullptr ? name : ""), m_fullImage(fullImage)
{
}

KVATPInstrument::KVATPInstrument(const KVATUString& name, bool fullImage, unsigned int /*unused*/)
    : m_name(name), m_fullImage(fullImage)
{
}

KVATPInstrument::KVATPInstrument(const KVATPInstrument& other) : m_name(other.m_name), m_fullImage(other.m_fullImage)
{
    try {
        update(other);
    } catch (...) {
        clear();  // the destructor does not run for a half-built copy
        throw;
    }
}

KVATPInstrument& KVATPInstrument::operator=(const KVATPInstrument& other)
{
    // Self-assignment is skipped because clear would delete the values about to be read.
    if (this != &other) {
        clear();
        update(other);
    }
    return *this;
}

KVATPInstrument::~KVATPInstrument() { clear(); }

void KVATPInstrument::clear()
{
    if (m_values) {
        for (uint32_t slot = 0; slot < m_values->capacity(); ++slot)
            delete (*m_values)[slot];
        m_values.reset();
    }
    m_held = 0;
}

KVATPFieldValue* KVATPInstrument::at(int slot) const
{
    // Slot 0 is the answer for an id out of range; treating it as empty spares the callers a test.
    return (m_values && slot > 0) ? (*m_values)[static_cast<uint32_t>(slot)] : nullptr;
}

bool KVATPInstrument::remove(unsigned int id)
{
    if (id > static_cast<unsigned int>(kMaxFieldId))
        return false;
    const int slot = MapFieldToIndex(static_cast<int>(id));
    KVATPFieldValue* held = at(slot);
    if (held == nullptr)
        return false;
    delete held;
    // The slot is nulled at once, otherwise clear would delete the same value again.
    m_values->store(static_cast<uint32_t>(slot), nullptr);
    --m_held;
    return true;
}

// ---------------------------------------------------------------- updates

bool KVATPInstrument::update(const KVATI_FIELD_DESC& d)
{
    // Refusing comes before the mapping, so a refused id takes no slot.
    if (!sm_dontCheckFieldIsValid && !KVATPProtocol::Instance().IsValidMarketDataField(d.id))
        return false;
    const int slot = MapFieldToIndex(d.id);
    if (KVATPFieldValue* held = at(slot)) {
        if (static_cast<unsigned int>(held->type()) == d.type)
            return held->update(d.value);
        // The old value leaves the table before the new one is created. If creation throws or
        // yields nothing, the slot is empty and m_held still matches.
        delete held;
        m_values->store(static_cast<uint32_t>(slot), nullptr);
        --m_held;
    }
    std::unique_ptr<KVATPFieldValue> value(KVATPFieldValue::create(d));
    if (!value)
        return true;  // no value class for the type: the slot stays empty
    if (!m_values)
        m_values.reset(new KVIntArray<KVATPFieldValue*>(INITIAL_SLOTS, GROWTH));
    // The unique_ptr keeps ownership until the store has succeeded, since growing the table can
    // fail. Storing slot 70 in a new table of 64 grows it to 86.
    m_values->store(static_cast<uint32_t>(slot), value.get());
    value.release();
    ++m_held;
    return true;
}

bool KVATPInstrument::update(const KVATPFieldValue& v) { return update(v.field()); }

bool KVATPInstrument::update(const KVATPInstrument& other)
{
    m_name = other.m_name;
    bool changed = false;
    // update stands left of the || so that it runs for each value; the other way round, the first
    // change would stop the rest from being applied.
    other.forEachValue([&](const KVATPFieldValue& v) { changed = update(v) || changed; });
    return changed;
}

bool KVATPInstrument::update(const KVATI_INSTRUMENT_DATA_DESC& d)
{
    bool changed = false;
    if (d.fields != nullptr)
        for (uint32_t i = 0; i < d.numFields; ++i)
            changed = update(d.fields[i]) || changed;
    return changed;
}

// ---------------------------------------------------------------- copies out

void KVATPInstrument::populate(KVATI_INSTRUMENT_DATA_DESC& d) const
{
    // The descriptor's count is 16 bits wide.
    const uint32_t count = std::min<uint32_t>(m_held, 0xFFFF);
    // Ids 0 to 65535 allow 65536 values, one more than the count can express; without the cap that
    // number would be cast to 0.
    KVATI_FIELD_DESC* fields = nullptr;
    if (count > 0) {
        fields = static_cast<KVATI_FIELD_DESC*>(std::malloc(count * sizeof(KVATI_FIELD_DESC)));
        if (fields == nullptr)
            throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                                 KVATUErrStr("Failed to copy instrument fields, count ") + count);
        uint32_t i = 0;
        forEachValue([&](const KVATPFieldValue& v) {
            // Keeps the copy inside the array when the count was capped.
            if (i < count)
                fields[i++] = v.field();
        });
    }
    // Written only after the allocation has succeeded, so a throw leaves d as it was.
    d.name = m_name.c_str();
    d.numFields = static_cast<uint16_t>(count);
    d.fields = fields;
}

void KVATPInstrument::release(KVATI_INSTRUMENT_DATA_DESC& d) const
{
    // free matches the malloc in populate and accepts null, so an empty or already released
    // descriptor may be passed.
    std::free(d.fields);
    d.fields = nullptr;
    d.numFields = 0;
}

bool KVATPInstrument::contains(unsigned short id) const { return at(MapFieldToIndex(id)) != nullptr; }

const KVATPFieldValue* KVATPInstrument::field(unsigned short id) const { return at(MapFieldToIndex(id)); }

bool KVATPInstrument::operator==(const KVATPInstrument& other) const { return m_name == other.m_name; }

std::ostream& operator<<(std::ostream& os, const KVATPInstrument& i)
{
    KVATI_INSTRUMENT_DATA_DESC d{};
    i.populate(d);
    for (uint32_t k = 0; k < d.numFields; ++k)
        os << KVATPField(d.fields[k]) << '\n';
    i.release(d);
    return os;
}

#pragma once
// KVATPInstrument: the current market-data values of one instrument, its
// name and one typed value (KVATPFieldValue) per field id. Updates merge field
// by field and say whether anything changed; the values can be copied into a
// notify message or into a KVATI_INSTRUMENT_DATA_DESC (the members that take
// a notify message are defined beside it, in
// protocol/trading/notify_message_values.cpp). The engine's market-data and
// override caches keep instruments by name.
//
// Values sit in a dense table of slots. The slot of a field id comes from one
// process-wide mapping that hands out the next slot the first time any
// instrument meets an id, and keeps it for the life of the process; slots 1
// to 14 are those of the descriptive fields (DESCRIPTION first,
// CHAIN_PARENT_LIST last). Values are listed in slot order.
//
// The mapping is guarded by its own lock, so instruments may be used from
// several threads; one instrument is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>

class KVATPFieldValue;
class KVATPNotifyMessage;

class OMBX_EXPORT KVATPInstrument : public KVATPFieldIds {
public:
    // A new table holds this many slots and grows to the slot stored + GROWTH.
    static constexpr uint32_t INITIAL_SLOTS = 64;
    static constexpr uint32_t GROWTH = 16;

    // No values yet. `fullImage`: the updates that fill a notify message end
    // by appending every value held. The last argument is not used.
    KVATPInstrument(const char* name, bool fullImage, unsigned int unused = 0);
    KVATPInstrument(const KVATUString& name, bool fullImage, unsigned int unused = 0);
    // The name, the full-image flag and a value of its own for every value
    // of `other`.
    KVATPInstrument(const KVATPInstrument& other);
    // Clears, then takes the name and every value of `other`; keeps its own
    // full-image flag.
    KVATPInstrument& operator=(const KVATPInstrument& other);
    ~KVATPInstrument();

    // Deletes every value and the table; the next value makes a new one.
    void clear();
    // Deletes the value of `id`: true when there was one.
    bool remove(unsigned int id);

    // Each answers true when anything changed. With field checking on, an id
    // that is not a market-data field is refused (false, nothing changed).
    // A value of the same wire type is updated in place; one of another type
    // is replaced; a type without a value class stores nothing, and counts
    // as a change.
    bool update(const KVATI_FIELD_DESC& d);
    // The same; a change appends the descriptor's field to `m` (a value that
    // cannot be written, such as bytes behind a null pointer, is not).
    bool update(const KVATI_FIELD_DESC& d, KVATPNotifyMessage& m);
    bool update(const KVATPFieldValue& v);
    bool update(const KVATPFieldValue& v, KVATPNotifyMessage& m);
    // Takes the other's name, then applies its values in slot order.
    bool update(const KVATPInstrument& other);
    // Appends INSTNAME with this instrument's name, then applies the other's
    // values, appending the changed ones; a full-image instrument appends
    // every value held instead and answers true.
    bool update(const KVATPInstrument& other, KVATPNotifyMessage& m);
    // Applies the descriptors in array order (none for a null array).
    bool update(const KVATI_INSTRUMENT_DATA_DESC& d);
    // INSTNAME, then each descriptor, appending the changed ones; a
    // full-image instrument then appends every value held (so a changed value
    // appears twice) and answers true.
    bool update(const KVATI_INSTRUMENT_DATA_DESC& d, KVATPNotifyMessage& m);

    // One field per value held, in slot order.
    void populateAllFields(KVATPNotifyMessage& m) const;
    // INSTNAME, then one field per value held.
    void populate(KVATPNotifyMessage& m) const;
    // Points d.name at this instrument's name and d.fields at a new array
    // (std::malloc, null when no value is held) of every value's descriptor;
    // texts and bytes point into the values, which must outlive `d`. Memory
    // running out throws KVATUException 10003. The trading system is not
    // touched.
    void populate(KVATI_INSTRUMENT_DATA_DESC& d) const;
    // Frees the array populate made; the count is 0 and the array null.
    void release(KVATI_INSTRUMENT_DATA_DESC& d) const;

    bool contains(unsigned short id) const;
    // The value held for `id`; null when there is none.
    const KVATPFieldValue* field(unsigned short id) const;

    // Names equal (exactly); the values are not compared.
    bool operator==(const KVATPInstrument& other) const;

    // Switches the market-data check of update on (true) or off (false,
    // the initial state); process-wide.
    static void enableFieldChecking(bool on);

private:
    friend class KVATPInstrumentSlotsProbe;  // tests read and reset the mapping

    // The slot of a field id, handed out on first use (under the mapping's lock).
    static int MapFieldToIndex(int id);
    // The field id of a slot; 0 for a slot never handed out.
    static int MapIndexToField(int slot);
    // Forgets every slot handed out; for tests only, while no instrument holds values.
    static void ResetMapping();

    // The value in `slot`, null when none or beyond the table.
    KVATPFieldValue* at(int slot) const;
    // Calls fn(const KVATPFieldValue&) for every value held, in slot order.
    template <class Fn>
    void forEachValue(Fn fn) const;
    // Appends the value's field to `m`.
    static void appendTo(KVATPNotifyMessage& m, const KVATPFieldValue& v);
    static void appendName(KVATPNotifyMessage& m, const KVATUString& name);

    KVATUString m_name;
    std::unique_ptr<KVIntArray<KVATPFieldValue*>> m_values;  // null after clear
    uint32_t m_held = 0;
    bool m_fullImage;

    static std::atomic<bool> sm_dontCheckFieldIsValid;
};

template <class Fn>
inline void KVATPInstrument::forEachValue(Fn fn) const
{
    if (!m_values)
        return;
    for (uint32_t slot = 0; slot < m_values->capacity(); ++slot)
        if (const KVATPFieldValue* v = (*m_values)[slot])
            fn(*v);
}

// Every value held, in slot order, as the field printer prints its field,
// one a line; the name is not printed.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPInstrument& i);

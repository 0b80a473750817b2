#pragma once
// The market-data overrides of one instrument: values that replace some of
// its market-data fields for particular trading sessions only.
//
// KVATIOverrideCache keeps one KVATIOverrideData per trading session, fed by
// the override fields OVERRIDE_1 ... OVERRIDE_10 (488-497) of the market
// data. An override data keeps what arrives packed and unpacks it on the
// first read after it, additions before cancellations.
// processOverrideFields applies a trading session's market overrides to a
// set of field descriptors once and then drops them.
//
// Not synchronised: one thread uses a cache at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_value.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/instrument.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <memory>
#include <vector>

class KVATPField;

class OMBX_EXPORT KVATIOverrideData {
public:
    explicit KVATIOverrideData(const char* instrumentName);
    KVATIOverrideData(const KVATIOverrideData& other);
    KVATIOverrideData& operator=(const KVATIOverrideData&) = delete;
    ~KVATIOverrideData();

    // Keeps the field's value (a DATA_OVERRIDE list of overriding values) to
    // be unpacked on the next read.
    void addOverrideData(const KVATPField& f);
    // Keeps the field's value (a DATA_OVERRIDE_CANCEL list of the fields whose
    // overrides end) to be unpacked on the next read.
    void cancelOverrideData(const KVATPField& f);

    // Each unpacks first. A pending list that is malformed throws
    // KVATUException once; it is dropped all the same.
    const KVATPInstrument& oobFields();
    const KVATPInstrument& mktFields();
    bool contains(unsigned short id);
    // The out-of-band override of the field when there is one, else the
    // market override; null when neither holds it.
    const KVATPFieldValue* field(unsigned short id);

private:
    void unpack();
    // The set that an override of `id` belongs to.
    KVATPInstrument& setOf(unsigned short id);

    KVTPtrSlist<KVATPFieldValue> m_pendingAdditions;
    KVTPtrSlist<KVATPFieldValue> m_pendingCancellations;
    KVATPInstrument m_oobFields;
    KVATPInstrument m_mktFields;
};

class OMBX_EXPORT KVATIOverrideCache {
public:
    static constexpr unsigned short OVERRIDE_1 = KVATPMarketDataFieldIds::OVERRIDE_1;  // ByteStream
    static constexpr unsigned short OVERRIDE_10 = KVATPMarketDataFieldIds::OVERRIDE_10;
    static constexpr unsigned short DATA_OVERRIDE = KVATPFieldIds::DATA_OVERRIDE;
    static constexpr unsigned short DATA_OVERRIDE_CANCEL = KVATPFieldIds::DATA_OVERRIDE_CANCEL;
    static constexpr unsigned short DATA_OVERRIDE_CANCEL_ID = KVATPFieldIds::DATA_OVERRIDE_CANCEL_ID;
    static constexpr unsigned short DATA_OVERRIDE_CANCEL_ALL = KVATPFieldIds::DATA_OVERRIDE_CANCEL_ALL;

    static bool IsOverrideField(unsigned short id) { return id >= OVERRIDE_1 && id <= OVERRIDE_10; }

    explicit KVATIOverrideCache(const char* instrumentName);
    // The name and a copy of every override data; descriptors filled by the
    // other cache stay that cache's.
    KVATIOverrideCache(const KVATIOverrideCache& other);
    KVATIOverrideCache& operator=(const KVATIOverrideCache& other);
    // Frees the arrays and texts of descriptors filled and not yet released.
    ~KVATIOverrideCache();

    // Applies an override field: true. False, nothing changed, for a field id
    // outside 488-497 and for a value that holds no nested list. A malformed
    // list throws KVATUException; the commands before the fault stay applied.
    bool update(const KVATPFieldValue& value);

    bool hasOverrideFields(const KVATPTSSessionId& session) const;
    bool contains(unsigned short id, const KVATPTSSessionId& session) const;
    // The session's override of the field, null when it has none for it.
    // Throws KVATUXmsg when the session has no override data at all.
    const KVATPFieldValue* field(unsigned short id, const KVATPTSSessionId& session) const;

    // Applies the session's market overrides to the fields of `in` and drops
    // the session's override data. True when that changed a value: `out` then
    // holds the name and trading system of `in` and a new array of the fields,
    // whose texts and bytes belong to this cache until
    // releaseOverrideFields(out). False leaves `out` untouched.
    bool processOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out, const KVATI_INSTRUMENT_DATA_DESC& in,
                               const KVATPTSSessionId& session);
    // Frees what processOverrideFields filled `out` with; the count is 0 and
    // the array null. A descriptor this cache did not fill is only reset.
    void releaseOverrideFields(KVATI_INSTRUMENT_DATA_DESC& out);

private:
    typedef KVATPTSSessionIdDictionary<KVATIOverrideData*> Table;

    // The session's data, or null.
    KVATIOverrideData* find(const KVATPTSSessionId& session) const;
    void copyFrom(const KVATIOverrideCache& other);
    void removeSession(const KVATPTSSessionId& session);

    KVATUString m_name;
    Table m_table;
    // A descriptor's array filled by processOverrideFields and the field set
    // its texts and bytes point into.
    struct Populated {
        KVATI_FIELD_DESC* fields;
        std::unique_ptr<KVATPInstrument> set;
    };
    std::vector<Populated> m_populated;
};

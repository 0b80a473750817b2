#pragma once
// Value classes of instrument searches, for the applications that handle
// them (the library's own messages use the plain structs):
//   KVATPInstrumentDescription  one instrument found (KVATI_INSTRUMENT_DESC);
//   KVATPInstrumentQuery        the criteria of a search
//                               (KVATI_INSTRUMENT_QUERY_DESC);
//   KVATPInstrumentQueryResult  the instruments found
//                               (KVATI_INSTRUMENT_QUERY_RESULT).
// Each object is either struct-backed (it borrows the caller's struct, reads
// it on every call and must not outlive it) or self-contained (it holds
// copies: strings, field values, descriptions). Copies are always
// self-contained. A struct that a self-contained object fills points into it
// and is valid until the object changes or is destroyed (for a query, until
// release).
//
// Not synchronised: one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVATPFieldValue;
// The archive of the serialise members, which write nothing.
class KVATUOutputArchive;

class OMBX_EXPORT KVATPInstrumentDescription {
public:
    // Borrows the struct; null gives an empty self-contained description.
    explicit KVATPInstrumentDescription(const KVATI_INSTRUMENT_DESC* desc);
    // Self-contained: the source's texts (a null one as empty) and numbers.
    KVATPInstrumentDescription(const KVATPInstrumentDescription& other);
    KVATPInstrumentDescription& operator=(const KVATPInstrumentDescription& other);
    ~KVATPInstrumentDescription();

    // A struct-backed description copies its struct (sharing the texts); a
    // self-contained one points `out` at its own texts (never null) and
    // copies its numbers.
    void fill(KVATI_INSTRUMENT_DESC& out) const;
    void release(KVATI_INSTRUMENT_DESC&) const {}
    void serialise(KVATUOutputArchive&) const {}

private:
    const KVATI_INSTRUMENT_DESC* m_desc;
    KVATUString m_instrument;
    KVATUString m_description;
    KVATUString m_instrumentId;
    KVATUString m_instrumentClass;
    KVATUString m_componentId;
    uint32_t m_extraValue = 0;
    uint32_t m_sortRule = 0;
};

class OMBX_EXPORT KVATPInstrumentQuery {
public:
    static constexpr unsigned short CUSIP = KVATPMarketDataFieldIds::CUSIP;
    static constexpr unsigned short DESCRIPTION = KVATPMarketDataFieldIds::DESCRIPTION;

    // Borrows the struct and takes its query type; null gives a query of
    // type 0 without criteria.
    explicit KVATPInstrumentQuery(const KVATI_INSTRUMENT_QUERY_DESC* desc);
    // Self-contained: the query type and a value of its own for each of the
    // source's criteria (criteria of a type without a value class are left out).
    KVATPInstrumentQuery(const KVATPInstrumentQuery& other);
    KVATPInstrumentQuery& operator=(const KVATPInstrumentQuery&) = delete;
    ~KVATPInstrumentQuery();

    // Copies the query type, count and criteria array into `out`, which then
    // shares the array: the borrowed struct's, or one built here from the
    // values (kept until release).
    void fill(KVATI_INSTRUMENT_QUERY_DESC& out) const;
    // Frees the array built here, if any (clearing `out` when it shares it);
    // a later fill builds it again.
    void release(KVATI_INSTRUMENT_QUERY_DESC& out) const;
    // "<query type> query " and, for each criterion, its field name and id,
    // the wire type's name and code and the value, separated by ", ". Leaves
    // what fill handed out alone.
    KVATUString describe() const;
    // Exactly one criterion: DESCRIPTION or CUSIP, a String, the text "*".
    bool isGlobalQuery() const;
    void serialise(KVATUOutputArchive&) const {}

    // Equal criteria, pairwise in order as wire fields; or one criterion each,
    // both the String "*" whatever their ids.
    bool operator==(const KVATPInstrumentQuery& other) const;

private:
    // The criteria as descriptors (pointing into the borrowed struct or into
    // the values); a null array counts as none.
    std::vector<KVATI_FIELD_DESC> criteria() const;

    mutable KVATI_INSTRUMENT_QUERY_DESC* m_built = nullptr;
    const KVATI_INSTRUMENT_QUERY_DESC* m_desc;
    uint32_t m_queryType;
    std::vector<std::unique_ptr<KVATPFieldValue>> m_values;
};

class OMBX_EXPORT KVATPInstrumentQueryResult {
public:
    // Borrows the struct; null gives an empty self-contained result.
    KVATPInstrumentQueryResult(const KVATI_INSTRUMENT_QUERY_RESULT* result, bool queryComplete);
    // Self-contained: a description of its own for each entry, and the flag.
    KVATPInstrumentQueryResult(const KVATPInstrumentQueryResult& other);
    KVATPInstrumentQueryResult& operator=(const KVATPInstrumentQueryResult&) = delete;
    ~KVATPInstrumentQueryResult();

    // The struct's count (0 for a null array), or the number of descriptions.
    unsigned int entries() const;
    // A self-contained copy of entry `index`; std::out_of_range when index >=
    // entries().
    KVATPInstrumentDescription operator[](unsigned int index) const;
    // Struct-backed: the count and array (shared). Self-contained: a new
    // array filled from the descriptions, which release frees.
    void fill(KVATI_INSTRUMENT_QUERY_RESULT& out) const;
    void release(KVATI_INSTRUMENT_QUERY_RESULT& out) const;
    bool queryComplete() const { return m_queryComplete; }
    void serialise(KVATUOutputArchive&) const {}

private:
    const KVATI_INSTRUMENT_QUERY_RESULT* m_result;
    std::vector<KVATPInstrumentDescription> m_descriptions;
    bool m_queryComplete;
};

#pragma once
// The commission of a trade as trade notifications carry it, inside one
// nested ATF_COMMISSION_INFO field: a commission structure and, for the one
// structure the system knows (1, "UST"), a list of rules each with an amount
// and a rate. KVATPUSTCommission is the rule list (KVATI_UST_COMMISSION_DESC),
// KVATPCommission the whole commission (KVATI_COMMISSION_DESC).
//
// Each object owns its entry array. A struct filled by fill or cloneStruct
// owns a copy of its own, freed by release or destroyStruct. Neither class is
// copied. Used by one thread at a time.

#include "api/descriptors/order_info_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPUSTCommission : public KVATPFieldIds {
public:
    KVATPUSTCommission();  // no entries
    // A copy of the entries (none for a null array).
    explicit KVATPUSTCommission(const KVATI_UST_COMMISSION_DESC& desc);
    KVATPUSTCommission(const KVATPUSTCommission&) = delete;
    KVATPUSTCommission& operator=(const KVATPUSTCommission&) = delete;
    ~KVATPUSTCommission();

    // Frees the entries: count 0, no array.
    void clear();
    const KVATI_UST_COMMISSION_DESC& desc() const { return m_desc; }

    // COMMISSION_COUNT (also when 0), then per entry COMMISSION_RULE,
    // COMMISSION_AMOUNT and COMMISSION_RATE. A NaN throws 10019.
    void serialise(KVATUByteStream& s) const;
    // Reads the entries of an ATF_COMMISSION_INFO list: COMMISSION_COUNT
    // allocates the entries (once; at most what the list's bytes could hold),
    // each COMMISSION_RULE opens the next entry, COMMISSION_AMOUNT and
    // COMMISSION_RATE fill the entry last opened. False for another field, a
    // second or zero count; true otherwise. A malformed list throws
    // KVATUException (10004, 10005) with what was read before it kept.
    bool decode(const KVATPField& f);
    // The count and a new copy of the entries (none for count 0); free it
    // with release.
    void fill(KVATI_UST_COMMISSION_DESC& out) const;
    // Frees the entry array of a filled struct: count 0, no array.
    static void release(KVATI_UST_COMMISSION_DESC& desc);
    // "\t\t\tRule [<rule text>] Rate [<rate>] Size [<amount>]\n" per entry.
    void writeToStream(std::ostream& os) const;

private:
    KVATI_UST_COMMISSION_DESC m_desc;
};

class OMBX_EXPORT KVATPCommission : public KVATPFieldIds {
public:
    static constexpr uint32_t UST = 1;

    KVATPCommission();  // structure 0, no rules
    // The structure, and for structure 1 a copy of the rules.
    explicit KVATPCommission(const KVATI_COMMISSION_DESC& desc);
    KVATPCommission(const KVATPCommission&) = delete;
    KVATPCommission& operator=(const KVATPCommission&) = delete;
    ~KVATPCommission();

    uint32_t commissionStructure() const { return m_structure; }
    // The rules, or null when none are held.
    const KVATPUSTCommission* ustCommission() const { return m_ust.get(); }

    // For structure 1 with rules: one uncompressed ATF_COMMISSION_INFO holding
    // COMMISSION_STRUCTURE and the rules; nothing otherwise.
    void serialise(KVATUByteStream& s) const;
    // An ATF_COMMISSION_INFO list: COMMISSION_STRUCTURE sets the structure,
    // and 1 starts an empty rule list; the rules that follow it are read once.
    // False (nothing changed) for any other field. A malformed list throws as
    // KVATPUSTCommission::decode does.
    bool decode(const KVATPField& f);
    // Zeroes `out`; for structure 1 sets it and a copy of the rules held.
    void fill(KVATI_COMMISSION_DESC& out) const;
    // Frees the rules of a filled struct and zeroes it.
    static void release(KVATI_COMMISSION_DESC& desc);
    // A new struct filled by fill; free it with destroyStruct (null is ignored).
    KVATI_COMMISSION_DESC* cloneStruct() const;
    static void destroyStruct(KVATI_COMMISSION_DESC* desc);
    // Structure 0, no rules.
    void clear();
    // For structure 1: "\t\tCommission Structure [UST]\n" and the rules' lines.
    void writeToStream(std::ostream& os) const;

private:
    uint32_t m_structure = 0;
    std::unique_ptr<KVATPUSTCommission> m_ust;
};

#pragma once
// KVATPPIBenefitDesc: the wire form of KVATI_PI_BENEFIT_DESC, how much an
// order gained from price improvement (straight, held, better filled). Each
// value travels as its own decimal field, written only when above 0.
//
// The struct is owned (allocated zeroed) or borrowed from the caller; only an
// owned one is freed. Not synchronised: one thread at a time.

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/trading-data/member_fields.h"

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPPIBenefitDesc : public KVATPFieldIds {
public:
    KVATPPIBenefitDesc();                                         // owns a zeroed struct
    explicit KVATPPIBenefitDesc(KVATI_PI_BENEFIT_DESC& benefit);  // borrows it
    // An owned copy of the other's struct (none when it has none); not decoded.
    KVATPPIBenefitDesc(const KVATPPIBenefitDesc& other);
    KVATPPIBenefitDesc& operator=(const KVATPPIBenefitDesc&) = delete;
    ~KVATPPIBenefitDesc();

    // A struct is held and a field was decoded into it.
    bool hasDecodedValue() const { return m_decoded && m_benefit.get() != nullptr; }

    // Getters answer 0 without a struct; setters allocate one first.
    double straight() const;
    void straight(double v);
    double held() const;
    void held(double v);
    double betterFilled() const;
    void betterFilled(double v);

    // One of the three fields stores its decimal and marks the description
    // decoded (true); any other field false, nothing changed.
    bool decode(const KVATPField& f);
    // Nothing without a struct; otherwise each value greater than 0, in the
    // order straight, held, better filled.
    void pack(KVATUByteStream& s) const;
    // Zeroes the struct and forgets that anything was decoded.
    void clear();
    // The struct, allocated zeroed and owned when none is held; it stays here.
    KVATI_PI_BENEFIT_DESC& getAsStruct() const;
    // A new struct holding the values (zeroed when none is held); the caller
    // frees it with destroyStruct (null is ignored).
    KVATI_PI_BENEFIT_DESC* cloneStruct() const;
    static void destroyStruct(KVATI_PI_BENEFIT_DESC* benefit);

private:
    bool m_decoded = false;
    mutable KVATPDescStorage<KVATI_PI_BENEFIT_DESC> m_benefit;
};

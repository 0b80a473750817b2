#pragma once
// KVATPCreditInfo: three credit figures of a user (initial, current, low),
// over KVATI_CREDIT_STATUS_DESC. They travel as one nested FX_CREDIT_STATUS
// field holding INITIAL_CREDIT, CURRENT_CREDIT and LOW_CREDIT, always, in
// that order.
//
// A plain value, used by one thread at a time.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPCreditInfo : public KVATPFieldIds {
public:
    KVATPCreditInfo() = default;  // all 0
    KVATPCreditInfo(double initial, double current, double low) : m_current(current), m_initial(initial), m_low(low) {}
    explicit KVATPCreditInfo(const KVATI_CREDIT_STATUS_DESC& status)
        : m_current(status.currentCredit), m_initial(status.initialCredit), m_low(status.lowCredit)
    {
    }
    KVATPCreditInfo(const KVATPCreditInfo& other) = default;
    KVATPCreditInfo& operator=(const KVATPCreditInfo& other) = default;

    double getCurrent() const { return m_current; }
    double getInitial() const { return m_initial; }
    double getLow() const { return m_low; }

    void fill(KVATI_CREDIT_STATUS_DESC& out) const;
    // A nested FX_CREDIT_STATUS field (inflated and deciphered first): its
    // three figures set theirs, other nested fields are skipped, a figure it
    // lacks keeps its value; true. Any other field false, nothing changed.
    bool decode(const KVATPField& f);
    // One FX_CREDIT_STATUS field; a NaN figure throws KVATUException 10019.
    void pack(KVATUByteStream& s) const;

private:
    double m_current = 0.0;
    double m_initial = 0.0;
    double m_low = 0.0;
};

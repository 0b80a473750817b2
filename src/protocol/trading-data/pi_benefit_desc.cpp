/*
 * Carries three price-improvement values between protocol fields and a struct through one table,
 * kRows, which decode and pack both use, so reading and writing agree on ids and types. The
 * storage may hold no struct: the getters and pack then do without one, while the setters, decode
 * and getAsStruct allocate it.
 */
#include "protocol/trading-data/pi_benefit_desc.h"

#include "protocol/core/protocol_field.h"

namespace {

const KVATPMemberField kRows[] = {
    KVATP_MEMBER(KVATI_PI_BENEFIT_DESC, straight, KVATPPIBenefitDesc::PI_BENEFIT_STRAIGHT, Decimal, Double,
                 WhenPositive),
    KVATP_MEMBER(KVATI_PI_BENEFIT_DESC, held, KVATPPIBenefitDesc::PI_BENEFIT_HELD, Decimal, Double, WhenPositive),
    KVATP_MEMBER(KVATI_PI_BENEFIT_DESC, betterFilled, KVATPPIBenefitDesc::PI_BENEFIT_BETTER_FILLED, Decimal, Double,
                 WhenPositive),
};

}  // namespace

KVATPPIBenefitDesc::KVATPPIBenefitDesc() = default;

KVATPPIBenefitDesc::KVATPPIBenefitDesc(KVATI_PI_BENEFIT_DESC& benefit) : m_benefit(benefit) {}

// m_decoded is not copied and keeps its false initialiser, so hasDecodedValue is false even for a
// copy of a decoded object.
KVATPPIBenefitDesc::KVATPPIBenefitDesc(const KVATPPIBenefitDesc& other) : m_benefit(other.m_benefit) {}

KVATPPIBenefitDesc::~KVATPPIBenefitDesc() = default;

double KVATPPIBenefitDesc::straight() const { return m_benefit.get() ? m_benefit.get()->straight : 0.0; }
// A value set here does not count as decoded: m_decoded is left alone.
void KVATPPIBenefitDesc::straight(double v) { getAsStruct().straight = v; }
double KVATPPIBenefitDesc::held() const { return m_benefit.get() ? m_benefit.get()->held : 0.0; }
void KVATPPIBenefitDesc::held(double v) { getAsStruct().held = v; }
double KVATPPIBenefitDesc::betterFilled() const { return m_benefit.get() ? m_benefit.get()->betterFilled : 0.0; }
void KVATPPIBenefitDesc::betterFilled(double v) { getAsStruct().betterFilled = v; }

bool KVATPPIBenefitDesc::decode(const KVATPField& f)
{
    // The id is checked before getAsStruct is called, so a foreign field does not cause a struct
    // to be allocated.
    if (!KVATPHasMember(f.Id(), KVATPTableOf(kRows)))
        return false;
    KVATPDecodeMember(f, &getAsStruct(), KVATPTableOf(kRows));
    m_decoded = true;
    return true;
}

void KVATPPIBenefitDesc::pack(KVATUByteStream& s) const
{
    if (const KVATI_PI_BENEFIT_DESC* b = m_benefit.get())
        KVATPPackMembers(s, b, KVATPTableOf(kRows));
}

void KVATPPIBenefitDesc::clear()
{
    m_benefit.zero();
    m_decoded = false;
}

// Can allocate although const, which is why m_benefit is mutable.
KVATI_PI_BENEFIT_DESC& KVATPPIBenefitDesc::getAsStruct() const { return m_benefit.getOrAllocate(); }

KVATI_PI_BENEFIT_DESC* KVATPPIBenefitDesc::cloneStruct() const
{
    KVATI_PI_BENEFIT_DESC* copy = new KVATI_PI_BENEFIT_DESC();
    m_benefit.fill(*copy);
    return copy;
}

void KVATPPIBenefitDesc::destroyStruct(KVATI_PI_BENEFIT_DESC* benefit) { delete benefit; }

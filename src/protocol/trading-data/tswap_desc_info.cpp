/*
 * Implements the treasury-swap kind of order information as four doubles held by value. A single
 * member table serves both serialise and decode, so a row added there takes effect in both
 * directions. As the values carry no text, the string-handling overrides of the base class have no
 * work to do.
 */
#include "protocol/trading-data/tswap_desc_info.h"

namespace {

const KVATPMemberField kRows[] = {
    KVATP_MEMBER(KVATI_TSWAP_DESC, tswapRatio, KVATPTSwapDescInfo::TSWAP_RATIO, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_TSWAP_DESC, lockPrice, KVATPTSwapDescInfo::LOCK_PRICE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_TSWAP_DESC, currentTswapRatio, KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_TSWAP_DESC, currentLockPrice, KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, Decimal, Double, Always),
};

}  // namespace

// Both this and the next constructor fix the base type to treasury swap; the copy constructor
// takes it from the other object.
KVATPTSwapDescInfo::KVATPTSwapDescInfo() : KVATPOrderInfoType(KVATI_ORDER_INFO_TREASURY_SWAP), m_values() {}

KVATPTSwapDescInfo::KVATPTSwapDescInfo(const KVATI_TSWAP_DESC& desc)
    : KVATPOrderInfoType(KVATI_ORDER_INFO_TREASURY_SWAP), m_values(desc)
{
}

KVATPTSwapDescInfo::KVATPTSwapDescInfo(const KVATPTSwapDescInfo& other)
    : KVATPOrderInfoType(other), m_values(other.m_values)
{
}

KVATPTSwapDescInfo::~KVATPTSwapDescInfo() = default;

KVATPMemberTable KVATPTSwapDescInfo::Table() { return KVATPTableOf(kRows); }

void KVATPTSwapDescInfo::serialise(KVATUByteStream& s) const { KVATPPackMembers(s, &m_values, Table()); }

bool KVATPTSwapDescInfo::decode(const KVATPField& f) { return KVATPDecodeMember(f, &m_values, Table()); }

void KVATPTSwapDescInfo::clear() { m_values = KVATI_TSWAP_DESC(); }

void* KVATPTSwapDescInfo::infoStruct() { return nullptr; }

void KVATPTSwapDescInfo::deepCopyStrings() {}

void KVATPTSwapDescInfo::freeStrings() {}

// The caller owns the new object, which shares nothing of m_values with this one.
KVATPOrderInfoType* KVATPTSwapDescInfo::duplicate() const { return new KVATPTSwapDescInfo(*this); }

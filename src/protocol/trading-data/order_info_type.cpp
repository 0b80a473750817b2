/*
 * Maps an order-information type code to a new wrapper object, which either owns an empty struct
 * or borrows the caller's. create and borrow share one switch and differ only in the pointer they
 * pass down, where null asks for an owned struct. The caller owns the returned wrapper in both
 * cases.
 */
#include "protocol/trading-data/order_info_type.h"

#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/cds_trade_desc.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/fx_trade_desc.h"
#include "protocol/trading-data/ird_trade_desc.h"
#include "protocol/trading-data/repo_desc.h"
#include "utilities/wire/byte_stream.h"

namespace {

// A wrapper of the class that borrows `desc`, or owns a zeroed struct when
// `desc` is null.
template <class Wrapper>
KVATPOrderInfoType* Make(void* desc)
{
    if (desc == nullptr)
        return new Wrapper();
    // The cast is unchecked: the type code is the only evidence of what `desc` points to, so the
    // two must match.
    return new Wrapper(*static_cast<typename Wrapper::Struct*>(desc));
}

KVATPOrderInfoType* MakeExtendedProperties(void* desc)
{
    if (desc == nullptr)
        return new KVATPExtendedPropertiesDescInfo();
    return new KVATPExtendedPropertiesDescInfo(*static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(desc));
}

KVATPOrderInfoType* MakeOfType(unsigned int type, void* desc)
{
    switch (type) {
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES: return MakeExtendedProperties(desc);
    case KVATI_ORDER_INFO_FX_TRADE: return Make<KVATPFXTradeDesc>(desc);
    case KVATI_ORDER_INFO_FX_OPTION_TRADE: return Make<KVATPFXOptionTradeDesc>(desc);
    case KVATI_ORDER_INFO_BELLAM_REPO: return Make<KVATPRepoDesc>(desc);
    case KVATI_ORDER_INFO_IRD_TRADE: return Make<KVATPIRDTradeDesc>(desc);
    case KVATI_ORDER_INFO_REPO_TRADE: return Make<KVATPOMBXRepoTradeDesc>(desc);
    case KVATI_ORDER_INFO_REPO: return Make<KVATPOMBXRepoDesc>(desc);
    case KVATI_ORDER_INFO_CDS_TRADE: return Make<KVATPCDSTradeDesc>(desc);
    case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE: return Make<KVATPCDSIndexOptionTradeDesc>(desc);
    case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE: return Make<KVATPCDSIndexTrancheTradeDesc>(desc);
    // Null marks a type without a wrapper; packOrderInfo relies on it to tell such types apart.
    default: return nullptr;
    }
}

}  // namespace

KVATPOrderInfoType* KVATPOrderInfoType::create(unsigned int type) { return MakeOfType(type, nullptr); }

KVATPOrderInfoType* KVATPOrderInfoType::borrow(unsigned int type, void* desc)
{
    // Without this test a null struct would reach MakeOfType as a request for an owned one, and
    // borrow would act like create.
    return desc != nullptr ? MakeOfType(type, desc) : nullptr;
}

KVATPOrderInfoType::~KVATPOrderInfoType() = default;

// The default for a wrapper with no struct to expose; table-based wrappers override it with their
// own.
void* KVATPOrderInfoType::infoStruct() { return nullptr; }

void KVATPOrderInfoType::serialiseInfoType(KVATUByteStream& s) const
{
    KVATPField::UInt32(ORDER_INFO_TYPE, m_infoType) >> s;
}

#pragma once
// What the sources of the order record (order_desc_info.cpp,
// order_desc_info_packing.cpp) share: the struct size of a plain
// order-information kind. Nothing else includes this header.

#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"

#include <cstddef>

namespace {

// The struct size of a plain kind (0 for any other type).
inline size_t PlainSize(unsigned int type)
{
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: return sizeof(KVATI_BLOCK_TRADE_DESC);
    case KVATI_ORDER_INFO_SALESMAN_ORDER: return sizeof(KVATI_SALESMAN_ORDER_DESC);
    case KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS: return sizeof(KVATI_CREDIT_REJECT_DETAILS_DESC);
    case KVATI_ORDER_INFO_ENERGY_TRADE: return sizeof(KVATI_ENERGY_TRADE_DESC);
    case KVATI_ORDER_INFO_TREASURY_SWAP: return sizeof(KVATI_TSWAP_DESC);
    case KVATI_ORDER_INFO_RQBX_ORDER: return sizeof(KVATI_RQBX_ORDER_DESC);
    default: return 0;
    }
}

}  // namespace

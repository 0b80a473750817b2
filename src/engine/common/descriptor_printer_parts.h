#pragma once
// What the descriptor printers of the four families share: running a printer
// at the standard indent, writing a descriptor into an open transaction
// record, and the order-information printers that orders, markets, requests,
// quotes and accounts print their parts with. Internal to the printers.

#include "engine/common/descriptor_lines.h"
#include "engine/common/descriptor_printers.h"
#include "platform/export.h"
#include "utilities/logs/trans_log.h"

#include <cstdint>
#include <ostream>

// Runs a printer at the standard indent.
template <class D>
std::ostream& KVATIPrintDescriptor(std::ostream& os, const D& d, void (*printer)(KVATIDescriptorLines&, const D&))
{
    KVATIDescriptorLines out(os, KVATIUtil::indent);
    printer(out, d);
    return os;
}

// Writes a descriptor into the record open on the log's final log.
template <class D>
KVATUTransLog& KVATIIntoRecord(KVATUTransLog& log, const D& d)
{
    if (KVATUTransLog* final = log.FinalLog())
        final->Stream() << d;
    return log;
}

// The order information of an order or a market: the heading, then the
// printer of its type; a type without its struct says so.
OMBX_EXPORT void KVATIPrintOrderInfo(KVATIDescriptorLines& out, uint32_t type, const void* info, const char* heading,
                                     const char* missing);
// The order information of a request or a quote: a treasury swap or a repo.
OMBX_EXPORT void KVATIPrintDealingOrderInfo(KVATIDescriptorLines& out, uint32_t type, const void* info);
// One extended property: its id and type.
OMBX_EXPORT void KVATIPrintExtProperty(KVATIDescriptorLines& out, const KVATI_EXT_PROPERTY_DESC& property);

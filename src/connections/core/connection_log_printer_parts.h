#pragma once
// What the sources of the connection's record printers
// (connection_log_*.cpp) share: the value wrappers and the stream line
// writers of the body lines, the descriptor printers of the
// order-information types, and the writing of one record. Nothing else
// includes this header.
//
// connection_log_printers.cpp holds the records; connection_log_order_lines.cpp
// the order and market lines and their records; connection_log_queries.cpp
// the queries and their results; connection_log_trades.cpp the order
// information and the trades by product.

#include "connections/core/connection_log_printers.h"

#include "engine/common/descriptor_lines.h"
#include "engine/common/descriptor_printers.h"
#include "protocol/core/name_map.h"
#include "utilities/logs/record_text.h"

#include <cstdint>
#include <ostream>

namespace {

using NameMap = KVATPNameMap;

using Text = KVATILineText;
using Time = KVATILineTime;
using Date = KVATILineDate;
using Clock = KVATILineClock;
using Bytes = KVATILineBytesOrNothing;

// "\t\t" label "[" value end; the label carries its own tabs.
template <class V>
void Line(std::ostream& os, const char* label, const V& value, const char* end = "]\n")
{
    KVATIDescriptorLines(os, "\t\t", "[")(label, value, end);
}

inline void IfSet(std::ostream& os, const char* label, const char* text)
{
    if (text != nullptr)
        Line(os, label, Text{text});
}
inline void IfNonZero(std::ostream& os, const char* label, double value)
{
    if (value != 0.0)
        Line(os, label, value);
}
inline void IfNonZero(std::ostream& os, const char* label, uint32_t value)
{
    if (value != 0)
        Line(os, label, value);
}

template <class D>
void Delegated(std::ostream& os, const void* info)
{
    if (info != nullptr)
        os << *static_cast<const D*>(info);
}

// The descriptor printers of the order-information types that only the
// descriptor's own printer writes; false for another type.
inline bool LogDelegatedInfo(std::ostream& os, uint32_t type, const void* info)
{
    switch (type) {
    case KVATI_ORDER_INFO_ENERGY_TRADE: Delegated<KVATI_ENERGY_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_TREASURY_SWAP: Delegated<KVATI_TSWAP_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_RQBX_ORDER: Delegated<KVATI_RQBX_ORDER_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_REPO_TRADE: Delegated<KVATI_OMBX_REPO_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_REPO: Delegated<KVATI_OMBX_REPO_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_CDS_TRADE: Delegated<KVATI_CDS_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE: Delegated<KVATI_CDS_INDEX_OPTION_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE: Delegated<KVATI_CDS_INDEX_TRANCHE_TRADE_DESC>(os, info); return true;
    default: return false;
    }
}

}  // namespace

template <class Write>
void KVATIConnectionLogPrinter::RecordText(Write&& write) const
{
    if (m_view.log == nullptr || m_view.log->FinalLog() == nullptr)
        return;
    KVATURecordText text;
    WritePrefix(text);
    text.append("\n\t", 2);
    write(text);
    m_view.log->WriteRecord(text.c_str(), text.size());
}

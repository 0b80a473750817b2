// The query lines of the connection's records: a query, its result by
// query type and the fields either carries.

#include "connections/core/connection_log_printers.h"

#include "connections/core/connection_log_printer_parts.h"
#include "protocol/core/query_types.h"
#include "protocol/trading-data/lti_query.h"

namespace {

// A query written by its own stream form.
struct QueryText {
    // Held by reference, so the query must outlive the write. LogQuery meets this by keeping its
    // KVATPLTIQuery as a local of the case until the line has been written.
    const KVATPLTIQuery& query;
};

// The query writes its text with its own operator<<; no label, brackets or line end are added
// here.
void KVATIWriteValue(std::ostream& os, QueryText v) { os << v.query; }

// A time of 0 or below leaves no line at all, so an open end does not show as an empty or zero
// time.
void IfPositive(std::ostream& os, const char* label, int32_t seconds)
{
    if (seconds > 0)
        Line(os, label, Time{seconds});
}

// A time window and a trade id exclude each other, and the start time decides. With start 100 and
// id "T1" only the times are written; with start 0 and end 500 the end is dropped and the id goes
// through IfSet.
void LogTradeWindow(std::ostream& os, int32_t start, int32_t end, const char* tradeId)
{
    if (start > 0) {
        Line(os, "Start Time\t\t", Time{start});
        IfPositive(os, "End Time\t\t", end);
    } else {
        IfSet(os, "Trade Id\t\t", tradeId);
    }
}

// A query field's form of a value: its type's name, ":" and the value, for
// the types from Int8 to Decimal; nothing for any other type.
struct FieldForm {
    // The tag, not the value's C++ type, picks the overload: Int32 and DateTime both arrive as
    // int32_t, and only the tag keeps a time from being written as a plain number.
    template <KVATUField::FieldType type>
    using Tag = KVATIFieldTypeTag<type>;
    using F = KVATUField;

    std::ostream& os;

    // The one-byte types are widened because a stream writes them as characters: without the cast
    // 65 would come out as "A" and not as "INT8:65".
    void operator()(Tag<F::Int8>, int8_t v) { Write("INT8:", static_cast<int32_t>(v)); }
    void operator()(Tag<F::Byte>, uint8_t v) { Write("BYTE:", static_cast<int32_t>(v)); }
    void operator()(Tag<F::Int16>, int16_t v) { Write("INT16:", static_cast<int32_t>(v)); }
    void operator()(Tag<F::UInt16>, uint16_t v) { Write("UINT16:", static_cast<int32_t>(v)); }
    void operator()(Tag<F::Int32>, int32_t v) { Write("INT32:", v); }
    void operator()(Tag<F::UInt32>, uint32_t v) { Write("UINT32:", v); }
    void operator()(Tag<F::DateTime>, int32_t seconds) { Write("DATETIME:", Time{seconds}); }
    void operator()(Tag<F::String>, const char* text) { Write("STRING:", Text{text}); }
    // The length travels with the pointer, since raw bytes need have no terminator.
    void operator()(Tag<F::Buffer>, KVATIFieldBytes b) { Write("BUFFER:", Bytes{b.data, b.length}); }
    void operator()(Tag<F::Decimal>, double d) { Write("DECIMAL:", d); }
    // Overload resolution takes this template only when no overload above fits exactly. An
    // overload whose parameters differ slightly from what the visitor passes would lose to it, and
    // the value would silently vanish from the record.
    template <class... Unwritten>
    void operator()(const Unwritten&...)
    {
    }

    template <class V>
    void Write(const char* type, const V& value)
    {
        os << type;
        KVATIWriteDefault(os, value);
    }
};

using Type = KVATPQueryType;

}  // namespace

// The query type alone decides which member of params, or which descriptor behind typeData, is
// read, so a case must read only what belongs to its own type.
void KVATIConnectionLogPrinter::LogQuery(std::ostream& os, const KVATI_QUERY_DESC* q)
{
    if (q == nullptr)
        return;
    Line(os, "Query type\t\t", NameMap::QueryTypeToString(q->queryType));
    switch (q->queryType) {
    case Type::INSTRUMENT:
        LogFields(os, static_cast<uint32_t>(q->params.instrument.numFields), q->params.instrument.fields, "\t\t");
        break;
    case Type::TRADE:
    case Type::TRADE_LE:
        LogTradeWindow(os, q->params.trade.startTime, q->params.trade.endTime, q->params.trade.tradeId);
        break;
    case Type::CALCULATION:
        os << "\t\tInputs\n";
        // Inputs are indented one tab deeper than their "Inputs" heading; LogQueryResult does the
        // same for outputs.
        LogFields(os, static_cast<uint32_t>(q->params.calculation.numInputs), q->params.calculation.inputs, "\t\t\t");
        break;
    case Type::TRADE_BROKER:
        // Without type data the record keeps just the query type line.
        if (q->typeData != nullptr) {
            const auto& b = *static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(q->typeData);
            LogTradeWindow(os, b.startTime, b.endTime, b.tradeId);
            // The null test is in the loop condition, so a missing name array or a count of 0 or
            // less gives no Trader lines.
            for (int32_t i = 0; b.traderNames != nullptr && i < b.numTraderNames; ++i)
                Line(os, "Trader\t\t\t", Text{b.traderNames[i]});
        }
        break;
    case Type::DATE_LIST: Line(os, "List Type\t\t", NameMap::DateListTypeToString(q->params.list.listType)); break;
    case Type::UNDERLYING_INSTRUMENTS:
        Line(os, "List Type\t\t", NameMap::UnderlyingInstTypeToString(q->params.list.listType));
        break;
    // These types have nothing to show beyond their type line. They are listed so that they do not
    // fall to the default and get marked as not recognised.
    case Type::USERLIST:
    case Type::COMMISSION_TABLE:
    case Type::ZIZI_CUSTOMER_TYPE:
    case Type::ZIZI_SWAP_INST_TYPE:
    case Type::LEGAL_ENTITY_LIST: break;
    case Type::LTI_STRIKE_PRICE:
    case Type::LTI_PROBABILITY_DISTRIBUTION:
    // The braces are needed: the query object has an initialiser, and the jump to the default
    // label may not pass over it within one scope.
    case Type::LTI_LIMIT_ORDER_BOOK: {
        const KVATPLTIQuery query(q->queryType, static_cast<const KVATI_LTI_QUERY_DESC*>(q->typeData));
        KVATIWriteDefault(os, QueryText{query});
    } break;
    default: os << "[Not Recognised]\n"; break;
    }
}

// Results are mostly logged as a count and not row by row; only commission tables, the type lists
// and calculation outputs are written out.
void KVATIConnectionLogPrinter::LogQueryResult(std::ostream& os, const KVATI_QUERY_RESULT_DESC* r)
{
    if (r == nullptr)
        return;
    switch (r->query.queryType) {
    case Type::INSTRUMENT: Line(os, "Num Instruments\t\t", r->count); break;
    case Type::TRADE:
    case Type::TRADE_LE: Line(os, "Num Trades\t\t", r->count); break;
    // The count is taken from the trade list behind typeData and not from the result's own count;
    // without a list no line is written.
    case Type::TRADE_BROKER:
        if (r->typeData != nullptr)
            Line(os, "Num Trades\t\t", static_cast<const KVATI_TRADE_LIST_DESC*>(r->typeData)->count);
        break;
    case Type::USERLIST: Line(os, "Num Users\t\t", r->count); break;
    case Type::COMMISSION_TABLE:
        os << "\t\tCommission Type\t\t";
        // For a commission table the count is not a number of rows but the kind of commission: 1
        // is a flat fee, 2 an adjusted table. The rows are counted by entryCount.
        if (r->count == 1) {
            os << "[FLAT FEE]\n";
            Line(os, "Flat Fee\t\t", r->flatFee);
        } else if (r->count == 2) {
            os << "[ADJUSTED]\n";
            Line(os, "Table Entries\t\t", r->entryCount);
            for (uint32_t i = 0; r->entries != nullptr && i < r->entryCount; ++i) {
                const KVATI_COMMISSION_TABLE_ENTRY_DESC& e = r->entries[i];
                // An entry of another type gets no Type line, but its three value lines are still
                // written.
                if (e.type == 1 || e.type == 2)
                    os << "\t\tType\t\t\t[" << (e.type == 1 ? "WHEN ISSUE" : "BILL") << "]\n";
                Line(os, "Years To Mat.\t\t", e.yearsToMaturity);
                Line(os, "Size\t\t\t", e.size);
                Line(os, "Adjustment\t\t", e.adjustment);
            }
        }
        break;
    case Type::ZIZI_CUSTOMER_TYPE: {
        const auto* list = static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(r->typeData);
        if (list == nullptr) {
            os << "\t\tNo customer types found\n";
            break;
        }
        Line(os, "Number of types\t", list->count);
        // Types without a description are skipped after the count has been written: a list of 3
        // with one null description shows 3 and then two lines.
        for (uint32_t i = 0; list->types != nullptr && i < list->count; ++i)
            if (list->types[i].description != nullptr)
                os << "\t\t\t[" << list->types[i].code << "]\t[" << list->types[i].description << "]\n";
        break;
    }
    case Type::ZIZI_SWAP_INST_TYPE: {
        const auto* list = static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(r->typeData);
        if (list == nullptr) {
            os << "\t\tNo swap instrument types found\n";
            break;
        }
        Line(os, "Number of types\t", list->count);
        // The description is tested because a null character pointer must not be streamed; such an
        // entry still counts in the number above.
        for (uint32_t i = 0; list->types != nullptr && i < list->count; ++i)
            if (list->types[i].description != nullptr)
                os << "\t\t\t[" << Text{list->types[i].code}.text << "]\t[" << list->types[i].description << "]\n";
        break;
    }
    case Type::CALCULATION:
        os << "\t\tOutputs\n";
        LogFields(os, r->count, static_cast<const KVATI_FIELD_DESC*>(r->results), "\t\t\t");
        break;
    case Type::DATE_LIST: os << "\t\tNumber of Dates [" << r->count << "]\n"; break;
    case Type::UNDERLYING_INSTRUMENTS: os << "\t\tNumber of Instruments [" << r->count << "]\n"; break;
    default: os << "[Not Recognised]\n"; break;
    }
}

// Each field gives two lines. The value's bracket is opened before the visit and closed after it,
// so Int32 42 gives "[INT32:42]" and a type that FieldForm does not write gives "[]". Null fields
// or a count of 0 write nothing.
void KVATIConnectionLogPrinter::LogFields(std::ostream& os, uint32_t count, const KVATI_FIELD_DESC* fields,
                                          const char* indent)
{
    for (uint32_t i = 0; fields != nullptr && i < count; ++i) {
        const KVATI_FIELD_DESC& f = fields[i];
        os << indent << "Field Id\t\t[";
        // Default form keeps the id decimal even when the caller has set the stream to hex, where
        // 16 would read as 10.
        KVATIWriteDefault(os, static_cast<uint32_t>(f.id));
        os << "]\n" << indent << "Field Value\t\t[";
        KVATIVisitFieldValue(f.type, f.value, FieldForm{os});
        os << "]\n";
    }
}

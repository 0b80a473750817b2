/*
 * Reads and writes two small records, a trade level and an execution, each as a nested list of
 * fields under its own list id. Each class keeps its numbers in m_values and describes them once
 * in Table, which its field constructor and Serialise both use. DecodeRecord is the reading step
 * they share.
 */
#include "protocol/trading-data/pi_trade_levels.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"

namespace {

// Reads the members of a nested list of id `listId`; any other field, or a
// list of another type, leaves them as they are.
void DecodeRecord(const KVATPField& f, uint16_t listId, void* values, KVATPMemberTable table)
{
    if (f.Id() != listId)
        return;
    // The keeper ends with this call, so a row for a text or buffer would need one that lives as
    // long as the values.
    KVATPKeptBytes keep;  // only numbers are kept from the list
    KVATPDecodeNestedMembers(f, values, table, keep);
}

}  // namespace

KVATPMemberTable KVATPPITradeLevelInfo::Table()
{
    // Static, so the rows are built once and outlive the call. The storage kind has to fit the
    // member: level and creditType both travel as a byte, but creditType is stored as 32 bits.
    static const KVATPMemberField rows[] = {
        KVATP_MEMBER(Values, level, PI_TRADE_LEVEL, Byte, U8, Always),
        KVATP_MEMBER(Values, creditType, PI_TRADE_CREDIT_TYPE, Byte, U32, Always),
        KVATP_MEMBER(Values, size, PI_TRADE_SIZE, Decimal, Double, Always),
        KVATP_MEMBER(Values, credit, TRADE_PI_CREDIT, Decimal, Double, Always),
        KVATP_MEMBER(Values, contribution, PI_CONTRIBUTION, Decimal, Double, Always),
        KVATP_MEMBER(Values, revenue, PI_REVENUE, Decimal, Double, Always),
    };
    return KVATPTableOf(rows);
}

// The braces fill Values by position, so the arguments must follow its declaration order.
KVATPPITradeLevelInfo::KVATPPITradeLevelInfo(uint8_t level, CreditType_e creditType, double size, double credit,
                                             double contribution, double revenue)
    : m_values{level, creditType, size, credit, contribution, revenue}
{
}

// The values start at zero, so a field with another id leaves zeros rather than indeterminate
// numbers.
KVATPPITradeLevelInfo::KVATPPITradeLevelInfo(const KVATPField& f) : m_values()
{
    DecodeRecord(f, PI_TRADE_INFO, &m_values, Table());
}

void KVATPPITradeLevelInfo::Serialise(KVATUByteStream& s) const
{
    KVATPPackNestedMembers(s, PI_TRADE_INFO, &m_values, Table());
}

KVATPMemberTable KVATPTradeExecutionInfo::Table()
{
    static const KVATPMemberField rows[] = {
        KVATP_MEMBER(Values, type, EXECUTION_TYPE, Byte, U32, Always),
        KVATP_MEMBER(Values, size, EXECUTION_SIZE, Decimal, Double, Always),
        KVATP_MEMBER(Values, price, EXECUTION_PRICE, Decimal, Double, Always),
    };
    return KVATPTableOf(rows);
}

KVATPTradeExecutionInfo::KVATPTradeExecutionInfo(ExecutionType_e type, double size, double price)
    : m_values{type, size, price}
{
}

KVATPTradeExecutionInfo::KVATPTradeExecutionInfo(const KVATPField& f) : m_values()
{
    DecodeRecord(f, EXECUTION_INFO, &m_values, Table());
}

void KVATPTradeExecutionInfo::Serialise(KVATUByteStream& s) const
{
    KVATPPackNestedMembers(s, EXECUTION_INFO, &m_values, Table());
}

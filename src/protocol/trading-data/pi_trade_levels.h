#pragma once
// Price-improvement records of a trade notification: KVATPPITradeLevelInfo
// (one PI level that took part, in a nested PI_TRADE_INFO field) and
// KVATPTradeExecutionInfo (one execution, in a nested EXECUTION_INFO field),
// with their lists, which own their records by value and write one nested
// field per record in the order added.
//
// Plain values; one thread at a time.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPPITradeLevelInfo : public KVATPFieldIds {
public:
    // How some of its fields travel: PI_TRADE_CREDIT_TYPE: Byte, the low 8
    // bits.

    static constexpr unsigned short PI_REVENUE = KVATPFieldIds::PI_TRADE_REVENUE;

    enum CreditType_e : uint32_t {};

    KVATPPITradeLevelInfo() : m_values() {}
    KVATPPITradeLevelInfo(uint8_t level, CreditType_e creditType, double size, double credit, double contribution,
                          double revenue);
    // From a PI_TRADE_INFO nested list; any other field leaves every member 0.
    explicit KVATPPITradeLevelInfo(const KVATPField& f);
    KVATPPITradeLevelInfo(const KVATPPITradeLevelInfo& other) = default;
    KVATPPITradeLevelInfo& operator=(const KVATPPITradeLevelInfo& other) = default;

    void clear() { m_values = Values(); }

    uint8_t getPILevel() const { return m_values.level; }
    CreditType_e getPICreditType() const { return static_cast<CreditType_e>(m_values.creditType); }
    double getPISize() const { return m_values.size; }
    double getPICredit() const { return m_values.credit; }
    double getPIContribution() const { return m_values.contribution; }
    double getPIRevenue() const { return m_values.revenue; }
    void setPILevel(uint8_t v) { m_values.level = v; }
    void setPICreditType(CreditType_e v) { m_values.creditType = v; }
    void setPISize(double v) { m_values.size = v; }
    void setPICredit(double v) { m_values.credit = v; }
    void setPIContribution(double v) { m_values.contribution = v; }
    void setPIRevenuet(double v) { m_values.revenue = v; }

    // One PI_TRADE_INFO field holding all six values; a NaN throws 10019.
    void Serialise(KVATUByteStream& s) const;

private:
    struct Values {
        uint8_t level;
        uint32_t creditType;
        double size;
        double credit;
        double contribution;
        double revenue;
    };
    static KVATPMemberTable Table();

    Values m_values;
};

class OMBX_EXPORT KVATPTradeExecutionInfo : public KVATPFieldIds {
public:
    // How some of its fields travel: EXECUTION_TYPE: Byte, the low 8 bits.

    enum ExecutionType_e : uint32_t {};

    KVATPTradeExecutionInfo() : m_values() {}
    KVATPTradeExecutionInfo(ExecutionType_e type, double size, double price);
    // From an EXECUTION_INFO nested list; any other field leaves every member 0.
    explicit KVATPTradeExecutionInfo(const KVATPField& f);
    KVATPTradeExecutionInfo(const KVATPTradeExecutionInfo& other) = default;
    KVATPTradeExecutionInfo& operator=(const KVATPTradeExecutionInfo& other) = default;

    void clear() { m_values = Values(); }

    ExecutionType_e getExecutionType() const { return static_cast<ExecutionType_e>(m_values.type); }
    double getExecutionSize() const { return m_values.size; }
    double getExecutionPrice() const { return m_values.price; }
    void setExecutionType(ExecutionType_e v) { m_values.type = v; }
    void setExecutionSize(double v) { m_values.size = v; }
    void setExecutionPrice(double v) { m_values.price = v; }

    // One EXECUTION_INFO field holding the three values; a NaN throws 10019.
    void Serialise(KVATUByteStream& s) const;

private:
    struct Values {
        uint32_t type;
        double size;
        double price;
    };
    static KVATPMemberTable Table();

    Values m_values;
};

// A list of records by value, in the order added; copies copy every record.
template <class Record>
class KVATPRecordList {
public:
    void clear() { m_records.clear(); }
    void add(const Record& r) { m_records.append(r); }
    // Each record's field, in list order; nothing for an empty list.
    void Serialise(KVATUByteStream& s) const
    {
        for (const KVSListNode<Record>* node = m_records.head; node != nullptr; node = node->next)
            node->value.Serialise(s);
    }

protected:
    KVTValSlist<Record> m_records;
};

class OMBX_EXPORT KVATPPITradeLevelInfoList : public KVATPRecordList<KVATPPITradeLevelInfo> {
public:
    const KVTValSlist<KVATPPITradeLevelInfo>& getLevelInfo() const { return m_records; }
};

class OMBX_EXPORT KVATPTradeExecutionInfoList : public KVATPRecordList<KVATPTradeExecutionInfo> {
public:
    const KVTValSlist<KVATPTradeExecutionInfo>& getExecutionInfo() const { return m_records; }
};

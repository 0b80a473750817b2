#pragma once
// The two list queries that a connection sends instead of a post message,
// both trading-system routable messages with a command and a status:
//   KVATPDateQueryMessage (type 68, "Date Query", query type 15 "DATE
//     LIST"): the dates of one kind, answered as 32-bit dates;
//   KVATPUnderlyingInstQueryMessage (type 69, "Underlying Instrument Query",
//     query type 16 "UNDERLYING INSTRUMENTS"): the underlying instruments of
//     one kind, answered as one instrument data description each.
// KVATPListQueryMessage holds what the two share: the query (its type and
// the list type as the first word of its parameters), the results in a
// KVATI_QUERY_RESULT_DESC and whether the query is complete.
//
// A sender builds a request as constructor, PackQuery; an answer as
// constructor, PackQuery, one PackDate or PackInstrument per result, and
// PackQueryComplete on the last answer. A received message decodes on its
// first getter; the results are owned by the message and valid while it
// lives and no field is appended. A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/query_types.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/core/typed_field_reads.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVATPInstrumentDataDesc;

class OMBX_EXPORT KVATPListQueryMessage : public KVATPTSRoutableMessage {
public:
    // The results array grows by this many entries.
    static constexpr uint32_t sm_allocSize = 10;

    ~KVATPListQueryMessage() override;

    // QUERYTYPE (the message's query type) as a byte, then the list type
    // field as a UInt32.
    void PackQuery(unsigned int listType);
    // QUERY_COMPLETE = 1: the last answer of the query.
    void PackQueryComplete();

    KVATI_QUERY_RESULT_DESC* GetQueryResult();
    KVATI_QUERY_DESC* GetQuery();
    bool GetQueryComplete();

    void GetFieldData() override;
    // QUERYTYPE, QUERY_COMPLETE and the list type; then the command, status
    // and routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // As a trading-system routable message; level 2 adds " <query> [<list
    // type>]" to a request and " <query> [<list type>] <count label>
    // [<count>]" to an answer.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // What tells the two queries apart.
    struct Kind {
        uint8_t queryType;
        unsigned short listTypeId;
        const char* (*listTypeName)(unsigned int);
        const char* label;       // "Date Query"
        const char* countLabel;  // "Num Dates"
    };

    explicit KVATPListQueryMessage(const Kind& kind);
    KVATPListQueryMessage(const Kind& kind, unsigned short type, unsigned int cmd, const char* sessionId,
                          const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem);
    KVATPListQueryMessage(const Kind& kind, unsigned short type, unsigned int cmd, const KVATPStatusInfo& status,
                          const char* sessionId, const KVATPTSSessionId& ts, const char* user,
                          unsigned int tradingSystem);

    // Sets the count and results of the query result once the body is decoded.
    virtual void PublishResults(KVATI_QUERY_RESULT_DESC& result) = 0;

    // Room for one more result, grown by sm_allocSize.
    template <class T>
    static void MakeRoom(std::vector<T>& results)
    {
        if (results.size() == results.capacity())
            results.reserve(results.size() + sm_allocSize);
    }

private:
    const Kind& m_kind;
    uint32_t m_queryComplete = 0;
    KVATI_QUERY_RESULT_DESC m_result{};
};

class OMBX_EXPORT KVATPDateQueryMessage : public KVATPListQueryMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 68;
    static constexpr uint8_t QUERY_TYPE = KVATPQueryType::DATE_LIST;
    // How some of its fields travel: QUERY_DATE: UInt32, one per date.

    // A new empty message for decoding (null when memory runs out); another
    // type than 68 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1) and the answer (route type 2, with the
    // status), both with an empty result.
    KVATPDateQueryMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts, const char* user,
                          unsigned int tradingSystem);
    KVATPDateQueryMessage(unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                          const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem);
    ~KVATPDateQueryMessage() override;

    // One QUERY_DATE.
    void PackDate(uint32_t date);

    // QUERY_DATE (every one a result, a value of another type as 0); then as
    // a list query.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

protected:
    // The decoding form (type 68, no body yet).
    KVATPDateQueryMessage();
    void PublishResults(KVATI_QUERY_RESULT_DESC& result) override;

private:
    static const Kind& DateKind();

    std::vector<uint32_t> m_dates;
};

class OMBX_EXPORT KVATPUnderlyingInstQueryMessage : public KVATPListQueryMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 69;
    static constexpr uint8_t QUERY_TYPE = KVATPQueryType::UNDERLYING_INSTRUMENTS;
    // How some of its fields travel: QUERY_INST_DEF: ByteStream, one
    // instrument.

    // A new empty message for decoding (null when memory runs out); another
    // type than 69 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    KVATPUnderlyingInstQueryMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts,
                                    const char* user, unsigned int tradingSystem);
    KVATPUnderlyingInstQueryMessage(unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                                    const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem);
    ~KVATPUnderlyingInstQueryMessage() override;

    // One QUERY_INST_DEF holding the instrument data as it packs itself;
    // nothing for null.
    void PackInstrument(const KVATI_INSTRUMENT_DATA_DESC* instrument);

    // QUERY_INST_DEF (an instrument with a name is a result, stamped with the
    // TS_ID met before it); TS_ID is remembered and goes on to the routing;
    // then as a list query.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

protected:
    // The decoding form (type 69, no body yet).
    KVATPUnderlyingInstQueryMessage();
    void PublishResults(KVATI_QUERY_RESULT_DESC& result) override;

private:
    static const Kind& UnderlyingKind();
    void TakeInstrument(const KVATPField& f);

    uint32_t m_tradingSystem = 0;
    // The decoded instruments; each result is the struct of one of them.
    std::vector<std::unique_ptr<KVATPInstrumentDataDesc>> m_decoded;
    std::vector<KVATI_INSTRUMENT_DATA_DESC> m_instruments;
    KVATPKeptBytes m_kept;
};

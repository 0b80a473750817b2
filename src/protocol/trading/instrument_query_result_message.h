#pragma once
// KVATPInstQueryResultMessage (type 28, "Instrument Query Result"): a trading
// system's answer to an instrument query. The instruments found travel as one
// compressed nested list (field 0xFB16), each instrument a run of flat fields
// that QUERYINST opens; the answer also carries the query it answers, a
// command status and whether the query is complete.
//
// A received message decodes on its first getter; the instruments are
// inflated and read only by GetQueryResult, so that GetCompressedByteStream
// can pass them on as they came. Texts of the decoded structs point into the
// message and into bytes it keeps, valid while the message lives and no field
// is appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/typed_field_reads.h"

#include <cstdint>
#include <vector>

class KVATUByteStream;

class OMBX_EXPORT KVATPInstQueryResultMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 28;
    // How some of its fields travel: QUERY_RESULTS: ByteStream, compressed;
    // QUERYINST: String, opens an instrument; QUERY_COMPLETE: sent as Int32.

    // The query type whose criteria the answer repeats ("INSTRUMENT").
    static constexpr uint8_t INSTRUMENT_QUERY = 1;
    // Instrument entries are added this many at a time.
    static constexpr uint32_t sm_uiAllocChunkSize = 10;
    // What a sender should put in one answer's results; never checked here.
    static constexpr uint32_t sm_uiMaximumByteStreamSize = 0xF000;

    // A new empty message for decoding (null when memory runs out); another
    // type than 28 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2, DESTINATION, then 0xFB16 holding a copy of
    // `results` (compressed now, or taken as already compressed and only
    // marked so), CMD, QUERY_COMPLETE (1 or 0), CMDSTATUS, STATUSTEXT when
    // the status text is set, QUERYINSTTYPE, QUERYTYPE and, for an
    // instrument query, each of its criteria. A null status or query throws
    // KVATUException 20006.
    KVATPInstQueryResultMessage(unsigned int cmd, const KVATUByteStream& results, unsigned int tradingSystem,
                                const KVATI_CMD_STATUS_DESC* status, const KVATI_QUERY_DESC* query, bool queryComplete,
                                Destination destination, bool alreadyCompressed);
    ~KVATPInstQueryResultMessage() override;

    static uint32_t GetMaximumByteStreamSize() { return sm_uiMaximumByteStreamSize; }

    unsigned int GetCmd() override;
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    bool QueryIsComplete();
    // Changes the answer of QueryIsComplete only, not the field written.
    void SetQueryComplete(bool complete);
    // The query answered and the instruments found, read on the first call;
    // later calls answer the same struct. Results that cannot be inflated or
    // read give count 0 (or the instruments read before the damage).
    KVATI_QUERY_RESULT_DESC* GetQueryResult();
    // A new stream (the caller deletes it) over the results' compressed
    // bytes; 10017 when they were never compressed, 10018 when the message
    // holds no results list.
    KVATUByteStream* GetCompressedByteStream();

    // Decodes the fields as received: the results stay compressed.
    void GetFieldData() override;
    // The results field, CMD, the status, QUERYTYPE, QUERYINSTTYPE and
    // QUERY_COMPLETE; then the routing fields; any other field of id 1 to
    // 0x7FFF is a criterion of the query.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 the command's name; 2 the query type's name and the command's name;
    // other levels as routable.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 28, no body yet).
    KVATPInstQueryResultMessage();

private:
    // One field of the results list.
    void TakeResultField(const KVATPField& f);

    bool m_queryComplete = false;
    uint32_t m_cmd = 0;
    KVATI_CMD_STATUS_DESC m_status{};
    KVATI_QUERY_RESULT_DESC m_result{};
    std::vector<KVATI_INSTRUMENT_DESC> m_instruments;
    std::vector<KVATI_FIELD_DESC> m_criteria;
    KVATPField m_resultsField;
    bool m_resultsBuilt = false;
    // The inflated results and deciphered criteria that decoded texts point into.
    KVATPKeptBytes m_kept;
};

#pragma once
// KVATPSubmitInstrumentDataMessage (type 61, "Set Instrument Data"): a user
// sends a set of data fields for one instrument to a trading system with a
// request id, and the trading system answers with the same data and a
// status.
//
// A received message decodes on its first getter; the instrument data points
// into the message and into bytes it keeps, valid while the message lives
// and no field is appended. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/instrument_data_desc.h"

#include <cstdint>

class OMBX_EXPORT KVATPSubmitInstrumentDataMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 61;
    // How some of its fields travel: ID: UInt32, the request id.

    // A new empty message for decoding (null when memory runs out); another
    // type than 61 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): the route list with `ts`, SESSIONID, TS_ID,
    // ROUTE_TYPE, USERNAME when given, then CMD, ID and INSTRUMENT_DATA
    // holding the data as it packs itself. A null session id throws
    // KVATUException 20006.
    KVATPSubmitInstrumentDataMessage(unsigned int cmd, unsigned int tradingSystem, const KVATPTSSessionId& ts,
                                     const char* sessionId, const char* user, unsigned int id,
                                     const KVATPInstrumentDataDesc& data);
    // The answer (route type 2, so DESTINATION 2): CMD, ID, the status
    // fields, then INSTRUMENT_DATA.
    KVATPSubmitInstrumentDataMessage(unsigned int cmd, const KVATPStatusInfo& status, unsigned int tradingSystem,
                                     const KVATPTSSessionId& ts, const char* sessionId, const char* user,
                                     unsigned int id, const KVATPInstrumentDataDesc& data);
    ~KVATPSubmitInstrumentDataMessage() override;

    unsigned int GetCmd() override;
    const KVATPStatusInfo& GetCmdStatus();
    unsigned int GetId();
    KVATPInstrumentDataDesc& GetInstrumentData();

    // INSTRUMENT_DATA (its fields to the instrument data), CMD, ID and the
    // status; then the routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // For route types 1 and 2: 1 the command's name; 2 the command's name,
    // the status and " <id> ". Other route types " [Unexpected route type]";
    // other levels as routable.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 61, no body yet).
    KVATPSubmitInstrumentDataMessage();

private:
    // CMD, ID, the status fields when given, then INSTRUMENT_DATA.
    void PackBody(unsigned int cmd, unsigned int id, const KVATPStatusInfo* status,
                  const KVATPInstrumentDataDesc& data);

    KVATPInstrumentDataDesc m_data;
    KVATPStatusInfo m_status;
    uint32_t m_cmd = 0;
    uint32_t m_id = 0;
    // Deciphered or inflated bytes of the instrument data's fields.
    KVATPKeptBytes m_kept;
};

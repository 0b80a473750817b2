#pragma once
// KVATPWaterfallMessage (type 71, "Waterfall"): a trading system reports an
// execution in the execution waterfall (instrument, time, price, size,
// comments, instrument data) with the ids and legal entities of buyer and
// seller. The library reads it; the constructor and the pack methods serve
// the components that send it.
//
// A received message decodes on its first getter or Describe into the
// embedded KVATI_WATERFALL_DESC, whose texts point into the message's body
// and whose instrument data is the message's own decoded description (null
// when the message carries none); both stay valid while the message lives and
// no field is appended. The counterparty names are left to the connection
// that delivers the struct.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/instrument_data_desc.h"

#include <cstdint>

class OMBX_EXPORT KVATPWaterfallMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 71;
    // How some of its fields travel: INSTNAME: String, always; SENDTIME:
    // DateTime, always; SIZE_DONE: Decimal, always; TRADE_PRICE: Decimal,
    // always; TRADE_COMMENTS: String, always; INSTRUMENT_DATA: ByteStream,
    // always.

    // A new empty message for decoding; another type than 71 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2 and DESTINATION 1 (all users), as message type
    // `type`.
    KVATPWaterfallMessage(unsigned int type, unsigned int tsId);
    ~KVATPWaterfallMessage() override;

    // INSTNAME, SENDTIME, SIZE_DONE, TRADE_PRICE, TRADE_COMMENTS (a null text
    // as ""), then INSTRUMENT_DATA holding the struct's instrument data
    // (empty for none). A NaN decimal throws 10019 before anything is
    // appended.
    void PackWaterfallDesc(const KVATI_WATERFALL_DESC& desc);
    void PackBuyerId(unsigned int id);
    void PackBuyerLE(unsigned int id);
    void PackSellerId(unsigned int id);
    void PackSellerLE(unsigned int id);

    // The struct is the message's own; the connection sets its counterparty
    // names.
    KVATI_WATERFALL_DESC& GetWaterfallDesc();
    unsigned int GetBuyerId();
    unsigned int GetBuyerLE();
    unsigned int GetSellerId();
    unsigned int GetSellerLE();
    // 0 when the message holds no CMD (no method here writes one).
    unsigned int GetCmd() override;

    // The struct's fields (texts from Strings only, numbers and decimals from
    // the types that hold them), INSTRUMENT_DATA (each inner field to the
    // instrument data), the buyer and seller fields and CMD; any other field
    // goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 and 2: "Execution Waterfall" whatever the command; other levels as
    // the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: everything 0, no instrument data.
    KVATPWaterfallMessage();

private:
    KVATI_WATERFALL_DESC m_desc;
    KVATPInstrumentDataDesc m_instrumentData;
    uint32_t m_buyerId = 0;
    uint32_t m_buyerLE = 0;
    uint32_t m_sellerId = 0;
    uint32_t m_sellerLE = 0;
    uint32_t m_cmd = 0;
    KVATPKeptBytes m_kept;  // inflated and deciphered INSTRUMENT_DATA lists
};

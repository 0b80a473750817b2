#pragma once
// KVATPRoundTripMessage (type 31, "Round Trip"): a probe that measures how
// long a message takes to travel and come back. It carries a send time (UTC
// seconds) and its milliseconds, and asks the receiver for an acknowledgement
// that echoes its data (header flags 0x03), so the sender can compare the
// echoed time with the acknowledgement's arrival. Nothing in it is
// enciphered. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"

#include <cstdint>

class OMBX_EXPORT KVATPRoundTripMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 31;

    // A new empty message for decoding. Another type than 31 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The decoding form: type 31, both values 0.
    KVATPRoundTripMessage();
    // SENDTIME, then MILLISECS; header flags 0x03 (acknowledge, echoing the data).
    KVATPRoundTripMessage(int32_t sendTime, unsigned short milliSeconds);
    ~KVATPRoundTripMessage() override;

    // Decode first when needed; 0 when absent.
    int32_t GetSendTime() const;
    unsigned int GetMilliSeconds() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Ping"; 2 "Send Time <seconds>.<milliseconds, left-aligned in four
    // characters>"; 3 ""; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

private:
    int32_t m_sendTime = 0;
    uint32_t m_milliSeconds = 0;
};

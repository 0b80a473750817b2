#pragma once
// KVATPSnoopMessage (type 17, "Snoop"): copies of protocol messages as they
// passed between a client and a server, for a monitor. Each copy travels as
// its raw header and raw data, with the direction it went and the time it
// passed, beside the addresses, ports and descriptions of the two ends.
//
// Two shapes: a message too large for one snoop is split into a set of
// numbered parts (CreateMessageSet) and put together again (ExtractMessage);
// small messages are batched into one multiple snoop (CreateMultipleMessage,
// AddNewMessage, at most 30) and taken out one by one
// (ExtractMultipleMessage). A copy is handed back only when its header and
// data agree exactly; otherwise the answer is null.
//
// Received texts and bytes point into the snoop's own data and live as long
// as it does, until a field is appended. A message is used by one thread at a
// time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPSnoopMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 17;
    // How some of its fields travel: SNOOP_DIRECTION: Int8, starts an entry;
    // SNOOP_HEADER: Buffer, a header as sent; SNOOP_DATA: Buffer, data, or one
    // part of it; GMT_LOCAL_TIME_DIFFERENCE: sent as Int16; SNOOP_MSG_ID:
    // UInt16, the part, from 0; SNOOP_MSG_COUNT: UInt16, the number of parts.

    // The most bytes of copied message (header and data) one snoop carries.
    static const unsigned int sm_uiMaxCopiedBytes;  // 64,000
    // The most messages one multiple snoop holds.
    static const unsigned int sm_uiMaxMessages;  // 30

    // A new empty snoop for decoding. Another type than 17 records error
    // 20002 (not thrown) and the snoop is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);
    // A new snoop holding only SNOOP_VERSION, for AddNewMessage.
    static KVATPSnoopMessage* CreateMultipleMessage(const char* version);
    // A new array of `count` new snoops (the caller deletes each, then the
    // array with delete[]) that together carry `m` as it would be sent (its
    // buffer is prepared: header filled, body compressed and enciphered as
    // flagged): part i holds SNOOP_VERSION, SNOOP_DIRECTION, SNOOP_MSG_ID i,
    // SNOOP_MSG_COUNT, the descriptions that are given, then, when `m` is
    // given, part 0 SNOOP_HEADER and every part SNOOP_DATA with the next up
    // to 64,000 bytes of the copy (possibly none). Without a message: one part
    // without header and data. A part that cannot be built throws its error;
    // nothing is left allocated.
    static KVATPSnoopMessage** CreateMessageSet(const char* version, char direction, KVATPMessage* m, int& count,
                                                const char* clientDesc, const char* serverDesc);
    // A new received message from the first entries of `count` parts in
    // order: part 0's header, every part's data. Null when a part is missing
    // or has no entry, when part 0's header is not a whole header the
    // protocol accepts, or when the data do not add up to exactly the size
    // the header announces. The message is not decoded: BuildInbound does.
    static KVATPMessage* ExtractMessage(KVATPSnoopMessage** parts, int count);

    ~KVATPSnoopMessage() override;

    // Each appends its fields in the order named.
    void SetTime(int32_t seconds, unsigned short milliseconds);  // SNOOP_TIME, SNOOP_MILLI_SECONDS
    void SetGMTTimeDiff(short difference);                       // GMT_LOCAL_TIME_DIFFERENCE
    void SetSender(unsigned int address, unsigned short port);   // SNOOP_SENDER_ADDRESS, _PORT
    void SetReceiver(unsigned int address, unsigned short port);
    void SetDirection(char direction);     // SNOOP_DIRECTION
    void SetClientDesc(const char* text);  // SNOOP_CLIENT_DESC
    void SetServerDesc(const char* text);  // SNOOP_SERVER_DESC

    // False when the snoop holds 30 messages; otherwise true when `m`'s data,
    // this snoop's data and two headers stay below 64,000 bytes.
    bool CanAddNewMessage(KVATPMessage& m);
    // When CanAddNewMessage agrees: prepares `m`'s buffer and appends
    // SNOOP_DIRECTION, SNOOP_HEADER, SNOOP_DATA, SNOOP_TIME and
    // SNOOP_MILLI_SECONDS (its low 16 bits), and answers true.
    bool AddNewMessage(KVATPMessage& m, int32_t seconds, char direction, unsigned int milliseconds);
    // A new received message from entry `index`'s header and data; null when
    // there is no such entry, or its header and data do not make one message
    // exactly (see ExtractMessage). The message is not decoded.
    KVATPMessage* ExtractMultipleMessage(unsigned int index);

    // Texts are null when absent.
    const char* GetSnoopVersion() const;
    const char* GetClientDesc() const;
    const char* GetServerDesc() const;
    short GetGMTTimeDiff() const;
    unsigned int GetSenderAddress() const;
    unsigned short GetSenderPort() const;
    unsigned int GetReceiverAddress() const;
    unsigned short GetReceiverPort() const;
    unsigned short GetPartialMessageId() const;
    unsigned short GetPartialMessageCount() const;
    // The number of entries (SNOOP_DIRECTION fields).
    unsigned short GetMultipleMessageCount() const;
    // Per entry; 0 or null for an index at or past the number of entries.
    char GetDirection(unsigned int index) const;
    int32_t GetTime(unsigned int index) const;
    unsigned short GetMilliSeconds(unsigned int index) const;
    const char* GetHeaderBuf(unsigned int index) const;
    unsigned int GetHeaderLen(unsigned int index) const;
    const char* GetDataBuf(unsigned int index) const;
    unsigned int GetDataLen(unsigned int index) const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 and 2: "Snoop Message [contains <n> messages]" for a snoop with
    // entries, else "Snoop Message [<part> Of <count>]"; 3: ""; other levels
    // the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 17, no body yet).
    KVATPSnoopMessage();

private:
    struct Entry {
        char direction = 0;
        int32_t time = 0;
        uint16_t milliseconds = 0;
        const char* header = nullptr;
        uint32_t headerLength = 0;
        const char* data = nullptr;
        uint32_t dataLength = 0;
    };

    // SNOOP_VERSION, SNOOP_DIRECTION, then SNOOP_MSG_ID and SNOOP_MSG_COUNT
    // when the count is not 0.
    KVATPSnoopMessage(const char* version, char direction, unsigned short part, unsigned short count);
    // SNOOP_VERSION.
    explicit KVATPSnoopMessage(const char* version);

    // Null when there is no such entry.
    const Entry* EntryAt(unsigned int index) const;

    const char* m_version = nullptr;
    const char* m_clientDesc = nullptr;
    const char* m_serverDesc = nullptr;
    int16_t m_gmtDifference = 0;
    uint32_t m_senderAddress = 0;
    uint16_t m_senderPort = 0;
    uint32_t m_receiverAddress = 0;
    uint16_t m_receiverPort = 0;
    std::vector<Entry> m_entries;
    uint16_t m_partId = 0;
    uint16_t m_partCount = 0;
    uint16_t m_messageCount = 0;
};

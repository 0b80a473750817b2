#pragma once
// KVATPTextMessage (type 12, "Text"): lines of free text for a logged-in
// user's session, with a protocol tag that tells the receiver how to read
// them, and optionally the trading system and trading session they concern.
//
// Received texts point into the message's own data and live as long as the
// message, until a field is appended (which frees the decoded data). A
// message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>
#include <vector>

class OMBX_EXPORT KVATPTextMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 12;
    // How some of its fields travel: MESSAGE_PROTOCOL: String, the protocol
    // tag; MESSAGE_TEXT: String, one line, repeated.

    // The line array grows by this many entries.
    static const unsigned int allocChunkSize;

    // A new empty message for decoding. Another type than 12 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // SESSIONID when given, MESSAGE_PROTOCOL, MESSAGE_TEXT when a first line
    // is given. A null protocol tag throws KVATUException 20006 "Bad
    // parameters for text message".
    KVATPTextMessage(const char* sessionId, const char* protocolTag, const char* firstLine);
    // SESSIONID when given, the trading-session id's words that are set,
    // TS_ID (also when 0), MESSAGE_PROTOCOL, MESSAGE_TEXT when a first line is
    // given. A null protocol tag throws 20006 as above.
    KVATPTextMessage(const char* sessionId, unsigned int tradingSystem, const KVATPTSSessionId& ts,
                     const char* protocolTag, const char* firstLine);
    ~KVATPTextMessage() override;

    // One MESSAGE_TEXT per text; null texts are skipped, and a null array or
    // a count of 0 or less appends nothing.
    // REQUIRES: `texts` holds `count` entries.
    void AddText(const char* text);
    void AddText(const char** texts, int count);

    // Texts are null when absent.
    const char* GetSessionId() const;
    unsigned int GetTradingSystem() const;
    const KVATPTSSessionId& GetTradingSessionId() const;
    const char* GetProtocolTag() const;
    // The lines in the order received; null when there are none.
    char** GetText() const;
    // Null when the index is not below GetNumLines().
    const char* GetText(int index) const;
    unsigned int GetNumLines() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Text Message To Session <session>"; 2 the same and " For Trading
    // System <ts>"; 3 "<session> TS:<ts>" and " Id:<id>" for a valid
    // trading-session id; other levels the registered name. Neither the tag
    // nor the lines are shown.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 12, no body yet).
    KVATPTextMessage();

private:
    const char* m_sessionId = nullptr;
    uint32_t m_tradingSystem = 0;
    KVATPTSSessionId m_tsSessionId;
    const char* m_protocolTag = nullptr;
    std::vector<char*> m_lines;  // grows by allocChunkSize entries
};

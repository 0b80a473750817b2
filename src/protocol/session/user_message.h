#pragma once
// Two messages that carry an opaque block of bytes for a user, with a hint
// text naming the content; the library never looks into the bytes:
//   KVATPUserMessage (type 14, "User"): addressed by session id, optionally
//     naming a trading system and trading session;
//   KVATPRoutableUserMessage (type 26, "Routable User"): the same on a
//     routable message, as a request from a session (route type 1) or a
//     notice to a trading system's users (route type 2).
//
// The bytes travel in one Buffer field, so at most 65,535 of them: a longer
// block is refused, never cut short. Received texts and bytes point into the
// message's own data (or a deciphered copy that it keeps) and live as long as
// the message, until a field is appended. A message is used by one thread at
// a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>

class OMBX_EXPORT KVATPUserMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 14;
    // How some of its fields travel: USER_BUFFER: Buffer, never enciphered.

    // A new empty message for decoding. Another type than 14 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The decoding form (type 14, no body yet).
    KVATPUserMessage();
    // The trading-session id's words that are set, TS_ID, SESSIONID,
    // USER_HINT_STRING, USER_BUFFER. A null session id or hint, trading system
    // 0, a null buffer with a length above 0, or a length above 65,535 throws
    // KVATUException 20006 "Bad parameters for USER message".
    // REQUIRES: `buffer` holds `length` bytes.
    KVATPUserMessage(unsigned int tradingSystem, const KVATPTSSessionId& ts, const char* sessionId, const char* hint,
                     const char* buffer, unsigned int length);
    // SESSIONID (the empty text), USER_HINT_STRING, USER_BUFFER; refused as
    // above for a null hint, a null buffer with a length, or a length above
    // 65,535.
    KVATPUserMessage(const char* hint, const char* buffer, unsigned int length);
    ~KVATPUserMessage() override;

    // Texts and the bytes are null when absent.
    unsigned int GetTSID() const;
    const char* GetSessionID() const;
    const KVATPTSSessionId& GetTradeSessID() const;
    const char* GetHintString() const;
    const char* GetBuf() const;
    unsigned int GetLength() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 and 2 "Hint [<hint>]"; 3 "<session> TS:<ts>" and " Id:<id>" for a
    // valid trading-session id; other levels the registered name. The bytes
    // are never shown.
    KVATUString Describe(DescribeLevel_e level) override;

private:
    uint32_t m_tradingSystem = 0;
    const char* m_sessionId = nullptr;
    KVATPTSSessionId m_tsSessionId;
    const char* m_hint = nullptr;
    const char* m_buffer = nullptr;
    uint32_t m_length = 0;
};

class OMBX_EXPORT KVATPRoutableUserMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 26;

    // A new empty message for decoding (null when memory runs out); another
    // type than 26 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): the route list with `ts`, SESSIONID, TS_ID,
    // ROUTE_TYPE, then USER_HINT_STRING and USER_BUFFER when a buffer is
    // given. A null session id throws KVATUException 20006 "Bad parameters for
    // message"; a null hint, or a buffer longer than 65,535 bytes, 20006 "Bad
    // parameters for routable user post message".
    // REQUIRES: `buffer` holds `length` bytes.
    KVATPRoutableUserMessage(const char* hint, const char* buffer, unsigned int length, const char* sessionId,
                             const KVATPTSSessionId& ts, unsigned int tradingSystem);
    // The notice (route type 2): TS_ID, ROUTE_TYPE, DESTINATION, then the
    // same fields. A null hint, or a buffer longer than 65,535 bytes, throws
    // 20006 "Bad parameters for routable user notify message".
    KVATPRoutableUserMessage(const char* hint, const char* buffer, unsigned int length, unsigned int tradingSystem,
                             Destination d);
    ~KVATPRoutableUserMessage() override;

    // Decode first when needed; null when absent.
    const char* GetHintString();
    const char* GetBuf();
    unsigned int GetLength();

    // USER_HINT_STRING and USER_BUFFER; the rest goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 and 2 "Hint [<hint>]"; other levels the routable description.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: no hint, no buffer.
    KVATPRoutableUserMessage();

private:
    void PackCommonFields(const char* hint, const char* buffer, unsigned int length, const char* refusal);

    const char* m_hint = nullptr;
    const char* m_buffer = nullptr;
    uint32_t m_length = 0;
};

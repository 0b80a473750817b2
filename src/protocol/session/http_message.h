#pragma once
// KVATPHTTPMessage (type 29, "HTTP", routable): HTTP traffic tunnelled through
// the session between a client end and a server end, each known by a 32-bit
// id, with the event that happened on the tunnel, or the list of URLs that
// may be reached and what to do with it.
//
// The user data travel in one Buffer field, so at most 65,535 bytes: more is
// refused, never cut short. Received data point into the message's own data
// (or a deciphered copy that it keeps) and live as long as the message, until
// a field is appended. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPHTTPMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 29;
    // How some of its fields travel: USER_BUFFER: Buffer, never enciphered;
    // CLIENT_ID: sent as UInt32; SERVER_ID: sent as UInt32; HTTP_EVENT_TYPE:
    // sent as UInt32; URL_ALLOW_EXTERNAL: no value, the URL may be reached from
    // outside; URL_SECOND_TEXT: String, closes the URL.

    static constexpr unsigned short URL_TEXT = KVATPFieldIds::URL;  // String, opens a URL

    // 32 bits wide: a received event without a name is kept as it came.
    enum HTTPEventType : uint32_t {
        CONNECT = 1,
        CONNECTION_OPENED = 2,
        CONNECT_FAILED = 3,
        USER_DATA = 4,
        SERVER_DATA = 5,
        USER_CLOSE = 6,
        SERVER_CLOSE = 7,
        ADD_URL_LIST = 8,
        REMOVE_URL_LIST = 9,
        INVALIDATE_URL_LIST = 10
    };

    struct OMBX_EXPORT URL {
        KVATUString url;
        // Sent in place of the URL; an empty one sends the URL itself.
        KVATUString secondText;
        bool allowExternal = false;
    };

    // A new empty message for decoding (null when memory runs out); another
    // type than 29 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // From a session (route type 1): the route list with `ts`, SESSIONID,
    // TS_ID, ROUTE_TYPE, then USER_BUFFER when data are given, CLIENT_ID,
    // SERVER_ID and HTTP_EVENT_TYPE. A null session id throws KVATUException
    // 20006 "Bad parameters for message"; data longer than 65,535 bytes 20006
    // "Bad parameters for HTTP message".
    // REQUIRES: `data` holds `length` bytes.
    KVATPHTTPMessage(const char* data, unsigned int length, unsigned int clientId, unsigned int serverId,
                     const char* sessionId, const KVATPTSSessionId& ts, unsigned int tradingSystem,
                     HTTPEventType event);
    // To a trading session (route type 2, destination 2): TS_ID, ROUTE_TYPE,
    // DESTINATION, the route list with `ts`, then the same fields; too much
    // data is refused as above.
    KVATPHTTPMessage(const char* data, unsigned int length, unsigned int clientId, unsigned int serverId,
                     const KVATPTSSessionId& ts, unsigned int tradingSystem, HTTPEventType event);
    // A notice without data (route type 2): TS_ID, ROUTE_TYPE, DESTINATION
    // `d`, then HTTP_EVENT_TYPE alone.
    KVATPHTTPMessage(unsigned int tradingSystem, HTTPEventType event, Destination d);
    ~KVATPHTTPMessage() override;

    // URL_TEXT, URL_ALLOW_EXTERNAL when allowed, then URL_SECOND_TEXT (the
    // second text, or the URL when that is empty); nothing for an empty URL.
    void AddURL(const URL& url);

    KVTValSlist<URL> GetURLList();
    unsigned int GetClientID();
    unsigned int GetServerID();
    HTTPEventType GetEvent();
    // Null and 0 when the message carries no data.
    const char* GetDataBuf();
    unsigned int GetDataBufLength();

    // The message's own fields; the rest goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 and 2: "Client ID [..] Server ID [..] Length [..] Event [<n>:<text>]";
    // other levels the routable description. The data are never shown.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: no data, ids and event 0, no URLs.
    KVATPHTTPMessage();

private:
    void PackCommonFields(const char* data, unsigned int length, unsigned int clientId, unsigned int serverId,
                          HTTPEventType event);

    const char* m_data = nullptr;
    uint32_t m_dataLength = 0;
    uint32_t m_clientId = 0;
    uint32_t m_serverId = 0;
    uint32_t m_event = 0;
    KVTValSlist<URL> m_urls;
    URL m_pendingUrl;  // the URL being decoded, until its second text closes it
};

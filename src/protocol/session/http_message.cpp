/*
 * Carries tunnelled HTTP data, or a list of URLs, as a routable message. Two constructors pack the
 * data, both ids and the event through PackCommonFields; the third packs the event alone, and
 * AddURL can then append URLs. When decoding, one URL is spread over two or three fields:
 * DecodeFieldData gathers them in m_pendingUrl and moves the result to m_urls when the second text
 * arrives. The decoder therefore relies on the field order that AddURL writes.
 */
#include "protocol/session/http_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// The event's text as descriptions show it.
const char* EventToString(unsigned int event)
{
    // The first text belongs to CONNECT, which is 1, so the index is the event minus 1: USER_DATA
    // (4) reads texts[3], "user data". A new event needs a text here and a new upper bound below.
    static const char* const texts[] = {"connect",         "connection opened",  "connect failed", "user data",
                                        "server data",     "user close",         "server close",   "add url list",
                                        "remove url list", "invalidate url list"};
    // Both bounds matter: an undecoded or missing event is 0, and 0 - 1 would wrap to a huge
    // unsigned index.
    return event >= KVATPHTTPMessage::CONNECT && event <= KVATPHTTPMessage::INVALIDATE_URL_LIST
               ? texts[event - KVATPHTTPMessage::CONNECT]
               : "unknown";
}

}  // namespace

KVATUMessage* KVATPHTTPMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPHTTPMessage();
}

KVATPHTTPMessage::KVATPHTTPMessage() { SetType(MESSAGE_TYPE); }

KVATPHTTPMessage::KVATPHTTPMessage(const char* data, unsigned int length, unsigned int clientId, unsigned int serverId,
                                   const char* sessionId, const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                   HTTPEventType event)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_POST, MESSAGE_TYPE, nullptr)
{
    // The base constructor has already packed the routing, so these fields follow it. If oversized
    // data throws here, no message object comes into being.
    PackCommonFields(data, length, clientId, serverId, event);
}

KVATPHTTPMessage::KVATPHTTPMessage(const char* data, unsigned int length, unsigned int clientId, unsigned int serverId,
                                   const KVATPTSSessionId& ts, unsigned int tradingSystem, HTTPEventType event)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    // Added before the common fields, so that the route precedes the data in the message.
    AddRoute(ts);
    PackCommonFields(data, length, clientId, serverId, event);
}

KVATPHTTPMessage::KVATPHTTPMessage(unsigned int tradingSystem, HTTPEventType event, Destination d)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, d)
{
    *this << KVATPField::UInt32(HTTP_EVENT_TYPE, static_cast<unsigned int>(event));
}

KVATPHTTPMessage::~KVATPHTTPMessage() = default;

void KVATPHTTPMessage::PackCommonFields(const char* data, unsigned int length, unsigned int clientId,
                                        unsigned int serverId, HTTPEventType event)
{
    // With null data the field is left out and `length` is ignored, however large. Non-null data
    // of length 0 still packs an empty Buffer.
    if (data != nullptr) {
        // Tested before the cast to 16 bits, where 65,536 would turn into 0, and before this
        // method has appended anything.
        if (length > KVATUByteStream::MAX_DATA_SIZE)
            throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for HTTP message");
        *this << KVATPField::Buffer(USER_BUFFER, data, static_cast<unsigned short>(length), false);
    }
    *this << KVATPField::UInt32(CLIENT_ID, clientId);
    *this << KVATPField::UInt32(SERVER_ID, serverId);
    *this << KVATPField::UInt32(HTTP_EVENT_TYPE, static_cast<unsigned int>(event));
}

void KVATPHTTPMessage::AddURL(const URL& url)
{
    if (url.url.empty())
        return;
    *this << KVATPField::String(URL_TEXT, url.url.c_str());
    // The field has no value; its presence alone means true, so a URL that is not allowed simply
    // goes without it.
    if (url.allowExternal)
        *this << KVATPField(URL_ALLOW_EXTERNAL);
    // Never left out, because this field closes the URL for the decoder. A URL "a" without a
    // second text is sent as "a" and "a", so the receiver finds "a" in secondText, not an empty
    // text.
    const KVATUString& second = url.secondText.empty() ? url.url : url.secondText;
    *this << KVATPField::String(URL_SECOND_TEXT, second.c_str());
}

KVTValSlist<KVATPHTTPMessage::URL> KVATPHTTPMessage::GetURLList()
{
    EnsureFieldData();
    return m_urls;
}

unsigned int KVATPHTTPMessage::GetClientID()
{
    EnsureFieldData();
    return m_clientId;
}

unsigned int KVATPHTTPMessage::GetServerID()
{
    EnsureFieldData();
    return m_serverId;
}

KVATPHTTPMessage::HTTPEventType KVATPHTTPMessage::GetEvent()
{
    EnsureFieldData();
    // The cast does not check the range, so a caller's switch needs a default branch for values
    // without a name.
    return static_cast<HTTPEventType>(m_event);
}

const char* KVATPHTTPMessage::GetDataBuf()
{
    EnsureFieldData();
    return m_data;
}

unsigned int KVATPHTTPMessage::GetDataBufLength()
{
    EnsureFieldData();
    return m_dataLength;
}

bool KVATPHTTPMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CLIENT_ID: m_clientId = KVATPNumberOfField(f); return true;
    case SERVER_ID: m_serverId = KVATPNumberOfField(f); return true;
    case HTTP_EVENT_TYPE: m_event = KVATPNumberOfField(f); return true;
    case USER_BUFFER: KVATPBufferOf(f, m_data, m_dataLength); return true;
    case URL_TEXT: m_pendingUrl.url = KVATPTextOfField(f); return true;
    // Applies to the URL now being gathered, so it has to come before the closing text; after it,
    // the flag would count for the next URL.
    case URL_ALLOW_EXTERNAL: m_pendingUrl.allowExternal = true; return true;
    case URL_SECOND_TEXT:
        m_pendingUrl.secondText = KVATPTextOfField(f);
        // A second text without a URL before it adds nothing to the list.
        if (!m_pendingUrl.url.empty()) {
            m_urls.append(m_pendingUrl);
            // Starts the next URL clean; otherwise one that carries no flag field would inherit
            // allowExternal from the URL before it.
            m_pendingUrl = URL();
        }
        return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPHTTPMessage::FreeFieldData()
{
    m_data = nullptr;
    m_dataLength = 0;
    m_clientId = 0;
    m_serverId = 0;
    m_event = 0;
    m_urls.clear();
    // Drops a URL that was opened but never closed, so that it cannot mix with the first URL of
    // the next decoding.
    m_pendingUrl = URL();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPHTTPMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    switch (level) {
    case Level1:
    case Level2: {
        KVATUString text;
        // The number is shown beside the text so that an unnamed event can still be told: 42
        // appears as "[42:unknown]".
        OMBXFormatString(text, "Client ID [%u] Server ID [%u] Length [%u] Event [%d:%s]", m_clientId, m_serverId,
                         m_dataLength, static_cast<int>(m_event), EventToString(m_event));
        return text;
    }
    default: return KVATPRoutableMessage::Describe(level);
    }
}

/*
 * Builds an outgoing text message by appending fields to the body in the constructors and AddText,
 * and reads a received one back into members. The getters and Describe call EnsureFieldData before
 * they touch a member, so decoding waits until a value is first asked for. GetFieldData then walks
 * the fields once, and FreeFieldData puts the members back to their empty state. Session id, tag
 * and lines are kept as bare pointers into the message's data, so they must be dropped whenever
 * that data goes.
 */
#include "protocol/session/text_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"

#include <new>

const unsigned int KVATPTextMessage::allocChunkSize = 10;

namespace {

// Shared by both sending constructors, which call it before appending anything, so a refused
// message never gets a partial body.
void RefuseNullTag(const char* protocolTag)
{
    if (protocolTag == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for text message");
}

}  // namespace

KVATUMessage* KVATPTextMessage::CreateInstance(unsigned short type)
{
    // The type passed in is only checked. The object built carries MESSAGE_TYPE whatever the
    // caller asked for.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPTextMessage();
}

// This constructor goes through the base's default constructor, so the type is set in the body;
// the sending constructors hand it to the base instead.
KVATPTextMessage::KVATPTextMessage() { SetType(MESSAGE_TYPE); }

KVATPTextMessage::KVATPTextMessage(const char* sessionId, const char* protocolTag, const char* firstLine)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    RefuseNullTag(protocolTag);
    if (sessionId != nullptr)
        *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::String(MESSAGE_PROTOCOL, protocolTag);
    // A null first line leaves a message with a tag and no text; lines can still be added later
    // with AddText.
    AddText(firstLine);
}

KVATPTextMessage::KVATPTextMessage(const char* sessionId, unsigned int tradingSystem, const KVATPTSSessionId& ts,
                                   const char* protocolTag, const char* firstLine)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    RefuseNullTag(protocolTag);
    if (sessionId != nullptr)
        *this << KVATPField::String(SESSIONID, sessionId);
    ts.Serialise(*this);
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    *this << KVATPField::String(MESSAGE_PROTOCOL, protocolTag);
    AddText(firstLine);
}

KVATPTextMessage::~KVATPTextMessage() = default;

void KVATPTextMessage::AddText(const char* text)
{
    // Only null is skipped: an empty text is still appended as a field.
    if (text != nullptr)
        *this << KVATPField::String(MESSAGE_TEXT, text);
}

void KVATPTextMessage::AddText(const char** texts, int count)
{
    if (texts == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        AddText(texts[i]);
}

const char* KVATPTextMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

unsigned int KVATPTextMessage::GetTradingSystem() const
{
    EnsureFieldData();
    return m_tradingSystem;
}

const KVATPTSSessionId& KVATPTextMessage::GetTradingSessionId() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

const char* KVATPTextMessage::GetProtocolTag() const
{
    EnsureFieldData();
    return m_protocolTag;
}

char** KVATPTextMessage::GetText() const
{
    EnsureFieldData();
    // The array is the vector's own storage with no null entry at its end, so callers take the
    // length from GetNumLines and must not free it or keep it past FreeFieldData.
    return m_lines.empty() ? nullptr : const_cast<char**>(m_lines.data());
}

const char* KVATPTextMessage::GetText(int index) const
{
    EnsureFieldData();
    // With three lines, indexes 0 to 2 give a line, while 3 and -1 give null.
    return index >= 0 && static_cast<size_t>(index) < m_lines.size() ? m_lines[static_cast<size_t>(index)] : nullptr;
}

unsigned int KVATPTextMessage::GetNumLines() const
{
    EnsureFieldData();
    return static_cast<unsigned int>(m_lines.size());
}

void KVATPTextMessage::FreeFieldData()
{
    m_sessionId = nullptr;
    m_tradingSystem = 0;
    m_tsSessionId = KVATPTSSessionId();
    m_protocolTag = nullptr;
    // Swapping with an empty vector gives back the storage too, which clear() would not promise.
    std::vector<char*>().swap(m_lines);
    KVATPNamedMessage::FreeFieldData();
}

// Lines are only ever added here, so m_lines must be empty before a second decode or the texts
// would appear twice. When a single-valued field such as SESSIONID is repeated, the last one wins.
void KVATPTextMessage::GetFieldData()
{
    // The two words of the trading-session id are separate fields that may come in any order or be
    // missing, so they are gathered here and given to Reset together; a missing word counts as 0.
    uint32_t idWord = 0, legacyWord = 0;
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case SESSIONID: m_sessionId = KVATPStringOrNull(f); break;
            case TS_ID: m_tradingSystem = KVATPNumberOfField(f); break;
            case KVATPTSSessionId::TS_SESSIONID: legacyWord = KVATPNumberOfField(f); break;
            case KVATPTSSessionId::EXT_TS_SESSIONID: idWord = KVATPNumberOfField(f); break;
            case MESSAGE_PROTOCOL: m_protocolTag = KVATPStringOrNull(f); break;
            case MESSAGE_TEXT:
                // A line that holds no text is no line.
                if (const char* line = KVATPStringOrNull(f)) {
                    // Room is added only when the array is full: the first line asks for 10
                    // entries, the eleventh for at least 10 more.
                    if (m_lines.size() == m_lines.capacity())
                        m_lines.reserve(m_lines.capacity() + allocChunkSize);
                    // The cast only serves the char** that GetText returns. The text still belongs
                    // to the message and is not freed with the vector.
                    m_lines.push_back(const_cast<char*>(line));
                }
                break;
            default:
                // Fields this class does not know are offered to CheckField first, and only those
                // it turns down are logged; decoding carries on either way.
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPTextMessage::GetFieldData", f.Id());
                break;
            }
        },
        [&] { m_tsSessionId.Reset(idWord, legacyWord); }, FieldRestore::AsReceived);
}

KVATUString KVATPTextMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    const char* session = KVATPNameMap::GetPrintString(m_sessionId);
    const int tradingSystem = static_cast<int>(m_tradingSystem);
    switch (level) {
    case Level1: OMBXFormatString(text, "Text Message To Session %s", session); break;
    case Level2:
        OMBXFormatString(text, "Text Message To Session %s For Trading System %d", session, tradingSystem);
        break;
    case Level3:
        OMBXFormatString(text, "%s TS:%d", session, tradingSystem);
        // Session "S1" and trading system 7 give "S1 TS:7"; the id part follows only when the
        // trading-session id is valid.
        if (m_tsSessionId.IsValid())
            text += " Id:" + m_tsSessionId.AsString();
        break;
    default: text = GetName(false); break;
    }
    return text;
}

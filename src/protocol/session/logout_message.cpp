/*
 * Holds two logout requests that share one pattern: constructors check their arguments and append
 * fields, and GetFieldData later turns fields into members for the getters and Describe. The
 * logout names its target by user name, session id or both, each under its own field id. The peer
 * logout uses USERNAME for everyone, so there the order of the fields carries the meaning: the
 * first that holds text is the user, and those after it are the peers. Decoded names are kept as
 * pointers, not copies, and FreeFieldData drops them.
 */
#include "protocol/session/logout_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"

#include <new>

// ---------------------------------------------------------------- logout

KVATUMessage* KVATPLogoutMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPLogoutMessage();
}

KVATPLogoutMessage::KVATPLogoutMessage() { SetType(MESSAGE_TYPE); }

// Passes a null user name on, so in this form a null session id fails the check in the constructor
// below and throws.
KVATPLogoutMessage::KVATPLogoutMessage(const char* sessionId, unsigned int systemPref, const char* reason)
    : KVATPLogoutMessage(nullptr, sessionId, systemPref, reason)
{
}

KVATPLogoutMessage::KVATPLogoutMessage(const char* username, const char* sessionId, unsigned int systemPref,
                                       const char* reason)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // One of the two is enough to identify the login. When both are given, both are sent.
    if (username == nullptr && sessionId == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for logout message");
    if (username != nullptr)
        *this << KVATPField::String(USERNAME, username);
    if (sessionId != nullptr)
        *this << KVATPField::String(SESSIONID, sessionId);
    if (systemPref != 0)
        *this << KVATPField::UInt32(SYSPREF, systemPref);
    if (reason != nullptr)
        *this << KVATPField::String(STATUSTEXT, reason);
}

KVATPLogoutMessage::~KVATPLogoutMessage() = default;

const char* KVATPLogoutMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

const char* KVATPLogoutMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

unsigned int KVATPLogoutMessage::GetSystemPref() const
{
    EnsureFieldData();
    return m_systemPref;
}

const char* KVATPLogoutMessage::GetReason() const
{
    EnsureFieldData();
    return m_reason;
}

// Fields absent from the next decode keep the values set here, so a member left out of this list
// would carry over from the previous decode.
void KVATPLogoutMessage::FreeFieldData()
{
    m_sessionId = nullptr;
    m_systemPref = 0;
    m_username = nullptr;
    m_reason = nullptr;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPLogoutMessage::GetFieldData()
{
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case SESSIONID: m_sessionId = KVATPStringOrNull(f); break;
            case SYSPREF: m_systemPref = KVATPNumberOfField(f); break;
            case USERNAME: m_username = KVATPStringOrNull(f); break;
            case STATUSTEXT: m_reason = KVATPStringOrNull(f); break;
            default:
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPLogoutMessage::GetFieldData", f.Id());
                break;
            }
        },
        nullptr, FieldRestore::AsReceived);
}

KVATUString KVATPLogoutMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    // Only the session id is described. For a logout that names just a user, m_sessionId is null
    // here, and the user name does not appear at any level.
    const char* session = KVATPNameMap::GetPrintString(m_sessionId);
    switch (level) {
    case Level1: text = "Logout Request"; break;
    case Level2: OMBXFormatString(text, "Logout Request For %s", session); break;
    case Level3: text = session; break;
    default: text = GetName(false); break;
    }
    return text;
}

// ---------------------------------------------------------------- logout peers

const unsigned int KVATPLogoutPeersMessage::sm_uiChunkSize = 10;

KVATUMessage* KVATPLogoutPeersMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPLogoutPeersMessage();
}

KVATPLogoutPeersMessage::KVATPLogoutPeersMessage() { SetType(MESSAGE_TYPE); }

KVATPLogoutPeersMessage::KVATPLogoutPeersMessage(const char* user, const char* const* peers, unsigned int count)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // A null array is accepted when the count is 0; the message then carries the user alone.
    if (user == nullptr || (peers == nullptr && count > 0))
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for peer logout message");
    *this << KVATPField::String(USERNAME, user);
    // Null entries are skipped without leaving a gap, so the receiver may count fewer peers than
    // were passed: "A", null, "B" with a count of 3 arrives as two peers, and "B" has index 1.
    for (unsigned int i = 0; i < count; ++i) {
        if (peers[i] != nullptr)
            *this << KVATPField::String(USERNAME, peers[i]);
    }
}

KVATPLogoutPeersMessage::~KVATPLogoutPeersMessage() = default;

const char* KVATPLogoutPeersMessage::GetUser() const
{
    EnsureFieldData();
    return m_user;
}

// Counts the peers only; the user returned by GetUser() without an index is not included.
unsigned int KVATPLogoutPeersMessage::GetNumUsers() const
{
    EnsureFieldData();
    return static_cast<unsigned int>(m_peers.size());
}

const char* KVATPLogoutPeersMessage::GetUser(unsigned int index) const
{
    EnsureFieldData();
    // An index past the end gives null, which covers every index when there are no peers.
    return index < m_peers.size() ? m_peers[index] : nullptr;
}

void KVATPLogoutPeersMessage::FreeFieldData()
{
    m_user = nullptr;
    // GetFieldData appends to this list, so without the clearing a second decode would add the
    // same peers again.
    m_peers.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPLogoutPeersMessage::GetFieldData()
{
    // Starts afresh with each decode and marks whether the user has been found. Fields "A", "B",
    // "C" give the user "A" and the peers "B" and "C".
    bool userRead = false;
    DecodeEachField(
        [&](KVATPField& f) {
            if (f.Id() != USERNAME) {
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPLogoutPeersMessage::GetFieldData", f.Id());
                return;
            }
            // A USERNAME that holds no text names nobody.
            const char* name = KVATPStringOrNull(f);
            // This test comes before the userRead test, so a field without text does not take the
            // user's place: the next USERNAME that has text becomes the user.
            if (name == nullptr)
                return;
            if (!userRead) {
                m_user = name;
                userRead = true;
                return;
            }
            // Room is requested a chunk at a time instead of for each name. Starting from no
            // capacity, the first peer asks for 10 places and, if exactly that was granted, the
            // eleventh asks for 20.
            if (m_peers.size() == m_peers.capacity())
                m_peers.reserve(m_peers.capacity() + sm_uiChunkSize);
            m_peers.push_back(name);
        },
        nullptr, FieldRestore::AsReceived);
}

KVATUString KVATPLogoutPeersMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    // The description names the user whose peers are logged out; the peers themselves are not
    // listed at any level.
    const char* user = KVATPNameMap::GetPrintString(m_user);
    switch (level) {
    case Level1: text = "Logout Peers Request"; break;
    case Level2: OMBXFormatString(text, "Logout Peers Of %s", user); break;
    case Level3: text = user; break;
    default: text = GetName(false); break;
    }
    return text;
}

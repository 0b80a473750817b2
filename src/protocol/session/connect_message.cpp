/*
 * Packs a connect request field by field into the message body and, on the receiving side, turns
 * such a body back into members. Both packing constructors go through PackCommonFields, which
 * checks its inputs before the first append; the setters then add optional fields behind it. Going
 * the other way, a getter calls EnsureFieldData before it reads its member, and GetFieldData sorts
 * the fields by id into members, the identification or CheckField. The setters write to the body
 * alone, so a getter answers what was decoded, not what a setter was given.
 */
#include "protocol/session/connect_message.h"

#include "platform/clock.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <new>

namespace {

const char* const kBadParameters = "Bad parameters for connect message";

// Seconds by which local time is ahead of GMT, as peers expect it: the local
// broken-down time made back into a time value, minus the GMT broken-down
// time of the same instant made into a time value as if it were local time
// (so a daylight-saving hour is not counted). East of Greenwich is positive.
int32_t LocalTimeDifference()
{
    // One instant feeds both conversions, so a second ticking over between them cannot skew the
    // result. Example: at 12:00 GMT, in a zone one hour ahead with summer time on, local time
    // reads 14:00 and converts back to the instant itself; 12:00 taken as local standard time is
    // 11:00 GMT. The difference is 3600, not 7200.
    const int64_t now = OMBXTimeSeconds();
    std::tm local = OMBXLocalTime(now);
    std::tm gmt = OMBXUtcTime(now);
    const int64_t fromLocal = OMBXMakeLocalTime(local);
    const int64_t fromGmt = OMBXMakeLocalTime(gmt);
    return static_cast<int32_t>(fromLocal - fromGmt);
}

// A text with its zero byte as a Buffer, enciphered. A text that does not fit
// a Buffer's 16-bit length is refused rather than cut.
KVATPField EncipheredText(unsigned short id, const char* text)
{
    // The zero byte counts towards the limit: a text of 65,534 bytes gives 65,535 and passes, one
    // byte more gives 65,536 and throws. The test must come before the cast below, which would
    // turn 65,536 into 0. The text must not be null; both callers check that first.
    const size_t len = std::strlen(text) + 1;
    if (len > 0xFFFFu)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    return KVATPField::Buffer(id, text, static_cast<unsigned short>(len), true);
}

}  // namespace

KVATUMessage* KVATPConnectMessage::CreateInstance(unsigned short type)
{
    // The type is only checked, not handed on: the constructor sets MESSAGE_TYPE itself, so the
    // new message has type 4 whatever was asked for.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuiltInformation);
    return new (std::nothrow) KVATPConnectMessage();
}

KVATPConnectMessage::KVATPConnectMessage() { SetType(MESSAGE_TYPE); }

KVATPConnectMessage::KVATPConnectMessage(const char* sessionId, unsigned int tsId, unsigned int tsPref,
                                         const char* password, const char* username, const KVATPIdentInfo& ident,
                                         const char* userTag, bool encipherPassword)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Keeps the difference already sent instead of measuring it again, so the two
    // GMT_LOCAL_TIME_DIFFERENCE fields agree even if the clock changes between them. A receiver
    // stores each in the same member.
    const int32_t delta = PackCommonFields(sessionId, tsId, tsPref, password, username, encipherPassword);
    KVATUByteStream application;
    ident.serialiseApplicationIdent(application);
    KVATPAppendFields(*this, application);
    *this << KVATPField::Int32(GMT_LOCAL_TIME_DIFFERENCE, delta);
    // Only null leaves the tag out; an empty tag still makes a field.
    if (userTag != nullptr)
        *this << KVATPField::String(USER_TAG, userTag);
}

KVATPConnectMessage::KVATPConnectMessage(const char* sessionId, unsigned int tsId, unsigned int tsPref,
                                         const char* password, const char* username)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackCommonFields(sessionId, tsId, tsPref, password, username, false);
}

KVATPConnectMessage::~KVATPConnectMessage() = default;

int32_t KVATPConnectMessage::PackCommonFields(const char* sessionId, unsigned int tsId, unsigned int tsPref,
                                              const char* password, const char* username, bool encipherPassword)
{
    // Must precede the building of the password field, since EncipheredText runs strlen on the
    // password. The user name is not checked here because it is optional.
    if (sessionId == nullptr || password == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    // Built before anything is packed, so a refused password leaves the body empty.
    const KVATPField passwordField =
        encipherPassword ? EncipheredText(PASSWORD, password) : KVATPField::String(PASSWORD, password);
    *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::UInt32(TS_ID, tsId);
    *this << KVATPField::UInt32(TS_PREF, tsPref);
    *this << passwordField;
    if (username != nullptr)
        *this << KVATPField::String(USERNAME, username);
    const int32_t delta = LocalTimeDifference();
    *this << KVATPField::Int32(GMT_LOCAL_TIME_DIFFERENCE, delta);
    return delta;
}

// GetFieldData has no case for this id: on receipt it reaches m_ident through the default branch,
// and GetAPIVersionId reads the number from there.
void KVATPConnectMessage::SetAPIVersionId(unsigned int id) { *this << KVATPField::UInt32(IDENT_SDK_VERSION_ID, id); }

void KVATPConnectMessage::SetLocalConnectionId(unsigned int id) { *this << KVATPField::UInt32(TS_CONNECTION_ID, id); }

void KVATPConnectMessage::SetManagedUserType(unsigned int type)
{
    *this << KVATPField::UInt32(MANAGED_USER_TYPE, type);
}

void KVATPConnectMessage::SetFullName(const char* fullName)
{
    if (fullName != nullptr)
        *this << EncipheredText(FULL_USERNAME, fullName);
}

void KVATPConnectMessage::SetTradeSettings(const KVATPTradeSettings& settings)
{
    KVATUByteStream packed;
    settings.serialise(packed);
    KVATPAppendFields(*this, packed);
}

void KVATPConnectMessage::PackGatewayIPAddress(const char* address)
{
    if (address != nullptr)
        *this << KVATPField::String(GATEWAY_IP_ADDRESS, address);
}

const char* KVATPConnectMessage::GetSessionId() const
{
    // Decoding has to come before the member is read; until then the member holds its initial
    // null, which would look like an absent field.
    EnsureFieldData();
    return m_sessionId;
}

const char* KVATPConnectMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

const char* KVATPConnectMessage::GetUserTag() const
{
    EnsureFieldData();
    return m_userTag;
}

const KVATUString& KVATPConnectMessage::GetPassword() const
{
    // The reference is to the member itself, so FreeFieldData or a new decoding changes what the
    // caller sees; copy the text to keep it longer.
    EnsureFieldData();
    return m_password;
}

const KVATUString& KVATPConnectMessage::GetFullName() const
{
    EnsureFieldData();
    return m_fullName;
}

unsigned int KVATPConnectMessage::GetTradingSystemId() const
{
    EnsureFieldData();
    return m_tsId;
}

unsigned int KVATPConnectMessage::GetTradingPref() const
{
    EnsureFieldData();
    return m_tsPref;
}

unsigned int KVATPConnectMessage::GetLocalConnectionId() const
{
    EnsureFieldData();
    return m_localConnectionId;
}

unsigned int KVATPConnectMessage::GetManagedUserType() const
{
    EnsureFieldData();
    return m_managedUserType;
}

unsigned int KVATPConnectMessage::GetGMTDeltaTime() const
{
    // Cast the result to a signed 32-bit type before calculating with it: five hours behind GMT is
    // sent as -18000 and comes out here as 4294949296.
    EnsureFieldData();
    return m_gmtDelta;
}

bool KVATPConnectMessage::IsGMTDeltaSet() const
{
    // Tells a peer on GMT, which sends 0, from one that sent no difference at all; GetGMTDeltaTime
    // answers 0 for both.
    EnsureFieldData();
    return m_gmtDeltaSet;
}

const KVATPIdentInfo& KVATPConnectMessage::GetIdent() const
{
    EnsureFieldData();
    return m_ident;
}

unsigned int KVATPConnectMessage::GetAPIVersionId() const
{
    EnsureFieldData();
    return m_ident.sdkVersionNumber();
}

const KVATPTradeSettings& KVATPConnectMessage::GetTradeSettings() const
{
    EnsureFieldData();
    return m_tradeSettings;
}

void KVATPConnectMessage::ResetDecoded()
{
    m_sessionId = nullptr;
    m_tsId = 0;
    m_tsPref = 0;
    m_password.clear();
    m_username = nullptr;
    m_gmtDelta = 0;
    m_gmtDeltaSet = false;
    m_localConnectionId = 0;
    m_ident = KVATPIdentInfo("");
    m_userTag = nullptr;
    m_fullName.clear();
    m_managedUserType = 0;
    m_tradeSettings = KVATPTradeSettings();
}

void KVATPConnectMessage::FreeFieldData()
{
    // The members are reset before the base frees its part, so no text pointer is left aimed at
    // field data that the base may release.
    ResetDecoded();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPConnectMessage::GetFieldData()
{
    // Every decoding starts from the initial values. Enciphered fields are
    // deciphered into copies that the message keeps, so the text members may
    // point into them; the body stays as received.
    DecodeEachField([&](KVATPField& f) {
        switch (f.Id()) {
        case SESSIONID: m_sessionId = f.ValueStringSafe(); break;
        case USERNAME: m_username = f.ValueStringSafe(); break;
        case USER_TAG: m_userTag = f.ValueStringSafe(); break;
        case TS_ID: m_tsId = f.ValueUInt32Safe(); break;
        case TS_PREF: m_tsPref = f.ValueUInt32Safe(); break;
        case TS_CONNECTION_ID: m_localConnectionId = f.ValueUInt32Safe(); break;
        case MANAGED_USER_TYPE: m_managedUserType = f.ValueUInt32Safe(); break;
        case GMT_LOCAL_TIME_DIFFERENCE:
            m_gmtDelta = f.ValueUInt32Safe();
            m_gmtDeltaSet = true;
            break;
        // Either wire form may arrive, as PackCommonFields can send both. The text is kept in a
        // string of the message's own, unlike the session id and user name, which stay pointers.
        case PASSWORD: m_password = KVATPTextOfField(f); break;
        case FULL_USERNAME: m_fullName = KVATPTextOfField(f); break;
        case KVATPTradeSettings::TRADE_SETTINGS:
            if (!m_tradeSettings.decode(f))
                CheckField(f);
            break;
        // Any id without a case above is offered to the identification first, and goes to
        // CheckField only when refused there. A new field therefore needs its own case to keep
        // m_ident from seeing it.
        default:
            if (!m_ident.decode(f))
                CheckField(f);
            break;
        }
    });
}

KVATUString KVATPConnectMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1: text = "Connect Request"; break;
    case Level2: {
        // The session id stands in only when no user name was decoded. The password is not used at
        // any level.
        KVATUString who = KVATPNameMap::GetPrintString(m_username != nullptr ? m_username : m_sessionId);
        if (!m_fullName.empty())
            who += KVATUString("[") + m_fullName + "]";
        OMBXFormatString(text, "Connect %s to Trading System %u", who.c_str(), m_tsId);
        break;
    }
    case Level3: OMBXFormatString(text, "%s TS:%u ", KVATPNameMap::GetPrintString(m_sessionId), m_tsId); break;
    default: text = GetName(false); break;
    }
    return text;
}

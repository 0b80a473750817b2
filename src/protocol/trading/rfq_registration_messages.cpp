/*
 * Packs and decodes the two messages of RFQ registration and the timeout rules nested in the
 * reply. A sender fills the byte stream in the constructor and, for a reply, may append optional
 * fields through the Pack methods. On a received message a getter calls EnsureFieldData, the
 * fields go through DecodeFieldData, and ids the class does not know pass on to the routable base.
 * The rules and the status each have one member table for writing and reading, which keeps both
 * directions in step. FreeFieldData returns the members to their starting values.
 */
#include "protocol/trading/rfq_registration_messages.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/enciphered_names.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// Both pack and decode use this table, so a row added here is written and read alike. Row order is
// wire order, minimum before maximum, while the constructor takes the maximum first. WhenSet
// leaves out a rule that is 0; three zeros give no fields at all, which PackDetails relies on.
const KVATPMemberField kDetailsRows[] = {
    KVATP_MEMBER(KVATI_DD_DETAILS_DESC, minTimeout, KVATPDDDetailsDesc::MIN_TIMEOUT, UInt32, U32, WhenSet),
    KVATP_MEMBER(KVATI_DD_DETAILS_DESC, maxTimeout, KVATPDDDetailsDesc::MAX_TIMEOUT, UInt32, U32, WhenSet),
    KVATP_MEMBER(KVATI_DD_DETAILS_DESC, timeoutIncrement, KVATPDDDetailsDesc::TIMEOUT_INCREMENT, UInt32, U32, WhenSet),
};

}  // namespace

// ---------------------------------------------------------------- timeout rules

KVATPDDDetailsDesc::KVATPDDDetailsDesc(uint32_t maxTimeout, uint32_t minTimeout, uint32_t timeoutIncrement)
    : m_rules{maxTimeout, minTimeout, timeoutIncrement}
{
}

KVATPMemberTable KVATPDDDetailsDesc::Table() { return KVATPTableOf(kDetailsRows); }

// Rules built as (18, 15, 5) go out as MIN_TIMEOUT 15, MAX_TIMEOUT 18, TIMEOUT_INCREMENT 5.
void KVATPDDDetailsDesc::pack(KVATUByteStream& s) const { KVATPPackMembers(s, &m_rules, Table()); }

// Lays the received rules over those already held: a rule missing from the list keeps its old
// value. Call clear first where old values must not show through.
bool KVATPDDDetailsDesc::decode(const KVATPField& f)
{
    // Numbers only: nothing read from the kept bytes outlives this call.
    KVATPKeptBytes keep;
    try {
        return KVATPForEachListField(f, keep, [this](const KVATPField& g) {
            // A rule that holds no number stays as it was.
            if (KVATPDDFields::ReadsAsNumber(g))
                KVATPDecodeMember(g, &m_rules, Table());
        });
    } catch (const KVATUException&) {
        // Still true, because false is kept for a field that is no list at all.
        return true;  // a list that broke off: its error is on record
    }
}

// ---------------------------------------------------------------- registration

KVATUMessage* KVATPRegisterRFQMessage::CreateInstance(unsigned short type)
{
    // The type check comes first, so a wrong type throws before anything is allocated. A failed
    // allocation gives null instead of std::bad_alloc, and the caller has to test for it.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPRegisterRFQMessage();
}

KVATPRegisterRFQMessage::KVATPRegisterRFQMessage() { SetType(MESSAGE_TYPE); }

// The base gets null as its last argument; the user's name travels in the body as USERNAME.
KVATPRegisterRFQMessage::KVATPRegisterRFQMessage(unsigned int command, unsigned int legalEntityId,
                                                 unsigned int rfqPermissions, unsigned short rfqUserTierId,
                                                 const char* fullUsername, const char* legalEntityName,
                                                 const char* legalEntityShortName, const char* sessionId,
                                                 const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                                                 const char* username, unsigned int apiVersionId)
    : KVATPRoutableMessage(sessionId, tsSessionId, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    // EndOfData comes before any direct write to GetByteStream, here and in the reply's
    // constructor. The writes below fix the wire order, so a new field must not be slipped in
    // between them lightly.
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(KVATPDDFields::CMD, command) >> s;
    KVATPField::UInt32(LE_ID, legalEntityId) >> s;
    KVATPField::UInt32(RFQ_PERMISSIONS, rfqPermissions) >> s;
    KVATPField::UInt16(RFQ_USER_TIER_ID, rfqUserTierId) >> s;
    KVATPPackOptionalText(s, KVATPDDFields::USERNAME, username);
    const struct {
        unsigned short id;
        const char* text;
    } names[] = {{FULL_USERNAME, fullUsername}, {LE_NAME, legalEntityName}, {LE_SHORT_NAME, legalEntityShortName}};
    // Only null leaves a name out; an empty string still gets its field.
    for (const auto& n : names)
        if (n.text != nullptr)
            KVATPEncipheredNameField(n.id, n.text, KVATPNameFlag::Unflagged) >> s;
    KVATPField::UInt32(IDENT_SDK_VERSION_ID, apiVersionId) >> s;
}

KVATPRegisterRFQMessage::~KVATPRegisterRFQMessage() = default;

unsigned int KVATPRegisterRFQMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

// Unlike the three deciphered names, this is a bare pointer that the class does not own, and it
// can be null.
const char* KVATPRegisterRFQMessage::GetUsername()
{
    EnsureFieldData();
    return m_username;
}

unsigned int KVATPRegisterRFQMessage::GetLegalEntityId()
{
    EnsureFieldData();
    return m_legalEntityId;
}

unsigned int KVATPRegisterRFQMessage::GetRFQPermissions()
{
    EnsureFieldData();
    return m_rfqPermissions;
}

unsigned short KVATPRegisterRFQMessage::GetRFQUserTierId()
{
    EnsureFieldData();
    return m_rfqUserTierId;
}

unsigned int KVATPRegisterRFQMessage::GetAPIVersionId()
{
    EnsureFieldData();
    return m_apiVersionId;
}

// The deciphered text lives in a member string, so the pointer holds only until FreeFieldData
// clears that string or another decode overwrites it.
const char* KVATPRegisterRFQMessage::GetLegalEntityName()
{
    EnsureFieldData();
    return m_legalEntityName.c_str();
}

const char* KVATPRegisterRFQMessage::GetLEShortName()
{
    EnsureFieldData();
    return m_legalEntityShortName.c_str();
}

const char* KVATPRegisterRFQMessage::GetFullUsername()
{
    EnsureFieldData();
    return m_fullUsername.c_str();
}

// Handles one field per call and returns true once it is taken. Fields may come in any order, and
// a repeated id overwrites the earlier value.
bool KVATPRegisterRFQMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case KVATPDDFields::CMD: m_cmd = KVATPReadNumber(f); return true;
    case KVATPDDFields::USERNAME: m_username = KVATPReadText(f); return true;
    case LE_ID: m_legalEntityId = KVATPReadNumber(f); return true;
    case RFQ_PERMISSIONS: m_rfqPermissions = KVATPReadNumber(f); return true;
    // The constructor sends this as UInt16, so its values fit. From a larger number only the low
    // 16 bits remain: 65541 would be kept as 5.
    case RFQ_USER_TIER_ID: m_rfqUserTierId = static_cast<uint16_t>(KVATPReadNumber(f)); return true;
    case IDENT_SDK_VERSION_ID: m_apiVersionId = KVATPReadNumber(f); return true;
    // The constructor writes the names without the flag, so the reader must be told that an
    // unflagged name is enciphered. The write and read settings have to change together.
    case LE_NAME: m_legalEntityName = KVATPReadEncipheredName(f, KVATPUnflaggedName::Enciphered); return true;
    case LE_SHORT_NAME:
        m_legalEntityShortName = KVATPReadEncipheredName(f, KVATPUnflaggedName::Enciphered);
        return true;
    case FULL_USERNAME: m_fullUsername = KVATPReadEncipheredName(f, KVATPUnflaggedName::Enciphered); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

// Without this reset, a field absent from the next decode would show the value of the previous
// one.
void KVATPRegisterRFQMessage::FreeFieldData()
{
    m_cmd = 0;
    m_username = nullptr;
    m_legalEntityId = 0;
    m_rfqPermissions = 0;
    m_rfqUserTierId = 0;
    m_apiVersionId = 0;
    m_legalEntityName.clear();
    m_legalEntityShortName.clear();
    m_fullUsername.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPRegisterRFQMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    return KVATUString(KVATPNameMap::UserCommandToString(GetCmd()));
}

// ---------------------------------------------------------------- reply

KVATPDDDetailsDesc KVATPRegisterRFQReplyMessage::DefaultRFQDetails() { return KVATPDDDetailsDesc(18, 15, 5); }

// The arguments run maximum, minimum, increment: 180 at most, 5 at least, in increments of 5.
KVATPDDDetailsDesc KVATPRegisterRFQReplyMessage::DefaultQuoteDetails() { return KVATPDDDetailsDesc(180, 5, 5); }

KVATUMessage* KVATPRegisterRFQReplyMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPRegisterRFQReplyMessage();
}

KVATPRegisterRFQReplyMessage::KVATPRegisterRFQReplyMessage()
{
    SetType(MESSAGE_TYPE);
    // The two rule sets are built as all 0 by their own constructor; this call gives them the
    // defaults that decoding then overlays.
    ResetToDefaults();
}

KVATPRegisterRFQReplyMessage::KVATPRegisterRFQReplyMessage(unsigned int command, unsigned int rfqServerFeatures,
                                                           unsigned int tsId, const KVATI_CMD_STATUS_DESC* status,
                                                           double minimumSize)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    // The base is already built here, but no body field has been written. The test must stay ahead
    // of KVATPPackMembers, which is handed the pointer.
    if (status == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR,
                             "Bad parameters for register RFQ reply message");
    ResetToDefaults();
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(KVATPDDFields::CMD, command) >> s;
    KVATPPackMembers(s, status, KVATPDDFields::StatusTable());
    KVATPField::UInt32(RFQ_SERVER_FEATURES, rfqServerFeatures) >> s;
    KVATPField::Decimal(MINIMUM_SIZE, minimumSize) >> s;
}

KVATPRegisterRFQReplyMessage::~KVATPRegisterRFQReplyMessage() = default;

void KVATPRegisterRFQReplyMessage::PackWEXAInfoFields(double validWexaSpread)
{
    *this << KVATPField::Decimal(VALID_WEXA_SPREAD, validWexaSpread);
}

void KVATPRegisterRFQReplyMessage::PackAnonymousCalloutLE(unsigned int count)
{
    // A count of 0 is not sent, so the receiver keeps its default of 2 and cannot tell that 0 was
    // meant.
    if (count != 0)
        *this << KVATPField::UInt32(MIN_ANONYMOUS_CALLOUT_LE, count);
}

// A rule of 0 never travels, so the receiver's default stands for it. RFQ details of maximum 30,
// minimum 0, increment 5 send two inner fields, and a receiver starting from 18, 15, 5 ends with
// 30, 15, 5.
void KVATPRegisterRFQReplyMessage::PackDetails(unsigned short id, const KVATPDDDetailsDesc& details)
{
    KVATUByteStream rules;
    details.pack(rules);
    if (rules.GetNumFields() > 0)
        *this << KVATPField(id, rules, KVATUField::NotCompressed);
}

void KVATPRegisterRFQReplyMessage::PackRFQDetails(const KVATPDDDetailsDesc& details)
{
    PackDetails(DD_RFQ_DETAILS, details);
}

void KVATPRegisterRFQReplyMessage::PackQuoteDetails(const KVATPDDDetailsDesc& details)
{
    PackDetails(DD_QUOTE_DETAILS, details);
}

unsigned int KVATPRegisterRFQReplyMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPRegisterRFQReplyMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

unsigned int KVATPRegisterRFQReplyMessage::GetServerFeatures()
{
    EnsureFieldData();
    return m_serverFeatures;
}

double KVATPRegisterRFQReplyMessage::GetValidWEXASpread()
{
    EnsureFieldData();
    return m_validWexaSpread;
}

double KVATPRegisterRFQReplyMessage::GetMinimumSize()
{
    EnsureFieldData();
    return m_minimumSize;
}

unsigned int KVATPRegisterRFQReplyMessage::GetAnonymousCalloutLE()
{
    EnsureFieldData();
    return m_anonymousCalloutLE;
}

const KVATPDDDetailsDesc& KVATPRegisterRFQReplyMessage::GetRFQDetails()
{
    EnsureFieldData();
    return m_rfqDetails;
}

const KVATPDDDetailsDesc& KVATPRegisterRFQReplyMessage::GetQuoteDetails()
{
    EnsureFieldData();
    return m_quoteDetails;
}

bool KVATPRegisterRFQReplyMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case KVATPDDFields::CMD: m_cmd = KVATPReadNumber(f); return true;
    case RFQ_SERVER_FEATURES: m_serverFeatures = KVATPReadNumber(f); return true;
    case VALID_WEXA_SPREAD: m_validWexaSpread = KVATPReadDecimal(f); return true;
    case MINIMUM_SIZE: m_minimumSize = KVATPReadDecimal(f); return true;
    case MIN_ANONYMOUS_CALLOUT_LE:
        // What holds no number leaves the default.
        if (KVATPDDFields::ReadsAsNumber(f))
            m_anonymousCalloutLE = KVATPReadNumber(f);
        return true;
    // Taken whether or not it held the rules.
    case DD_RFQ_DETAILS: m_rfqDetails.decode(f); return true;
    // A partial list changes only what it names: MAX_TIMEOUT 60 alone turns the default 180, 5, 5
    // into 60, 5, 5.
    case DD_QUOTE_DETAILS: m_quoteDetails.decode(f); return true;
    default: break;
    }
    // The status fields have no case above; their table recognises them here, and only what it
    // refuses reaches the base.
    if (KVATPDecodeMember(f, &m_status, KVATPDDFields::StatusTable()))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

// Shared by both constructors and FreeFieldData, so a new member needs its default here as well as
// in its declaration.
void KVATPRegisterRFQReplyMessage::ResetToDefaults()
{
    m_cmd = 0;
    m_status = KVATI_CMD_STATUS_DESC();
    m_serverFeatures = 0;
    m_validWexaSpread = 0.0;
    m_minimumSize = 0.0;
    m_anonymousCalloutLE = DEFAULT_ANONYMOUS_CALLOUT_LE;
    m_rfqDetails = DefaultRFQDetails();
    m_quoteDetails = DefaultQuoteDetails();
}

void KVATPRegisterRFQReplyMessage::FreeFieldData()
{
    // The status text points into the message, so the status is replaced before the base frees its
    // own field data.
    ResetToDefaults();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPRegisterRFQReplyMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // GetCmd decodes the message if need be, which is why the members below can be read directly.
    // Keep this call first.
    KVATUString text(KVATPNameMap::SystemCommandToString(GetCmd()));
    if (level == Level1)
        return text;
    KVATUString numbers;
    text += " RFQ Server Features ";
    text += KVATPNameMap::RFQServerFeaturesToString(m_serverFeatures, false);
    // The spread follows the features text without a label. Spread 0.5, count 2 and size 1000 give
    // " 0.5 Min Anonymous Callout LE  2 Minimum Size  1000". %g keeps six significant digits, so a
    // size of 1234567 shows as 1.23457e+06.
    OMBXFormatString(numbers, " %g Min Anonymous Callout LE  %d Minimum Size  %g", m_validWexaSpread,
                     static_cast<int>(m_anonymousCalloutLE), m_minimumSize);
    text += numbers;
    return text;
}

/*
 * Builds and reads the reply to a system-level command such as a login: the command, its status,
 * the user it concerns and optional details. A sending constructor packs the head, and the Set and
 * Add calls then append further fields in the order they are made. For reading, the getters call
 * EnsureFieldData, and GetFieldData sorts the body's fields into the members, which FreeFieldData
 * empties again. Fields of a trading system depend on position: TS_ID opens a record, and the
 * description, source and features that follow belong to it.
 */
#include "protocol/session/system_reply_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// A legal-entity name: a Buffer (the enciphered form) is copied into its
// storage text, a String is pointed at where it lies; any other type is no
// name.
const char* LegalEntityName(const KVATPField& f, KVATUString& storage)
{
    // A String leaves `storage` untouched, and the result then points at the field's own text.
    if (f.Type() != KVATUField::Buffer)
        return KVATPStringOrNull(f);
    // The text is stored before its pointer is taken, because an assignment may move it. The
    // result is good only while `storage` lives unchanged, which is why the callers pass members.
    storage = KVATPTextOfField(f);
    return storage.c_str();
}

}  // namespace

KVATUMessage* KVATPSystemReplyMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPSystemReplyMessage();
}

KVATPSystemReplyMessage::KVATPSystemReplyMessage() { SetType(MESSAGE_TYPE); }

// Turns the loose values into the same status and identity blocks that the next constructor takes
// and packs them in the same order, so both forms share one layout. Identity values not set here
// keep their defaults.
KVATPSystemReplyMessage::KVATPSystemReplyMessage(unsigned int command, const KVATI_CMD_STATUS_DESC* status,
                                                 const char* username, const char* sessionId, const char* majorRegion,
                                                 int32_t lastLoginTime)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(command, KVATPStatusInfo(status), sessionId);
    KVATPUserIdInfo identity;
    identity.userName(username);
    identity.majorRegion(majorRegion);
    identity.lastLoginTime(lastLoginTime);
    PackIdentity(identity);
}

KVATPSystemReplyMessage::KVATPSystemReplyMessage(unsigned int command, const KVATPStatusInfo& status,
                                                 const KVATPUserIdInfo& identity, const char* sessionId)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(command, status, sessionId);
    PackIdentity(identity);
}

KVATPSystemReplyMessage::KVATPSystemReplyMessage(unsigned int command, const KVATPStatusInfo& status,
                                                 unsigned int tradingSystem)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // A null session id makes PackHead leave SESSIONID out, and TS_ID follows the status instead.
    // A receiver gets a trading-system record from it that holds the id alone.
    PackHead(command, status, nullptr);
    *this << KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, tradingSystem);
}

KVATPSystemReplyMessage::~KVATPSystemReplyMessage() = default;

void KVATPSystemReplyMessage::PackHead(unsigned int command, const KVATPStatusInfo& status, const char* sessionId)
{
    *this << KVATPField::UInt32(CMD, command);
    if (sessionId != nullptr)
        *this << KVATPField::String(SESSIONID, sessionId);
    // The status is packed aside and its fields are then appended one level up, not as a nested
    // list. The reader therefore meets them as fields of the message, where m_status.decode picks
    // them up.
    KVATUByteStream packed;
    status.pack(packed);
    KVATPAppendFields(*this, packed);
}

// As with the status, the identity's fields end up directly in the message, and
// m_userIdInfo.decode finds them there.
void KVATPSystemReplyMessage::PackIdentity(const KVATPUserIdInfo& identity)
{
    KVATUByteStream packed;
    identity.serialise(packed);
    KVATPAppendFields(*this, packed);
}

void KVATPSystemReplyMessage::SetPassword(const char* password)
{
    // Null and empty both add no field, unlike SetBrokerName, which sends an empty text.
    if (password != nullptr && password[0] != '\0')
        *this << KVATPTextBufferField(PASSWORD, KVATUString(password), true);
}

// The id is sent whenever an entity is given, and each name only when it is not null. The reader
// starts from id 0 and null names, so what is left out stays that way.
void KVATPSystemReplyMessage::SetLegalEntity(const KVATI_LEGAL_ENTITY_DESC* legalEntity)
{
    if (legalEntity == nullptr)
        return;
    *this << KVATPField::UInt32(LE_ID, legalEntity->legalEntityId);
    if (legalEntity->name != nullptr)
        *this << KVATPTextBufferField(LE_NAME, KVATUString(legalEntity->name), true);
    if (legalEntity->shortName != nullptr)
        *this << KVATPTextBufferField(LE_SHORT_NAME, KVATUString(legalEntity->shortName), true);
}

void KVATPSystemReplyMessage::SetSMIPAddress(const KVATUString& address)
{
    if (!address.empty())
        *this << KVATPTextBufferField(SM_IP_ADDRESS, address, true);
}

// TS_ID must go first, because the reader attaches the fields behind it to the newest record.
// Finish one system before adding the next: a TS_ID in between would draw the remaining fields to
// itself.
void KVATPSystemReplyMessage::AddTradingSystem(const KVATPTradingSystemDetails& details)
{
    *this << KVATPField::UInt32(KVATPTradingSystemDetails::TS_ID, details.tradingSystemId);
    // An empty description is left out, while the source is sent even when empty.
    if (!details.description.empty())
        *this << KVATPField::String(KVATPTradingSystemDetails::TS_DESC, details.description.c_str());
    *this << KVATPField::String(KVATPTradingSystemDetails::TS_SOURCE, details.source.c_str());
    KVATUByteStream features;
    // The features are written under FEATURE_SET, the id by which the reader gives them to the
    // newest trading system.
    details.featureSetInfo.serialise(features, KVATPFeatureInfo::FEATURE_SET);
    KVATPAppendFields(*this, features);
}

// One field per call, and the order of the calls becomes the reader's index: adding 4 and then 9
// is read back as index 0 and index 1.
void KVATPSystemReplyMessage::AddTradingSubSystem(unsigned int subSystem)
{
    *this << KVATPField::UInt32(SUBSYSTEM, subSystem);
}

void KVATPSystemReplyMessage::AddTraderList(const KVTValSlist<KVATUString>& traders)
{
    // The names use the identity's USERNAME id, so they have to be nested. Directly in the message
    // they would reach m_userIdInfo.decode and be taken for the reply's own user.
    KVATUByteStream nested;
    for (const KVSListNode<KVATUString>* n = traders.head; n != nullptr; n = n->next)
        KVATPField::String(KVATPUserIdInfo::USERNAME, n->value.c_str()) >> nested;
    *this << KVATPField(TRADER_LIST, nested, KVATUField::NotCompressed);
}

void KVATPSystemReplyMessage::SetPrivateLabelFlag(unsigned int flag)
{
    *this << KVATPField::UInt32(PRIVATE_LABEL_FLAG, flag);
}

void KVATPSystemReplyMessage::SetInternalPermissioning(unsigned short permissioning)
{
    *this << KVATPField::UInt16(INTERNAL_PERMISSIONING, permissioning);
}

void KVATPSystemReplyMessage::SetSessionManagerVersion(unsigned int version)
{
    *this << KVATPField::UInt32(SMGR_VERSION, version);
}

void KVATPSystemReplyMessage::SetBrokerName(const char* broker)
{
    if (broker != nullptr)
        *this << KVATPField::String(BROKERID, broker);
}

unsigned int KVATPSystemReplyMessage::GetCmd()
{
    EnsureFieldData();
    return m_command;
}

const char* KVATPSystemReplyMessage::GetSessionId() const
{
    // Decoding may happen inside a const getter and fill the members, so const does not mean that
    // the message stays unchanged or that threads may share it.
    EnsureFieldData();
    return m_sessionId;
}

const KVATPStatusInfo& KVATPSystemReplyMessage::GetStatusInfo() const
{
    EnsureFieldData();
    return m_status;
}

const KVATI_CMD_STATUS_DESC* KVATPSystemReplyMessage::GetCmdStatus() const
{
    EnsureFieldData();
    // The address of a member, so never null. Without status fields in the body the caller still
    // gets a descriptor to look at.
    return &m_cmdStatus;
}

const KVATPUserIdInfo& KVATPSystemReplyMessage::GetUserIdInfo() const
{
    EnsureFieldData();
    return m_userIdInfo;
}

const char* KVATPSystemReplyMessage::GetUsername() const
{
    EnsureFieldData();
    return KVATPTextOrNull(m_userIdInfo.userName());
}

const char* KVATPSystemReplyMessage::GetFullUsername() const
{
    EnsureFieldData();
    return KVATPTextOrNull(m_userIdInfo.fullUserName());
}

const char* KVATPSystemReplyMessage::GetMajorRegion() const
{
    EnsureFieldData();
    return KVATPTextOrNull(m_userIdInfo.majorRegion());
}

unsigned int KVATPSystemReplyMessage::GetUserType() const
{
    EnsureFieldData();
    return m_userIdInfo.userType();
}

int32_t KVATPSystemReplyMessage::GetLastLoginTime() const
{
    EnsureFieldData();
    return m_userIdInfo.lastLoginTime();
}

const KVATI_LEGAL_ENTITY_DESC* KVATPSystemReplyMessage::GetLegalEntity() const
{
    EnsureFieldData();
    // Never null either. A reply without an entity shows id 0 and null names.
    return &m_legalEntity;
}

const char* KVATPSystemReplyMessage::GetPassword() const
{
    EnsureFieldData();
    return KVATPTextOrNull(m_password);
}

const KVTValSlist<KVATUString>& KVATPSystemReplyMessage::GetTraderList() const
{
    EnsureFieldData();
    return m_traderList;
}

KVTPtrSlist<KVATPTradingSystemDetails>& KVATPSystemReplyMessage::GetTradingSystems()
{
    EnsureFieldData();
    // The records stay owned by the message, and FreeFieldData deletes those still in the list.
    return m_tradingSystems;
}

unsigned int KVATPSystemReplyMessage::GetNumTradingSystems() const
{
    EnsureFieldData();
    return m_tradingSystems.count;
}

unsigned int KVATPSystemReplyMessage::GetNumTradingSubSystems() const
{
    EnsureFieldData();
    return static_cast<unsigned int>(m_subSystems.size());
}

unsigned int KVATPSystemReplyMessage::GetTradingSubSystem(int index) const
{
    EnsureFieldData();
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // two sub-systems, indexes 0 and 1 are valid and 2 gives 0. That 0 looks the same as a
    // sub-system numbered 0, so take the bound from GetNumTradingSubSystems.
    if (index < 0 || static_cast<size_t>(index) >= m_subSystems.size())
        return 0;
    return m_subSystems[static_cast<size_t>(index)];
}

unsigned int KVATPSystemReplyMessage::GetPrivateLabelFlag() const
{
    EnsureFieldData();
    return m_privateLabelFlag;
}

unsigned short KVATPSystemReplyMessage::GetInternalPermissioning() const
{
    EnsureFieldData();
    return m_internalPermissioning;
}

const KVATUString& KVATPSystemReplyMessage::GetSMIPAddress() const
{
    EnsureFieldData();
    return m_smAddress;
}

const KVATUString& KVATPSystemReplyMessage::GetBrokerName() const
{
    EnsureFieldData();
    return m_brokerName;
}

unsigned int KVATPSystemReplyMessage::GetSessionManagerVersion() const
{
    EnsureFieldData();
    return m_smVersion;
}

// Every value goes back to its state before decoding, because GetFieldData sets only what the body
// holds and appends to the lists. A member forgotten here would show old data after the next
// decoding, so a new decoded member needs a line here too.
void KVATPSystemReplyMessage::FreeFieldData()
{
    m_command = 0;
    m_sessionId = nullptr;
    m_status.clear();
    m_cmdStatus = KVATI_CMD_STATUS_DESC{0, nullptr};
    // A fresh block: clearing one would keep its features.
    m_userIdInfo = KVATPUserIdInfo();
    m_smAddress.clear();
    m_legalEntityName.clear();
    m_legalEntityShortName.clear();
    // The names in this descriptor may point into the two texts cleared just above, so it has to
    // be reset together with them.
    m_legalEntity = KVATI_LEGAL_ENTITY_DESC{0, nullptr, nullptr};
    m_brokerName.clear();
    m_tradingSystems.clearAndDestroy();
    m_subSystems.clear();
    m_privateLabelFlag = 0;
    m_internalPermissioning = 0;
    m_smVersion = 0;
    m_traderList.clear();
    m_password.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPSystemReplyMessage::GetFieldData()
{
    // Two callbacks are passed: the first sorts a single field into the members, the second fills
    // m_cmdStatus from m_status and so relies on the status fields having been read.
    DecodeEachField(
        [&](KVATPField& f) {
            // Looked up afresh for each field, so the field after a TS_ID already sees the new
            // record. Null until the first TS_ID.
            KVATPTradingSystemDetails* last = m_tradingSystems.tail ? m_tradingSystems.tail->value : nullptr;
            switch (f.Id()) {
            case CMD: m_command = KVATPNumberOfField(f); return;
            // The session id is a pointer and not a copy, while the password, address and broker
            // name below are copied into members.
            case SESSIONID: m_sessionId = KVATPStringOrNull(f); return;
            case PRIVATE_LABEL_FLAG: m_privateLabelFlag = KVATPNumberOfField(f); return;
            case SMGR_VERSION: m_smVersion = KVATPNumberOfField(f); return;
            // Only 16 bits are kept: 70000 would be stored as 4464.
            case INTERNAL_PERMISSIONING: m_internalPermissioning = static_cast<uint16_t>(KVATPNumberOfField(f)); return;
            case LE_ID: m_legalEntity.legalEntityId = KVATPNumberOfField(f); return;
            case LE_NAME: m_legalEntity.name = LegalEntityName(f, m_legalEntityName); return;
            case LE_SHORT_NAME: m_legalEntity.shortName = LegalEntityName(f, m_legalEntityShortName); return;
            case PASSWORD: m_password = KVATPTextOfField(f); return;
            case SM_IP_ADDRESS: m_smAddress = KVATPTextOfField(f); return;
            case BROKERID: m_brokerName = KVATPTextOfField(f); return;
            // A field that holds no number names no sub-system and no trading system.
            case SUBSYSTEM:
                if (KVATPIsIntegerField(f))
                    m_subSystems.push_back(KVATPNumberOfField(f));
                return;
            case TRADER_LIST:
                // Only a plain nested list is walked; any other value holds no traders.
                KVATPForEachNestedField(f, [&](KVATPField& g) {
                    // Only a String is taken as a name, which is the type AddTraderList writes.
                    // Wire order and repeats are kept.
                    if (g.Id() == KVATPUserIdInfo::USERNAME && g.Type() == KVATUField::String)
                        m_traderList.append(KVATUString(g.ValueStringSafe()));
                });
                return;
            case KVATPTradingSystemDetails::TS_ID: {
                if (!KVATPIsIntegerField(f))
                    return;
                // The holder deletes the record if the append throws. It is released only once the
                // list has the pointer.
                KVTPtrHolder<KVATPTradingSystemDetails> details(new KVATPTradingSystemDetails());
                details->tradingSystemId = KVATPNumberOfField(f);
                m_tradingSystems.append(details.get());
                details.release();
                return;
            }
            // For TS_ID 7, TS_DESC, TS_ID 9, TS_SOURCE, the description goes to 7 and the source
            // to 9. With no record yet, the break leads to the check below the switch.
            case KVATPTradingSystemDetails::TS_DESC:
                if (last != nullptr) {
                    last->description = KVATPTextOfField(f);
                    return;
                }
                break;
            case KVATPTradingSystemDetails::TS_SOURCE:
                if (last != nullptr) {
                    last->source = KVATPTextOfField(f);
                    return;
                }
                break;
            case KVATPFeatureInfo::FEATURE_SET:
                if (last != nullptr) {
                    last->featureSetInfo.decode(f);
                    return;
                }
                break;
            default:
                // The identity is asked first, and the status sees a field only when the identity
                // has refused it. An id known to both would go to the identity.
                if (m_userIdInfo.decode(f) || m_status.decode(f))
                    return;
                break;
            }
            // Not taken, or a trading system's field before any TS_ID.
            if (!CheckField(f))
                KVATPProtocol::LogUnexpectedFieldWarning("KVATPSystemReplyMessage::GetFieldData", f.Id());
        },
        [&] { m_status.fill(m_cmdStatus); });
}

const char* KVATPSystemReplyMessage::Whom() const
{
    // The user name wins over the session id. The members are read as they are, so the caller must
    // have decoded the body first, as Describe does.
    if (!m_userIdInfo.userName().empty())
        return m_userIdInfo.userName().c_str();
    return KVATPNameMap::GetPrintString(m_sessionId);
}

KVATUString KVATPSystemReplyMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    const char* command = KVATPNameMap::SystemCommandToString(m_command);
    switch (level) {
    case Level1: text = command; break;
    case Level2:
        // Both ends are included, so this relies on the login outcomes being numbered in one run.
        // A command given a number in between gets this text as well.
        if (m_command >= LOGIN_ACCEPTED && m_command <= LOGIN_TERMINATED) {
            KVATUString whom;
            // A user named JOE gives the command's name followed by "User JOE". Without a user
            // name the session id takes that place, after the word "Session".
            if (!m_userIdInfo.userName().empty())
                whom = KVATUString("User ") + m_userIdInfo.userName();
            else
                OMBXFormatString(whom, "Session %s", KVATPNameMap::GetPrintString(m_sessionId));
            OMBXFormatString(text, "%s %s", command, whom.c_str());
        } else if (m_command == STATUS) {
            // A status reply shows the state's name and the status text, and neither user nor
            // session.
            text = KVATUString("Status : ") + KVATPNameMap::StatusToString(static_cast<int>(m_status.getState())) +
                   " " + m_status.getText();
        } else {
            text = command;
        }
        break;
    case Level3:
        // A status reply names its trading system only when it carries exactly one, such as "TS:7"
        // for id 7. With none or several the text stays empty.
        if (m_command != STATUS)
            text = Whom();
        else if (m_tradingSystems.count == 1)
            OMBXFormatString(text, "TS:%d", static_cast<int>(m_tradingSystems.head->value->tradingSystemId));
        break;
    default: text = GetName(false); break;
    }
    return text;
}

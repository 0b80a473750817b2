/*
 * Builds and reads the broker message that carries one legal entity and its users as flat fields.
 * Sending appends the command, the entity's fields and then each user's fields, user name first.
 * Receiving depends on that order: a USERNAME opens a new user record and the user fields after it
 * fill the latest one. The decoded members are filled by GetFieldData and dropped by
 * FreeFieldData, and the getters call EnsureFieldData before they read them.
 */
#include "protocol/trading/broker_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

#define LE(member, id, wire, kind, written) KVATP_MEMBER(KVATI_LE_INFO_DESC, member, id, wire, kind, written)
// The users array and its count have no row: users travel as their own fields, and the count is
// worked out again on decoding.
const KVATPMemberField kLegalEntityRows[] = {
    LE(legalEntityId, KVATPBrokerMessage::LE_ID, UInt32, U32, Always),
    LE(name, KVATPBrokerMessage::LE_NAME, String, Text, WhenSet),
    LE(shortName, KVATPBrokerMessage::LE_SHORT_NAME, String, Text, WhenSet),
    LE(code, KVATPBrokerMessage::LE_CODE, String, Text, WhenSet),
    LE(listProperties, KVATPBrokerMessage::LE_LIST_PROPERTIES, UInt32, U32, WhenSet),
};
#undef LE

#define USER(member, id, wire, kind, written) KVATP_MEMBER(KVATI_USER_INFO_DESC, member, id, wire, kind, written)
// The user name must stay the first row and always be written, because it marks where a user's
// fields begin.
const KVATPMemberField kUserRows[] = {
    USER(userName, KVATPBrokerMessage::USERNAME, String, Text, Always),
    USER(fullUserName, KVATPBrokerMessage::FULL_USERNAME, String, Text, WhenSet),
    USER(userStatus, KVATPBrokerMessage::USER_STATUS, Byte, U8, WhenSet),
    USER(managedUserType, KVATPBrokerMessage::MANAGED_USER_TYPE, UInt32, U32, WhenSet),
    USER(userNumber, KVATPBrokerMessage::USER_NUMBER, UInt32, U32, WhenSet),
    USER(userCode, KVATPBrokerMessage::USER_CODE, String, Text, WhenSet),
};
#undef USER

const KVATPMemberTable kLegalEntityTable = KVATPTableOf(kLegalEntityRows);
const KVATPMemberTable kUserTable = KVATPTableOf(kUserRows);

}  // namespace

KVATUMessage* KVATPBrokerMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    // The non-throwing new gives null when memory runs out, so the caller has to check the result.
    return new (std::nothrow) KVATPBrokerMessage();
}

KVATPBrokerMessage::KVATPBrokerMessage() { SetType(MESSAGE_TYPE); }

KVATPBrokerMessage::KVATPBrokerMessage(unsigned int cmd, const KVATI_LE_INFO_DESC& legalEntity,
                                       unsigned int tradingSystem)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    *this << KVATPField::UInt32(CMD, cmd);
    KVATUByteStream fields;
    KVATPPackMembers(fields, &legalEntity, kLegalEntityTable);
    KVATPAppendFields(*this, fields);
    // A null array ends the message after the entity, whatever numUsers says.
    if (legalEntity.users == nullptr)
        return;
    for (uint32_t i = 0; i < legalEntity.numUsers; ++i)
        Add(&legalEntity.users[i]);
}

// Delegates with a temporary descriptor that has no users; they can be appended afterwards with
// Add.
KVATPBrokerMessage::KVATPBrokerMessage(unsigned int cmd, unsigned int legalEntityId, const char* name,
                                       const char* shortName, const char* code, unsigned int tradingSystem,
                                       unsigned int listProperties)
    : KVATPBrokerMessage(cmd, KVATI_LE_INFO_DESC{legalEntityId, name, shortName, code, listProperties, 0, nullptr},
                         tradingSystem)
{
}

KVATPBrokerMessage::~KVATPBrokerMessage() = default;

void KVATPBrokerMessage::Add(const KVATI_USER_INFO_DESC* user)
{
    // A user without a name is skipped whole. Its remaining fields would otherwise be read as
    // belonging to the user before it.
    if (user == nullptr || user->userName == nullptr)
        return;
    KVATUByteStream fields;
    KVATPPackMembers(fields, user, kUserTable);
    KVATPAppendFields(*this, fields);
}

// Appends a field to the message and leaves m_last alone; m_last is set when a QUERY_COMPLETE
// field is decoded.
void KVATPBrokerMessage::SetIsLastMessage(unsigned char last) { *this << KVATPField::Byte(QUERY_COMPLETE, last); }

unsigned char KVATPBrokerMessage::GetIsLastMessage()
{
    EnsureFieldData();
    return m_last;
}

// The message keeps ownership: the struct and its users array are released by FreeFieldData, so
// the pointer must not be used beyond that.
const KVATI_LE_INFO_DESC* KVATPBrokerMessage::GetLEInfo()
{
    EnsureFieldData();
    return m_legalEntity.get();
}

unsigned int KVATPBrokerMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

void KVATPBrokerMessage::FreeFieldData()
{
    m_cmd = 0;
    m_legalEntity.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not be bound to do.
    std::vector<KVATI_USER_INFO_DESC>().swap(m_users);
    m_last = 0;
    KVATPRoutableMessage::FreeFieldData();
}

void KVATPBrokerMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); },
                    [this] {
                        // The entity is missing when no field was decoded, and then there is
                        // nothing to attach users to.
                        if (!m_legalEntity)
                            return;
                        m_legalEntity->numUsers = static_cast<uint32_t>(m_users.size());
                        // Set here and not per user, because m_users can move its storage as it
                        // grows and would leave an earlier pointer dangling.
                        m_legalEntity->users = m_users.empty() ? nullptr : m_users.data();
                    });
}

KVATI_USER_INFO_DESC* KVATPBrokerMessage::OpenUser()
{
    try {
        // Grows the storage geometrically, asking for room for 1, 3, 7 and then 15 users, so that
        // a long list is not moved on every addition. The returned pointer is good only until the
        // next call that grows the vector.
        if (m_users.size() == m_users.capacity())
            m_users.reserve(2 * m_users.capacity() + 1);
        m_users.push_back(KVATI_USER_INFO_DESC());
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Could not allocate memory for KVATI_USER_INFO_DESC");
    }
    return &m_users.back();
}

bool KVATPBrokerMessage::DecodeFieldData(KVATPField& f)
{
    // The first field of whatever kind creates the entity, so even a message with just a CMD
    // yields a zeroed entity and not null.
    if (!m_legalEntity) {
        m_legalEntity.reset(new (std::nothrow) KVATI_LE_INFO_DESC());
        if (!m_legalEntity)
            throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                                 "Could not allocate memory for KVATI_LE_INFO_DESC");
    }
    KVATI_USER_INFO_DESC* last = m_users.empty() ? nullptr : &m_users.back();
    switch (f.Id()) {
    case USERNAME: OpenUser()->userName = KVATPReadText(f); return true;
    case USER_STATUS:
        // Accepts the status as a byte or as a 32-bit number and keeps its low eight bits, so 257
        // is stored as 1. A field of another type, or one before the first USERNAME, changes
        // nothing but still counts as handled.
        if (last != nullptr && (f.Type() == KVATUField::Byte || f.Type() == KVATUField::UInt32))
            last->userStatus = static_cast<uint8_t>(KVATPNumberOfField(f) & 0xFF);
        return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    case QUERY_COMPLETE: m_last = static_cast<uint8_t>(KVATPNumberOfField(f) & 0xFF); return true;
    default: break;
    }
    if (KVATPDecodeMember(f, m_legalEntity.get(), kLegalEntityTable))
        return true;
    // User fields that arrive before the first USERNAME are claimed and dropped, so they do not
    // reach the base class.
    if (KVATPHasMember(f.Id(), kUserTable)) {
        if (last != nullptr)
            KVATPDecodeMember(f, last, kUserTable);
        return true;
    }
    return KVATPRoutableMessage::DecodeFieldData(f);
}

KVATUString KVATPBrokerMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // GetCmd comes first because it has the fields decoded; m_legalEntity is read directly further
    // down and relies on that.
    const char* command = KVATPNameMap::SystemCommandToString(GetCmd());
    if (level == Level1)
        return KVATUString(command);
    KVATUString text;
    const KVATI_LE_INFO_DESC* le = m_legalEntity.get();
    if (le == nullptr) {
        OMBXFormatString(text, "%s (missing LE Info) ", command);
        return text;
    }
    const KVATUString properties = KVATPNameMap::BrokerListPropertiesToString(le->listProperties, false);
    // A null name is printed as empty text, as %s needs a valid pointer.
    OMBXFormatString(text, "%s %d %s numUsers=%d %s", command, static_cast<int>(le->legalEntityId),
                     le->name != nullptr ? le->name : "", static_cast<int>(le->numUsers), properties.c_str());
    return text;
}

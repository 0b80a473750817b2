/*
 * Writes and reads both directions of a legal entity query with one class. LE_ID has two meanings
 * that only order tells apart: the first in a message is the user's own entity, and each later one
 * opens a listed entity. Decoding therefore collects a current id, name and short name, and
 * StoreCurrent moves them into the map when the next id arrives or the map is asked for. A sender
 * must construct the answer, which packs the user, before it calls AddLE, and go on in a new
 * message once AddLE answers false.
 */
#include "protocol/trading/legal_entity_query_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/enciphered_names.h"
#include "protocol/core/name_map.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPLEQueryMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPLEQueryMessage();
}

KVATPLEQueryMessage::KVATPLEQueryMessage() { SetType(MESSAGE_TYPE); }

KVATPLEQueryMessage::KVATPLEQueryMessage(unsigned int userLegalEntity, const char* userName, const char* sessionId,
                                         const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem)
    : KVATPRoutableMessage(sessionId, tsSessionId, tradingSystem, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackUser(userLegalEntity, userName);
}

KVATPLEQueryMessage::KVATPLEQueryMessage(unsigned int cmd, unsigned int userLegalEntity, const char* userName,
                                         const KVATPTSSessionId& tsSessionId, unsigned int tradingSystem,
                                         const KVATI_CMD_STATUS_DESC* status)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    // The base constructor used here takes no session id, so the route is added separately, ahead
    // of the command.
    AddRoute(tsSessionId);
    *this << KVATPField::UInt32(CMD, cmd);
    // Without a status neither field is written, and the reader sees code 0 and a null text.
    if (status != nullptr) {
        *this << KVATPField::Int32(CMDSTATUS, status->status);
        if (status->text != nullptr)
            *this << KVATPField::String(STATUSTEXT, status->text);
    }
    PackUser(userLegalEntity, userName);
}

KVATPLEQueryMessage::~KVATPLEQueryMessage() = default;

// LE_ID is written even when it is 0. Were it left out, the reader would take the first listed
// entity for the user's.
void KVATPLEQueryMessage::PackUser(unsigned int userLegalEntity, const char* userName)
{
    *this << KVATPField::UInt32(LE_ID, userLegalEntity);
    if (userName != nullptr)
        *this << KVATPField::String(USERNAME, userName);
}

bool KVATPLEQueryMessage::AddLE(unsigned int legalEntityId, const char* name, const char* shortName)
{
    // All fields are built before any is appended, so their sizes can be summed and an entity goes
    // in whole or not at all.
    const KVATPField id = KVATPField::UInt32(LE_ID, legalEntityId);
    // A name not given counts as a field without a value.
    const KVATPField nameField =
        name != nullptr ? KVATPEncipheredNameField(LE_NAME, name, KVATPNameFlag::Flagged) : KVATPField(LE_NAME);
    const KVATPField shortNameField = shortName != nullptr
                                          ? KVATPEncipheredNameField(LE_SHORT_NAME, shortName, KVATPNameFlag::Flagged)
                                          : KVATPField(LE_SHORT_NAME);
    const KVATPField marker(CONTINUED_FLAG);
    // A name not given is counted here but not appended below, so the sum may be a little high and
    // never too low.
    const unsigned int needed = id.Size() + nameField.Size() + shortNameField.Size() + marker.Size();
    // Room for the marker stays behind every entity added, so a full message
    // can always be closed with it.
    KVATUByteStream& body = GetByteStream();
    // The body must stay within the stream's maximum and the stream must also have the room. A
    // body that would reach the maximum exactly is still accepted, because the marker's size is
    // already part of the sum.
    if (body.GetStreamSize() + needed > KVATUByteStream::MAX_DATA_SIZE || !body.SpaceAvailable(needed)) {
        *this << marker;
        // The marker is now in the body, so this message is finished: another refused call would
        // append a second one.
        return false;
    }
    *this << id;
    if (name != nullptr)
        *this << nameField;
    if (shortName != nullptr)
        *this << shortNameField;
    return true;
}

const KVATPLEQueryMessage::LegalEntityMap& KVATPLEQueryMessage::GetLegalEntityMap()
{
    EnsureFieldData();
    // No further LE_ID follows the last entity to store it, so it is stored here. Repeated calls
    // take the same entry out and put it back with the same names.
    StoreCurrent();
    return m_legalEntities;
}

bool KVATPLEQueryMessage::IsLastMessage()
{
    EnsureFieldData();
    return !m_continued;
}

unsigned int KVATPLEQueryMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPLEQueryMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

unsigned int KVATPLEQueryMessage::GetUserLegalEntity()
{
    EnsureFieldData();
    return m_userLegalEntity;
}

const char* KVATPLEQueryMessage::GetUsername()
{
    EnsureFieldData();
    return m_userName;
}

void KVATPLEQueryMessage::StoreCurrent()
{
    // Id 0 stands for no entity being read, so a listed entity with id 0 never reaches the map.
    if (m_currentId == 0)
        return;
    // The dictionary refuses a key it holds: an entity sent again replaces
    // the earlier one.
    const int key = static_cast<int>(m_currentId);
    // The key is the id as a signed int, so ids above 0x7FFFFFFF become negative: 0xFFFFFFFF is
    // stored under -1. Look-ups must convert the id in the same way.
    m_legalEntities.remove(key);
    m_legalEntities.insertKeyAndValue(key, Names(m_currentName, m_currentShortName));
}

void KVATPLEQueryMessage::FreeFieldData()
{
    m_cmd = 0;
    m_status = KVATI_CMD_STATUS_DESC();
    m_userLegalEntity = 0;
    // Without this reset the first LE_ID of the next decoding would be taken for a listed entity.
    m_hasUserLegalEntity = false;
    m_userName = nullptr;
    // The current id and names carry over from field to field, so they are cleared to keep one
    // body's last entity out of the next body's map.
    m_currentId = 0;
    m_currentName = KVATUString();
    m_currentShortName = KVATUString();
    m_legalEntities.clear();
    m_continued = false;
    KVATPRoutableMessage::FreeFieldData();
}

bool KVATPLEQueryMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case LE_ID: {
        const uint32_t id = KVATPReadNumber(f);
        // A flag rather than a test for 0, because the user's entity may itself be 0.
        if (!m_hasUserLegalEntity) {
            m_userLegalEntity = id;
            m_hasUserLegalEntity = true;
            return true;
        }
        // The finished entity is stored before its id is overwritten. The names are left alone:
        // LE_ID 7, LE_ID 10, LE_NAME "A", LE_ID 11 gives user 7 and the name "A" for both 10 and
        // 11.
        StoreCurrent();
        m_currentId = id;
        return true;
    }
    // Names that arrive while no entity is open, such as between the user's LE_ID and the next
    // one, are dropped but still count as handled.
    case LE_NAME:
    case LE_SHORT_NAME:
        // A flagged buffer reaches here deciphered; unflagged bytes are
        // taken as they are.
        if (m_currentId != 0)
            (f.Id() == LE_NAME ? m_currentName : m_currentShortName) =
                KVATPReadEncipheredName(f, KVATPUnflaggedName::Plain);
        return true;
    // The field's presence is the whole signal; no value is read.
    case CONTINUED_FLAG: m_continued = true; return true;
    case USERNAME: m_userName = KVATPReadText(f); return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    case CMDSTATUS: m_status.status = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case STATUSTEXT: m_status.text = KVATPReadText(f); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

KVATUString KVATPLEQueryMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // GetCmd decodes the message if needed, so it must come before m_userName is read directly
    // below.
    const unsigned int cmd = GetCmd();
    KVATUString text;
    switch (GetRouteType()) {
    case TS_POST:
        // A request is built without a command, so its text starts straight with " User ".
        if (cmd != 0)
            text = KVATPNameMap::UserCommandToString(cmd);
        break;
    case TS_NOTIFY:
        if (cmd != 0)
            text = KVATPNameMap::SystemCommandToString(cmd);
        break;
    default: return KVATUString("Unexpected route type");
    }
    text += " User ";
    text += KVATPNameMap::GetPrintString(m_userName);
    return text;
}

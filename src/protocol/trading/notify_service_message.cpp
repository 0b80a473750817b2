/*
 * Packs a list of service entries and a command status into one message, and rebuilds both from
 * the fields of a received one. Writing and reading go through the same member table, so an
 * entry's layout is set in one place. On receipt the fields of one entry gather in m_entry,
 * CloseEntry moves it to m_entries, and the public list is pointed at that array after the last
 * field. The getters make sure decoding has run before they hand out a member.
 */
#include "protocol/trading/notify_service_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

#define SERVICE(member, id, wire, kind, written) KVATP_MEMBER(KVATI_SERVICE_DESC, member, id, wire, kind, written)
const KVATPMemberField kEntryRows[] = {
    SERVICE(serviceType, KVATPNotifyServiceMessage::SERVICE_TYPE, Byte, U8, Always),
    SERVICE(status, KVATPNotifyServiceMessage::SERVICE_STATUS, Byte, U8, Always),
    SERVICE(text, KVATPNotifyServiceMessage::SERVICE_TEXT, String, Text, WhenSet),
};
#undef SERVICE
const KVATPMemberTable kEntryTable = KVATPTableOf(kEntryRows);

constexpr unsigned int kServiceUpdate = KVATPSystemCommand::SERVICE_UPDATE;

// The destination, once the arguments are known to be usable.
KVATPRoutableMessage::Destination Checked(const KVATI_SERVICE_LIST_DESC* list, const KVATI_CMD_STATUS_DESC* status,
                                          KVATPRoutableMessage::Destination destination)
{
    // A null array is accepted with a count of 0, as the packing loop then never runs; a count of
    // 2 with a null array throws. The check sits in an argument of the base constructor, so it
    // runs before the base is built and before the body below dereferences either pointer.
    if (list == nullptr || status == nullptr || (list->numServices != 0 && list->services == nullptr))
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for service notify message");
    return destination;
}

}  // namespace

KVATUMessage* KVATPNotifyServiceMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPNotifyServiceMessage();
}

KVATPNotifyServiceMessage::KVATPNotifyServiceMessage() { SetType(MESSAGE_TYPE); }

KVATPNotifyServiceMessage::KVATPNotifyServiceMessage(const KVATI_SERVICE_LIST_DESC* list, unsigned int tradingSystem,
                                                     const KVATI_CMD_STATUS_DESC* status, Destination destination)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, Checked(list, status, destination))
{
    // Entries are gathered in a stream of their own and appended together, which puts them all
    // ahead of the status fields.
    KVATUByteStream entries;
    for (uint32_t i = 0; i < list->numServices; ++i)
        KVATPPackMembers(entries, &list->services[i], kEntryTable);
    KVATPAppendFields(*this, entries);
    *this << KVATPField::Int32(CMDSTATUS, status->status);
    if (status->text != nullptr)
        *this << KVATPField::String(STATUSTEXT, status->text);
}

KVATPNotifyServiceMessage::~KVATPNotifyServiceMessage() = default;

const KVATI_SERVICE_LIST_DESC* KVATPNotifyServiceMessage::GetServiceList()
{
    EnsureFieldData();
    // The id is not part of the decoded entries, so it is filled in from the routing fields at
    // each call.
    m_list.tradingSystemId = GetTsId();
    return &m_list;
}

const KVATI_CMD_STATUS_DESC* KVATPNotifyServiceMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

void KVATPNotifyServiceMessage::FreeFieldData()
{
    // m_list.services points into m_entries, so the two must be reset together.
    m_entries.clear();
    m_entry = KVATI_SERVICE_DESC();
    m_readingEntry = false;
    m_list = KVATI_SERVICE_LIST_DESC();
    m_status = KVATI_CMD_STATUS_DESC();
    KVATPRoutableMessage::FreeFieldData();
}

void KVATPNotifyServiceMessage::CloseEntry()
{
    // Does no more than reset when no entry is open, so the first service type adds no blank entry
    // to the list.
    if (m_readingEntry)
        m_entries.push_back(m_entry);
    m_entry = KVATI_SERVICE_DESC();
    m_readingEntry = false;
}

void KVATPNotifyServiceMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); },
                    [this] {
                        // No later service type closes the last entry, so it is closed here. The
                        // array's address is taken after that, because push_back may move the
                        // elements.
                        CloseEntry();
                        m_list.services = m_entries.empty() ? nullptr : m_entries.data();
                        m_list.numServices = static_cast<uint32_t>(m_entries.size());
                    });
}

bool KVATPNotifyServiceMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case SERVICE_TYPE:
        // A type ends one entry and starts the next: type, status, type, text gives two entries,
        // the first with the status and the second with the text.
        CloseEntry();
        m_readingEntry = true;
        return KVATPDecodeMember(f, &m_entry, kEntryTable);
    case SERVICE_STATUS:
    case SERVICE_TEXT:
        if (m_readingEntry)
            KVATPDecodeMember(f, &m_entry, kEntryTable);
        return true;
    case CMDSTATUS: m_status.status = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case STATUSTEXT: m_status.text = KVATPReadText(f); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

KVATUString KVATPNotifyServiceMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    KVATUString text(KVATPNameMap::SystemCommandToString(kServiceUpdate));
    // Level 1 needs just the constant's name and returns without decoding the body.
    if (level == Level1)
        return text;
    const KVATI_SERVICE_LIST_DESC* list = GetServiceList();
    for (uint32_t i = 0; i < list->numServices; ++i) {
        const KVATI_SERVICE_DESC& e = list->services[i];
        text += " [";
        text += KVATPNameMap::ServiceTypeToString(e.serviceType);
        text += " - ";
        text += KVATPNameMap::ServiceTypeStatusToString(e.status);
        text += "]";
    }
    return text;
}

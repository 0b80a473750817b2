/*
 * Wraps copies of protocol messages in monitoring snoops and rebuilds the originals from them. On
 * the wire a direction field opens an entry, and the time, header and data fields that follow
 * belong to it, so the order of the setter calls matters. CreateMessageSet spreads one large
 * message over several snoops, and AddNewMessage packs several small ones into one. Decoding fills
 * m_entries with pointers into the snoop's data. Both extract methods look entries up through
 * EntryAt and pass them to MessageFrom, which checks the sizes and copies the bytes into a new
 * message.
 */
#include "protocol/session/snoop_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// Below 65,535, so a full piece of data still fits the unsigned short length given to
// KVATPField::Buffer.
const unsigned int KVATPSnoopMessage::sm_uiMaxCopiedBytes = 64000;
const unsigned int KVATPSnoopMessage::sm_uiMaxMessages = 30;

namespace {

// Borrowed bytes: the snoop they point into must stay alive and unchanged until MessageFrom has
// copied them.
struct Span {
    const char* data;
    uint32_t length;
};

unsigned int HeaderSize() { return static_cast<unsigned int>(KVATPMessage::GetHeaderSize()); }

// A new received message from a copied header and its data in spans; null
// unless the header is whole and accepted and the spans fill exactly the
// data it announces, so that nothing is written past the message's data or
// left unfilled.
KVATPMessage* MessageFrom(const char* header, uint32_t headerLength, const std::vector<Span>& spans)
{
    // The header is null when the entry had no SNOOP_HEADER field, as in the later parts of a set.
    if (header == nullptr || headerLength != HeaderSize())
        return nullptr;
    // Held by a smart pointer so that the early return on a size mismatch frees the message.
    std::unique_ptr<KVATPMessage> m;
    try {
        m.reset(KVATPMessage::CreateInbound(header, static_cast<int>(headerLength)));
    } catch (const KVATUException&) {
        return nullptr;  // already in the error log
    }
    if (m == nullptr)
        return nullptr;
    // Summed in 64 bits so that many 32-bit lengths cannot wrap round to a matching total.
    uint64_t total = 0;
    for (const Span& p : spans)
        total += p.length;
    // Must come before the copy, which has no bounds check of its own. If the header announces 100
    // bytes and the spans hold 60 and 30, the total of 90 is refused.
    if (total != m->GetDataSize())
        return nullptr;
    char* out = m->GetData();
    for (const Span& p : spans) {
        // An entry without data has a null pointer and length 0, and memcpy must not be given a
        // null pointer even for no bytes.
        if (p.length > 0)
            std::memcpy(out, p.data, p.length);
        out += p.length;
    }
    return m.release();
}

}  // namespace

KVATUMessage* KVATPSnoopMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPSnoopMessage();
}

KVATPSnoopMessage* KVATPSnoopMessage::CreateMultipleMessage(const char* version)
{
    // Plain new, so running out of memory throws here, whereas CreateInstance returns null.
    return new KVATPSnoopMessage(version);
}

KVATPSnoopMessage** KVATPSnoopMessage::CreateMessageSet(const char* version, char direction, KVATPMessage* m,
                                                        int& count, const char* clientDesc, const char* serverDesc)
{
    const unsigned int headerSize = HeaderSize();
    const char* header = nullptr;
    const char* data = nullptr;
    unsigned int dataSize = 0;
    if (m != nullptr) {
        // GetBuffer comes first because it prepares the message and may compress or encipher the
        // body. The data pointer and size must be read afterwards to agree with the header.
        header = m->GetBuffer();
        data = m->GetData();
        dataSize = m->GetDataSize();
    }
    // With a small header of H bytes and 130,000 bytes of data this gives 3 parts, carrying 64,000
    // - H, 64,000 and 2,000 + H data bytes. When header and data make exactly 64,000 it gives 2,
    // the second with an empty data field.
    const unsigned int parts = (headerSize + dataSize) / sm_uiMaxCopiedBytes + 1;
    // Owned here until every part is built, so that a failure leaks none.
    std::vector<std::unique_ptr<KVATPSnoopMessage>> built;
    unsigned int offset = 0;
    for (unsigned int i = 0; i < parts; ++i) {
        built.emplace_back(new KVATPSnoopMessage(version, direction, static_cast<unsigned short>(i),
                                                 static_cast<unsigned short>(parts)));
        // The constructor has already written the direction, so the header and data appended below
        // fall into this part's first entry.
        KVATPSnoopMessage& part = *built.back();
        if (clientDesc != nullptr)
            part.SetClientDesc(clientDesc);
        if (serverDesc != nullptr)
            part.SetServerDesc(serverDesc);
        if (m == nullptr)
            continue;
        // The header counts towards the limit of part 0, which leaves that part less room for
        // data.
        unsigned int room = sm_uiMaxCopiedBytes;
        if (i == 0) {
            part << KVATPField::Buffer(SNOOP_HEADER, header, static_cast<unsigned short>(headerSize), false);
            room -= headerSize;
        }
        // The smaller of the room and what remains, so the last part ends exactly at the end of
        // the data.
        const unsigned int take = std::min(room, dataSize - offset);
        part << KVATPField::Buffer(SNOOP_DATA, data + offset, static_cast<unsigned short>(take), false);
        offset += take;
    }
    // Allocated while `built` still owns the parts: if this throws, they are freed. The releases
    // that follow cannot throw.
    KVATPSnoopMessage** set = new KVATPSnoopMessage*[parts];
    for (unsigned int i = 0; i < parts; ++i)
        set[i] = built[i].release();
    // Set only on success; an exception leaves the caller's count untouched.
    count = static_cast<int>(parts);
    return set;
}

KVATPMessage* KVATPSnoopMessage::ExtractMessage(KVATPSnoopMessage** parts, int count)
{
    // Rejecting a count of 0 or less also makes parts[0] valid after the loop.
    if (parts == nullptr || count <= 0)
        return nullptr;
    std::vector<Span> spans;
    for (int i = 0; i < count; ++i) {
        // Only the first entry of each part is used. The parts are joined in array order without
        // looking at SNOOP_MSG_ID, so the caller must have them sorted.
        const Entry* e = parts[i] != nullptr ? parts[i]->EntryAt(0) : nullptr;
        if (e == nullptr)
            return nullptr;
        spans.push_back({e->data, e->dataLength});
    }
    const Entry* first = parts[0]->EntryAt(0);
    return MessageFrom(first->header, first->headerLength, spans);
}

KVATPSnoopMessage::KVATPSnoopMessage() { SetType(MESSAGE_TYPE); }

KVATPSnoopMessage::KVATPSnoopMessage(const char* version) : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::String(SNOOP_VERSION, version);
}

KVATPSnoopMessage::KVATPSnoopMessage(const char* version, char direction, unsigned short part, unsigned short count)
    : KVATPSnoopMessage(version)
{
    // Opens the entry that later header, data and time fields attach to.
    SetDirection(direction);
    if (count != 0) {
        *this << KVATPField::UInt16(SNOOP_MSG_ID, part);
        *this << KVATPField::UInt16(SNOOP_MSG_COUNT, count);
    }
}

KVATPSnoopMessage::~KVATPSnoopMessage() = default;

// Call after SetDirection: the decoder gives a time to the latest entry and drops one that comes
// before any direction.
void KVATPSnoopMessage::SetTime(int32_t seconds, unsigned short milliseconds)
{
    *this << KVATPField::DateTime(SNOOP_TIME, static_cast<long>(seconds));
    *this << KVATPField::UInt16(SNOOP_MILLI_SECONDS, milliseconds);
}

void KVATPSnoopMessage::SetGMTTimeDiff(short difference)
{
    *this << KVATPField::Int16(GMT_LOCAL_TIME_DIFFERENCE, difference);
}

void KVATPSnoopMessage::SetSender(unsigned int address, unsigned short port)
{
    *this << KVATPField::UInt32(SNOOP_SENDER_ADDRESS, address);
    *this << KVATPField::UInt16(SNOOP_SENDER_PORT, port);
}

void KVATPSnoopMessage::SetReceiver(unsigned int address, unsigned short port)
{
    *this << KVATPField::UInt32(SNOOP_RECEIVER_ADDRESS, address);
    *this << KVATPField::UInt16(SNOOP_RECEIVER_PORT, port);
}

// Every call starts a further entry when the snoop is decoded, so call it once per copied message
// and before its other fields.
void KVATPSnoopMessage::SetDirection(char direction) { *this << KVATPField::Char(SNOOP_DIRECTION, direction); }

void KVATPSnoopMessage::SetClientDesc(const char* text) { *this << KVATPField::String(SNOOP_CLIENT_DESC, text); }

void KVATPSnoopMessage::SetServerDesc(const char* text) { *this << KVATPField::String(SNOOP_SERVER_DESC, text); }

bool KVATPSnoopMessage::CanAddNewMessage(KVATPMessage& m)
{
    if (GetMultipleMessageCount() >= sm_uiMaxMessages)
        return false;
    // One header is for the copied message and one for the snoop itself. A snoop with 40,000 data
    // bytes accepts 20,000 more only while two headers take less than 4,000, since a sum of
    // exactly 64,000 is refused.
    return m.GetDataSize() + GetDataSize() + 2 * HeaderSize() < sm_uiMaxCopiedBytes;
}

bool KVATPSnoopMessage::AddNewMessage(KVATPMessage& m, int32_t seconds, char direction, unsigned int milliseconds)
{
    if (!CanAddNewMessage(m))
        return false;
    // Fetched before the data and its size are read below, because GetBuffer prepares the body
    // that the header describes.
    const char* header = m.GetBuffer();
    SetDirection(direction);
    *this << KVATPField::Buffer(SNOOP_HEADER, header, static_cast<unsigned short>(HeaderSize()), false);
    *this << KVATPField::Buffer(SNOOP_DATA, m.GetData(), m.GetDataSize(), false);
    // Follows SetDirection above, so the time lands in the entry just opened.
    SetTime(seconds, static_cast<unsigned short>(milliseconds));
    return true;
}

KVATPMessage* KVATPSnoopMessage::ExtractMultipleMessage(unsigned int index)
{
    const Entry* e = EntryAt(index);
    if (e == nullptr)
        return nullptr;
    // The whole copy sits in one entry, so a single span must fill the announced size.
    return MessageFrom(e->header, e->headerLength, {{e->data, e->dataLength}});
}

const KVATPSnoopMessage::Entry* KVATPSnoopMessage::EntryAt(unsigned int index) const
{
    // Decodes before the bounds test, as m_entries is empty until then. The pointer returned is
    // into the vector and becomes invalid when FreeFieldData clears it.
    EnsureFieldData();
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

const char* KVATPSnoopMessage::GetSnoopVersion() const
{
    EnsureFieldData();
    return m_version;
}

const char* KVATPSnoopMessage::GetClientDesc() const
{
    EnsureFieldData();
    return m_clientDesc;
}

const char* KVATPSnoopMessage::GetServerDesc() const
{
    EnsureFieldData();
    return m_serverDesc;
}

short KVATPSnoopMessage::GetGMTTimeDiff() const
{
    EnsureFieldData();
    return m_gmtDifference;
}

unsigned int KVATPSnoopMessage::GetSenderAddress() const
{
    EnsureFieldData();
    return m_senderAddress;
}

unsigned short KVATPSnoopMessage::GetSenderPort() const
{
    EnsureFieldData();
    return m_senderPort;
}

unsigned int KVATPSnoopMessage::GetReceiverAddress() const
{
    EnsureFieldData();
    return m_receiverAddress;
}

unsigned short KVATPSnoopMessage::GetReceiverPort() const
{
    EnsureFieldData();
    return m_receiverPort;
}

unsigned short KVATPSnoopMessage::GetPartialMessageId() const
{
    EnsureFieldData();
    return m_partId;
}

unsigned short KVATPSnoopMessage::GetPartialMessageCount() const
{
    EnsureFieldData();
    return m_partCount;
}

unsigned short KVATPSnoopMessage::GetMultipleMessageCount() const
{
    EnsureFieldData();
    return m_messageCount;
}

char KVATPSnoopMessage::GetDirection(unsigned int index) const
{
    // The per-entry getters share this pattern: EntryAt decodes and checks the index, and a null
    // entry becomes 0 or a null pointer.
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->direction : 0;
}

int32_t KVATPSnoopMessage::GetTime(unsigned int index) const
{
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->time : 0;
}

unsigned short KVATPSnoopMessage::GetMilliSeconds(unsigned int index) const
{
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->milliseconds : 0;
}

const char* KVATPSnoopMessage::GetHeaderBuf(unsigned int index) const
{
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->header : nullptr;
}

unsigned int KVATPSnoopMessage::GetHeaderLen(unsigned int index) const
{
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->headerLength : 0;
}

const char* KVATPSnoopMessage::GetDataBuf(unsigned int index) const
{
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->data : nullptr;
}

unsigned int KVATPSnoopMessage::GetDataLen(unsigned int index) const
{
    const Entry* e = EntryAt(index);
    return e != nullptr ? e->dataLength : 0;
}

void KVATPSnoopMessage::FreeFieldData()
{
    // The pointers refer to the body being given up, so they must not outlive it.
    m_version = nullptr;
    m_clientDesc = nullptr;
    m_serverDesc = nullptr;
    m_gmtDifference = 0;
    m_senderAddress = 0;
    m_senderPort = 0;
    m_receiverAddress = 0;
    m_receiverPort = 0;
    // Cleared together with m_messageCount because decoding appends entries and counts upwards;
    // leftovers would shift every index.
    m_entries.clear();
    m_partId = 0;
    m_partCount = 0;
    m_messageCount = 0;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPSnoopMessage::GetFieldData()
{
    DecodeEachField(
        [this](KVATPField& f) {
            // Looked up anew for each field, since emplace_back may move the entries. The
            // direction case uses back() after adding for the same reason.
            Entry* latest = m_entries.empty() ? nullptr : &m_entries.back();
            switch (f.Id()) {
            case SNOOP_VERSION: m_version = KVATPStringOrNull(f); break;
            case SNOOP_CLIENT_DESC: m_clientDesc = KVATPStringOrNull(f); break;
            case SNOOP_SERVER_DESC: m_serverDesc = KVATPStringOrNull(f); break;
            // The cast restores the sign from the low 16 bits: 65,236 becomes -300.
            case GMT_LOCAL_TIME_DIFFERENCE: m_gmtDifference = static_cast<int16_t>(KVATPNumberOfField(f)); break;
            case SNOOP_SENDER_ADDRESS: m_senderAddress = KVATPNumberOfField(f); break;
            case SNOOP_SENDER_PORT: m_senderPort = static_cast<uint16_t>(KVATPNumberOfField(f)); break;
            case SNOOP_RECEIVER_ADDRESS: m_receiverAddress = KVATPNumberOfField(f); break;
            case SNOOP_RECEIVER_PORT: m_receiverPort = static_cast<uint16_t>(KVATPNumberOfField(f)); break;
            case SNOOP_MSG_ID: m_partId = static_cast<uint16_t>(KVATPNumberOfField(f)); break;
            case SNOOP_MSG_COUNT: m_partCount = static_cast<uint16_t>(KVATPNumberOfField(f)); break;
            case SNOOP_DIRECTION:
                m_entries.emplace_back();
                m_entries.back().direction = static_cast<char>(KVATPNumberOfField(f));
                ++m_messageCount;
                break;
            case SNOOP_TIME:
                // Without an open entry there is nothing to attach the value to, so it is ignored.
                // The same holds for the milliseconds, header and data below.
                if (latest != nullptr)
                    latest->time = static_cast<int32_t>(KVATPNumberOfField(f));
                break;
            case SNOOP_MILLI_SECONDS:
                if (latest != nullptr)
                    latest->milliseconds = static_cast<uint16_t>(KVATPNumberOfField(f));
                break;
            case SNOOP_HEADER:
                // Stores a pointer and a length, not a copy; the bytes are copied only when a
                // message is extracted.
                if (latest != nullptr)
                    KVATPBufferOf(f, latest->header, latest->headerLength);
                break;
            case SNOOP_DATA:
                if (latest != nullptr)
                    KVATPBufferOf(f, latest->data, latest->dataLength);
                break;
            // The result is not used, so a field CheckField does not accept passes without a
            // warning, unlike in the other two decoders.
            default: CheckField(f); break;
            }
        },
        nullptr, FieldRestore::AsReceived);
}

KVATUString KVATPSnoopMessage::Describe(DescribeLevel_e level)
{
    // Needed because the counts are read as members below and are 0 until the body is decoded.
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1:
    case Level2:
        if (m_messageCount != 0)
            OMBXFormatString(text, "Snoop Message [contains %d messages]", static_cast<int>(m_messageCount));
        else
            OMBXFormatString(text, "Snoop Message [%d Of %d]", static_cast<int>(m_partId),
                             static_cast<int>(m_partCount));
        break;
    case Level3: break;
    default: text = GetName(false); break;
    }
    return text;
}

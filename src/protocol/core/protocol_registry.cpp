/*
 * Builds the one registry of message types and fields that the process shares, and answers
 * questions about ids. Instance() makes it on first use: the constructor runs the installed
 * message registration, then loads two field dictionaries, and only afterwards is the object
 * published to other threads. Market data fields stay out until RegisterMarketDataFields is
 * called. Registering under a part checks the id against that part's range, but a misfit is only
 * logged and the entry goes in regardless. Two locks divide the work: g_registryLock covers
 * building and installing, m_registerLock covers later additions.
 */
#include "protocol/core/protocol_registry.h"

#include "platform/console_output.h"
#include "protocol/core/field_dictionary.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/routable_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/wire_field.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <ostream>

namespace {

// Both ends belong to the range: a EUREX message may have id 0x0140, while 0x0141 draws a warning.
struct PartRange {
    unsigned int part;
    uint16_t low;
    uint16_t high;
};

// The id ranges each part may use, by kind.
constexpr PartRange kMessageParts[] = {
    {KVATPProtocol::KVATP, 0x0001, 0x00FF},
    {KVATPProtocol::REEF_II, 0xF800, 0xF8FF},
    {KVATPProtocol::EUREX, 0x0100, 0x0140},
    {KVATPProtocol::QUORLANE, 0x0190, 0x01F4},
};
// The ranges do not overlap, though some touch: 0xA200 is the last id of QUORLANE and 0xA201 the
// first of PART_7. Keep them apart when adding a part, or one id would pass the check for two
// parts.
constexpr PartRange kFieldParts[] = {
    {KVATPProtocol::KVATF, 0x0001, 0x7FFF},    {KVATPProtocol::KVATP, 0xFF01, 0xFFFF},
    {KVATPProtocol::REEF_II, 0x8001, 0x8FFF},  {KVATPProtocol::EUREX, 0x9000, 0x9FFF},
    {KVATPProtocol::QUORLANE, 0xA000, 0xA200}, {KVATPProtocol::KVATP2, 0xFB00, 0xFF00},
    {KVATPProtocol::PART_7, 0xA201, 0xA600},
};

// The array size is deduced, so a part added to either table is searched without further change.
// Null means the part has no range for this kind; KVATF, for instance, is listed for fields but
// not for messages.
template <size_t N>
const PartRange* FindPart(const PartRange (&parts)[N], unsigned int part)
{
    for (const PartRange& p : parts) {
        if (p.part == part)
            return &p;
    }
    return nullptr;
}

// Records (does not throw) a warning when the id does not fit its part.
template <size_t N>
void CheckRange(const PartRange (&parts)[N], unsigned int part, const char* kind, unsigned int id, const char* name)
{
    const PartRange* range = FindPart(parts, part);
    // Without a range there is nothing to compare with, so an unknown part gives this one warning
    // and the id goes unchecked.
    if (range == nullptr) {
        KVATUException::Report(0, KVATUErr::WARNING, KVATUErrStr("Protocol part [") + part + "] not found");
        return;
    }
    if (id < range->low || id > range->high) {
        KVATUException::Report(0, KVATUErr::WARNING,
                               KVATUErrStr(kind) + " [" + id + "] Name [" + name + "] is out of range [" +
                                   static_cast<unsigned int>(range->low) + ":" +
                                   static_cast<unsigned int>(range->high) + "]");
    }
}

// Installed as the creator for received types the registry does not know. The instance is made
// without being told the type, so the received one is set here; null is passed on to the caller.
KVATUMessage* CreateRoutableMessage(unsigned short type)
{
    KVATPMessage* m = KVATPRoutableMessage::CreateInstance();
    if (m != nullptr)
        m->SetType(type);
    return m;
}

// A part without a name still gets a readable column: part 9 is written as [9].
void WritePart(std::ostream& os, unsigned int part, bool forMessages)
{
    const char* name = KVATPProtocol::PartName(part, forMessages);
    if (name != nullptr)
        os << name;
    else
        os << '[' << part << ']';
}

// The registry once built; the lock makes sure it is built once.
std::atomic<KVATPProtocol*> g_registry{nullptr};
// Not recursive, and held while the constructor runs the message registration. That function must
// therefore work on the registry reference it is given; calling Instance() from it during the
// build would block on this same lock.
std::mutex g_registryLock;
// The message types' registration the catalogue installed; written under
// the lock.
std::atomic<KVATPProtocol::MessageRegistration> g_messageRegistration{nullptr};

}  // namespace

// These three switches start off, and the id questions that depend on them answer false until they
// are turned on.
bool KVATPProtocol::sm_bOOBMarketDataFieldsEnabled = false;
bool KVATPProtocol::sm_bMarketDataCacheFieldsEnabled = false;
bool KVATPProtocol::sm_bCustomFieldsEnabled = false;
const unsigned int KVATPProtocol::sm_uiExtHeaderFields = 0;

KVATPProtocol& KVATPProtocol::Instance()
{
    KVATPProtocol* registry = g_registry.load(std::memory_order_acquire);
    if (registry != nullptr)
        return *registry;
    std::lock_guard<std::mutex> guard(g_registryLock);
    // Another thread may have built the registry while this one waited for the lock, so look
    // again. Relaxed order is enough here because the lock already orders the two threads.
    registry = g_registry.load(std::memory_order_relaxed);
    if (registry != nullptr)
        return *registry;
    try {
        registry = new KVATPProtocol();
    } catch (const std::bad_alloc&) {
        // Nothing works without the protocol: say so and end the process,
        // with a failure status so that whoever started it sees the failure.
        KVATUException fatal(KVATP_ERR_PROTOCOL_INIT, KVATUErr::FATAL, "Failed to initialise Ombrix Protocol");
        OMBXOutputStream(OMBX_STANDARD_OUTPUT) << fatal.GetErrorLevelText() << " : " << fatal.GetText() << std::endl;
        std::exit(EXIT_FAILURE);
    }
    // Messages made from now on use the registry. A bare protocol that a
    // message created earlier is left alone: those messages refer to it.
    KVATUProtocol::sm_pInstance = registry;
    KVATPMessage::SetRoutableMessageCreator(&CreateRoutableMessage);
    // Published last: a thread that finds the pointer on the lock-free path above also sees the
    // finished tables, the shared instance pointer and the routable creator.
    g_registry.store(registry, std::memory_order_release);
    return *registry;
}

// Works before or after the registry is built. Under the shared lock, either the constructor later
// picks up the stored function, or the registry already exists and is given the function now, so a
// registration cannot fall between the two.
void KVATPProtocol::InstallMessageRegistration(MessageRegistration registration)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    g_messageRegistration = registration;
    if (KVATPProtocol* registry = g_registry.load(std::memory_order_relaxed))
        registry->RegisterMessages(registration);
}

KVATPProtocol::KVATPProtocol() : KVATUProtocol(PROTOCOL_ID, PROTOCOL_VERSION)
{
    RegisterMessages(g_messageRegistration.load());
    RegisterDictionary(KVATPFieldDictionary::ProtocolPart2Fields(), KVATP);
    RegisterDictionary(KVATPFieldDictionary::ProtocolPart6Fields(), KVATP2);
}

KVATPProtocol::~KVATPProtocol()
{
    // KVATUProtocol clears the shared instance pointer; the registry itself
    // lives until the process ends.
    KVATPProtocol* self = this;
    // Clears the pointer only if it refers to this very object, so destroying some other instance
    // leaves the published one in place.
    g_registry.compare_exchange_strong(self, nullptr);
}

void KVATPProtocol::Register(const KVATUMessageDesc& d, Part_e part)
{
    // Callers from outside lock here, while RegisterMessage and RegisterField do not. That lets
    // RegisterMarketDataFields hold the lock over whole dictionaries without locking it twice.
    std::lock_guard<std::mutex> guard(m_registerLock);
    RegisterMessage(d, part);
}

void KVATPProtocol::Register(const KVATUFieldDesc& d, Part_e part)
{
    std::lock_guard<std::mutex> guard(m_registerLock);
    RegisterField(d, part);
}

// Takes effect once per registry: after one registration has completed, later ones are ignored,
// and null leaves the way open for a later install. m_registerLock is not taken here, so the
// function may call the Register overloads that lock it.
void KVATPProtocol::RegisterMessages(MessageRegistration registration)
{
    if (registration == nullptr || m_messagesRegistered)
        return;
    registration(*this);
    // Set only after the function returns, so a registration that throws does not count as done.
    m_messagesRegistered = true;
}

void KVATPProtocol::RegisterDictionary(const KVATPFieldDictionary& fields, Part_e part)
{
    for (const KVATPFieldDictionaryEntry& e : fields)
        RegisterField(KVATUFieldDesc(e.id, e.type, e.name), part);
}

void KVATPProtocol::RegisterMessage(const KVATUMessageDesc& d, Part_e part)
{
    // Only warns; the message is registered under the part even when its id is out of range.
    CheckRange(kMessageParts, part, "Message", d.GetId(), d.GetName());
    KVATUMessageDesc copy(d);
    copy.SetPart(part);
    KVATUProtocol::Register(copy);
}

void KVATPProtocol::RegisterField(const KVATUFieldDesc& d, Part_e part)
{
    CheckRange(kFieldParts, part, "Field", d.GetId(), d.GetName().c_str());
    KVATUFieldDesc copy(d);
    copy.SetPart(part);
    KVATUProtocol::Register(copy);
}

// Unlike the forms that take a part, this checks no range and leaves the descriptor's part as it
// came.
void KVATPProtocol::Register(const KVATUFieldDesc& d) { KVATUProtocol::Register(d); }

void KVATPProtocol::Register(const KVATUMessageDesc& d) { KVATUProtocol::Register(d); }

KVATPMessage* KVATPProtocol::RoutableMessageFactory() { return KVATPRoutableMessage::CreateInstance(); }

void KVATPProtocol::RegisterMarketDataFields()
{
    std::lock_guard<std::mutex> guard(m_registerLock);
    if (m_marketDataRegistered)
        return;
    // Where an id is registered twice, the table lists the registration that
    // counts first.
    RegisterDictionary(KVATPFieldDictionary::MarketDataPart1Fields(), KVATF);
    RegisterDictionary(KVATPFieldDictionary::MarketDataPart7Fields(), PART_7);
    // Set once both dictionaries are in, so repeated calls do nothing but a call cut short by an
    // exception can be made again.
    m_marketDataRegistered = true;
}

void KVATPProtocol::RegisterMarketDataFieldRange(unsigned short low, unsigned short high)
{
    m_marketDataLow = low;
    m_marketDataHigh = high;
}

// Ids 0x0001 to 0x7FFF are valid at all times. The extra range counts only when both its ends are
// non-zero: after RegisterMarketDataFieldRange(0xA201, 0xA600), 0xA600 is valid and 0xA601 is not.
// Id 0 never is.
bool KVATPProtocol::IsValidMarketDataField(unsigned short id) const
{
    if (id >= 0x0001 && id <= 0x7FFF)
        return true;
    return m_marketDataLow != 0 && m_marketDataHigh != 0 && id >= m_marketDataLow && id <= m_marketDataHigh;
}

bool KVATPProtocol::IsValidOOBMarketDataField(unsigned short id)
{
    if (!sm_bOOBMarketDataFieldsEnabled)
        return false;
    return (id >= 421 && id <= 424) || (id >= 488 && id <= 497) || id == 653;
}

bool KVATPProtocol::IsCustomField(unsigned short id)
{
    if (!sm_bCustomFieldsEnabled)
        return false;
    return (id >= 360 && id <= 369) || id == 537;
}

bool KVATPProtocol::IsValidMarketDataCacheField(unsigned short id)
{
    return sm_bMarketDataCacheFieldsEnabled && id == 373;
}

// The ids lie in separate blocks, so neighbours may not belong: 64 and 66 are lists, 65 is not. No
// switch affects the answer.
bool KVATPProtocol::IsStandardParticipantList(unsigned short id)
{
    return (id >= 11 && id <= 15)        // BID_LIST_1-5
           || (id >= 26 && id <= 30)     // ASK_LIST_1-5
           || id == 64 || id == 66       // BUY_LIST_1, SELL_LIST_1
           || (id >= 134 && id <= 143)   // BID_LIST_6-10, ASK_LIST_6-10
           || (id >= 164 && id <= 181);  // BUY_LIST_2-10, SELL_LIST_2-10
}

bool KVATPProtocol::IsTradeParticipantList(unsigned short id)
{
    return (id >= 394 && id <= 403) || (id >= 681 && id <= 690);
}

void KVATPProtocol::SetAlwaysLogFields(bool on)
{
    // The registry keeps its own copy, but message printers consult the one in KVATPMessage, so
    // both are set together.
    m_alwaysLogFields = on;
    KVATPMessage::SetAlwaysLogFields(on);
}

void KVATPProtocol::LogUnexpectedFieldWarning(const char* /*text*/, unsigned int /*id*/) {}

const char* KVATPProtocol::PartName(unsigned int part, bool forMessages)
{
    // Indexed by part number, so the order must follow Part_e. Parts past the end have no name,
    // and for messages neither do those below KVATP; WritePart then shows the number.
    static const char* const names[] = {nullptr, "KVATF", "KVATP", "ReefII", "Eurex", "Quorlane", "KVATP2"};
    if (part >= sizeof names / sizeof names[0])
        return nullptr;
    if (forMessages && part < KVATP)
        return nullptr;
    return names[part];
}

void KVATPProtocol::DumpMessages(std::ostream& os) const
{
    os << "Component,Message Name,Decimal,Hex\n";
    // The counter is wider than an id, so the loop would still end if the limit were 0x10000.
    for (unsigned int id = 0; id < sm_uiMaxMessages; ++id) {
        const KVATUMessageDesc* d = GetMessageDesc(static_cast<unsigned short>(id));
        if (d == nullptr)
            continue;
        WritePart(os, d->GetPart(), true);
        // Decimal is restored after the hex column, since the stream keeps its base and the next
        // row starts with decimal numbers. Id 26 gives 26,0x1a.
        os << ',' << d->GetName() << ',' << id << ",0x" << std::hex << id << std::dec << '\n';
    }
}

void KVATPProtocol::DumpFields(std::ostream& os) const
{
    os << "Component,Field Name,Decimal,Hex,Type\n";
    for (unsigned int id = 0; id < sm_uiMaxFields; ++id) {
        const KVATUFieldDesc* d = GetFieldDesc(static_cast<unsigned short>(id));
        if (d == nullptr)
            continue;
        const unsigned int type = d->GetType();
        WritePart(os, d->GetPart(), false);
        // The type is checked before it indexes the name table; a value beyond the table prints as
        // Unknown.
        os << ',' << d->GetName().c_str() << ',' << id << ",0x" << std::hex << id << std::dec << ','
           << (type < KVATUField::numFieldTypes ? KVATUField::fieldTypeList[type] : "Unknown") << '\n';
    }
}

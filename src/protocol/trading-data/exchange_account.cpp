/*
 * Keeps exchange accounts, each a name, an id, a version and a row of typed properties, and moves
 * them between objects, descriptor structs and nested wire fields. The list stores accounts by
 * value and relies on the account's own copy, decode and fill. A long list is split over several
 * messages: serialise writes as many accounts as fit and returns where to go on, and decode
 * appends, so the parts add up at the receiver. Filled structs own their arrays but borrow the
 * names, so they go back through release and must not outlive the accounts.
 */
#include "protocol/trading-data/exchange_account.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {

// The inner fields of one account, in write order.
void PackAccountFields(KVATUByteStream& s, const KVATPExchangeAccount& a)
{
    // The account's id is not among the fields written, so a receiver does not learn it.
    KVATPPackText(s, KVATPExchangeAccount::EXCH_ACCOUNT_NAME, a.name().c_str());
    KVATPField::UInt32(KVATPExchangeAccount::EXCH_ACCOUNT_VERSION, a.version()) >> s;
    for (unsigned int i = 0; i < a.numProperties(); ++i)
        s << *a.property(i);
}

// What a message built for a list keeps free besides the list's own bytes:
// the list field's id, type and length, and the continuation marker.
constexpr unsigned int kListFieldHead = 3 + 4;
// Together with the 7 bytes of the list head, 10 bytes are held back in each message.
constexpr unsigned int kContinuedFlagSize = 3;

}  // namespace

// ---------------------------------------------------------------- account

KVATPExchangeAccount::KVATPExchangeAccount() = default;

KVATPExchangeAccount::KVATPExchangeAccount(unsigned int id, const KVATUString& name, unsigned int version)
    : m_name(name), m_id(id), m_version(version)
{
}

KVATPExchangeAccount::KVATPExchangeAccount(const KVATPExchangeAccount& other)
    : m_name(other.m_name), m_id(other.m_id), m_version(other.m_version)
{
    // Properties are held by unique pointers, which cannot be copied member by member; each is
    // rebuilt instead.
    copyProperties(other);
}

KVATPExchangeAccount& KVATPExchangeAccount::operator=(const KVATPExchangeAccount& other)
{
    // Without this check, clearing the properties below would destroy the very ones about to be
    // copied.
    if (this == &other)
        return *this;
    m_properties.clear();
    m_name = other.m_name;
    m_id = other.m_id;
    m_version = other.m_version;
    copyProperties(other);
    return *this;
}

// Being noexcept lets std::vector move accounts when it grows, rather than copy them and rebuild
// each property.
KVATPExchangeAccount::KVATPExchangeAccount(KVATPExchangeAccount&&) noexcept = default;
KVATPExchangeAccount& KVATPExchangeAccount::operator=(KVATPExchangeAccount&&) noexcept = default;
KVATPExchangeAccount::~KVATPExchangeAccount() = default;

void KVATPExchangeAccount::copyProperties(const KVATPExchangeAccount& other)
{
    m_properties.reserve(other.m_properties.size());
    for (const std::unique_ptr<KVATPFieldValue>& p : other.m_properties) {
        // Makes a new value of the same id and type from the descriptor of the old one, so the two
        // accounts share no value object. A null result is left out, which keeps the rule that
        // m_properties holds no null pointers; loops over the properties dereference them
        // unchecked.
        std::unique_ptr<KVATPFieldValue> copy(KVATPFieldValue::create(p->field()));
        if (copy)
            m_properties.push_back(std::move(copy));
    }
}

const KVATPFieldValue* KVATPExchangeAccount::property(unsigned int i) const
{
    return i < m_properties.size() ? m_properties[i].get() : nullptr;
}

void KVATPExchangeAccount::addProperty(const KVATI_EXT_PROPERTY_DESC& property)
{
    // A type that does not fit the type byte is no type a value class has.
    if (property.propertyType > 0xFF)
        return;
    KVATI_FIELD_DESC d = {};
    d.id = static_cast<uint16_t>(property.propertyId);
    d.type = static_cast<uint8_t>(property.propertyType);
    d.value = property.value;
    std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(d));
    // A property for which no value could be created is dropped without notice to the caller;
    // numProperties() shows whether it was added.
    if (v)
        m_properties.push_back(std::move(v));
}

void KVATPExchangeAccount::serialise(KVATUByteStream& s) const
{
    KVATUByteStream inner;
    PackAccountFields(inner, *this);
    KVATPField(EXCH_ACCOUNT, inner, KVATUField::NotCompressed) >> s;
}

bool KVATPExchangeAccount::decode(const KVATPField& f)
{
    if (f.Id() != EXCH_ACCOUNT)
        return false;
    KVATPKeptBytes keep;  // name and values are copied out of the list
    return KVATPForEachListField(f, keep, [this](const KVATPField& g) {
        switch (g.Id()) {
        case EXCH_ACCOUNT_NAME: {
            const char* text = KVATPReadText(g);
            // A field without text sets an empty name and does not keep the old one.
            m_name = text != nullptr ? text : "";
            break;
        }
        case EXCH_ACCOUNT_VERSION: m_version = KVATPReadNumber(g); break;
        // Any id other than name and version is taken as a property. Properties are appended and
        // name and version overwritten, so decoding twice into one account gathers the properties
        // of both; the list decodes each account into a fresh object for this reason.
        default: {
            std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(g));
            if (v)
                m_properties.push_back(std::move(v));
            break;
        }
        }
    });
}

void KVATPExchangeAccount::fill(KVATI_EXCHANGE_ACCOUNT_DESC& d) const
{
    // Borrowed, not copied: the pointer holds only while this account lives and its name is
    // unchanged.
    d.name = m_name.c_str();
    d.version = m_version;
    // Set to empty before the allocation, so that d can still be released if the allocation
    // throws.
    d.numProperties = 0;
    d.properties = nullptr;
    if (m_properties.empty())
        return;
    KVATI_EXT_PROPERTY_DESC* properties = static_cast<KVATI_EXT_PROPERTY_DESC*>(
        KVATPAllocateZeroed(m_properties.size() * sizeof(KVATI_EXT_PROPERTY_DESC)));
    for (size_t i = 0; i < m_properties.size(); ++i) {
        const KVATI_FIELD_DESC field = m_properties[i]->field();
        properties[i].propertyId = field.id;
        properties[i].propertyType = field.type;
        // Handed on as field() gives it; release frees the array and none of the values.
        properties[i].value = field.value;
    }
    d.numProperties = static_cast<uint32_t>(m_properties.size());
    d.properties = properties;
}

void KVATPExchangeAccount::release(KVATI_EXCHANGE_ACCOUNT_DESC& d) const
{
    // Frees the array alone. The name belongs to the account and stays set.
    std::free(d.properties);
    d.properties = nullptr;
    d.numProperties = 0;
}

std::ostream& operator<<(std::ostream& os, const KVATPExchangeAccount& a)
{
    os << "\t\tAccount Name\t\t[" << a.name() << "]\n";
    for (unsigned int i = 0; i < a.numProperties(); ++i) {
        const KVATI_FIELD_DESC p = a.property(i)->field();
        os << "\t\t" << KVATPNameMap::ExtendedPropertyTypeToString(p.id) << "\t\t["
           << KVATPNameMap::InterpretedFieldValueString(p.id, p.type, p.value, false) << "]\n";
    }
    return os;
}

// ---------------------------------------------------------------- list

KVATPExchangeAccountList::KVATPExchangeAccountList() = default;
KVATPExchangeAccountList::KVATPExchangeAccountList(const KVATPExchangeAccountList& other) = default;

KVATPExchangeAccountList& KVATPExchangeAccountList::operator=(const KVATPExchangeAccountList& other)
{
    if (this != &other)
        m_accounts = other.m_accounts;
    return *this;
}

KVATPExchangeAccountList::~KVATPExchangeAccountList() = default;

const KVATPExchangeAccount* KVATPExchangeAccountList::at(unsigned int i) const
{
    // The pointer refers into the vector, so adding or removing accounts can make it invalid.
    return i < m_accounts.size() ? &m_accounts[i] : nullptr;
}

void KVATPExchangeAccountList::append(const KVATPExchangeAccount& account) { m_accounts.push_back(account); }

// Does the same as append for one account: it goes to the end, and a name already in the list is
// not looked for.
void KVATPExchangeAccountList::insert(const KVATPExchangeAccount& account) { m_accounts.push_back(account); }

void KVATPExchangeAccountList::append(const KVATPExchangeAccountList* other)
{
    if (other != nullptr)
        addList(*other);
}

void KVATPExchangeAccountList::addList(const KVATPExchangeAccountList& other)
{
    // Copied first, so that a list appended to itself doubles once.
    const std::vector<KVATPExchangeAccount> copies(other.m_accounts);
    m_accounts.insert(m_accounts.end(), copies.begin(), copies.end());
}

void KVATPExchangeAccountList::remove(const char* name)
{
    if (name == nullptr)
        return;
    // Removes the first match only: from A, B, A, removing A leaves B, A. The loop has to end
    // right after the erase, which invalidates the iterator.
    for (auto it = m_accounts.begin(); it != m_accounts.end(); ++it) {
        if (it->name() == name) {
            m_accounts.erase(it);
            return;
        }
    }
}

bool KVATPExchangeAccountList::contains(const char* name) const
{
    if (name == nullptr)
        return false;
    for (const KVATPExchangeAccount& a : m_accounts)
        if (a.name() == name)
            return true;
    return false;
}

KVATUString KVATPExchangeAccountList::name(unsigned int id) const
{
    // Searched from the back, so when two accounts have the same id the one added last gives the
    // name. An unknown id gives an empty string.
    for (auto it = m_accounts.rbegin(); it != m_accounts.rend(); ++it)
        if (it->id() == id)
            return it->name();
    return KVATUString();
}

void KVATPExchangeAccountList::clear() { m_accounts.clear(); }

bool KVATPExchangeAccountList::decode(const KVATPField& f)
{
    if (f.Id() != EXCH_ACCOUNT_LIST)
        return false;
    KVATPKeptBytes keep;  // accounts copy what they keep
    return KVATPForEachListField(f, keep, [this](const KVATPField& g) {
        // A new account for each field keeps properties from running over into the next one.
        // Fields that are not accounts are skipped, and accounts already in the list stay, so call
        // clear() first to replace them.
        KVATPExchangeAccount account;
        if (account.decode(g))
            m_accounts.push_back(std::move(account));
    });
}

void KVATPExchangeAccountList::fill(KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d) const
{
    d.count = 0;
    d.accounts = nullptr;
    if (m_accounts.empty())
        return;
    // Filled in a local struct and handed over at the end, so a failure midway leaves d empty and
    // not half filled.
    KVATI_EXCHANGE_ACCOUNT_LIST_DESC filled = {};
    filled.accounts = static_cast<KVATI_EXCHANGE_ACCOUNT_DESC*>(
        KVATPAllocateZeroed(m_accounts.size() * sizeof(KVATI_EXCHANGE_ACCOUNT_DESC)));
    filled.count = static_cast<uint32_t>(m_accounts.size());
    try {
        for (size_t i = 0; i < m_accounts.size(); ++i)
            m_accounts[i].fill(filled.accounts[i]);
    } catch (...) {
        release(filled);  // the entries not reached are zeroed
        throw;
    }
    d = filled;
}

void KVATPExchangeAccountList::release(KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d) const
{
    if (d.accounts != nullptr) {
        // Goes by d.count, so the count must still be the one fill set. The names are borrowed
        // from the accounts and are not freed.
        for (uint32_t i = 0; i < d.count; ++i)
            std::free(d.accounts[i].properties);
        std::free(d.accounts);
    }
    d.count = 0;
    d.accounts = nullptr;
}

// To send everything, call again with the returned index as first, using a new message each time,
// until the result equals entries(). With 5 accounts of which 3 fit, the calls return 3 and then
// 5.
unsigned int KVATPExchangeAccountList::serialise(KVATUByteStream& s, unsigned int first) const
{
    const unsigned int count = entries();
    const unsigned int used = s.GetStreamSize() + kListFieldHead + kContinuedFlagSize;
    // The sizes are unsigned, so a stream that is already full must give 0 here; a plain
    // subtraction would wrap round to a huge room. A stream holding 100 bytes leaves the maximum
    // less 110.
    const unsigned int room = used < KVATUByteStream::MAX_DATA_SIZE ? KVATUByteStream::MAX_DATA_SIZE - used : 0;
    KVATUByteStream list;
    unsigned int i = first;
    while (i < count) {
        KVATUByteStream inner;
        PackAccountFields(inner, m_accounts[i]);
        const KVATPField account(KVATPExchangeAccount::EXCH_ACCOUNT, inner, KVATUField::NotCompressed);
        // An account that would not fit the message waits for the next one;
        // the first of a message always goes (and throws when it cannot).
        if (i > first && list.GetStreamSize() + account.Size() > room)
            break;
        account >> list;
        ++i;
        // Tested after the account was added, so a list may pass this limit by part of one
        // account. It ends the message even when there is room left.
        if (list.GetStreamSize() > KVATP_EXCHANGE_ACCOUNT_LIST_LIMIT)
            break;
    }
    // Written even when no account was added, so an empty list still sends one empty field.
    KVATPField(EXCH_ACCOUNT_LIST, list, KVATUField::NotCompressed) >> s;
    return i;
}

std::ostream& operator<<(std::ostream& os, const KVATPExchangeAccountList& l)
{
    for (unsigned int i = 0; i < l.entries(); ++i)
        os << *l.at(i);
    return os;
}

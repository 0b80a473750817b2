/*
 * Converts user records between C++ members, protocol fields and plain C descriptors, and prints
 * most of them as text. To send, serialise() packs set members into a byte stream, some records
 * inside a nested list field of their own; to receive, the caller hands decode() one field at a
 * time and it stores the value in the matching member. The fill() and cloneStruct() methods lend
 * descriptors whose texts mostly point into the record, so the record must stay alive and
 * unchanged while a descriptor is in use. What they allocate goes back through the matching
 * release() or destroyStruct(). Value lists belong to their attribute and attributes to their user
 * details, so copies of these records are deep.
 */
#include "protocol/session/user_records.h"

#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/errors/errors.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/byte_stream.h"

#include <new>
#include <ostream>
#include <utility>

namespace {

// Deciphers a flagged field into a copy the field owns.
void Decipher(KVATPField& f)
{
    // Decrypt() works on the field itself, which is why the decoders take their fields by
    // non-const reference. A field without the flag is left as it is.
    if (f.IsEncrypted())
        f.Decrypt();
}

// The text of a String or Buffer field, deciphered first when flagged: an
// owned copy, never a pointer into the field.
KVATUString PlainText(KVATPField& f)
{
    // Must come before the text is read, or an enciphered field would yield its ciphered bytes as
    // text.
    Decipher(f);
    return KVATPTextOfField(f);
}

// A text as an enciphered Buffer holding it and its terminating zero; an
// empty text packs nothing.
void PackEnciphered(KVATUByteStream& s, unsigned short id, const KVATUString& text)
{
    // Leaving the field out means a receiver cannot tell an empty text from an absent one.
    if (text.empty())
        return;
    KVATPTextBufferField(id, text, true) >> s;
}

// Zero stands for "not set" and is not sent, so a fresh record at the other end keeps its own
// default. A value of 3 travels as one Byte field; 0 adds nothing to the stream.
void PackByteIfSet(KVATUByteStream& s, unsigned short id, unsigned char value)
{
    if (value != 0)
        KVATPField::Byte(id, value) >> s;
}

// The same rule for two-byte values: 0 is left out, and 1 to 65,535 travel as a UInt16 field.
void PackUInt16IfSet(KVATUByteStream& s, unsigned short id, unsigned short value)
{
    if (value != 0)
        KVATPField::UInt16(id, value) >> s;
}

// USER_INFO may nest USER_INFO; deeper than this is not a user record but a
// malformed (or hostile) stream, and is ignored rather than recursed into.
constexpr unsigned int kMaxUserInfoNesting = 32;

// A new descriptor set by `fill`; nothing is left allocated when it throws.
template <class Desc, class Fill>
Desc* NewFilled(Fill fill)
{
    // `fill` has to free its own allocations before it throws, because the handler below deletes
    // only the descriptor itself and does not look at the pointers inside it.
    Desc* d = new Desc();
    try {
        fill(*d);
    } catch (...) {
        delete d;
        throw;
    }
    return d;
}

// Frees what `release` frees of a descriptor from NewFilled, then the
// descriptor; null does nothing.
template <class Desc, class Release>
void DestroyFilled(Desc* d, Release release)
{
    // The early return lets the destroyStruct methods accept null, which is what an attribute
    // without a value list passes for its allowed values.
    if (d == nullptr)
        return;
    // Has to run before the delete, since the pointers to the inner arrays are stored in the
    // descriptor.
    release(*d);
    delete d;
}

// Appends a new copy of `value`; the list owns it.
template <class T>
void AppendCopy(KVTPtrSlist<T>& list, const T& value)
{
    // The holder owns the copy until the list has taken it. If append throws, the holder frees the
    // copy; once append has returned, release() gives up that ownership so that the object is not
    // freed twice.
    KVTPtrHolder<T> copy(new T(value));
    list.append(copy.get());
    copy.release();
}

}  // namespace

// ---------------------------------------------------------------- KVATPUserIdInfo

KVATPUserIdInfo::KVATPUserIdInfo() = default;

KVATPUserIdInfo::KVATPUserIdInfo(const KVATUString& userName) : m_userName(userName) {}

KVATPUserIdInfo::~KVATPUserIdInfo() = default;

void KVATPUserIdInfo::clear()
{
    m_userName.clear();
    m_fullUserName.clear();
    m_majorRegion.clear();
    m_passwordHint.clear();
    m_userType = 0;
    m_lastLoginTime = 0;
    m_managedUserType = 0;
    m_userIdDaysToExpiry = 0;
    m_userIdStatus = 0;
    m_passwordDaysToExpiry = 0;
    m_passwordStatus = 0;
}

void KVATPUserIdInfo::userName(const char* s) { m_userName = KVATUString(s); }
void KVATPUserIdInfo::fullUserName(const char* s) { m_fullUserName = KVATUString(s); }
void KVATPUserIdInfo::majorRegion(const char* s) { m_majorRegion = KVATUString(s); }
void KVATPUserIdInfo::passwordHint(const char* s) { m_passwordHint = KVATUString(s); }

// Packs the fields straight into `s` with no enclosing list field, unlike KVATPUserInfo, so the
// caller's stream carries them at its own level. The full name and the password hint go
// enciphered, the user name and region as ordinary text. Numbers equal to 0 and empty texts are
// left out.
void KVATPUserIdInfo::serialise(KVATUByteStream& s) const
{
    KVATPPackTextIfSet(s, USERNAME, m_userName);
    PackEnciphered(s, FULL_USERNAME, m_fullUserName);
    KVATPPackTextIfSet(s, MAJOR_REGION, m_majorRegion);
    PackEnciphered(s, PASSWORD_HINT, m_passwordHint);
    KVATPPackNumberIfSet(s, USER_TYPE, m_userType);
    if (m_lastLoginTime != 0)
        KVATPField::DateTime(LAST_LOGIN_TIME, static_cast<long>(m_lastLoginTime)) >> s;
    PackUInt16IfSet(s, USER_ID_DAYS_TO_EXPIRY, m_userIdDaysToExpiry);
    PackUInt16IfSet(s, USER_ID_STATUS, m_userIdStatus);
    PackUInt16IfSet(s, PASSWORD_DAYS_TO_EXPIRY, m_passwordDaysToExpiry);
    PackUInt16IfSet(s, PASSWORD_STATUS, m_passwordStatus);
    KVATPPackNumberIfSet(s, MANAGED_USER_TYPE, m_managedUserType);
    m_featureSet.serialise(s, USER_FEATURE_SET);
}

// Stores one field and returns true, or returns false for an id it does not know, so a caller can
// offer the field elsewhere. Only the member named by the field changes: since the packer leaves
// out zeros and empty texts, decoding into a used record keeps old values for the fields that did
// not arrive.
bool KVATPUserIdInfo::decode(KVATPField& f)
{
    switch (f.Id()) {
    case USERNAME: m_userName = PlainText(f); return true;
    case FULL_USERNAME: m_fullUserName = PlainText(f); return true;
    case MAJOR_REGION: m_majorRegion = PlainText(f); return true;
    case PASSWORD_HINT: m_passwordHint = PlainText(f); return true;
    case USER_TYPE: m_userType = KVATPNumberOfField(f); return true;
    case LAST_LOGIN_TIME: m_lastLoginTime = static_cast<int32_t>(KVATPNumberOfField(f)); return true;
    case MANAGED_USER_TYPE: m_managedUserType = KVATPNumberOfField(f); return true;
    // The cast keeps the low 16 bits, so a field holding 65,541 is stored as 5. The other two-byte
    // members below are narrowed in the same way.
    case USER_ID_DAYS_TO_EXPIRY: m_userIdDaysToExpiry = static_cast<uint16_t>(KVATPNumberOfField(f)); return true;
    case USER_ID_STATUS: m_userIdStatus = static_cast<uint16_t>(KVATPNumberOfField(f)); return true;
    case PASSWORD_DAYS_TO_EXPIRY: m_passwordDaysToExpiry = static_cast<uint16_t>(KVATPNumberOfField(f)); return true;
    case PASSWORD_STATUS: m_passwordStatus = static_cast<uint16_t>(KVATPNumberOfField(f)); return true;
    case USER_FEATURE_SET: m_featureSet.decode(f); return true;
    default: return false;
    }
}

// Prints on one line and leaves out what is not set, except the user name, which is shown even
// when empty. The days to expiry depend on the status beside them: with status 0 and 5 days left
// neither appears, while a set status with 0 days prints "expires in [0] days".
void KVATPUserIdInfo::writeToStream(std::ostream& os) const
{
    os << "User [" << m_userName.c_str() << "]";
    if (!m_fullUserName.empty())
        os << " Name [" << m_fullUserName.c_str() << "]";
    if (!m_majorRegion.empty())
        os << " Region [" << m_majorRegion.c_str() << "]";
    if (m_userType != 0)
        os << " Type [" << KVATPNameMap::UserTypeToString(m_userType) << "]";
    if (m_managedUserType != 0)
        os << " Managed User Type [" << KVATPNameMap::ManagedUserTypeToString(m_managedUserType, false).c_str() << "]";
    if (m_lastLoginTime != 0)
        os << " Last Login ["
           << KVATUTime(m_lastLoginTime).AsString(KVATUTime::dateAndTime, KVATUTime::gmt, false).c_str() << " GMT]";
    if (m_userIdStatus != 0)
        os << " User Id [" << KVATPNameMap::UserIdStatusToString(m_userIdStatus) << "] expires in ["
           << m_userIdDaysToExpiry << "] days";
    if (m_passwordStatus != 0)
        os << " Password [" << KVATPNameMap::PasswordStatusToString(m_passwordStatus) << "] expires in ["
           << m_passwordDaysToExpiry << "] days";
}

std::ostream& operator<<(std::ostream& os, const KVATPUserIdInfo& info)
{
    info.writeToStream(os);
    return os;
}

// ---------------------------------------------------------------- KVATPUserInfo

KVATPUserInfo::KVATPUserInfo() = default;

KVATPUserInfo::KVATPUserInfo(const KVATUString& userName, unsigned char userType)
    : m_userName(userName), m_userType(userType)
{
}

KVATPUserInfo::KVATPUserInfo(unsigned char userStatus, const KVATUString& userName, const KVATUString& password,
                             const KVATUString& fullUserName, unsigned char userType, unsigned int traderPreferences,
                             unsigned int legalEntityId, const KVATUString& legalEntityName,
                             const KVATUString& legalEntityNickname, unsigned int managedUserType,
                             unsigned short rfqTier, unsigned int rfqPermission)
    : m_userStatus(userStatus), m_userName(userName), m_password(password), m_fullUserName(fullUserName),
      m_userType(userType), m_traderPreferences(traderPreferences), m_legalEntityId(legalEntityId),
      m_legalEntityName(legalEntityName), m_legalEntityNickname(legalEntityNickname),
      m_managedUserType(managedUserType), m_rfqPermission(rfqPermission), m_rfqTier(rfqTier)
{
}

// Builds the record from a received USER_INFO field. A field with another id, or one that is not a
// readable nested list, leaves the record at its defaults with no error raised.
KVATPUserInfo::KVATPUserInfo(const KVATPField& f)
{
    if (f.Id() != USER_INFO || !KVATPIsNestedList(f))
        return;
    // The argument is const, while decoding needs a field it may change, so the work is done on a
    // copy.
    KVATPField copy(f);
    decode(copy);
}

KVATPUserInfo::~KVATPUserInfo() = default;

// Wraps the set members in one USER_INFO list field, so that several users can follow each other
// in a stream without their fields mixing. The password, full name and both legal entity names are
// enciphered one by one inside the list, which itself is sent uncompressed. A record with nothing
// set still sends an empty USER_INFO.
void KVATPUserInfo::serialise(KVATUByteStream& s) const
{
    KVATUByteStream nested;
    PackByteIfSet(nested, USER_STATUS, m_userStatus);
    KVATPPackTextIfSet(nested, USERNAME, m_userName);
    PackEnciphered(nested, PASSWORD, m_password);
    PackEnciphered(nested, FULL_USERNAME, m_fullUserName);
    PackByteIfSet(nested, USER_TYPE, m_userType);
    KVATPPackNumberIfSet(nested, TS_PREF, m_traderPreferences);
    KVATPPackNumberIfSet(nested, LE_ID, m_legalEntityId);
    PackEnciphered(nested, LE_NAME, m_legalEntityName);
    PackEnciphered(nested, LE_SHORT_NAME, m_legalEntityNickname);
    KVATPPackNumberIfSet(nested, MANAGED_USER_TYPE, m_managedUserType);
    KVATPPackNumberIfSet(nested, RFQ_PERMISSIONS, m_rfqPermission);
    PackUInt16IfSet(nested, RFQ_USER_TIER_ID, m_rfqTier);
    PackUInt16IfSet(nested, USER_RELATIONSHIP_TYPE, m_userRelationshipType);
    KVATPField::DataBuffer(USER_INFO, nested, KVATUField::NotCompressed) >> s;
}

// The public entry starts the nesting count at 0. It accepts either a whole USER_INFO field or a
// single field from inside one.
bool KVATPUserInfo::decode(KVATPField& f) { return decode(f, 0); }

// Handles one field, calling itself for the contents of a USER_INFO. The field passed in has depth
// 0 and its contents depth 1, so with a limit of 32 the lists at depths 0 to 31 are opened and one
// at depth 32 is skipped. A skipped list still returns true, because its id is known. Nested lists
// write to this same record, so a later field overwrites an earlier one with the same id.
bool KVATPUserInfo::decode(KVATPField& f, unsigned int depth)
{
    switch (f.Id()) {
    // Only the low 8 bits are kept: a field holding 258 gives status 2. The user type below is
    // narrowed likewise.
    case USER_STATUS: m_userStatus = static_cast<uint8_t>(KVATPNumberOfField(f)); return true;
    case USER_TYPE: m_userType = static_cast<uint8_t>(KVATPNumberOfField(f)); return true;
    case TS_PREF: m_traderPreferences = KVATPNumberOfField(f); return true;
    case LE_ID: m_legalEntityId = KVATPNumberOfField(f); return true;
    case MANAGED_USER_TYPE: m_managedUserType = KVATPNumberOfField(f); return true;
    case RFQ_PERMISSIONS: m_rfqPermission = KVATPNumberOfField(f); return true;
    case RFQ_USER_TIER_ID: m_rfqTier = static_cast<uint16_t>(KVATPNumberOfField(f)); return true;
    case USER_RELATIONSHIP_TYPE: m_userRelationshipType = f.ValueUInt16Safe(); return true;
    case USERNAME: m_userName = PlainText(f); return true;
    case PASSWORD: m_password = PlainText(f); return true;
    case FULL_USERNAME: m_fullUserName = PlainText(f); return true;
    case LE_NAME: m_legalEntityName = PlainText(f); return true;
    case LE_SHORT_NAME: m_legalEntityNickname = PlainText(f); return true;
    case USER_INFO:
        if (depth < kMaxUserInfoNesting)
            KVATPForEachNestedField(f, [&](KVATPField& g) {
                // Deciphers whatever kind of field this is before it is looked at, because the
                // number cases and a nested USER_INFO do not decipher for themselves; only the
                // texts do, through PlainText().
                Decipher(g);
                decode(g, depth + 1);
            });
        return true;
    default: return false;
    }
}

// Lends the texts without copying them, so `d` is valid only while this record lives and its texts
// stay unchanged. An empty text is handed over as null. The password is not passed on.
void KVATPUserInfo::fill(KVATI_OBSERVER_USER_INFO_DESC& d) const
{
    d.userName = KVATPTextOrNull(m_userName);
    d.fullUserName = KVATPTextOrNull(m_fullUserName);
    d.userType = m_userType;
    d.managedUserType = m_managedUserType;
    d.reserved = 0;
    d.legalEntityName = KVATPTextOrNull(m_legalEntityName);
    d.legalEntityNickname = KVATPTextOrNull(m_legalEntityNickname);
}

// Nothing to free, because fill() allocates nothing and the texts still belong to the record.
void KVATPUserInfo::release(KVATI_OBSERVER_USER_INFO_DESC&) const {}

// Writes one tabbed line for each value shown that is set, then a blank line that separates users,
// even when nothing was set. The password is not printed.
void KVATPUserInfo::writeToStream(std::ostream& os) const
{
    if (!m_userName.empty())
        os << "\t\tUser\t\t" << m_userName.c_str() << "\n";
    if (!m_fullUserName.empty())
        os << "\t\tName\t\t" << m_fullUserName.c_str() << "\n";
    if (!m_legalEntityName.empty())
        os << "\t\tLegal Entity Name\t" << m_legalEntityName.c_str() << "\n";
    if (m_userType != 0)
        os << "\t\tType\t\t" << KVATPNameMap::UserTypeToString(m_userType) << "\n";
    if (m_userStatus != 0)
        os << "\t\tStatus\t\t" << KVATPNameMap::UserStatusToString(m_userStatus) << "\n";
    if (m_managedUserType != 0)
        os << "\t\tManaged User Type\t" << KVATPNameMap::ManagedUserTypeToString(m_managedUserType, false).c_str()
           << "\n";
    os << "\n";
}

void KVATPUserInfo::clear()
{
    m_userStatus = 0;
    m_userName.clear();
    m_fullUserName.clear();
    m_userType = 0;
    m_traderPreferences = 0;
    m_legalEntityId = 0;
    m_legalEntityName.clear();
    m_legalEntityNickname.clear();
    m_managedUserType = 0;
    m_userRelationshipType = 0;
}

// ---------------------------------------------------------------- KVATPSubscribedUserDetails

KVATPSubscribedUserDetails::KVATPSubscribedUserDetails() = default;

KVATPSubscribedUserDetails::KVATPSubscribedUserDetails(const KVATUString& userName, const KVATPTSSessionId& ts,
                                                       unsigned int userStatus)
    : m_userName(userName), m_tsSessionId(ts), m_userStatus(userStatus)
{
}

// The instrument names are held by pointer, so they are duplicated one by one; sharing the
// pointers would leave two lists owning the same strings.
KVATPSubscribedUserDetails::KVATPSubscribedUserDetails(const KVATPSubscribedUserDetails& other)
    : m_userName(other.m_userName), m_tsSessionId(other.m_tsSessionId), m_userStatus(other.m_userStatus)
{
    copyInstruments(other);
}

KVATPSubscribedUserDetails& KVATPSubscribedUserDetails::operator=(const KVATPSubscribedUserDetails& other)
{
    if (this != &other) {
        // The full copy is made before any member changes, so running out of memory while
        // duplicating the names leaves this record as it was. The finished list is then moved in
        // and not copied a second time.
        KVATPSubscribedUserDetails copy(other);
        m_userName = copy.m_userName;
        m_tsSessionId = copy.m_tsSessionId;
        m_userStatus = copy.m_userStatus;
        m_instruments = std::move(copy.m_instruments);
    }
    return *this;
}

KVATPSubscribedUserDetails::~KVATPSubscribedUserDetails() = default;

// Adds to the names already present and does not clear them first; its caller, the copy
// constructor, starts from an empty list. Null entries are passed over.
void KVATPSubscribedUserDetails::copyInstruments(const KVATPSubscribedUserDetails& other)
{
    for (const KVSListNode<KVATUString*>* node = other.m_instruments.head; node != nullptr; node = node->next) {
        if (node->value != nullptr)
            addDominantInstrumentName(node->value->c_str());
    }
}

// A null or empty name is ignored without an error. Repeated names are not looked for, so adding
// the same name twice stores it twice.
void KVATPSubscribedUserDetails::addDominantInstrumentName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    AppendCopy(m_instruments, KVATUString(name));
}

// ---------------------------------------------------------------- KVATPStringList

KVATPStringList::KVATPStringList(const KVATI_STRING_LIST_DESC& d)
{
    if (d.strings == nullptr)
        return;
    for (uint32_t i = 0; i < d.count; ++i)
        if (d.strings[i] != nullptr)
            append(KVATUString(d.strings[i]));
}

KVATPStringList::~KVATPStringList() = default;

void KVATPStringList::serialise(unsigned short listId, unsigned short itemId, KVATUByteStream& s) const
{
    // An empty list sends no field at all, so the receiver sees it as no list.
    if (count == 0)
        return;
    KVATUByteStream nested;
    for (const KVSListNode<KVATUString>* node = head; node != nullptr; node = node->next)
        KVATPField::String(itemId, node->value.c_str()) >> nested;
    // Compressed at once; a list that would not shrink goes plain.
    KVATPField::DataBuffer(listId, nested, KVATUField::CompressOnBuild) >> s;
}

// Checks neither the list's id nor the ids of its items: the caller picks the right field, and any
// String field inside counts as an item while other types are skipped. Returning false leaves the
// texts held before untouched.
bool KVATPStringList::decode(KVATPField& f)
{
    if (f.Type() != KVATUField::ByteStream)
        return false;
    // Deciphering comes first, because compressed data can be inflated only once its bytes are
    // readable. The list test further down needs both steps done.
    Decipher(f);
    if (f.IsCompressed())
        f.Uncompress();
    // Only a plain nested list holds fields; a failed inflate leaves the
    // field compressed and it is not read.
    if (!KVATPIsNestedList(f))
        return false;
    // Decoding starts afresh, so a list decoded twice holds its texts once.
    KVTValSlist<KVATUString> texts;
    KVATPForEachNestedField(f, [&](KVATPField& g) {
        if (g.Type() != KVATUField::String)
            return;
        Decipher(g);
        texts.append(KVATUString(g.ValueStringSafe()));
    });
    // Replaces the contents only after the whole field was walked, so an exception on the way
    // keeps the old texts. The cast picks the assignment of the list base, since `texts` is a
    // plain list and not a KVATPStringList.
    static_cast<KVTValSlist<KVATUString>&>(*this) = std::move(texts);
    return true;
}

// The result must go back through destroyStruct(), and before this list is changed or destroyed,
// because its texts are borrowed from here.
KVATI_STRING_LIST_DESC* KVATPStringList::cloneStruct() const
{
    return NewFilled<KVATI_STRING_LIST_DESC>([this](KVATI_STRING_LIST_DESC& d) { fill(d); });
}

// Builds an array of pointers to the list's own texts: for "A" and "B" the count is 2 and the two
// pointers lead into this list. The descriptor owns the array but not the texts. Earlier contents
// of `d` are overwritten without being freed.
void KVATPStringList::fill(KVATI_STRING_LIST_DESC& d) const
{
    d.count = 0;
    d.strings = nullptr;
    if (count == 0)
        return;
    // If this allocation throws, `d` already holds count 0 and a null array, so releasing it does
    // no harm.
    const char** strings = new const char*[count];
    uint32_t i = 0;
    for (const KVSListNode<KVATUString>* node = head; node != nullptr && i < count; node = node->next)
        strings[i++] = node->value.c_str();
    d.count = i;
    d.strings = strings;
}

// Only for descriptors filled by fill(), whose array came from new[]. The texts are not touched,
// as the list owns them. Resetting the members makes a second release do nothing.
void KVATPStringList::release(KVATI_STRING_LIST_DESC& d)
{
    delete[] d.strings;
    d.strings = nullptr;
    d.count = 0;
}

void KVATPStringList::destroyStruct(KVATI_STRING_LIST_DESC* d) { DestroyFilled(d, &KVATPStringList::release); }

void KVATPStringList::writeToStream(std::ostream& os) const
{
    for (const KVSListNode<KVATUString>* node = head; node != nullptr; node = node->next)
        os << "[" << node->value.c_str() << "] ";
    os << "\n";
}

// ---------------------------------------------------------------- KVATPUserAttribute

KVATPUserAttribute::KVATPUserAttribute() = default;

KVATPUserAttribute::KVATPUserAttribute(const char* name, const char* key, const char* group)
    : m_name(KVATUString(name)), m_key(KVATUString(key)), m_group(KVATUString(group))
{
}

// Any non-zero modified value counts as true. A null allowedValues means no value list, while a
// descriptor with count 0 gives an empty one; fill() keeps that difference, but serialise() loses
// it because an empty list is not sent.
KVATPUserAttribute::KVATPUserAttribute(const KVATI_USER_ATTRIBUTE_DESC& d)
    : m_name(KVATUString(d.name)), m_key(KVATUString(d.key)), m_value(KVATUString(d.value)),
      m_modified(d.modified != 0), m_group(KVATUString(d.group)), m_width(d.width),
      m_valueList(d.allowedValues != nullptr ? new KVATPStringList(*d.allowedValues) : nullptr)
{
}

// Duplicates the value list, since the destructor deletes it and two attributes must not share
// one.
KVATPUserAttribute::KVATPUserAttribute(const KVATPUserAttribute& other)
    : m_name(other.m_name), m_key(other.m_key), m_value(other.m_value), m_modified(other.m_modified),
      m_group(other.m_group), m_width(other.m_width),
      m_valueList(other.m_valueList != nullptr ? new KVATPStringList(*other.m_valueList) : nullptr)
{
}

KVATPUserAttribute& KVATPUserAttribute::operator=(const KVATPUserAttribute& other)
{
    if (this == &other)
        return *this;
    // The other's list is copied before our own goes, so that nothing is
    // read after it was freed.
    KVATPStringList* list = other.m_valueList != nullptr ? new KVATPStringList(*other.m_valueList) : nullptr;
    m_name = other.m_name;
    m_key = other.m_key;
    m_value = other.m_value;
    m_modified = other.m_modified;
    m_group = other.m_group;
    m_width = other.m_width;
    delete m_valueList;
    m_valueList = list;
    return *this;
}

KVATPUserAttribute::~KVATPUserAttribute() { delete m_valueList; }

void KVATPUserAttribute::setValueList(const KVATPStringList& list)
{
    // The copy is made before the old list goes, so the argument may be this attribute's own list,
    // and a failed allocation leaves the old list in place.
    KVATPStringList* copy = new KVATPStringList(list);
    delete m_valueList;
    m_valueList = copy;
}

void KVATPUserAttribute::setValueList(const KVATI_STRING_LIST_DESC& list)
{
    // Built first for the same reason: the descriptor's texts may point into the list that is
    // about to be deleted.
    KVATPStringList* built = new KVATPStringList(list);
    delete m_valueList;
    m_valueList = built;
}

// Packs everything into one TRADER_ATTRIBUTE list field, with the allowed values as a list within
// that list. Empty texts and a width of 0 are left out.
void KVATPUserAttribute::serialise(KVATUByteStream& s) const
{
    KVATUByteStream nested;
    KVATPPackTextIfSet(nested, USER_ATTR_NAME, m_name);
    KVATPPackTextIfSet(nested, USER_ATTR_KEY, m_key);
    KVATPPackTextIfSet(nested, USER_ATTR_VALUE, m_value);
    if (m_valueList != nullptr)
        m_valueList->serialise(USER_ATTR_LIST, USER_ATTR_STRING, nested);
    KVATPPackTextIfSet(nested, USER_ATTR_GROUP, m_group);
    PackUInt16IfSet(nested, USER_ATTR_WIDTH, m_width);
    // Sent even when false, unlike the optional fields above, so the receiver is told the state
    // outright and a decode into a used attribute resets an old flag.
    KVATPField::Byte(USER_ATTR_MODIFIED, m_modified ? 1 : 0) >> nested;
    KVATPField::DataBuffer(TRADER_ATTRIBUTE, nested, KVATUField::NotCompressed) >> s;
}

// False does not mean that nothing was read: besides a wrong id or an unreadable list, it also
// reports an unknown field inside, while the known fields around it are still stored. If a field
// occurs twice, the later one wins.
bool KVATPUserAttribute::decode(KVATPField& f)
{
    if (f.Id() != TRADER_ATTRIBUTE || !KVATPIsNestedList(f))
        return false;
    bool allKnown = true;
    KVATPForEachNestedField(f, [&](KVATPField& g) {
        switch (g.Id()) {
        case USER_ATTR_NAME: m_name = KVATPTextOfField(g); break;
        case USER_ATTR_KEY: m_key = KVATPTextOfField(g); break;
        case USER_ATTR_VALUE: m_value = KVATPTextOfField(g); break;
        case USER_ATTR_GROUP: m_group = KVATPTextOfField(g); break;
        case USER_ATTR_MODIFIED: m_modified = KVATPNumberOfField(g) != 0; break;
        case USER_ATTR_WIDTH: m_width = g.ValueUInt16Safe(); break;
        case USER_ATTR_LIST: {
            delete m_valueList;
            // Cleared at once, because the allocation below can throw and the destructor would
            // otherwise free the old list a second time. A list that cannot be read therefore
            // leaves the attribute with none, even if it had one before.
            m_valueList = nullptr;
            KVTPtrHolder<KVATPStringList> list(new KVATPStringList());
            // A list that is no readable nested list is no value list.
            if (list->decode(g))
                m_valueList = list.release();
            break;
        }
        default: allKnown = false; break;
        }
    });
    return allKnown;
}

// Lends the texts, null for empty ones, and allocates only the allowed values. That step comes
// last with the pointer already null, so if it throws there is nothing in `d` to free.
void KVATPUserAttribute::fill(KVATI_USER_ATTRIBUTE_DESC& d) const
{
    d.name = KVATPTextOrNull(m_name);
    d.key = KVATPTextOrNull(m_key);
    d.value = KVATPTextOrNull(m_value);
    d.allowedValues = nullptr;
    d.modified = m_modified ? 1 : 0;
    d.group = KVATPTextOrNull(m_group);
    d.width = m_width;
    if (m_valueList != nullptr)
        d.allowedValues = m_valueList->cloneStruct();
}

// Frees the value list descriptor alone; the texts belong to the attribute, and `d` itself to
// whoever made it. Safe to repeat, since a null pointer is accepted.
void KVATPUserAttribute::release(KVATI_USER_ATTRIBUTE_DESC& d)
{
    KVATPStringList::destroyStruct(d.allowedValues);
    d.allowedValues = nullptr;
}

void KVATPUserAttribute::writeToStream(std::ostream& os) const
{
    os << "Name [" << m_name << "] Key [" << m_key << "] Value [" << m_value << "] Group [" << m_group << "] Width ["
       << m_width << "] " << (m_modified ? "Modified" : "Unchanged") << "\n";
    if (m_valueList != nullptr)
        m_valueList->writeToStream(os);
}

// ---------------------------------------------------------------- KVATPUserDetails

KVATPUserDetails::KVATPUserDetails() = default;

KVATPUserDetails::KVATPUserDetails(const KVATUString& userName, const KVATUString& sessionId, unsigned int forceType,
                                   const KVTPtrSlist<KVATPUserAttribute>& attributes)
    : m_userName(userName), m_sessionId(sessionId), m_forceType(forceType)
{
    copyAttributeList(attributes, false);
}

// Uses force type 0, which serialise() treats as not set and leaves out.
KVATPUserDetails::KVATPUserDetails(const KVATUString& userName, const KVATUString& sessionId,
                                   const KVTPtrSlist<KVATPUserAttribute>& attributes)
    : KVATPUserDetails(userName, sessionId, 0, attributes)
{
}

KVATPUserDetails::KVATPUserDetails(const KVATI_USER_DETAILS_DESC& d)
    : m_userName(KVATUString(d.userName)), m_sessionId(KVATUString(d.sessionId)), m_forceType(d.forceType)
{
    if (d.attributes == nullptr)
        return;
    // Each attribute is copied in full, so the descriptor can be freed once the constructor
    // returns.
    for (uint32_t i = 0; i < d.numAttributes; ++i)
        AppendCopy(m_attributes, KVATPUserAttribute(d.attributes[i]));
}

KVATPUserDetails::KVATPUserDetails(const KVATPUserDetails& other)
    : m_userName(other.m_userName), m_sessionId(other.m_sessionId), m_forceType(other.m_forceType)
{
    copyAttributeList(other.m_attributes, false);
}

// Copies everything into a temporary before changing this record, so a failure while duplicating
// the attributes leaves it whole.
KVATPUserDetails& KVATPUserDetails::operator=(const KVATPUserDetails& other)
{
    if (this != &other) {
        KVATPUserDetails copy(other);
        m_attributes = std::move(copy.m_attributes);
        m_userName = copy.m_userName;
        m_sessionId = copy.m_sessionId;
        m_forceType = copy.m_forceType;
    }
    return *this;
}

KVATPUserDetails::~KVATPUserDetails() = default;

void KVATPUserDetails::setUserName(const char* s) { m_userName = KVATUString(s); }
void KVATPUserDetails::setSessionId(const char* s) { m_sessionId = KVATUString(s); }

// Appends deep copies, after dropping the present attributes if `replace` is set. The copy ends at
// the first null entry and does not skip it.
void KVATPUserDetails::copyAttributeList(const KVTPtrSlist<KVATPUserAttribute>& list, bool replace)
{
    if (replace)
        m_attributes.clearAndDestroy();
    for (const KVSListNode<KVATPUserAttribute*>* node = list.head; node != nullptr && node->value != nullptr;
         node = node->next)
        AppendCopy(m_attributes, *node->value);
}

// Writes two fields side by side: TRADER_DETAILS, holding one TRADER_ATTRIBUTE list for each
// attribute, and the force type after it when not 0. TRADER_DETAILS goes out even with no
// attributes. The user name and session id are not packed here, so a caller that needs them must
// send them itself.
void KVATPUserDetails::serialise(KVATUByteStream& s) const
{
    KVATUByteStream nested;
    for (const KVSListNode<KVATPUserAttribute*>* node = m_attributes.head; node != nullptr; node = node->next)
        node->value->serialise(nested);
    KVATPField::DataBuffer(TRADER_DETAILS, nested, KVATUField::NotCompressed) >> s;
    KVATPPackNumberIfSet(s, USER_INFO_CAPTURE_FORCE_TYPE, m_forceType);
}

// Takes the two fields in either order. Attributes are added to those already held, so decoding
// TRADER_DETAILS with two attributes twice leaves four.
bool KVATPUserDetails::decode(KVATPField& f)
{
    switch (f.Id()) {
    case TRADER_DETAILS:
        return KVATPForEachNestedField(f, [this](KVATPField& g) {
            // An attribute that is no nested list holds nothing to decode.
            if (g.Id() != KVATPUserAttribute::TRADER_ATTRIBUTE || !KVATPIsNestedList(g))
                return;
            KVTPtrHolder<KVATPUserAttribute> attribute(new KVATPUserAttribute());
            // The result is ignored on purpose of keeping what was understood: an attribute with
            // an unknown field inside is still added with its known ones.
            attribute->decode(g);
            m_attributes.append(attribute.get());
            attribute.release();
        });
    case USER_INFO_CAPTURE_FORCE_TYPE: m_forceType = f.ValueUInt32Safe(); return true;
    default: return false;
    }
}

KVATI_USER_DETAILS_DESC* KVATPUserDetails::cloneStruct() const
{
    return NewFilled<KVATI_USER_DETAILS_DESC>([this](KVATI_USER_DETAILS_DESC& d) { fill(d); });
}

// Starts by resetting `d` without freeing what it held, so a filled descriptor must be released
// before it is filled again. An empty user name or session id is passed as an empty text here,
// whereas an attribute's empty texts become null.
void KVATPUserDetails::fill(KVATI_USER_DETAILS_DESC& d) const
{
    d = KVATI_USER_DETAILS_DESC();
    d.userName = m_userName.c_str();
    d.sessionId = m_sessionId.c_str();
    d.forceType = m_forceType;
    if (m_attributes.count == 0)
        return;
    // Zeroed, so that releasing after a failed fill frees only what was made.
    d.attributes = new KVATI_USER_ATTRIBUTE_DESC[m_attributes.count]();
    // Set before the loop so that release() covers the whole array. If the second of three
    // attributes throws, the first one's value list is freed and the other two still hold null.
    d.numAttributes = m_attributes.count;
    try {
        uint32_t i = 0;
        for (const KVSListNode<KVATPUserAttribute*>* node = m_attributes.head; node != nullptr; node = node->next)
            node->value->fill(d.attributes[i++]);
    } catch (...) {
        release(d);
        throw;
    }
}

// Frees the value list of each attribute before the array that holds the pointers to them.
// Afterwards the descriptor is empty, so a further release does nothing.
void KVATPUserDetails::release(KVATI_USER_DETAILS_DESC& d)
{
    if (d.attributes != nullptr) {
        for (uint32_t i = 0; i < d.numAttributes; ++i)
            KVATPUserAttribute::release(d.attributes[i]);
        delete[] d.attributes;
    }
    d.attributes = nullptr;
    d.numAttributes = 0;
}

void KVATPUserDetails::destroyStruct(KVATI_USER_DETAILS_DESC* d) { DestroyFilled(d, &KVATPUserDetails::release); }

void KVATPUserDetails::writeToStream(std::ostream& os) const
{
    os << "Username [" << m_userName << "]\n"
       << "Session Id [" << m_sessionId << "]\n"
       << "Force Type [" << m_forceType << "]\n";
    for (const KVSListNode<KVATPUserAttribute*>* node = m_attributes.head; node != nullptr; node = node->next)
        node->value->writeToStream(os);
}

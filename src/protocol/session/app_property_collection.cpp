/*
 * Keeps a component's settings in two linked lists, one of single values and one of value lists,
 * and turns the stored text or compressed bytes back into typed values on request. The typed
 * setters format their argument and hand it to a general setter, which appends a pair; the typed
 * getters go through FindTyped and FindInfo, which scan from the head of the list. Buffer text is
 * compressed when set and inflated on reading, the result being cached in the stored record, so a
 * const read can change state. PrepareReply carries flagged single values from a request into this
 * collection through the same setters.
 */
#include "protocol/session/app_property_collection.h"

#include "platform/text.h"
#include "protocol/session/integer_text.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

const char* const KVATPApplicationPropertyCollection::sm_propertyNameNullText = "Property name zero length for value: ";
const char* const KVATPApplicationPropertyCollection::sm_propertyNameUnknownText = "Property name not found: ";
const char* const KVATPApplicationPropertyCollection::sm_propertyTypeDoesNotMatchText =
    "Property type does not match requested type: ";

namespace {

const char kCompressError[] = "Error compressing XML";
const char kUncompressError[] = "Error uncompressing buffer";
// The most that deflate can expand to per compressed byte; a stored length
// beyond it cannot be genuine.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr unsigned int kExcerptLength = 20;

// Only spaces are stripped, so a tab or newline counts as content: a name made of one tab is not
// empty here.
KVATUString Trimmed(const KVATUString& s) { return s.strip(KVATUString::both, ' '); }

// The value as the empty-name error quotes it: the first 20 characters and "...".
KVATUString Excerpt(const KVATUString& value)
{
    // A value of exactly 20 characters is quoted whole; one of 21 becomes 20 characters plus the
    // dots, 23 in all.
    if (value.length() > kExcerptLength)
        return value.subString(0u, kExcerptLength) + "...";
    return value;
}

// Never returns, so a setter that calls it before its append leaves the collection unchanged.
[[noreturn]] void ThrowNameNull(const KVATUString& excerpt)
{
    KVATUString text = KVATUString(KVATPApplicationPropertyCollection::sm_propertyNameNullText) + excerpt;
    throw KVATPApplicationPropertyCollection::PropertyNameNull(text.c_str());
}

// Walks the table up to its null entry, so a table without one would be read past its end. Whole
// words are compared without regard to case: "yes" matches "Yes", "ye" does not.
bool IsOneOf(const KVATUString& value, const char* const* words)
{
    for (; *words != nullptr; ++words) {
        if (OMBXCompareIgnoreCase(value.c_str(), *words) == 0)
            return true;
    }
    return false;
}

// "Y" and "N" must stay in these tables: they are the normalised forms, and a value that passes
// through setProperty again, as in PrepareReply, has to come out the same.
const char* const kTrueWords[] = {"Yes", "Y", "On", "True", "1", nullptr};
const char* const kFalseWords[] = {"No", "N", "Off", "False", "0", nullptr};

}  // namespace

KVATPApplicationPropertyCollection::PropertyNameNull::PropertyNameNull(const char* text) : KVATUXmsg(text, true) {}
KVATPApplicationPropertyCollection::PropertyNameNull::~PropertyNameNull() = default;
KVATPApplicationPropertyCollection::PropertyNameUnknown::PropertyNameUnknown(const char* text) : KVATUXmsg(text, true)
{
}
KVATPApplicationPropertyCollection::PropertyNameUnknown::~PropertyNameUnknown() = default;
KVATPApplicationPropertyCollection::PropertyTypeDoesNotMatch::PropertyTypeDoesNotMatch(const char* text)
    : KVATUXmsg(text, true)
{
}
KVATPApplicationPropertyCollection::PropertyTypeDoesNotMatch::~PropertyTypeDoesNotMatch() = default;

KVATPApplicationPropertyCollection::KVATPApplicationPropertyCollection()
    : m_componentName("<name unknown>"), m_componentVersion("<component unknown>")
{
}

// The category is not a parameter; it stays 0 until setPropertyCategory is called.
KVATPApplicationPropertyCollection::KVATPApplicationPropertyCollection(const KVATUString& componentName,
                                                                       const KVATUString& componentVersion,
                                                                       unsigned int versionNumber)
    : m_componentName(componentName), m_componentVersion(componentVersion), m_componentVersionAsInt(versionNumber)
{
}

KVATPApplicationPropertyCollection::~KVATPApplicationPropertyCollection() = default;

// Only booleans have their text looked at. Text given with a number type is stored without a check
// that it is a number, and a boolean word outside both tables, such as "maybe", is kept and later
// reads as false.
void KVATPApplicationPropertyCollection::setProperty(const KVATUString& name, const KVATUString& value,
                                                     PropertyInfo::PropertyType type, bool includeInReply)
{
    KVATUString trimmedName = Trimmed(name);
    KVATUString trimmedValue = Trimmed(value);
    if (trimmedName.empty())
        ThrowNameNull(Excerpt(value));
    if (type == PropertyInfo::Boolean) {
        // The words are compared untrimmed: " Yes" is kept as its trimmed text.
        if (IsOneOf(value, kTrueWords))
            trimmedValue = "Y";
        else if (IsOneOf(value, kFalseWords))
            trimmedValue = "N";
    }
    m_values.append(PropertyPair(trimmedName, PropertyInfo(trimmedValue, type, includeInReply)));
}

// The record is stored as it stands: its value is neither trimmed nor normalised, unlike in the
// overload that takes text and a type.
void KVATPApplicationPropertyCollection::setProperty(const KVATUString& name, const PropertyInfo& info)
{
    m_values.append(PropertyPair(Trimmed(name), info));
}

void KVATPApplicationPropertyCollection::setProperty(const KVATUString& name, const PropertyValueList& values)
{
    KVATUString trimmedName = Trimmed(name);
    // The test of head also guards the excerpt, which quotes the first value of the list. A first
    // value "abc" is reported as "[abc] " after the prefix; an empty list has nothing to quote and
    // is stored even without a name.
    if (trimmedName.empty() && values.head != nullptr)
        ThrowNameNull("[" + Excerpt(values.head->value.GetValue()) + "] ");
    m_valueLists.append(PropertyListPair(trimmedName, values));
}

void KVATPApplicationPropertyCollection::setBooleanProperty(const KVATUString& name, bool value, bool includeInReply)
{
    setProperty(name, value ? "Y" : "N", PropertyInfo::Boolean, includeInReply);
}

void KVATPApplicationPropertyCollection::setIntegerProperty(const KVATUString& name, unsigned int value,
                                                            bool includeInReply)
{
    // The longest text is "4294967295", 10 digits and the terminator, so 16 bytes are enough; the
    // signed overload needs at most 12, for "-2147483648".
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    setProperty(name, text, PropertyInfo::UnsignedInteger, includeInReply);
}

// The overload picked by the argument's type decides the stored type, and so the getter that can
// read it: a plain 5 is stored as signed, and getUnsignedIntegerProperty then throws for it.
void KVATPApplicationPropertyCollection::setIntegerProperty(const KVATUString& name, int value, bool includeInReply)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    setProperty(name, text, PropertyInfo::SignedInteger, includeInReply);
}

void KVATPApplicationPropertyCollection::setTime_tProperty(const KVATUString& name, long value, bool includeInReply)
{
    // Times travel as 32-bit numbers; the text is that of the low 32 bits.
    char text[16];
    // Going through uint32_t drops the upper bits first: where long has 64 bits, 4294967301 is
    // stored as "5" and 4294967295 as "-1".
    std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(static_cast<uint32_t>(value)));
    setProperty(name, text, PropertyInfo::Time, includeInReply);
}

// The bytes should already have the layout that getBufferProperty reads, a length word and then a
// zlib stream. Nothing is checked here, so other bytes fail only when they are read.
void KVATPApplicationPropertyCollection::setBufferProperty(const KVATUString& name, const char* bytes,
                                                           unsigned int length, bool includeInReply)
{
    m_values.append(PropertyPair(Trimmed(name), PropertyInfo(bytes, length, PropertyInfo::Buffer, includeInReply)));
}

void KVATPApplicationPropertyCollection::setBufferProperty(const KVATUString& name, const KVATUString& text,
                                                           bool includeInReply)
{
    // The name is checked here because the overload that stores the bytes does not check it.
    if (Trimmed(name).empty())
        ThrowNameNull(Excerpt(text));

    // Room for the length word and the worst case of zlib, so that every text
    // fits, short ones included.
    const uint32_t length = text.length();
    const uLong bound = compressBound(length);
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[4 + size_t(bound)]);
    if (!work)
        throw KVATUXmsg(kCompressError, false);
    // The uncompressed length goes first, high byte first, whatever the machine's own byte order:
    // 300 is written as 00 00 01 2C.
    work[0] = static_cast<unsigned char>(length >> 24);
    work[1] = static_cast<unsigned char>(length >> 16);
    work[2] = static_cast<unsigned char>(length >> 8);
    work[3] = static_cast<unsigned char>(length);
    // Holds the room available on the way in and the bytes written on the way out, so only 4 +
    // compressed bytes are stored and not the whole work buffer.
    uLongf compressed = bound;
    if (compress(work.get() + 4, &compressed, reinterpret_cast<const Bytef*>(text.data()), length) != Z_OK)
        throw KVATUXmsg(kCompressError, false);
    setBufferProperty(name, reinterpret_cast<const char*>(work.get()), static_cast<unsigned int>(4 + compressed),
                      includeInReply);
}

bool KVATPApplicationPropertyCollection::HasPropertyValue(const KVATUString& name) const
{
    for (const auto* node = m_values.head; node != nullptr; node = node->next) {
        if (node->value.first.compareTo(name, KVATUString::exact) == 0)
            return true;
    }
    return false;
}

// The two lists are separate name spaces: a name set only as a single value is not found here, and
// the same name may be present in both.
bool KVATPApplicationPropertyCollection::HasPropertyValueList(const KVATUString& name) const
{
    for (const auto* node = m_valueLists.head; node != nullptr; node = node->next) {
        if (node->value.first.compareTo(name, KVATUString::exact) == 0)
            return true;
    }
    return false;
}

// The reference points into the list's own node, so it must not be used after the collection is
// destroyed or assigned to.
const PropertyInfo& KVATPApplicationPropertyCollection::FindInfo(const KVATUString& name) const
{
    for (const auto* node = m_values.head; node != nullptr; node = node->next) {
        if (node->value.first.compareTo(name, KVATUString::exact) == 0)
            return node->value.second;
    }
    KVATUString text = KVATUString(sm_propertyNameUnknownText) + name;
    throw PropertyNameUnknown(text.c_str());
}

// The lookup comes first, so a missing name is reported as unknown and not as a type mismatch.
// Types must be equal; a signed "5" is not accepted as unsigned.
const PropertyInfo& KVATPApplicationPropertyCollection::FindTyped(const KVATUString& name,
                                                                  PropertyInfo::PropertyType type) const
{
    const PropertyInfo& info = FindInfo(name);
    if (info.GetType() != type) {
        KVATUString text = KVATUString(sm_propertyTypeDoesNotMatchText) + name;
        throw PropertyTypeDoesNotMatch(text.c_str());
    }
    return info;
}

// Never null: a missing name throws, so callers that are unsure ask HasPropertyValue first.
const PropertyInfo* KVATPApplicationPropertyCollection::getPropertyInfo(const KVATUString& name) const
{
    return &FindInfo(name);
}

PropertyInfo::PropertyType KVATPApplicationPropertyCollection::getPropertyType(const KVATUString& name) const
{
    return FindInfo(name).GetType();
}

bool KVATPApplicationPropertyCollection::getIncludePropertyInReply(const KVATUString& name) const
{
    return FindInfo(name).GetIncludeInReply();
}

const KVATUString& KVATPApplicationPropertyCollection::getPropertyValue(const KVATUString& name) const
{
    const PropertyInfo& info = FindInfo(name);
    // The second lookup by name finds the same record, since both scans stop at the first match.
    if (info.IsBufferProperty())
        return getBufferProperty(name);
    return info.GetValue();
}

const KVATPApplicationPropertyCollection::PropertyValueList&
KVATPApplicationPropertyCollection::getPropertyValueList(const KVATUString& name) const
{
    for (const auto* node = m_valueLists.head; node != nullptr; node = node->next) {
        if (node->value.first.compareTo(name, KVATUString::exact) == 0)
            return node->value.second;
    }
    KVATUString text = KVATUString(sm_propertyNameUnknownText) + name;
    throw PropertyNameUnknown(text.c_str());
}

bool KVATPApplicationPropertyCollection::getBooleanProperty(const KVATUString& name) const
{
    // Relies on setProperty having normalised the word; any text other than exactly "Y" reads as
    // false.
    return FindTyped(name, PropertyInfo::Boolean).GetValue() == "Y";
}

int KVATPApplicationPropertyCollection::getIntegerProperty(const KVATUString& name) const
{
    // The parser answers unsigned 32 bits and the cast restores the sign: 4294967295 becomes -1.
    return static_cast<int>(KVATPTextToUInt32(FindTyped(name, PropertyInfo::SignedInteger).GetValue().c_str()));
}

unsigned int KVATPApplicationPropertyCollection::getUnsignedIntegerProperty(const KVATUString& name) const
{
    return KVATPTextToUInt32(FindTyped(name, PropertyInfo::UnsignedInteger).GetValue().c_str());
}

long KVATPApplicationPropertyCollection::getTimetProperty(const KVATUString& name) const
{
    // The cast to int32_t must come before the widening to long; without it, 4294967295 would stay
    // positive where long has 64 bits instead of becoming -1.
    return static_cast<int32_t>(KVATPTextToUInt32(FindTyped(name, PropertyInfo::Time).GetValue().c_str()));
}

const KVATUString& KVATPApplicationPropertyCollection::getBufferProperty(const KVATUString& name) const
{
    const PropertyInfo& info = FindTyped(name, PropertyInfo::Buffer);
    // Empty text also means "not read yet", so a buffer whose text is empty is inflated again on
    // each read.
    if (!info.GetValue().empty())
        return info.GetValue();

    const uint32_t size = info.GetBufferLength();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(info.GetBuffer());
    // Fewer than 4 bytes would make the length word read past the end and size - 4 wrap to a huge
    // number.
    if (bytes == nullptr || size < 4)
        throw KVATUXmsg(kUncompressError, false);
    // The bytes are widened to uint32_t before shifting, so a first byte of 0x80 or more does not
    // shift into an int's sign bit. With 12 bytes in all, 8 are compressed, and the check below
    // accepts a length up to 8 * 1032 = 8256.
    const uint32_t length =
        (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    // The stored length may come from a peer: refuse what the compressed
    // bytes cannot hold before allocating for it.
    if (uint64_t(length) > uint64_t(size - 4) * kMaxInflateRatio)
        throw KVATUXmsg(kUncompressError, false);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(length) + 1]);
    if (!text)
        throw KVATUXmsg(kUncompressError, false);
    // The stored length is the room given to zlib: a stream that inflates to more fails, while a
    // shorter one is accepted and terminated at its real end.
    uLongf produced = length;
    if (uncompress(reinterpret_cast<Bytef*>(text.get()), &produced, bytes + 4, size - 4) != Z_OK)
        throw KVATUXmsg(kUncompressError, false);
    text[produced] = '\0';
    info.CacheValue(KVATUString(text.get()));  // up to the first zero byte
    return info.GetValue();
}

// Value lists are not copied. Pairs already here stay in front and win lookups of the same name.
// The request must be another collection: each copy is appended with its flag set, so a walk over
// its own list would not end.
void KVATPApplicationPropertyCollection::PrepareReply(const KVATPApplicationPropertyCollection& request)
{
    for (const auto* node = request.m_values.head; node != nullptr; node = node->next) {
        const PropertyInfo& info = node->value.second;
        if (!info.GetIncludeInReply())
            continue;
        if (info.IsBufferProperty() && info.GetValue().empty()) {
            // Its value lives in the buffer, not in the (still empty) text.
            PropertyInfo copy(info);
            copy.SetIncludeInReply(true);
            setProperty(node->value.first, copy);
        } else {
            // This overload checks names, so a flagged pair with an empty name throws here,
            // leaving the pairs copied before it in place.
            setProperty(node->value.first, info.GetValue(), info.GetType(), true);
        }
    }
}

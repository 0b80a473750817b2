/*
 * Offers a property collection to callers that work with plain C texts. Readers turn the name into
 * a KVATUString and ask the owned collection directly, and the texts they return belong to that
 * collection. Setters of properties go through Replace, which first looks for an existing property
 * of the name, because the collection itself can only append. Single values and lists are kept
 * apart, so a setter of one kind leaves a property of the other kind alone, even under the same
 * name.
 */
#include "engine/common/application_property_facade.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Strips spaces at both ends and leaves those inside, so " Trade Date " becomes "Trade Date". Tabs
// are not stripped.
KVATUString trimmed(const char* name) { return KVATUString(name).strip(KVATUString::both, ' '); }

}  // namespace

KVATIApplicationPropertyCollection::KVATIApplicationPropertyCollection(const char* componentName,
                                                                       const char* componentVersion,
                                                                       unsigned int versionNumber)
    : m_collection(KVATUString(componentName), KVATUString(componentVersion), versionNumber)
{
}

KVATIApplicationPropertyCollection::KVATIApplicationPropertyCollection(
    const KVATPApplicationPropertyCollection& collection)
    : m_collection(collection)
{
}

KVATIApplicationPropertyCollection::~KVATIApplicationPropertyCollection() = default;

// The flag list says which of the two kinds is being replaced, and set does the actual append to
// whichever collection it is handed. A replaced property therefore moves to the end of its kind:
// with A, B and C stored, setting B again leaves A, C, B.
template <class Set>
void KVATIApplicationPropertyCollection::Replace(const char* name, bool list, Set set)
{
    const KVATUString key = trimmed(name);
    // A new name needs no rebuild, so set appends straight to the owned collection.
    if (!(list ? m_collection.HasPropertyValueList(key) : m_collection.HasPropertyValue(key))) {
        set(m_collection);
        return;
    }
    // The collection only appends, so the other properties are copied into a
    // new one, in their order.
    KVATPApplicationPropertyCollection next(m_collection.getComponentName(), m_collection.getComponentVersion(),
                                            m_collection.getComponentVersionAsInt());
    // The constructor takes name and version only; without this line a replacement would lose the
    // category.
    next.setPropertyCategory(m_collection.getPropertyCategory());
    for (const auto* node = m_collection.getPropertyStringValues().head; node != nullptr; node = node->next) {
        // When a list is being replaced, every single value is kept; otherwise the one whose name
        // equals the key is left out. The loop over the lists below applies the opposite test.
        if (list || node->value.first != key)
            next.setProperty(node->value.first, node->value.second);
    }
    for (const auto* node = m_collection.getPropertyStringValueLists().head; node != nullptr; node = node->next) {
        if (!list || node->value.first != key)
            next.setProperty(node->value.first, node->value.second);
    }
    set(next);
    // Assigned last, so an exception from the copying or from set leaves the owned collection as
    // it was.
    m_collection = next;
}

void KVATIApplicationPropertyCollection::PrepareReply(const KVATIApplicationPropertyCollection& request)
{
    m_collection.PrepareReply(request.m_collection);
}

void KVATIApplicationPropertyCollection::setPropertyCategory(unsigned int category)
{
    m_collection.setPropertyCategory(category);
}

unsigned int KVATIApplicationPropertyCollection::getPropertyCategory() const
{
    return m_collection.getPropertyCategory();
}

void KVATIApplicationPropertyCollection::setProperty(const char* name, const char* value, bool includeInReply)
{
    // The lambda captures by reference, which is enough because Replace calls it before returning.
    Replace(name, false, [&](KVATPApplicationPropertyCollection& c) {
        c.setProperty(KVATUString(name), KVATUString(value), PropertyInfo::String, includeInReply);
    });
}

void KVATIApplicationPropertyCollection::setProperty(const char* name, const PropertyValueList& values)
{
    // Passes true, so this looks among the lists and never displaces a single value of the same
    // name.
    Replace(name, true, [&](KVATPApplicationPropertyCollection& c) { c.setProperty(KVATUString(name), values); });
}

void KVATIApplicationPropertyCollection::setBooleanProperty(const char* name, bool value, bool includeInReply)
{
    Replace(name, false, [&](KVATPApplicationPropertyCollection& c) {
        c.setBooleanProperty(KVATUString(name), value, includeInReply);
    });
}

void KVATIApplicationPropertyCollection::setBufferProperty(const char* name, const char* text, bool includeInReply)
{
    Replace(name, false, [&](KVATPApplicationPropertyCollection& c) {
        c.setBufferProperty(KVATUString(name), KVATUString(text), includeInReply);
    });
}

void KVATIApplicationPropertyCollection::setIntegerProperty(const char* name, unsigned int value, bool includeInReply)
{
    Replace(name, false, [&](KVATPApplicationPropertyCollection& c) {
        c.setIntegerProperty(KVATUString(name), value, includeInReply);
    });
}

void KVATIApplicationPropertyCollection::setIntegerProperty(const char* name, int value, bool includeInReply)
{
    Replace(name, false, [&](KVATPApplicationPropertyCollection& c) {
        c.setIntegerProperty(KVATUString(name), value, includeInReply);
    });
}

void KVATIApplicationPropertyCollection::setTimeProperty(const char* name, long value, bool includeInReply)
{
    // The longest 64-bit decimal, a minus sign with 19 digits, needs 21 characters with its
    // terminator, so 24 hold any value.
    char text[24];
    // The cast makes the argument match PRId64 on platforms where long has 32 bits as well as
    // where it has 64. A value of 86400 is stored as the text "86400".
    std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(value));
    Replace(name, false, [&](KVATPApplicationPropertyCollection& c) {
        c.setProperty(KVATUString(name), KVATUString(text), PropertyInfo::Time, includeInReply);
    });
}

bool KVATIApplicationPropertyCollection::HasPropertyValue(const char* name) const
{
    // The name goes to the collection as given; the trimming done for Replace is not applied here
    // or in the other readers.
    return m_collection.HasPropertyValue(KVATUString(name));
}

bool KVATIApplicationPropertyCollection::HasPropertyValueList(const char* name) const
{
    return m_collection.HasPropertyValueList(KVATUString(name));
}

const char* KVATIApplicationPropertyCollection::getProperty(const char* name) const
{
    return m_collection.getPropertyValue(KVATUString(name)).c_str();
}

const KVATIApplicationPropertyCollection::PropertyValueList&
KVATIApplicationPropertyCollection::getPropertyValueList(const char* name) const
{
    return m_collection.getPropertyValueList(KVATUString(name));
}

bool KVATIApplicationPropertyCollection::getBooleanProperty(const char* name) const
{
    return m_collection.getBooleanProperty(KVATUString(name));
}

int KVATIApplicationPropertyCollection::getIntegerProperty(const char* name) const
{
    return m_collection.getIntegerProperty(KVATUString(name));
}

unsigned int KVATIApplicationPropertyCollection::getUnsignedIntegerProperty(const char* name) const
{
    return m_collection.getUnsignedIntegerProperty(KVATUString(name));
}

long KVATIApplicationPropertyCollection::getTimetProperty(const char* name) const
{
    // The full PropertyInfo is fetched because both its type and its text are needed.
    const PropertyInfo& info = *m_collection.getPropertyInfo(KVATUString(name));
    // Checked before parsing, so an integer or string property is refused even when its text would
    // read as a number.
    if (info.GetType() != PropertyInfo::Time) {
        // The fixed text becomes a KVATUString first so that + appends the property's name, and
        // the caller can see from the message which one was refused.
        KVATUString text = KVATUString(KVATPApplicationPropertyCollection::sm_propertyTypeDoesNotMatchText) + name;
        throw KVATPApplicationPropertyCollection::PropertyTypeDoesNotMatch(text.c_str());
    }
    // strtoll reads any text: 0 without digits, the nearest bound beyond one.
    return static_cast<long>(std::strtoll(info.GetValue().c_str(), nullptr, 10));
}

const char* KVATIApplicationPropertyCollection::getBufferProperty(const char* name) const
{
    return m_collection.getBufferProperty(KVATUString(name)).c_str();
}

PropertyInfo::PropertyType KVATIApplicationPropertyCollection::getPropertyType(const char* name) const
{
    return m_collection.getPropertyType(KVATUString(name));
}

bool KVATIApplicationPropertyCollection::getIncludePropertyInReply(const char* name) const
{
    return m_collection.getIncludePropertyInReply(KVATUString(name));
}

const char* KVATIApplicationPropertyCollection::getComponentName() const
{
    return m_collection.getComponentName().c_str();
}

const char* KVATIApplicationPropertyCollection::getComponentVersion() const
{
    return m_collection.getComponentVersion().c_str();
}

unsigned int KVATIApplicationPropertyCollection::getComponentVersionAsInt() const
{
    return m_collection.getComponentVersionAsInt();
}

// Gives a reference to the owned collection, not a copy: later setters show through it, and it
// must not be used after the facade is gone.
const KVATPApplicationPropertyCollection& KVATIApplicationPropertyCollection::getPropertyStringValueCollection() const
{
    return m_collection;
}

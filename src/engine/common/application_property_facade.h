#pragma once
// KVATIApplicationPropertyCollection: the application's view of the named
// properties that it exchanges with the session manager (application-property
// messages). It owns one KVATPApplicationPropertyCollection and passes every
// call on to it, taking and giving plain texts.
//
// A name holds one property: setting a single-value property, or a list, of a
// name that is already there replaces it. Times are whole seconds as 64-bit
// decimal texts, so every time_t survives the round trip. The errors of the
// collection reach the caller as thrown: PropertyNameNull, PropertyNameUnknown,
// PropertyTypeDoesNotMatch and the compression errors of buffer properties.
//
// Texts handed out point into the owned collection and stay valid until that
// property is set again or the facade is destroyed. A plain value, not
// synchronised: it belongs to one thread at a time. REQUIRES for every call:
// names and values are not null.

#include "platform/export.h"
#include "protocol/session/app_property_collection.h"
#include "protocol/session/property_info.h"

class OMBX_EXPORT KVATIApplicationPropertyCollection {
public:
    using PropertyValueList = KVATPApplicationPropertyCollection::PropertyValueList;

    KVATIApplicationPropertyCollection(const char* componentName, const char* componentVersion,
                                       unsigned int versionNumber);
    // A facade over a copy of the collection.
    explicit KVATIApplicationPropertyCollection(const KVATPApplicationPropertyCollection& collection);
    KVATIApplicationPropertyCollection(const KVATIApplicationPropertyCollection& other) = default;
    KVATIApplicationPropertyCollection& operator=(const KVATIApplicationPropertyCollection& other) = default;
    ~KVATIApplicationPropertyCollection();

    // Adds every property of the request whose include-in-reply flag is set.
    void PrepareReply(const KVATIApplicationPropertyCollection& request);

    void setPropertyCategory(unsigned int category);
    unsigned int getPropertyCategory() const;

    // A string property (type 0).
    void setProperty(const char* name, const char* value, bool includeInReply);
    void setProperty(const char* name, const PropertyValueList& values);
    void setBooleanProperty(const char* name, bool value, bool includeInReply);
    // The text is stored compressed (type 5).
    void setBufferProperty(const char* name, const char* text, bool includeInReply);
    void setIntegerProperty(const char* name, unsigned int value, bool includeInReply);
    void setIntegerProperty(const char* name, int value, bool includeInReply);
    void setTimeProperty(const char* name, long value, bool includeInReply);

    bool HasPropertyValue(const char* name) const;
    bool HasPropertyValueList(const char* name) const;
    // The value text (a buffer property's text uncompressed); never null.
    const char* getProperty(const char* name) const;
    const PropertyValueList& getPropertyValueList(const char* name) const;
    bool getBooleanProperty(const char* name) const;
    int getIntegerProperty(const char* name) const;
    unsigned int getUnsignedIntegerProperty(const char* name) const;
    long getTimetProperty(const char* name) const;
    // The uncompressed text; never null.
    const char* getBufferProperty(const char* name) const;
    PropertyInfo::PropertyType getPropertyType(const char* name) const;
    bool getIncludePropertyInReply(const char* name) const;

    // Never null.
    const char* getComponentName() const;
    const char* getComponentVersion() const;
    unsigned int getComponentVersionAsInt() const;

    const KVATPApplicationPropertyCollection& getPropertyStringValueCollection() const;

private:
    // Runs set on the collection once any property of the name (a list one
    // when list is true) is taken out; the collection is unchanged when set
    // throws.
    template <class Set>
    void Replace(const char* name, bool list, Set set);

    KVATPApplicationPropertyCollection m_collection;
};

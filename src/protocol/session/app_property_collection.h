#pragma once
// KVATPApplicationPropertyCollection: the named settings (application
// properties) that one client component stores with the server and gets back:
// the component's identity, a property category, single-value properties and
// value-list properties. Typed setters store numbers and booleans as text;
// typed getters check the type and convert back. Large texts are kept as
// buffer properties: a four-byte big-endian length followed by a zlib stream.
//
// Adding never replaces: a name set twice is held twice, and every lookup sees
// the earliest pair with the name (exact, case-sensitive match against the
// stored, trimmed name).
//
// A plain value object that owns everything it holds (deep copies). Not
// synchronised; reading a buffer property caches its text in the collection,
// so even concurrent reads need the caller's lock.

#include "platform/export.h"
#include "protocol/session/property_info.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPApplicationPropertyCollection {
public:
    using PropertyValueList = KVTValSlist<PropertyInfo>;
    using PropertyPair = KVATUPair<KVATUString, PropertyInfo>;
    using PropertyListPair = KVATUPair<KVATUString, PropertyValueList>;
    using PropertyPairs = KVTValSlist<PropertyPair>;
    using PropertyListPairs = KVTValSlist<PropertyListPair>;

    // A setter got a name that is empty after trimming.
    class OMBX_EXPORT PropertyNameNull : public KVATUXmsg {
    public:
        explicit PropertyNameNull(const char* text);
        ~PropertyNameNull() override;
    };
    // A getter found no property of the name.
    class OMBX_EXPORT PropertyNameUnknown : public KVATUXmsg {
    public:
        explicit PropertyNameUnknown(const char* text);
        ~PropertyNameUnknown() override;
    };
    // A typed getter found a value of another type.
    class OMBX_EXPORT PropertyTypeDoesNotMatch : public KVATUXmsg {
    public:
        explicit PropertyTypeDoesNotMatch(const char* text);
        ~PropertyTypeDoesNotMatch() override;
    };

    // Prefixes of the exception texts.
    static const char* const sm_propertyNameNullText;
    static const char* const sm_propertyNameUnknownText;
    static const char* const sm_propertyTypeDoesNotMatchText;

    // Component "<name unknown>", version "<component unknown>", number and category 0.
    KVATPApplicationPropertyCollection();
    KVATPApplicationPropertyCollection(const KVATUString& componentName, const KVATUString& componentVersion,
                                       unsigned int versionNumber);
    // Deep copies of both lists, buffers included.
    KVATPApplicationPropertyCollection(const KVATPApplicationPropertyCollection& other) = default;
    KVATPApplicationPropertyCollection& operator=(const KVATPApplicationPropertyCollection& other) = default;
    ~KVATPApplicationPropertyCollection();

    const KVATUString& getComponentName() const { return m_componentName; }
    const KVATUString& getComponentVersion() const { return m_componentVersion; }
    unsigned int getComponentVersionAsInt() const { return m_componentVersionAsInt; }
    unsigned int getPropertyCategory() const { return m_propertyCategory; }
    const PropertyPairs& getPropertyStringValues() const { return m_values; }
    const PropertyListPairs& getPropertyStringValueLists() const { return m_valueLists; }
    void setComponentName(const KVATUString& name) { m_componentName = name; }
    void setComponentVersion(const KVATUString& version) { m_componentVersion = version; }
    void setComponentVersionAsInt(unsigned int version) { m_componentVersionAsInt = version; }
    void setPropertyCategory(unsigned int category) { m_propertyCategory = category; }

    // Setters: each appends one pair under the trimmed name. Those that check
    // names throw PropertyNameNull for a name that is empty once trimmed, and
    // then store nothing.
    //
    // The trimmed value with its type; a boolean (type 4) text is normalised
    // to "Y" or "N" when it is one of the usual words.
    void setProperty(const KVATUString& name, const KVATUString& value, PropertyInfo::PropertyType type,
                     bool includeInReply);
    // A copy of the record; the name is not checked.
    void setProperty(const KVATUString& name, const PropertyInfo& info);
    // A value list; the name is checked only when the list has a value.
    void setProperty(const KVATUString& name, const PropertyValueList& values);
    void setBooleanProperty(const KVATUString& name, bool value, bool includeInReply);
    void setIntegerProperty(const KVATUString& name, unsigned int value, bool includeInReply);
    void setIntegerProperty(const KVATUString& name, int value, bool includeInReply);
    // The low 32 bits of the value, as a signed number.
    void setTime_tProperty(const KVATUString& name, long value, bool includeInReply);
    // A type-5 property over a copy of the bytes; the name is not checked.
    void setBufferProperty(const KVATUString& name, const char* bytes, unsigned int length, bool includeInReply);
    // The text, untrimmed, compressed into the buffer layout. A zlib failure
    // throws KVATUXmsg "Error compressing XML".
    void setBufferProperty(const KVATUString& name, const KVATUString& text, bool includeInReply);

    // Queries; the name is matched as given (not trimmed). Every one but the
    // two Has... throws PropertyNameUnknown for a name that is not there.
    bool HasPropertyValue(const KVATUString& name) const;
    bool HasPropertyValueList(const KVATUString& name) const;
    const PropertyInfo* getPropertyInfo(const KVATUString& name) const;
    PropertyInfo::PropertyType getPropertyType(const KVATUString& name) const;
    bool getIncludePropertyInReply(const KVATUString& name) const;
    // The value text; a value holding a buffer reads through getBufferProperty.
    const KVATUString& getPropertyValue(const KVATUString& name) const;
    const PropertyValueList& getPropertyValueList(const KVATUString& name) const;
    // Typed getters: PropertyTypeDoesNotMatch unless the value has the type.
    bool getBooleanProperty(const KVATUString& name) const;
    int getIntegerProperty(const KVATUString& name) const;
    unsigned int getUnsignedIntegerProperty(const KVATUString& name) const;
    long getTimetProperty(const KVATUString& name) const;
    // The uncompressed text (cached after the first read). A buffer that
    // cannot be read throws KVATUXmsg "Error uncompressing buffer".
    const KVATUString& getBufferProperty(const KVATUString& name) const;

    // Copies into this collection every single-value property of the request
    // whose include-in-reply flag is set, in order, with the flag set.
    void PrepareReply(const KVATPApplicationPropertyCollection& request);

private:
    const PropertyInfo& FindInfo(const KVATUString& name) const;
    const PropertyInfo& FindTyped(const KVATUString& name, PropertyInfo::PropertyType type) const;

    KVATUString m_componentName;
    KVATUString m_componentVersion;
    uint32_t m_componentVersionAsInt = 0;
    uint32_t m_propertyCategory = 0;
    PropertyPairs m_values;
    PropertyListPairs m_valueLists;
};

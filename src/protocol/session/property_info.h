#pragma once
// PropertyInfo: one application-property value. It holds the value as text,
// its type, whether a reply prepared from the collection copies it, and
// optionally an owned byte buffer (a buffer property's compressed text).
// Every copy is deep: a copy owns its own duplicate of the buffer.
//
// A plain value, not synchronised; it belongs to the collection (or caller)
// that holds it.

#include "platform/export.h"
#include "utilities/text/string_value.h"

#include <cstdint>

// In the library's namespace, so that an application's own class of this
// name neither clashes with it nor stands in for it; the using-declaration
// keeps the plain name for C++ code.
namespace ombx {

class OMBX_EXPORT PropertyInfo {
public:
    enum PropertyType : int32_t {
        String = 0,
        SignedInteger = 1,
        UnsignedInteger = 2,
        Time = 3,  // seconds since 1970
        Boolean = 4,
        Buffer = 5
    };

    // A value text without buffer.
    PropertyInfo(const KVATUString& value = KVATUString(), PropertyType type = String, bool includeInReply = false);
    // An owned copy of `length` bytes and an empty value text. Null bytes or a
    // length of 0 give no buffer.
    PropertyInfo(const char* bytes, unsigned int length, PropertyType type, bool includeInReply);
    PropertyInfo(const PropertyInfo& other);
    PropertyInfo& operator=(const PropertyInfo& other);
    virtual ~PropertyInfo();

    // Value text empty, type 0, flag false, no buffer.
    void empty();

    bool IsStringType() const { return m_type == String; }
    bool IsBufferProperty() const { return m_buffer != nullptr && m_bufferLength != 0; }

    const KVATUString& GetValue() const { return m_value; }
    PropertyType GetType() const { return m_type; }
    bool GetIncludeInReply() const { return m_includeInReply; }
    // Null when there is no buffer.
    const char* GetBuffer() const { return m_buffer; }
    uint32_t GetBufferLength() const { return m_bufferLength; }

    void SetValue(const KVATUString& value) { m_value = value; }
    void SetType(PropertyType type) { m_type = type; }
    void SetIncludeInReply(bool include) { m_includeInReply = include; }
    // Replaces the buffer with an owned copy of the bytes (none for null or 0).
    void SetBuffer(const char* bytes, unsigned int length);

    // Keeps the text read from the buffer, so that later reads need not
    // uncompress again. The only change a const record allows: the cached
    // text is derived from the buffer, not a value of its own.
    void CacheValue(const KVATUString& text) const { m_value = text; }

private:
    void ReleaseBuffer();

    mutable KVATUString m_value;
    PropertyType m_type;
    bool m_includeInReply;
    char* m_buffer = nullptr;
    uint32_t m_bufferLength = 0;
};

}  // namespace ombx
using ombx::PropertyInfo;

/*
 * Manages the owned byte buffer behind a property value. The constructors and the copy operations
 * duplicate the bytes, and the destructor, empty() and SetBuffer() give them back through
 * ReleaseBuffer(). Pointer and length change together: no buffer means null and 0.
 */
#include "protocol/session/property_info.h"

#include <cstring>

PropertyInfo::PropertyInfo(const KVATUString& value, PropertyType type, bool includeInReply)
    : m_value(value), m_type(type), m_includeInReply(includeInReply)
{
}

PropertyInfo::PropertyInfo(const char* bytes, unsigned int length, PropertyType type, bool includeInReply)
    : m_type(type), m_includeInReply(includeInReply)
{
    SetBuffer(bytes, length);
}

PropertyInfo::PropertyInfo(const PropertyInfo& other)
    : m_value(other.m_value), m_type(other.m_type), m_includeInReply(other.m_includeInReply)
{
    SetBuffer(other.m_buffer, other.m_bufferLength);
}

PropertyInfo& PropertyInfo::operator=(const PropertyInfo& other)
{
    // Without this test, assigning a record to itself would clear the value text in empty() before
    // copying it.
    if (this != &other) {
        // Copy the buffer first, so that a failed allocation leaves this record as it was.
        char* buffer = nullptr;
        uint32_t length = 0;
        if (other.m_buffer != nullptr && other.m_bufferLength != 0) {
            buffer = new char[other.m_bufferLength];
            std::memcpy(buffer, other.m_buffer, other.m_bufferLength);
            length = other.m_bufferLength;
        }
        empty();
        m_value = other.m_value;
        m_type = other.m_type;
        m_includeInReply = other.m_includeInReply;
        m_buffer = buffer;
        m_bufferLength = length;
    }
    return *this;
}

PropertyInfo::~PropertyInfo() { ReleaseBuffer(); }

void PropertyInfo::empty()
{
    m_value.clear();
    m_type = String;
    m_includeInReply = false;
    ReleaseBuffer();
}

void PropertyInfo::SetBuffer(const char* bytes, unsigned int length)
{
    // The new copy is made before the old buffer goes, so `bytes` may point into the current
    // buffer, and a failed allocation leaves that buffer in place.
    char* buffer = nullptr;
    if (bytes != nullptr && length != 0) {
        buffer = new char[length];
        std::memcpy(buffer, bytes, length);
    }
    ReleaseBuffer();
    m_buffer = buffer;
    m_bufferLength = buffer != nullptr ? length : 0;
}

void PropertyInfo::ReleaseBuffer()
{
    // Deleting null does nothing, so this also serves a record that has no buffer.
    delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferLength = 0;
}

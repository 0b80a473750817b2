#pragma once
// KVATUByteStream: the buffer in which a message body or a nested field list is
// packed and read.
//
// An owning stream keeps a reserve in front of its data area (15 bytes for a
// message, where the header is written in place) and grows by reallocation in
// 512-byte steps up to 65,535 data bytes. A wrapping stream reads the caller's
// bytes without copying them. The stream only manages memory, the position and
// the counters; values are packed and read by KVATUField.
//
// A stream has no lock: it belongs to one message or builder, on one thread at
// a time.

#include "platform/export.h"

#include <cstdint>
#include <iosfwd>

class KVATUField;

class OMBX_EXPORT KVATUByteStream {
public:
    // Largest data area: what the 16-bit data-size field of a header can carry.
    static constexpr unsigned int MAX_DATA_SIZE = 65535;
    // Allocation of a new owning stream, and the step of each growth.
    static constexpr unsigned int ALLOCATION_STEP = 512;

    // Wraps `len` packed bytes holding `numFields` fields, for reading; the bytes
    // are neither copied nor freed and must outlive the stream. More than 65,535
    // bytes are refused (KVATUException 10003). Growing a wrapping stream (packing
    // into it) first copies its data into a buffer of its own.
    KVATUByteStream(const char* buf, unsigned int len, int numFields)
        : KVATUByteStream(const_cast<char*>(buf), len, numFields)
    {
    }
    KVATUByteStream(char* buf, unsigned int len, int numFields)
    {
        if (len > MAX_DATA_SIZE)
            ThrowWrapTooLarge(len);
        m_data = m_position = (len > 0 ? buf : nullptr);
        m_capacity = m_length = static_cast<uint16_t>(len);
        m_numFields = static_cast<uint16_t>(numFields);
    }
    // Owning stream with `headerReserve` + `offset` bytes in front of the data.
    // With `size` and `numFields` both non-zero: a data area of exactly `size`
    // bytes, filled from `src` (position at the start, ready to read) or left
    // zeroed for the caller to fill (position at the end). Otherwise the 512-byte
    // default buffer, enlarged when `size` needs more; `src` is copied when given.
    // REQUIRES: headerReserve + offset < 512 (else KVATUException 10003).
    KVATUByteStream(unsigned int headerReserve, unsigned int offset, unsigned short size, unsigned short numFields,
                    char* src = nullptr);
    // An empty 512-byte stream without reserve (nested field lists).
    KVATUByteStream();
    // Deep copy: the copy owns its buffer (reserve included) and stands at the end
    // of its data. A copy of a wrapping stream owns a copy of the data area.
    KVATUByteStream(const KVATUByteStream& other);
    KVATUByteStream& operator=(const KVATUByteStream& other);
    virtual ~KVATUByteStream()
    {
        if (m_buffer)
            Release();
    }

    // Positioning and counters.
    void Start()
    {
        m_position = m_data;
        m_index = 0;
    }
    void End() { m_position = m_data + m_length; }
    int Loc() const { return static_cast<int>(m_position - m_data); }
    // Position to the byte after the reserve; the index is kept.
    void Rewind() { m_position = (m_buffer ? m_buffer + m_reserve : m_data); }
    // Steps back over the field just read, by the size it had on the wire.
    void Unwind(const KVATUField& f);
    void UpdatePosition(char* p) { m_position = p; }
    void UpdateSize() { m_length = static_cast<uint16_t>(m_position - m_data); }
    void IncrementNumFields() { ++m_numFields; }
    void IncrementNumUnpacked() { ++m_index; }
    void SaveSettings(char*& pos, unsigned short& index) const
    {
        pos = m_position;
        index = m_index;
    }
    void RestoreSettings(char* pos, unsigned short index)
    {
        m_position = pos;
        m_index = index;
    }

    // The allocation (where a message header goes); null for a wrapping stream.
    char* GetBuffer() const { return m_buffer; }
    char* GetData() const { return m_data; }
    char* GetPosition() { return m_position; }
    const char* GetPosition() const { return m_position; }
    unsigned short GetStreamSize() const { return m_length; }
    unsigned short GetDataSize() const { return m_capacity; }
    unsigned short GetNumFields() const { return m_numFields; }
    unsigned short GetIndex() const { return m_index; }
    unsigned int GetHeaderReserve() const { return m_reserve; }
    unsigned int GetOffset() const { return m_offset; }
    bool IsWrapping() const { return m_buffer == nullptr; }

    // 1 when `n` more bytes fit behind the used data, growing the buffer as
    // needed; 0 when they cannot (the reason goes to the error log).
    int SpaceAvailable(unsigned int n)
    {
        if (m_length <= m_capacity && n <= static_cast<unsigned int>(m_capacity - m_length))
            return 1;
        return Grow(n);
    }
    int SpaceAvailable(const KVATUField& f);

    // Appends the other's used data and field count when it fits; otherwise
    // nothing changes. The position is not moved.
    KVATUByteStream& operator+=(const KVATUByteStream& other);
    KVATUByteStream operator+(const KVATUByteStream& other) const;

private:
    // The fields' fast paths move the position and counters themselves.
    friend class KVATUField;

    [[noreturn]] static void ThrowWrapTooLarge(unsigned int len);
    // SpaceAvailable when the bytes do not fit as the stream stands.
    int Grow(unsigned int n);
    void InitOwning(unsigned int headerReserve, unsigned int offset, unsigned int allocation);
    void CopyFrom(const KVATUByteStream& other);
    void Release();

    char* m_buffer = nullptr;    // owned allocation; null when wrapping
    char* m_data = nullptr;      // first byte of the data area
    char* m_position = nullptr;  // next byte to write or read
    uint32_t m_reserve = 0;      // header reserve in front of the data
    uint32_t m_offset = 0;       // extended-header bytes between reserve and data
    uint16_t m_capacity = 0;     // bytes the data area can hold
    uint16_t m_length = 0;       // bytes of the data area in use
    uint16_t m_numFields = 0;    // fields packed in the data area
    uint16_t m_index = 0;        // fields read since Start()
};

// Prints every field of the stream, one line each (a nested stream field ends
// its own lines); a field that cannot be read ends the listing with the error's
// level tag and text. The stream itself is left untouched.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATUByteStream& s);

/*
 * Manages the memory, position and counters of a packed byte buffer, either owned or borrowed from
 * the caller. Owned memory is laid out as reserve, offset, then data, and m_data and m_position
 * point into it, so a step that replaces the buffer must set them again. InitOwning sets up such a
 * buffer for constructors and copies. Appending first asks SpaceAvailable, which falls back on
 * Grow when room is short; Grow turns a borrowed buffer into an owned one before enlarging it.
 */
#include "utilities/wire/byte_stream.h"

#include "utilities/errors/errors.h"
#include "utilities/wire/wire_field.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {

[[noreturn]] void ThrowAllocationFailure(const char* what, unsigned int size)
{
    throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, KVATUErrStr(what) + size);
}

}  // namespace

void KVATUByteStream::ThrowWrapTooLarge(unsigned int len)
{
    // The wrapping constructor stores len in 16 bits right after its check; without this throw,
    // 65536 bytes would be recorded as 0.
    throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                         KVATUErrStr("Cannot wrap message data buffer, size ") + len + " is larger than " +
                             MAX_DATA_SIZE);
}

KVATUByteStream::KVATUByteStream(unsigned int headerReserve, unsigned int offset, unsigned short size,
                                 unsigned short numFields, char* src)
{
    // Each part is tested before the sum because unsigned addition can wrap: 0xFFFFFFFF plus 1 is
    // 0 and would pass the last test alone.
    if (headerReserve >= ALLOCATION_STEP || offset >= ALLOCATION_STEP || headerReserve + offset >= ALLOCATION_STEP)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             KVATUErrStr("Cannot create byte stream - header reserve and offset ") +
                                 (headerReserve + offset) + " leave no room for data");
    const unsigned int front = headerReserve + offset;
    if (size != 0 && numFields != 0) {
        InitOwning(headerReserve, offset, front + size);
        // Set after InitOwning, which zeroes the counters. The position stays at the start in the
        // branch that copies src.
        m_length = size;
        if (src) {
            std::memcpy(m_data, src, size);
        } else {
            // The caller reads the received body into it; never leave it undefined.
            std::memset(m_data, 0, size);
            m_position = m_data + m_length;
        }
    } else {
        // The default buffer, or more when a body with no fields was announced:
        // the data area must hold every byte the caller will read into it.
        unsigned int allocation = ALLOCATION_STEP;
        // With 15 bytes in front, a size of 100 keeps 512, while 600 needs 615.
        if (front + size > allocation)
            allocation = front + size;
        InitOwning(headerReserve, offset, allocation);
        m_length = size;
        if (size != 0) {
            if (src)
                std::memcpy(m_data, src, size);
            else
                std::memset(m_data, 0, size);
        }
    }
    m_numFields = numFields;
}

KVATUByteStream::KVATUByteStream() : KVATUByteStream(0, 0, 0, 0, nullptr) {}

KVATUByteStream::KVATUByteStream(const KVATUByteStream& other) { CopyFrom(other); }

KVATUByteStream& KVATUByteStream::operator=(const KVATUByteStream& other)
{
    if (this != &other) {
        // Copying first means that a failed allocation throws while this stream still holds its
        // old data. Only then is the old buffer freed.
        KVATUByteStream copy(other);
        Release();
        // Take over the copy's buffer.
        m_buffer = copy.m_buffer;
        m_data = copy.m_data;
        m_position = copy.m_position;
        m_reserve = copy.m_reserve;
        m_offset = copy.m_offset;
        m_capacity = copy.m_capacity;
        m_length = copy.m_length;
        m_numFields = copy.m_numFields;
        m_index = copy.m_index;
        // The destructor of copy frees a non-null m_buffer, and that buffer now belongs to this
        // stream.
        copy.m_buffer = nullptr;
        copy.m_data = copy.m_position = nullptr;
    }
    return *this;
}

// Leaves m_data and m_position pointing into freed memory, so a caller that keeps the stream must
// set them afterwards.
void KVATUByteStream::Release()
{
    std::free(m_buffer);
    m_buffer = nullptr;
}

// Overwrites m_buffer without freeing it, so it may run only on a stream that owns nothing yet.
// The new bytes are not initialised.
void KVATUByteStream::InitOwning(unsigned int headerReserve, unsigned int offset, unsigned int allocation)
{
    m_buffer = static_cast<char*>(std::malloc(allocation));
    if (!m_buffer)
        ThrowAllocationFailure("Failed to allocate message data buffer, size ", allocation);
    m_reserve = headerReserve;
    m_offset = offset;
    m_data = m_position = m_buffer + headerReserve + offset;
    // 512 bytes with a reserve of 15 leave 497 for data. The difference must fit 16 bits.
    m_capacity = static_cast<uint16_t>(allocation - headerReserve - offset);
    m_length = 0;
    m_numFields = 0;
    m_index = 0;
}

void KVATUByteStream::CopyFrom(const KVATUByteStream& other)
{
    if (other.m_buffer) {
        const unsigned int allocation = other.m_reserve + other.m_offset + other.m_capacity;
        InitOwning(other.m_reserve, other.m_offset, allocation);
        std::memcpy(m_buffer, other.m_buffer, allocation);
    } else {
        // A wrapping stream has no allocation: copy its data area into one of ours.
        InitOwning(0, 0, other.m_capacity > 0 ? other.m_capacity : 1);
        if (other.m_length > 0)
            std::memcpy(m_data, other.m_data, other.m_length);
        // An empty source was given one byte to allocate; its capacity goes back to 0 here.
        m_capacity = other.m_capacity;
    }
    m_length = other.m_length;
    m_numFields = other.m_numFields;
    m_index = other.m_index;
    m_position = m_data + m_length;
}

void KVATUByteStream::Unwind(const KVATUField& f)
{
    const unsigned int back = f.WireSize();
    const unsigned int loc = static_cast<unsigned int>(m_position - m_data);
    // Stops at the start of the data: from offset 20, a size of 8 leads to 12 and a size of 30 to
    // 0.
    m_position -= (back <= loc ? back : loc);
    if (m_index > 0)
        --m_index;
}

int KVATUByteStream::SpaceAvailable(const KVATUField& f) { return SpaceAvailable(f.Size()); }

int KVATUByteStream::Grow(unsigned int n)
{
    if (m_capacity < m_length) {
        KVATUException::Report(0, KVATUErr::ERROR,
                               "[KVATUByteStream::SpaceAvailable] Cannot increase buffer size - buffer invalid");
        return 0;
    }
    if (n <= static_cast<unsigned int>(m_capacity - m_length))
        return 1;

    if (!m_buffer) {
        // A wrapping stream: move its data into an allocation of its own first,
        // so that the caller's bytes are never written.
        const unsigned int allocation = m_capacity;
        char* buffer = static_cast<char*>(std::malloc(allocation > 0 ? allocation : 1));
        if (!buffer)
            ThrowAllocationFailure("Failed to allocate message data buffer, size ", allocation);
        if (m_length > 0)
            std::memcpy(buffer, m_data, m_length);
        const unsigned int loc = static_cast<unsigned int>(m_position - m_data);
        m_buffer = buffer;
        m_data = buffer;
        m_position = buffer + loc;
        m_reserve = m_offset = 0;
    }

    const unsigned int front = m_reserve + m_offset;
    const unsigned int limit = front + MAX_DATA_SIZE;
    while (n > static_cast<unsigned int>(m_capacity - m_length)) {
        // The step is added to the data capacity, not to the whole allocation, so capacity rises
        // by 512 less the front: 497 with 15 bytes in front becomes 994. The loop advances only
        // because the front is below 512, as the constructor demands.
        unsigned int newSize = static_cast<unsigned int>(m_capacity) + ALLOCATION_STEP;
        if (newSize > limit) {
            KVATUException::Report(0, KVATUErr::ERROR,
                                   "[KVATUByteStream::SpaceAvailable] Cannot increase buffer size - already USHRT_MAX");
            return 0;
        }
        // Goes straight to the limit when one more step would reach it: with nothing in front,
        // capacity 64512 gives 65024, which becomes 65535.
        if (newSize + ALLOCATION_STEP >= limit)
            newSize = limit;
        char* grown = static_cast<char*>(std::realloc(m_buffer, newSize));
        if (!grown)
            ThrowAllocationFailure("Failed to reallocate message data buffer, size ", newSize);
        m_buffer = grown;
        // realloc keeps the reserve bytes but may move the block, so the old pointers are void.
        m_data = m_buffer + front;
        m_capacity = static_cast<uint16_t>(newSize - front);
        // Growth puts the position at the end of the used data; operator+= saves its offset
        // beforehand for this reason.
        m_position = m_data + m_length;
    }
    if (m_capacity < m_length) {
        KVATUException::Report(
            0, KVATUErr::ERROR,
            "[KVATUByteStream::SpaceAvailable] Failed to increase buffer size - buffer invalid, internal error");
        return 0;
    }
    return 1;
}

KVATUByteStream& KVATUByteStream::operator+=(const KVATUByteStream& other)
{
    if (other.m_length == 0) {
        m_numFields = static_cast<uint16_t>(m_numFields + other.m_numFields);
        return *this;
    }
    // Keep the position where it was, also when growing moves the buffer.
    const unsigned int loc = static_cast<unsigned int>(m_position - m_data);
    // Appending a stream to itself: its bytes may move while growing.
    const bool self = (&other == this);
    const uint16_t otherLength = other.m_length;
    const uint16_t otherFields = other.m_numFields;
    if (!SpaceAvailable(otherLength))
        return *this;
    // Chosen after growing, since m_data may have changed; taken earlier, it could point into a
    // freed block.
    const char* source = self ? m_data : other.m_data;
    std::memmove(m_data + m_length, source, otherLength);
    m_length = static_cast<uint16_t>(m_length + otherLength);
    m_numFields = static_cast<uint16_t>(m_numFields + otherFields);
    m_position = m_data + loc;
    return *this;
}

KVATUByteStream KVATUByteStream::operator+(const KVATUByteStream& other) const
{
    KVATUByteStream result(*this);
    result += other;
    return result;
}

std::ostream& operator<<(std::ostream& os, const KVATUByteStream& s)
{
    // Read through a view of the used data, so the stream itself never moves.
    KVATUByteStream view(s.GetData(), s.GetStreamSize(), s.GetNumFields());
    const unsigned int count = s.GetNumFields();
    for (unsigned int i = 0; i < count; ++i) {
        KVATUField field;
        try {
            field << view;
            os << field;
        } catch (const KVATUException& e) {
            os << e.GetErrorLevelText() << ' ' << e.GetText() << std::endl;
            break;
        }
        if (field.Type() != KVATUField::ByteStream)
            os << "\n";
    }
    return os;
}

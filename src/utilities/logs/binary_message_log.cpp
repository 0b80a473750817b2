/*
 * Appends session messages to a file named after the local day of the month. Each write first
 * passes through checkDay, which replaces the file when the day changes and starts it with an open
 * record, then copies the packed message, masks its password values and hands the copy to
 * writeRecord. The lock is taken in the constructor and in write; the helpers below them rely on
 * it being held. While no file is open, messages are dropped silently.
 */
#include "utilities/logs/binary_message_log.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/field_mask.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_message.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint16_t kMagic = 0x1ABC;
constexpr uint16_t kOpenRecord = 1;
constexpr uint16_t kMessageRecord = 5;
constexpr uint16_t kNameRecord = 8;
constexpr int64_t kOneDay = 86400;

// The header's flags for a compressed or an enciphered body: such a body is
// not plain fields and is logged as it stands.
constexpr unsigned char kOpaqueBodyFlags = 0x04 | 0x08;

// High byte first whatever the host's byte order: 0x1ABC is written as 1A BC.
void putU16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

void putU32(std::string& out, uint32_t v)
{
    putU16(out, static_cast<uint16_t>(v >> 16));
    putU16(out, static_cast<uint16_t>(v & 0xFFFF));
}

// The values of password fields are the secrets of a message record.
bool isPassword(uint16_t id, unsigned char) { return KVATUField::IsPasswordField(id); }

// 01:02:03.004 gives 3600000 + 120000 + 3000 + 4 = 3723004. A whole day stays below 86.5 million,
// well within 32 bits.
uint32_t timeOfDay(const KVATUTimeSnapshot& now)
{
    return uint32_t(now.milliseconds) + 1000u * uint32_t(now.local.tm_sec) + 60000u * uint32_t(now.local.tm_min) +
           3600000u * uint32_t(now.local.tm_hour);
}

}  // namespace

void KVATUTimeSnapshot::convert()
{
    local = OMBXLocalTime(seconds);
    gmt = OMBXUtcTime(seconds);
    // Both breakdowns were just rebuilt from the seconds, so calling convert again does not add
    // 1900 twice.
    local.tm_year += 1900;
    gmt.tm_year += 1900;
    dstflag = local.tm_isdst > 0 ? 1 : 0;
    // tm_gmtoff counts seconds east of UTC and includes daylight saving. An offset of -14400 in
    // summer gives 240 + 60 = 300, the standard offset west.
    timezone = static_cast<int16_t>(-(local.tm_gmtoff / 60) + (dstflag ? 60 : 0));
}

KVATUTimeSnapshot KVATUTimeSnapshot::current()
{
    OMBXRealTime now = OMBXNow();
    KVATUTimeSnapshot snapshot;
    snapshot.seconds = now.seconds;
    snapshot.milliseconds = now.milliseconds;
    snapshot.convert();
    return snapshot;
}

KVATUBinaryMessageLog::KVATUBinaryMessageLog(const KVATUString& name, const KVATUString& directory,
                                             const KVATUString& firstTag, const KVATUString& secondTag)
    : m_name(name), m_directory(directory), m_firstTag(firstTag), m_secondTag(secondTag)
{
    KVMutexLockGuard guard(m_lock);
    KVATUTimeSnapshot now = KVATUTimeSnapshot::current();
    // Opens the day's file and writes its open record, so the name record follows it.
    checkDay(now);
    if (m_file)
        writeRecord(kNameRecord, m_name.length(), 0, now, m_name.c_str(), m_name.length());
}

KVATUBinaryMessageLog::~KVATUBinaryMessageLog() = default;

KVATUString KVATUBinaryMessageLog::fileName(int dayOfMonth) const
{
    char day[16];
    // Two digits with a leading zero, so day 5 ends in ".05". Names recur each month, which is why
    // checkDay has to choose between appending and truncating.
    std::snprintf(day, sizeof day, "%02d", dayOfMonth);
    return m_directory + "/" + m_name + "." + day;
}

void KVATUBinaryMessageLog::checkDay(KVATUTimeSnapshot& now)
{
    // The calendar fields are derived afresh from the seconds, so the caller's snapshot need not
    // be converted beforehand.
    now.convert();
    int day = now.local.tm_mday;
    if (day == m_day)
        return;
    KVATUString path = fileName(day);
    m_file.reset();

    OMBXFileStatus existing;
    const bool exists = OMBXGetFileStatus(path.std(), existing);
    std::ios::openmode mode = std::ios::out | std::ios::binary | std::ios::trunc;
    // After a restart the day's file is continued, unless it is left from the
    // same day of an earlier month.
    if (exists && m_day == 99 && now.seconds - existing.modifyTime < kOneDay)
        mode = std::ios::out | std::ios::binary | std::ios::app;
    // Set before the open is tried, so a failed open is reported once and not repeated for each
    // message that day.
    m_day = day;

    std::unique_ptr<std::ofstream> file(new std::ofstream(path.c_str(), mode));
    if (!file->is_open()) {
        KVATUException(KVATUErr::WARNING, KVATUErrStr("Cannot open binary message log \"") + path.c_str() + "\"");
        return;
    }
    // Must precede the open record below, because writeRecord writes through m_file without
    // checking it.
    m_file = std::move(file);

    KVATUString tags = m_firstTag + "|" + m_secondTag;
    std::string body;
    putU16(body, static_cast<uint16_t>(now.local.tm_year));
    putU16(body, static_cast<uint16_t>(now.local.tm_mon));
    putU16(body, static_cast<uint16_t>(now.local.tm_mday));
    // Passing through int16_t keeps the sign in two's complement: -18000 seconds gives -5, written
    // as FFFB.
    putU16(body, static_cast<uint16_t>(static_cast<int16_t>(now.local.tm_gmtoff / 3600)));
    body.append(tags.c_str(), tags.length());
    writeRecord(kOpenRecord, static_cast<uint32_t>(body.size()), 0, now, body.data(),
                static_cast<uint32_t>(body.size()));
}

// REQUIRES: m_file is open. The record is assembled in memory and written in one call, then
// flushed so that it has left the stream's buffer on return. The a value is stored as given;
// length alone decides how many body bytes follow.
void KVATUBinaryMessageLog::writeRecord(uint16_t type, uint32_t a, uint32_t b, const KVATUTimeSnapshot& now,
                                        const char* body, uint32_t length)
{
    std::string record;
    record.reserve(16 + length);
    putU16(record, kMagic);
    putU16(record, type);
    putU32(record, a);
    putU32(record, b);
    putU32(record, timeOfDay(now));
    record.append(body, length);
    m_file->write(record.data(), static_cast<std::streamsize>(record.size()));
    m_file->flush();
}

void KVATUBinaryMessageLog::write(unsigned int b, KVATUMessage* m, unsigned short tag, KVATUTimeSnapshot& now)
{
    if (m == nullptr)
        return;
    KVMutexLockGuard guard(m_lock);
    checkDay(now);
    // The header has to be packed before the sizes and the buffer are read below.
    m->FillHeader();
    if (!m_file || m->GetData() == nullptr)
        return;
    uint32_t size = m->GetBufferSize();
    uint32_t dataSize = m->GetDataSize();
    // The packed header stands in the stream's reserve, right in front of the body.
    const char* buffer = m->GetByteStream().GetBuffer();
    // Header and body must lie back to back, since they are copied as one block of size bytes.
    // With size 120 and dataSize 100, the body has to start at buffer + 20; otherwise the message
    // is skipped.
    if (buffer == nullptr || size < dataSize || buffer + (size - dataSize) != m->GetData())
        return;

    std::string body;
    putU16(body, tag);
    body.append(buffer, size);
    // Masking works on the copy, so the message itself keeps its values. The body begins after the
    // 2 tag bytes and the header: with size 120 and dataSize 100, at offset 22.
    if ((m->GetFlags() & kOpaqueBodyFlags) == 0)
        KVATUMaskFields(&body[2 + (size - dataSize)], dataSize, isPassword);
    writeRecord(kMessageRecord, size + 2, b, now, body.data(), static_cast<uint32_t>(body.size()));
}

#pragma once
// KVATUBinaryMessageLog records every protocol message that the session sends
// or receives, byte for byte, in one binary file per local day, so that a
// session can be replayed or analysed afterwards. KVATUTimeSnapshot is the
// moment a message was sent or received, with its local and UTC calendar
// fields, as the session hands it to the log.
//
// Records are a 16-byte big-endian header (magic 0x1ABC, record type, two
// 32-bit values, milliseconds since local midnight) and a body:
//   type 1, when a file is opened: year, month 0-11, day, UTC offset in hours
//           (2 bytes each), then "<first tag>|<second tag>";
//   type 8, once when the log is created: the log's name;
//   type 5, one per message: the 16-bit tag, then the whole packed message.
// The values of password fields are masked in type-5 records; the record
// sizes stay as they were.
//
// The inbound and outbound threads write at once: every operation holds the
// log's lock, so records never interleave.

#include "platform/export.h"
#include "utilities/concurrency/locks.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>

class KVATUMessage;

struct OMBX_EXPORT KVATUTimeSnapshot {
    // The moment: seconds since 1970 and milliseconds, with the zone's
    // standard offset in minutes west of UTC and whether daylight saving
    // time was in effect.
    int64_t seconds = 0;
    uint16_t milliseconds = 0;
    int16_t timezone = 0;
    int16_t dstflag = 0;
    // Calendar fields of the seconds, with the year as a full year
    // (tm_year 2006 for 2006) and the month 0-11.
    std::tm local{};
    std::tm gmt{};

    // Fills both calendar breakdowns and the zone fields from the seconds.
    void convert();
    // The current moment of the realtime clock, converted.
    static KVATUTimeSnapshot current();
};

class OMBX_EXPORT KVATUBinaryMessageLog {
public:
    // Opens today's file "<directory>/<name>.<dd>" and writes the name
    // record. A file that cannot be opened is reported (KVATUException at
    // level WARNING, not thrown); the log then writes nothing until the next
    // day change opens a file.
    KVATUBinaryMessageLog(const KVATUString& name, const KVATUString& directory, const KVATUString& firstTag,
                          const KVATUString& secondTag);
    ~KVATUBinaryMessageLog();
    KVATUBinaryMessageLog(const KVATUBinaryMessageLog&) = delete;
    KVATUBinaryMessageLog& operator=(const KVATUBinaryMessageLog&) = delete;

    // Switches to the day file of now when the local day has changed, fills
    // m's header and writes one message record: A = m's size + 2, B = b, the
    // tag (11 sent, 13 received), then the message. Flushes the file.
    void write(unsigned int b, KVATUMessage* m, unsigned short tag, KVATUTimeSnapshot& now);

    // The day file name of a local day of the month.
    KVATUString fileName(int dayOfMonth) const;

private:
    // REQUIRES: m_lock held.
    void checkDay(KVATUTimeSnapshot& now);
    void writeRecord(uint16_t type, uint32_t a, uint32_t b, const KVATUTimeSnapshot& now, const char* body,
                     uint32_t length);

    KVMutexLock m_lock;
    KVATUString m_name;
    KVATUString m_directory;
    KVATUString m_firstTag;
    KVATUString m_secondTag;
    std::unique_ptr<std::ofstream> m_file;
    int32_t m_day = 99;  // day of the month of the open file; 99 before the first
};

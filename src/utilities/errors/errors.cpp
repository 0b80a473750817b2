/*
 * Builds error texts, stores them in error records and low-level exceptions, and passes records to
 * an application log. Values are appended by making a new text each time, and the result is stored
 * in a record of level, code and text. A logged exception first completes that record, then calls
 * an installed writer from its constructor body, on the constructing thread. The log and its
 * writer are process-wide atomic pointers shared by all such constructors, and until both are set,
 * records are built but written nowhere. The low-level exceptions bypass this path and carry just
 * one text pointer with an ownership flag.
 */
#include "utilities/errors/errors.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

// Returns a new[] array that the caller must free with delete[]; null stays null, so a missing
// text remains distinct from an empty one.
char* duplicate(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // The extra byte holds the terminating zero, so "abc" takes 4 bytes.
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// The application error log and the way records reach it. Set once, before
// the message-flow threads start; read by every thread that builds an
// exception.
std::atomic<KVATUErrLog*> errLog{nullptr};
std::atomic<KVATUException::ErrLogWriter> errLogWriter{nullptr};

// The format must match T as passed through a variadic call, because it arrives as a runtime
// pointer. The left text is copied, never changed.
template <typename T>
KVATUErrStr appendFormatted(const KVATUErrStr& left, const char* format, T value)
{
    // Large enough for every integer, "%e" of any double and "%f" of any float.
    char buffer[64];
    // snprintf returns the length it wanted to write, or a negative value on failure. Appending 42
    // with "%u" gives n = 2 and adds two characters; a failure adds nothing, and the cap of 63
    // keeps the append inside the buffer. The longest "%f" of a float takes 47 characters: sign,
    // 39 digits, point and 6 decimals.
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    std::string text(left.Description());
    if (n > 0)
        text.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
    return KVATUErrStr(text.c_str());
}

KVATUErrStr appendText(const KVATUErrStr& left, const char* right)
{
    std::string text(left.Description());
    if (right != nullptr)
        text.append(right);
    return KVATUErrStr(text.c_str());
}

}  // namespace

// ---- KVATUXmsg family ----

KVATUXmsg::KVATUXmsg() : m_text(nullptr), m_owned(false) {}

// Without copy, the caller's text must outlive this object. A null text is never marked as owned,
// whatever copy says.
KVATUXmsg::KVATUXmsg(const char* text, bool copy)
    : m_text(copy ? duplicate(text) : text), m_owned(copy && text != nullptr)
{
}

KVATUXmsg::KVATUXmsg(const KVATUXmsg& other)
    : std::exception(other), m_text(duplicate(other.m_text)), m_owned(other.m_text != nullptr)
{
}

KVATUXmsg::~KVATUXmsg()
{
    if (m_owned)
        delete[] m_text;
}

void KVATUXmsg::SetText(const char* text, bool copy)
{
    // The duplicate is made before the old text is freed, so with copy true the new text may be
    // the current one, and a failed allocation leaves the object unchanged.
    const char* next = copy ? duplicate(text) : text;
    if (m_owned)
        delete[] m_text;
    m_text = next;
    m_owned = copy && text != nullptr;
}

const char* KVATUXmsg::what() const noexcept { return m_text != nullptr ? m_text : ""; }

const char* KVATUXmsg::why() const { return m_text; }

const char* KVATUXmsg::getText() const { return m_text; }

const char* KVATUXmsg::GetText() const { return m_text; }

KVATUErrorMsg::KVATUErrorMsg() = default;
KVATUErrorMsg::KVATUErrorMsg(const char* text, bool copy) : KVATUXmsg(text, copy) {}
KVATUErrorMsg::~KVATUErrorMsg() = default;

KVTHRError::KVTHRError(const char* text) : KVATUXmsg(text, false) {}
KVTHRError::~KVTHRError() = default;

KVThreadError::KVThreadError(const char* text) : KVTHRError(text) {}
KVThreadError::~KVThreadError() = default;

KVMutexError::KVMutexError(const char* text) : KVTHRError(text) {}
KVMutexError::~KVMutexError() = default;

KVConditionError::KVConditionError(const char* text) : KVTHRError(text) {}
KVConditionError::~KVConditionError() = default;

KVTHRClosedException::KVTHRClosedException(const char* text) : KVTHRError(text) {}
KVTHRClosedException::~KVTHRClosedException() = default;

KVHashKeyError::KVHashKeyError(const char* text) : KVATUXmsg(text, false) {}
KVHashKeyError::~KVHashKeyError() = default;

// ---- Error texts ----

KVATUErrDescription::~KVATUErrDescription() = default;

KVATUErrStr::KVATUErrStr() = default;

// A std::string must not be built from a null pointer, hence the substitution.
KVATUErrStr::KVATUErrStr(const char* text) : m_text(text != nullptr ? text : "") {}

KVATUErrStr::KVATUErrStr(char c) : m_text(1, c) {}

KVATUErrStr::KVATUErrStr(const KVATUErrStr& other) : KVATUErrDescription(), m_text(other.Description()) {}

KVATUErrStr& KVATUErrStr::operator=(const KVATUErrStr& other)
{
    if (this != &other)
        m_text = other.Description();
    return *this;
}

KVATUErrStr::~KVATUErrStr() = default;

// The pointer refers to this object's own string and is valid only until the object is assigned to
// or destroyed.
const char* KVATUErrStr::Description() const { return m_text.c_str(); }

const char* KVATUErrStr::data() const { return m_text.c_str(); }

std::ostream& operator<<(std::ostream& os, const KVATUErrStr& s) { return os << s.Description(); }

KVATUErrStr operator+(const KVATUErrStr& left, unsigned int right) { return appendFormatted(left, "%u", right); }

KVATUErrStr operator+(const KVATUErrStr& left, int right) { return appendFormatted(left, "%d", right); }

KVATUErrStr operator+(const KVATUErrStr& left, unsigned short right) { return left + static_cast<unsigned int>(right); }

KVATUErrStr operator+(const KVATUErrStr& left, short right) { return left + static_cast<int>(right); }

KVATUErrStr operator+(const KVATUErrStr& left, long right) { return appendFormatted(left, "%ld", right); }

KVATUErrStr operator+(const KVATUErrStr& left, unsigned long right) { return appendFormatted(left, "%lu", right); }

KVATUErrStr operator+(const KVATUErrStr& left, long long right) { return appendFormatted(left, "%lld", right); }

KVATUErrStr operator+(const KVATUErrStr& left, unsigned long long right)
{
    return appendFormatted(left, "%llu", right);
}

KVATUErrStr operator+(const KVATUErrStr& left, char right)
{
    std::string text(left.Description());
    text.push_back(right);
    // The result is rebuilt from a C string, which ends at the first zero, so appending a zero
    // character adds nothing.
    return KVATUErrStr(text.c_str());
}

// Appended as a character, not a number: the value 65 adds "A".
KVATUErrStr operator+(const KVATUErrStr& left, unsigned char right) { return left + static_cast<char>(right); }

KVATUErrStr operator+(const KVATUErrStr& left, char* right) { return appendText(left, right); }

KVATUErrStr operator+(const KVATUErrStr& left, const char* right) { return appendText(left, right); }

KVATUErrStr operator+(const KVATUErrStr& left, const KVATUErrStr& right)
{
    return appendText(left, right.Description());
}

// A separate overload gives floats fixed notation: 1.5f adds "1.500000", while the double 1.5 adds
// "1.500000e+00".
KVATUErrStr operator+(const KVATUErrStr& left, float right)
{
    return appendFormatted(left, "%f", static_cast<double>(right));
}

KVATUErrStr operator+(const KVATUErrStr& left, double right) { return appendFormatted(left, "%e", right); }

// ---- Error records ----

KVATUErr::KVATUErr() : m_level(INFORMATION), m_code(0) {}

KVATUErr::KVATUErr(ErrorLevel level, const char* text) : m_level(level), m_code(0), m_text(text) {}

KVATUErr::KVATUErr(ErrorLevel level, const KVATUErrStr& text) : m_level(level), m_code(0), m_text(text) {}

KVATUErr::KVATUErr(int code, ErrorLevel level, const char* text) : m_level(level), m_code(code), m_text(text) {}

KVATUErr::KVATUErr(int code, ErrorLevel level, const KVATUErrStr& text) : m_level(level), m_code(code), m_text(text) {}

KVATUErr::KVATUErr(const KVATUErr& other) = default;

KVATUErr& KVATUErr::operator=(const KVATUErr& other)
{
    m_code = other.m_code;
    m_text = other.m_text;
    m_level = other.m_level;
    return *this;
}

KVATUErr::~KVATUErr() = default;

const char* KVATUErr::GetText() const { return m_text.Description(); }

int KVATUErr::GetError() const { return m_code; }

KVATUErr::ErrorLevel KVATUErr::GetErrorLevel() const { return m_level; }

const char* KVATUErr::GetErrorLevelText() const
{
    switch (m_level) {
    case DEBUG: return "[DBG]";
    case INFORMATION: return "[INF]";
    case WARNING: return "[WRN]";
    case ERROR: return "[ERR]";
    case FATAL: return "[FAT]";
    }
    // Reached only by a value outside the enumeration, such as a level cast from the integer 7.
    return "[???]";
}

const char* KVATUErr::GetErrorLevelDescription(ErrorLevel level)
{
    switch (level) {
    case DEBUG: return "DEBUG";
    case INFORMATION: return "INFORMATION";
    case WARNING: return "WARNING";
    case ERROR: return "ERROR";
    case FATAL: return "FATAL";
    }
    return "UNKNOWN";
}

// ---- Exceptions ----

KVATUException::KVATUException() = default;

// The base is built first, so the writer sees level, code and text complete.
KVATUException::KVATUException(ErrorLevel level, const char* text) : KVATUErr(level, text) { WriteToErrLog(); }

KVATUException::KVATUException(ErrorLevel level, const KVATUErrStr& text) : KVATUErr(level, text) { WriteToErrLog(); }

KVATUException::KVATUException(int code, ErrorLevel level, const char* text) : KVATUErr(code, level, text)
{
    WriteToErrLog();
}

KVATUException::KVATUException(int code, ErrorLevel level, const KVATUErrStr& text) : KVATUErr(code, level, text)
{
    WriteToErrLog();
}

// Copying does not call the writer, so an exception copied while being thrown or caught is not
// recorded again.
KVATUException::KVATUException(const KVATUException& other) = default;

KVATUException& KVATUException::operator=(const KVATUException& other)
{
    KVATUErr::operator=(other);
    return *this;
}

KVATUException::~KVATUException() = default;

void KVATUException::Report(int code, ErrorLevel level, const char* text)
{
    // Constructing the local object does the reporting; it is destroyed on return and nothing is
    // thrown.
    KVATUException record(code, level, text);
    (void)record;
}

void KVATUException::Report(int code, ErrorLevel level, const KVATUErrStr& text)
{
    KVATUException record(code, level, text);
    (void)record;
}

// Only the address is kept, so the log must outlive every later exception built with a text.
void KVATUException::SetErrLog(KVATUErrLog& log) { errLog.store(&log, std::memory_order_release); }

void KVATUException::SetErrLogWriter(ErrLogWriter writer) { errLogWriter.store(writer, std::memory_order_release); }

void KVATUException::WriteToErrLog()
{
    // The log is loaded before the writer, the reverse of the order in which they are installed. A
    // thread that sees the log through this acquire load therefore also sees the writer stored
    // before it. A writer must not itself construct a KVATUException with a text, as that would
    // call it again.
    KVATUErrLog* log = errLog.load(std::memory_order_acquire);
    ErrLogWriter writer = errLogWriter.load(std::memory_order_acquire);
    if (log != nullptr && writer != nullptr)
        writer(*log, *this);
}

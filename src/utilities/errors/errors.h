#pragma once
// The two families of errors of the library.
//
// KVATUErr (level, code, text) is an error record; KVATUException, derived from
// it, is the error thrown by the library's own logic and caught at the function
// interface. Constructing a KVATUException with a text also writes it to the
// application error log once one is set (SetErrLog); code that only wants an
// error on record calls KVATUException::Report. Error texts are built with
// KVATUErrStr and its operator+ family; the codes are named in error_codes.h.
//
// KVATUXmsg and its subclasses are the low-level errors of threads, locks,
// queues, dictionaries and sockets: a std::exception with one text. KVTHRError,
// its subclasses and KVHashKeyError keep the text pointer without copying, so
// they must be given string literals (a copy of any of them owns its text).
//
// Errors may be constructed on any thread; an error object itself belongs to
// the thread that holds it.

#include "platform/export.h"
#include "utilities/errors/error_codes.h"

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

class KVATUErrLog;

// Base of the low-level exceptions: one text, owned when it was copied.
class OMBX_EXPORT KVATUXmsg : public std::exception {
public:
    // Keeps text; with copy true keeps a private duplicate and owns it.
    KVATUXmsg(const char* text, bool copy);
    // Always duplicates the text into an owned copy; a null text stays null.
    KVATUXmsg(const KVATUXmsg& other);
    ~KVATUXmsg() override;

    // what() answers an empty text rather than null; the others answer the
    // text pointer as kept.
    const char* what() const noexcept override;
    virtual const char* why() const;
    virtual const char* getText() const;
    virtual const char* GetText() const;

protected:
    // No text, not owned; the subclass sets the text afterwards (SetText).
    KVATUXmsg();
    // Replaces the text, freeing an owned one; with copy true the new text is
    // duplicated and owned.
    void SetText(const char* text, bool copy);

private:
    KVATUXmsg& operator=(const KVATUXmsg&) = delete;

    const char* m_text;
    bool m_owned;
};

// Base of the socket layer's I/O errors.
class OMBX_EXPORT KVATUErrorMsg : public KVATUXmsg {
public:
    KVATUErrorMsg(const char* text, bool copy);
    ~KVATUErrorMsg() override;

protected:
    KVATUErrorMsg();
};

// Base of the thread-library exceptions. REQUIRES: text is a string literal.
// The copy constructors of this and every subclass copy through KVATUXmsg, so
// a copy owns a duplicate of the text.
class OMBX_EXPORT KVTHRError : public KVATUXmsg {
public:
    explicit KVTHRError(const char* text);
    ~KVTHRError() override;
};

// Starting a thread failed.
class OMBX_EXPORT KVThreadError : public KVTHRError {
public:
    explicit KVThreadError(const char* text);
    ~KVThreadError() override;
};

// Creating a mutex failed.
class OMBX_EXPORT KVMutexError : public KVTHRError {
public:
    explicit KVMutexError(const char* text);
    ~KVMutexError() override;
};

// Creating a semaphore or waiting on a condition failed.
class OMBX_EXPORT KVConditionError : public KVTHRError {
public:
    explicit KVConditionError(const char* text);
    ~KVConditionError() override;
};

// A closed hand-over queue was read.
class OMBX_EXPORT KVTHRClosedException : public KVTHRError {
public:
    explicit KVTHRClosedException(const char* text);
    ~KVTHRClosedException() override;
};

// A dictionary lookup of a missing key. REQUIRES: text is a string literal.
class OMBX_EXPORT KVHashKeyError : public KVATUXmsg {
public:
    explicit KVHashKeyError(const char* text);
    ~KVHashKeyError() override;
};

// Something that describes itself as a text.
class OMBX_EXPORT KVATUErrDescription {
public:
    virtual ~KVATUErrDescription();
    // Never null.
    virtual const char* Description() const = 0;
};

// An error text, built left to right with the operator+ family.
class OMBX_EXPORT KVATUErrStr : public KVATUErrDescription {
public:
    KVATUErrStr();
    // A null text counts as empty.
    KVATUErrStr(const char* text);
    KVATUErrStr(char c);
    KVATUErrStr(const KVATUErrStr& other);
    KVATUErrStr& operator=(const KVATUErrStr& other);
    ~KVATUErrStr() override;

    const char* Description() const override;
    const char* data() const;

private:
    std::string m_text;
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATUErrStr& s);

// A new text: left followed by the right operand in text form. Integers in
// decimal, characters as themselves, float as "%f", double as "%e".
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, unsigned int right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, int right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, unsigned short right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, short right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, long right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, unsigned long right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, long long right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, unsigned long long right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, char right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, unsigned char right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, char* right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, const char* right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, const KVATUErrStr& right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, float right);
OMBX_EXPORT KVATUErrStr operator+(const KVATUErrStr& left, double right);

// An error record: level, code (0 means none) and text.
class OMBX_EXPORT KVATUErr {
public:
    enum ErrorLevel : int32_t {
        DEBUG = 0,
        INFORMATION = 1,
        WARNING = 2,
        ERROR = 3,
        FATAL = 4,
    };

    // Level INFORMATION, code 0, empty text.
    KVATUErr();
    KVATUErr(ErrorLevel level, const char* text);
    KVATUErr(ErrorLevel level, const KVATUErrStr& text);
    KVATUErr(int code, ErrorLevel level, const char* text);
    KVATUErr(int code, ErrorLevel level, const KVATUErrStr& text);
    KVATUErr(const KVATUErr& other);
    KVATUErr& operator=(const KVATUErr& other);
    virtual ~KVATUErr();

    // Never null.
    const char* GetText() const;
    int GetError() const;
    ErrorLevel GetErrorLevel() const;
    // "[DBG]", "[INF]", "[WRN]", "[ERR]", "[FAT]", or "[???]" for any other level.
    const char* GetErrorLevelText() const;
    // "DEBUG", "INFORMATION", "WARNING", "ERROR", "FATAL", or "UNKNOWN".
    static const char* GetErrorLevelDescription(ErrorLevel level);

private:
    ErrorLevel m_level;
    int32_t m_code;
    KVATUErrStr m_text;
};

// The library's error. The text constructors write the record to the
// application error log when one is set; the default and copy constructors
// write nothing.
class OMBX_EXPORT KVATUException : public KVATUErr {
public:
    // Writes a record to a log. The error log unit installs it together with
    // the log (SetErrLogWriter, then SetErrLog).
    using ErrLogWriter = void (*)(KVATUErrLog& log, KVATUErr& record);

    KVATUException();
    KVATUException(ErrorLevel level, const char* text);
    KVATUException(ErrorLevel level, const KVATUErrStr& text);
    KVATUException(int code, ErrorLevel level, const char* text);
    KVATUException(int code, ErrorLevel level, const KVATUErrStr& text);
    KVATUException(const KVATUException& other);
    KVATUException& operator=(const KVATUException& other);
    ~KVATUException() override;

    // Makes log the receiver of every exception constructed from now on. The
    // first error log calls it, before the message-flow threads start.
    static void SetErrLog(KVATUErrLog& log);
    // Installs how a record reaches the log.
    static void SetErrLogWriter(ErrLogWriter writer);

    // Puts an error on record in the application error log without throwing
    // it: the act that reports a failure the caller recovers from.
    static void Report(int code, ErrorLevel level, const char* text);
    static void Report(int code, ErrorLevel level, const KVATUErrStr& text);

private:
    // Hands this record to the error log; does nothing while no log (or no
    // writer) is set.
    void WriteToErrLog();
};

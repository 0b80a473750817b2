#pragma once
// KVATUChainedLog<Log>, the output operators shared by the logs whose handles
// forward along a chain to a final log (the error log and the transaction
// log). Each operator hands its value to Log::Put, which writes it to the
// final log under whatever lock that log needs and answers the final log (or
// the log where the chain ended), so that writes chain as on a stream.
//
// Log derives from KVATUChainedLog<Log>, defines a member template
//     template <class T> Log& Put(const T& value);
// befriends KVATUChainedLog<Log> and brings the operators in with a
// using-declaration beside its own. Its header declares the operators'
// instantiation extern and its source instantiates them once, exported, so
// callers never need Put.

#include "platform/export.h"
#include "utilities/logs/log_file.h"

#include <ios>
#include <ostream>

template <class Log>
class OMBX_EXPORT KVATUChainedLog : public KVATULog {
public:
    Log& operator<<(const char* text);
    Log& operator<<(char c);
    Log& operator<<(unsigned char c);
    Log& operator<<(unsigned int value);
    Log& operator<<(int value);
    Log& operator<<(long long value);
    Log& operator<<(unsigned long long value);
    Log& operator<<(float value);
    Log& operator<<(double value);
    Log& operator<<(std::ostream& (*manipulator)(std::ostream&));
    Log& operator<<(std::ios_base& (*manipulator)(std::ios_base&));
    Log& operator<<(std::basic_ios<char>& (*manipulator)(std::basic_ios<char>&));

protected:
    using KVATULog::KVATULog;
    KVATUChainedLog() = default;
};

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(const char* text)
{
    return static_cast<Log*>(this)->Put(text);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(char c)
{
    return static_cast<Log*>(this)->Put(c);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(unsigned char c)
{
    return static_cast<Log*>(this)->Put(c);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(unsigned int value)
{
    return static_cast<Log*>(this)->Put(value);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(int value)
{
    return static_cast<Log*>(this)->Put(value);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(long long value)
{
    return static_cast<Log*>(this)->Put(value);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(unsigned long long value)
{
    return static_cast<Log*>(this)->Put(value);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(float value)
{
    return static_cast<Log*>(this)->Put(value);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(double value)
{
    return static_cast<Log*>(this)->Put(value);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    return static_cast<Log*>(this)->Put(manipulator);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    return static_cast<Log*>(this)->Put(manipulator);
}

template <class Log>
Log& KVATUChainedLog<Log>::operator<<(std::basic_ios<char>& (*manipulator)(std::basic_ios<char>&))
{
    return static_cast<Log*>(this)->Put(manipulator);
}

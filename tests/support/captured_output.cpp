/*
 * Stands in as the console output hook and sorts the text by channel into two strings under one
 * mutex.
 */
#include "support/captured_output.h"

// m_before is declared last, so the mutex and both strings exist before the hook can be called.
KVCapturedOutput::KVCapturedOutput() : m_before(OMBXSetOutputHook(this)) {}

KVCapturedOutput::~KVCapturedOutput() { OMBXSetOutputHook(m_before); }

void KVCapturedOutput::write(OMBXOutputChannel channel, const char* text, size_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    (channel == OMBX_STANDARD_ERROR ? m_errors : m_output).append(text, size);
}

std::string KVCapturedOutput::output() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_output;
}

std::string KVCapturedOutput::errors() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_errors;
}

void KVCapturedOutput::clear()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_output.clear();
    m_errors.clear();
}

#pragma once
// Captures the library's console output for the object's life: installs an
// output hook that keeps the text of each channel, and puts the previous hook
// back at the end. Safe when the library writes from several threads.

#include "platform/console_output.h"

#include <mutex>
#include <string>

class KVCapturedOutput : public OMBXOutputHook {
public:
    KVCapturedOutput();
    ~KVCapturedOutput() override;
    KVCapturedOutput(const KVCapturedOutput&) = delete;
    KVCapturedOutput& operator=(const KVCapturedOutput&) = delete;

    void write(OMBXOutputChannel channel, const char* text, size_t size) override;

    // What was written to each channel so far.
    std::string output() const;
    std::string errors() const;
    // Forgets what was captured.
    void clear();

private:
    mutable std::mutex m_mutex;
    std::string m_output;
    std::string m_errors;
    OMBXOutputHook* m_before;
};

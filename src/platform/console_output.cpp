/*
 * Text reaches the console by two routes that meet in OMBXWriteOutput: direct calls, and the
 * shared streams, whose buffers forward whatever they are given. That function looks up the hook
 * on each write, so installing or removing one also affects streams handed out earlier. The
 * buffers hold no text themselves; flushing matters only for the standard stream behind them.
 */
#include "platform/console_output.h"

#include <atomic>
#include <iostream>
#include <new>
#include <streambuf>

namespace {

std::atomic<OMBXOutputHook*>& installedHook()
{
    static std::atomic<OMBXOutputHook*> hook{nullptr};
    return hook;
}

std::ostream& standardStream(OMBXOutputChannel channel)
{
    return channel == OMBX_STANDARD_ERROR ? std::cerr : std::cout;
}

// Unbuffered: every write goes straight on, so that the stream keeps no
// state between writers and text never waits in it.
class OutputBuffer final : public std::streambuf {
public:
    explicit OutputBuffer(OMBXOutputChannel channel) : m_channel(channel) {}

protected:
    int_type overflow(int_type c) override
    {
        // An eof argument carries no character, and returning eof would signal failure, so a
        // different value is returned.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        OMBXWriteOutput(m_channel, &one, 1);
        return c;
    }

    // Without this override a string would go through overflow one character at a time, giving the
    // hook one call per byte.
    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        if (size > 0)
            OMBXWriteOutput(m_channel, text, static_cast<size_t>(size));
        return size;
    }

    int sync() override
    {
        if (installedHook().load(std::memory_order_acquire) == nullptr)
            standardStream(m_channel).flush();
        return 0;
    }

private:
    OMBXOutputChannel m_channel;
};

// Built once and never destroyed: writers in static destructors may still
// use them, as they may use std::cout.
struct OutputStreams {
    // The buffers are declared before the streams because members are initialised in that order
    // and the streams take their addresses.
    OutputBuffer outputBuffer{OMBX_STANDARD_OUTPUT};
    OutputBuffer errorBuffer{OMBX_STANDARD_ERROR};
    std::ostream output{&outputBuffer};
    std::ostream error{&errorBuffer};
};

OutputStreams& streams()
{
    static OutputStreams* const built = new OutputStreams;
    return *built;
}

}  // namespace

OMBXOutputHook* OMBXSetOutputHook(OMBXOutputHook* hook)
{
    return installedHook().exchange(hook, std::memory_order_acq_rel);
}

void OMBXWriteOutput(OMBXOutputChannel channel, const char* text, size_t size)
{
    if (text == nullptr || size == 0)
        return;
    // The pointer is loaded once, so the null test and the call use the same hook even if another
    // thread exchanges it between them.
    if (OMBXOutputHook* hook = installedHook().load(std::memory_order_acquire)) {
        hook->write(channel, text, size);
        return;
    }
    standardStream(channel).write(text, static_cast<std::streamsize>(size));
}

std::ostream& OMBXOutputStream(OMBXOutputChannel channel)
{
    OutputStreams& s = streams();
    return channel == OMBX_STANDARD_ERROR ? s.error : s.output;
}

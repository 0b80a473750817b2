#pragma once
// The library's console output: every text the library writes to standard
// output or standard error goes through one replaceable hook. Without a hook
// the text goes to that standard stream unchanged; tests install a hook that
// captures it, the fuzz targets one that discards it.
//
// Internal to the library: nothing here is exported from the shared library
// (OMBX_INTERNAL_HEADER tells the export check so).
//
// Writing may happen on any thread; the hook is called on the writing thread
// and must take care of its own locking. Installing a hook is meant for the
// set-up of a process or a test: a hook must stay alive until it has been
// replaced and no write can still be running in it.

#include <cstddef>
#include <iosfwd>

enum OMBXOutputChannel { OMBX_STANDARD_OUTPUT = 1, OMBX_STANDARD_ERROR = 2 };

// The receiver of the library's console text.
class OMBXOutputHook {
public:
    virtual ~OMBXOutputHook() = default;
    // `size` bytes of text for the channel; a line may come in several calls.
    virtual void write(OMBXOutputChannel channel, const char* text, size_t size) = 0;
};

// Installs a hook (not owned); null restores the standard streams. Answers
// the hook that was installed before.
OMBXOutputHook* OMBXSetOutputHook(OMBXOutputHook* hook);

// Hands the text to the hook, or writes it to the channel's standard stream.
void OMBXWriteOutput(OMBXOutputChannel channel, const char* text, size_t size);

// A stream whose text goes through OMBXWriteOutput, for the writers that
// work with streams; flushing it flushes the standard stream when no hook is
// installed. The two streams live until the process ends. One stream object
// serves every thread, so writers that share it hold a lock of their own, as
// they would around std::cout.
std::ostream& OMBXOutputStream(OMBXOutputChannel channel);

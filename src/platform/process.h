#pragma once
// Running a shell command and capturing its standard output, for the
// commands that profile values name.
//
// May be called from any thread; the call blocks until the command ends.

#include "platform/export.h"

#include <cstddef>
#include <string>

// Runs command through /bin/sh and appends its standard output to output:
// every line without its line end ("\n" or "\r\n"), lines joined with
// nothing between them. Reading stops after maxBytes bytes of output (the
// command is then left to end on its closed pipe). Answers false when the
// command could not be started; its exit status is not looked at.
OMBX_EXPORT bool OMBXRunCommand(const std::string& command, std::string& output, size_t maxBytes);

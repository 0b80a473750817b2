/*
 * Drains a shell command's output into a local text first and strips line ends afterwards, so the
 * byte limit counts raw output.
 */
#include "platform/process.h"

#include <cstdio>

bool OMBXRunCommand(const std::string& command, std::string& output, size_t maxBytes)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[512];
    size_t read = 0;
    while (text.size() < maxBytes && (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, read);
    // Reads come in blocks of 512, so a limit of 600 can leave 1024 bytes here.
    if (text.size() > maxBytes)
        text.resize(maxBytes);
    ::pclose(pipe);

    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n')
            continue;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        output += c;
    }
    return true;
}

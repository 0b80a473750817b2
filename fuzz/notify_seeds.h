#pragma once
// The seeds of notify_message_fuzz: one notify of each payload kind, written
// by the library's own constructors and handed to `write` as (file name,
// input bytes).

#include <functional>
#include <string>

void NotifySeeds(const std::function<void(const char* name, const std::string& bytes)>& write);

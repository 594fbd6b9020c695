#pragma once

#include <string_view>

#include "platform/process_host.h"
#include "runtime/result.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"
#include "runtime/text_files.h"

namespace cid {

// The value of the environment variable `name`, or "" when there is none. Only the name's first
// 256 characters take part, and of those only the ones before the first "=", blank or NUL; names
// are matched with their letter case. Fails with 15 for a value longer than the longest text.
Result<Text> get_environment(StringStorage& storage, ProcessHost& host,
                             std::string_view name) noexcept;

// The command tail with its leading blanks removed; nothing else is changed.
Result<Text> get_command_tail(StringStorage& storage, ProcessHost& host) noexcept;

// Brings the process into its initial state: device failures will never stop to ask the user.
void program_start(ProcessHost& host) noexcept;

// Closes the files still open, newest first; a failing close ends the closing unreported. The
// process ends right after, with exit status 0, when the run returns to the program's main.
void program_end(TextFiles& files) noexcept;

}  // namespace cid

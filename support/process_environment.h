#pragma once

#include "support/process_host.h"
#include "support/text.h"

namespace cid {

class TextFiles;

// The value of the environment variable `name`, or "" when there is none. Only the name's first
// 256 characters take part, and of those only the ones before the first "=", blank or NUL; names
// are matched with their letter case. Raises 15 for a value longer than the longest text.
Text get_environment(ProcessHost& host, const Text& name);

// The command tail with its leading blanks removed; nothing else is changed.
Text get_command_tail(ProcessHost& host);

// Brings the process into its initial state: device failures will never stop to ask the user.
void program_start(ProcessHost& host) noexcept;

// Closes the files still open, newest first (a failing close ends the closing unreported), and
// ends the process with exit status 0. Does not return (a test host ends the run by throwing).
void program_end(TextFiles& files, ProcessHost& host);

}  // namespace cid

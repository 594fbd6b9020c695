#pragma once

#include <string>
#include <string_view>

#include "support/platform.h"

namespace cid {

// The home platform's code for the reason `error` (a GetLastError value) of a failed call. Codes 0
// to 33 are the home platform's own extended codes and pass unchanged, but for the one that Win32
// gave a meaning the home platform left reserved; the codes above 33 that need care are mapped,
// the others pass unchanged. A write that meets a full medium never gets here: it reports success
// with the bytes it wrote.
OsCode os_code_from_win32(unsigned long error) noexcept;

// The command tail in a command line as the system keeps it: the raw text after the program name,
// cut to 127 characters. A program name that begins with a quote ends at the closing quote, any
// other at the first blank or tab.
std::string command_tail_of(std::string_view command_line);

}  // namespace cid

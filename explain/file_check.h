#pragma once

#include <string_view>

namespace cid::explain {

enum class Expected { regular_file, folder };

// Why `path` cannot be what the option asks for, in the system's words ("No such file or
// directory", "Permission denied", "Is a directory"); "" when it can. Only looks at the entry and
// opens nothing that could block: a file is opened for reading, without waiting, only once it is
// known to be a regular file, and not a symbolic link to one, and is looked at again once open; a
// folder is opened to be listed.
std::string_view refusal_of(const char* path, Expected expected) noexcept;

}  // namespace cid::explain

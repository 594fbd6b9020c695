#pragma once

#include <filesystem>

namespace cid::testing {

// Removes a scratch tree and everything in it; never follows a symbolic link out of it.
void remove_tree(const std::filesystem::path& path) noexcept;

// The platform's own step before an entry is removed: gives back what a test may have taken
// away (a folder's permissions on POSIX, a read-only attribute on Windows).
void make_removable(const std::filesystem::path& path) noexcept;

}  // namespace cid::testing

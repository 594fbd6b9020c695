/*
 * Serves reads of one named file straight from a byte view, which must outlive the platform. An
 * open sets the flag and the position that positioning, reading and closing then rely on; without
 * it they fail with an invalid handle.
 */
#include "fuzz/memory_platform.h"

#include <algorithm>
#include <cstring>

namespace cid::testing {

OsCode MemoryPlatform::open_file(std::string_view name, AccessMode mode, FileHandle& handle) {
  if (name != name_) return os_code::file_not_found;
  if (mode != AccessMode::read_only) return os_code::write_protected;
  // One open at a time: a second one fails until the close and leaves the current position
  // untouched.
  if (open_) return os_code::sharing_violation;
  open_ = true;
  position_ = 0;
  handle = the_handle;
  return os_code::success;
}

OsCode MemoryPlatform::create_file(std::string_view, FileHandle&) {
  return os_code::write_protected;
}

OsCode MemoryPlatform::set_position(FileHandle handle, std::uint32_t offset) {
  if (!open_ || handle != the_handle) return os_code::invalid_handle;
  position_ = offset;
  return os_code::success;
}

OsCode MemoryPlatform::read_file(FileHandle handle, std::span<char> buffer,
                                 std::size_t& transferred) {
  transferred = 0;
  if (!open_ || handle != the_handle) return os_code::invalid_handle;
  // The end is success with nothing transferred, also after a position set past it; there the
  // subtraction below would wrap.
  if (position_ >= content_.size()) return os_code::success;
  // With 10 bytes of content, position 8 and a buffer of 4, this gives 2 and the position moves to
  // 10.
  transferred = std::min(buffer.size(), content_.size() - position_);
  std::memcpy(buffer.data(), content_.data() + position_, transferred);
  position_ += static_cast<std::uint32_t>(transferred);
  return os_code::success;
}

OsCode MemoryPlatform::write_file(FileHandle, std::span<const char>, std::size_t& transferred) {
  transferred = 0;
  return os_code::write_protected;
}

OsCode MemoryPlatform::truncate_file(FileHandle) { return os_code::write_protected; }

OsCode MemoryPlatform::close_file(FileHandle handle) {
  if (!open_ || handle != the_handle) return os_code::invalid_handle;
  open_ = false;
  return os_code::success;
}

OsCode MemoryPlatform::find_first(std::string_view pattern, SearchScope, FileSearch& search,
                                  std::string& name) {
  search = {};
  // The pattern is compared as a plain name, so wildcards have no special meaning.
  if (pattern != name_) return os_code::file_not_found;
  name = name_;
  return os_code::success;
}

OsCode MemoryPlatform::find_next(FileSearch&, std::string&) { return os_code::no_more_files; }

OsCode MemoryPlatform::delete_file(std::string_view) { return os_code::write_protected; }

OsCode MemoryPlatform::rename_file(std::string_view, std::string_view) {
  return os_code::write_protected;
}

}  // namespace cid::testing

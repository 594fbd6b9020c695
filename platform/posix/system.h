#pragma once

// What the parts of the POSIX platform share: the code of a failed call, calls made again after a
// signal, paths as the system takes them, and what an entry is.
#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/folder_names.h"
#include "platform/platform.h"
#include "runtime/byte_views.h"

namespace cid::posix {

// The longest path, folder and name, the platform takes; a longer one is a path not found.
constexpr std::size_t longest_path = 512;

// The home platform's code for the reason `error` (an errno value) of a failed call. EINTR never
// gets here (interrupted calls are made again), nor do a write's ENOSPC, EDQUOT and EFBIG (a write
// that meets a full medium or the size limit reports success with the bytes it wrote).
OsCode os_code_from_errno(int error) noexcept;

inline OsOutcome failure_of_last_call() noexcept {
  return OsOutcome::system_failure(os_code_from_errno(errno), errno);
}

// Makes a call again for as long as a signal interrupts it.
template <class Call>
auto retrying(Call call) noexcept {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// A write that meets a full medium, or the process's limit on file size, ends short.
inline bool write_cannot_grow(int error) noexcept {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

inline constexpr std::uint32_t permission_bits = 0777;

// Names that begin with "." are what this system hides, as the home platform hides files that
// carry its hidden attribute.
inline bool is_hidden(std::string_view name) noexcept { return name.starts_with('.'); }

inline EntryKind kind_of_type(unsigned char type) noexcept {
  switch (type) {
    case DT_REG:
      return EntryKind::file;
    case DT_DIR:
      return EntryKind::folder;
    case DT_LNK:
      return EntryKind::link;
    case DT_UNKNOWN:
      return EntryKind::unknown;
    default:
      return EntryKind::special;
  }
}

inline EntryKind kind_of_mode(mode_t mode) noexcept {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::special;
}

// A regular file of one name. One with a second name may be another file's, a link planted to have
// it read or written in its place; a medium that counts no links reports none, so only a count
// above one tells.
inline bool is_file_of_one_name(const struct stat& status) noexcept {
  return S_ISREG(status.st_mode) && status.st_nlink <= 1;
}

inline FileIdentity identity_of(const struct stat& status) noexcept {
  return {.device = static_cast<std::uint64_t>(status.st_dev),
          .number = static_cast<std::uint64_t>(status.st_ino)};
}

// A path as the system takes it: NUL-terminated, at most longest_path bytes.
class Path {
 public:
  // The folder's path and a name in it; false when the whole is too long.
  bool join(std::string_view folder, std::string_view name) noexcept {
    length_ = 0;
    const bool needs_separator = !folder.empty() && folder.back() != '/';
    if (folder.size() + needs_separator + name.size() > longest_path) return false;
    append(folder);
    if (needs_separator) append("/");
    append(name);
    return true;
  }
  const char* c_str() noexcept {
    bytes_[length_] = '\0';
    return bytes_.data();
  }
  std::string_view view() const noexcept { return {bytes_.data(), length_}; }

 private:
  void append(std::string_view part) noexcept {
    length_ += copy_bytes(part, bytes_.data() + length_);
  }
  std::array<char, longest_path + 1> bytes_;
  std::size_t length_ = 0;
};

struct SplitName {
  std::string_view folder;  // "" for the current folder
  std::string_view leaf;
};

inline SplitName split_name(std::string_view name) noexcept {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, name};
  return {slash == 0 ? first_bytes(name, 1) : first_bytes(name, slash),
          bytes_from(name, slash + 1)};
}

}  // namespace cid::posix

#include "explain/file_check.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace cid::explain {

std::string_view refusal_of(const char* path, Expected expected) noexcept {
  struct stat status;
  if (::stat(path, &status) != 0) return std::strerror(errno);
  if (expected == Expected::folder) {
    if (!S_ISDIR(status.st_mode)) return std::strerror(ENOTDIR);
#ifndef _WIN32
    DIR* const folder = ::opendir(path);
    if (folder == nullptr) return std::strerror(errno);
    ::closedir(folder);
#endif
    return {};
  }
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(status.st_mode)) return "Not a regular file";
#ifndef _WIN32
  // The filter reads no file through a symbolic link; the system refuses such an open so.
  if (::lstat(path, &status) != 0) return std::strerror(errno);
  if (S_ISLNK(status.st_mode)) return std::strerror(ELOOP);
  // Nor from a folder that a symbolic link names: the filter opens the file's folder so too.
  if (const char* const slash = std::strrchr(path, '/'); slash != nullptr) {
    std::array<char, 4096> folder{};
    std::size_t length = static_cast<std::size_t>(slash - path);
    while (length > 1 && path[length - 1] == '/') --length;
    if (length > 0 && length < folder.size()) {
      std::memcpy(folder.data(), path, length);
      if (::lstat(folder.data(), &status) == 0 && S_ISLNK(status.st_mode)) {
        return std::strerror(ELOOP);
      }
    }
  }
#endif
#ifdef _WIN32
  std::FILE* const file = std::fopen(path, "rb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
#else
  // Opened without waiting and looked at again: a pipe put under the name since the looks above
  // holds nothing up.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  ::close(fd);
  if (!regular) return "Not a regular file";
#endif
  return {};
}

}  // namespace cid::explain

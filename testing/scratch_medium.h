#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/scratch_folder.h"

namespace cid::testing {

// A small tmpfs mounted in the scratch folder (as root), which is the current directory while it
// lives.
class ScratchMedium {
 public:
  ScratchMedium(const ScratchFolder& folder, const std::string& options)
      : folder_(folder), path_(std::filesystem::path(folder.path()) / "MEDIUM") {
    std::filesystem::create_directory(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      refusal_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    std::filesystem::current_path(path_);
  }
  ~ScratchMedium() {
    if (!mounted_) return;
    std::error_code ignored;
    std::filesystem::current_path(folder_.path(), ignored);
    if (::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  }
  ScratchMedium(const ScratchMedium&) = delete;
  ScratchMedium& operator=(const ScratchMedium&) = delete;

  // Why the medium could not be mounted; "" when it is.
  const std::string& refusal() const noexcept { return refusal_; }
  const std::filesystem::path& path() const noexcept { return path_; }

  bool make_read_only() {
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  const ScratchFolder& folder_;
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace cid::testing

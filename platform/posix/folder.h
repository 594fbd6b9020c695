#pragma once

// The folders the POSIX platform works in, and what a name names in one.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/folder_names.h"
#include "platform/node_turn.h"
#include "platform/posix/platform.h"
#include "platform/posix/system.h"

namespace cid {

// A look at an entry of a folder that file_size made, kept for the rename that follows it in a
// run, which would otherwise look at the entry again. Any change the platform makes to the entry
// forgets it.
struct KeptLook {
  std::array<char, FileSearch::longest_name> spelling{};
  std::size_t length = 0;  // 0: nothing kept
  struct stat status {};

  bool holds(std::string_view name) const noexcept {
    return length != 0 && name == std::string_view(spelling.data(), length);
  }
  void keep(std::string_view name, const struct stat& seen) noexcept {
    length = 0;
    if (name.empty() || name.size() > spelling.size()) return;
    name.copy(spelling.data(), name.size());
    length = name.size();
    status = seen;
  }
  void forget(std::string_view name) noexcept {
    if (holds(name)) length = 0;
  }
};

// A folder this platform works in, held open for its passes and its lock folders.
struct PosixPlatform::Folder {
  enum class Listing { not_opened, opened, unopenable };

  // As this platform spells it, written up to path_length; "" = the current one.
  std::array<char, posix::longest_path> path_bytes;
  std::size_t path_length = 0;
  int fd = -1;  // -1 when not open
  // unopenable: names go to the system as they stand.
  Listing listing = Listing::not_opened;
  // The descriptor the folder was first opened through, kept for its lock folders once a turn is
  // taken; -1 for the current folder, which is reached as it stands.
  int anchor = -1;
  bool passed = false;  // whether a pass has been made, so that another one starts over
  // Whether the kernel renamed without replacing here: it decides the folder's names itself, so
  // that a lock folder is deleted where it stands (PosixNodeLock::delete_in_place).
  bool kernel_decides_names = false;
  using Turns = FolderTurns<PosixNodeLock>;
  Turns turns;
  FolderNames names;
  KeptLook kept_look;
  Folder* next = nullptr;
  // Whether a user other than the process's may change its entries; false only where a run as
  // root saw that the folder is root's and no one else may write it.
  bool others_may_change = true;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;

  std::string_view path() const noexcept { return {path_bytes.data(), path_length}; }
  // Learns the folder's device and inode once; false when they cannot be told.
  bool identify() noexcept {
    if (!identified && fd >= 0) {
      struct stat status;
      if (::fstat(fd, &status) != 0) return false;
      device = status.st_dev;
      inode = status.st_ino;
      identified = true;
    }
    return identified;
  }
  // Whether the kept names answer for the folder; otherwise the system is asked name by name. A
  // file system that matches letter case itself (FAT) is passed over all the same: telling it
  // apart would cost every run a call, and the pass finds one spelling there.
  bool listed() const noexcept { return fd >= 0; }
};

// What a name names: its folder, what the folder holds under it, and how to name it to the system:
// by the folder's descriptor and the spelling, so that no folder of the path can be changed for a
// link between the look and the call, or by the whole path when the folder has no descriptor.
struct PosixPlatform::Located {
  Folder* folder = nullptr;
  std::string_view leaf;
  NameMatch match;
  posix::Path path;    // the folder's path and match.spelling
  int dir = AT_FDCWD;  // the folder's descriptor, or the current folder's for the whole path
  posix::Path at;      // match.spelling in `dir`, or the whole path

  // Names the entry `spelling` of the folder to the system; false when the path is too long.
  bool aim_at(std::string_view spelling) noexcept {
    if (!path.join(folder->path(), spelling)) return false;
    dir = folder->fd >= 0 ? folder->fd : AT_FDCWD;
    at = path;
    if (folder->fd >= 0) at.join({}, spelling);
    return true;
  }
};

}  // namespace cid

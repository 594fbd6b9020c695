// The turns of the POSIX platform: a run takes the turn of a node's names before it lists their
// folder, and gives it back at the end (node_turn.h).
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/folder.h"
#include "platform/posix/system.h"

namespace cid {

void PosixPlatform::end_turns() noexcept {
  for (Folder* folder = folders_; folder != nullptr; folder = folder->next) {
    folder->turns.give_back(turn_times, [&](PosixNodeLock& lock) {
      lock.delete_in_place(folder->kernel_decides_names);
    });
  }
}

// Takes the turn of the names that share the base of `leaf`, the first time a name of that base
// is asked for, and after that answers whether the run may still act in it. The lock folder is made
// in the folder as it was opened, so that no link is followed to it. A folder opened before the
// turn is listed again, through a descriptor opened in the turn: some file systems list through a
// descriptor only what the folder held when it was opened. A run as root gives the lock folder the
// folder's owner and group, so that the folder's owner can take over a turn it left.
OsOutcome PosixPlatform::take_turn_of(Folder& folder, std::string_view leaf) noexcept {
  if (turns_ == NodeTurns::not_taken) return os_code::success;
  bool too_long = false;
  NodeTurn* const turn = folder.turns.find_or_add(leaf, too_long);
  if (turn == nullptr) return too_long ? os_code::path_not_found : os_code::insufficient_memory;
  const InTurn step = Folder::Turns::enter(*turn, turn_times, [&] {
    if (folder.fd >= 0) {
      if (folder.anchor < 0) {
        folder.anchor = folder.fd;
      } else {
        ::close(folder.fd);
      }
      folder.fd = -1;
      folder.listing = Folder::Listing::not_opened;
      folder.passed = false;
      folder.names.forget();
    }
    turn->lock.name(folder.anchor, turn->name());
  });
  if (step == InTurn::acts) return os_code::success;
  if (step == InTurn::refused) {
    // A create that failed for its own reason fails the call with it.
    const int error = turn->lock.failure();
    return error != 0 ? OsOutcome::system_failure(posix::os_code_from_errno(error), error)
                      : os_code::lock_violation;
  }
  if (OsOutcome failed = open_listing(folder); !failed.ok()) return failed;
  if (turn->turn.outcome == TurnOutcome::held && folder.fd >= 0 && ::getauxval(AT_EUID) == 0) {
    struct stat status;
    if (::fstat(folder.fd, &status) == 0) {
      folder.others_may_change = status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
      if (status.st_uid != 0 || status.st_gid != ::getauxval(AT_EGID)) {
        turn->lock.give_owner(status.st_uid, status.st_gid);
      }
    }
  }
  return os_code::success;
}

}  // namespace cid

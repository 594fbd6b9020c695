// The turns of the POSIX platform: a run takes the turn of a node's names before it lists their
// folder, and gives it back at the end (node_turn.h).
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>

#include "platform/posix/folder.h"
#include "platform/posix/system.h"

namespace cid {

void PosixPlatform::end_turns() noexcept {
  for (Folder* folder = folders_; folder != nullptr; folder = folder->next) {
    for (NodeTurn* turn = folder->turns; turn != nullptr; turn = turn->next) {
      turn->lock.delete_in_place(folder->kernel_decides_names);
      give_back_turn(turn->lock, turn->turn, turn_times);
    }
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
  std::array<char, 260> lock_name;
  std::size_t lock_name_length = 0;
  if (!lock_name_for(leaf, lock_name, lock_name_length)) return os_code::path_not_found;
  const std::string_view name(lock_name.data(), lock_name_length);
  NodeTurn* turn = folder.turn_named(name);
  if (turn == nullptr) {
    turn = new (std::nothrow) NodeTurn;
    if (turn == nullptr) return os_code::insufficient_memory;
    turn->lock_name = lock_name;
    turn->lock_name_length = lock_name_length;
    turn->next = folder.turns;
    folder.turns = turn;
  }
  if (!turn->to_be_taken()) {
    return acts_in_turn(turn->lock, turn->turn, turn_times) ? os_code::success
                                                            : os_code::lock_violation;
  }
  if (folder.fd >= 0) {
    if (folder.anchor < 0) {
      folder.anchor = folder.fd;
    } else {
      ::close(folder.fd);
    }
    folder.fd = -1;
    folder.listing = Folder::Listing::not_opened;
    folder.passed = false;
    folder.names = FolderNames{};
  }
  turn->lock.name(folder.anchor, name);
  turn->turn = take_turn(turn->lock, turn_times);
  if (turn->turn.outcome == TurnOutcome::refused) {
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

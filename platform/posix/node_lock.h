#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/node_turn.h"

namespace cid {

// A node's lock on this system: a folder, made with mkdir, which follows no link, mode 0777 less
// what the process's mask takes away, as files take 0666 less it: whoever may change the node's
// files may write a claim into it, into the file CLAIM, and every run can look at it.
class PosixNodeLock final : public NodeLock {
 public:
  static constexpr std::size_t longest_name = longest_lock_name;

  // The lock folder `name` in the folder open as `folder` (-1 for the current folder). False when
  // the name is too long.
  bool name(int folder, std::string_view name) noexcept;

  Made make() noexcept override;
  Seen look(LockLook& look) noexcept override;
  bool write_claim(const LockLook& expected, const TurnClaim& claim) noexcept override;
  bool holds_claim(const TurnClaim* claim) noexcept override;
  void remove() noexcept override;
  // The process and the clocks.
  TurnClaim new_claim() noexcept override;
  std::int64_t now_ms() noexcept override;
  void pause_ms(std::int64_t milliseconds) noexcept override;

  // Whether the lock folder is deleted where it stands when the turn is given back: where the
  // kernel decides the folder's names itself (it renames without replacing), no client can see
  // the folder half deleted. Elsewhere it is renamed to the name given back (its last letter
  // '~') and deleted there.
  void delete_in_place(bool in_place) noexcept { in_place_ = in_place; }
  // Gives the lock folder this run made another owner and group, where the medium has them.
  void give_owner(uid_t owner, gid_t group) noexcept;
  // Why the last mkdir failed, when it failed for no reason that `make` names.
  int failure() const noexcept { return failure_; }

 private:
  int folder_ = -1;
  std::array<char, longest_name + 1> name_{};
  std::array<char, longest_name + 7> claim_path_{};
  std::array<char, longest_name + 1> given_back_{};
  bool in_place_ = false;
  int failure_ = 0;
};

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/node_turn.h"

namespace cid {

// A node's lock on Windows: a folder, made with CreateDirectory, which a share client passes on to
// the server; a claim on it is written into the file CLAIM in it, and it is renamed before it is
// deleted. A link or a file under its name is no lock.
class WindowsNodeLock final : public NodeLock {
 public:
  static constexpr std::size_t longest_path = 520;

  // The lock folder's path. False when it is too long.
  bool name(std::string_view path) noexcept;

  Made make() noexcept override;
  Seen look(LockLook& look) noexcept override;
  bool write_claim(const LockLook& expected, const TurnClaim& claim) noexcept override;
  bool holds_claim(const TurnClaim* claim) noexcept override;
  void remove() noexcept override;
  // The process and the clocks.
  TurnClaim new_claim() noexcept override;
  std::int64_t now_ms() noexcept override;
  void pause_ms(std::int64_t milliseconds) noexcept override;

  // Why the last CreateDirectory failed, when it failed for no reason that `make` names.
  unsigned long failure() const noexcept { return failure_; }

 private:
  std::array<char, longest_path + 1> path_{};
  std::array<char, longest_path + 7> claim_path_{};
  std::array<char, longest_path + 1> given_back_{};  // its last letter '~'
  std::array<char, longest_path + 7> given_back_claim_{};
  unsigned long failure_ = 0;
};

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "support/node_turn.h"

namespace cid {

// A node's lock file on Windows: made with an exclusive create and closed at once, so that its
// deletion takes effect for every client at once; a link or a folder under its name is no lock
// file.
class WindowsLockFile final : public LockFile {
 public:
  static constexpr std::size_t longest_path = 520;

  // False when the path is too long.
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

  // Why the last exclusive create failed, when it failed for no reason that `make` names.
  unsigned long failure() const noexcept { return failure_; }

 private:
  std::array<char, longest_path + 1> path_{};
  unsigned long failure_ = 0;
};

}  // namespace cid

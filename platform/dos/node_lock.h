#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/node_turn.h"
#include "platform/platform.h"

namespace cid {

class DosPlatform;

// A node's lock on MS-DOS: a folder, made with 39h, which a network redirector passes on to the
// server whole, as the other systems make theirs; a claim on it is written into the file CLAIM in
// it, and it is renamed before it is deleted. A file or a device under its name is no lock. DOS
// stamps entries to 2 seconds, less than the time a turn stands unchanged before it is stale, so
// that a claim or a lock made again within a stamp still changes the look within the wait. The
// clock is DOS's time of day (2Ch), read again until it moves for a pause.
class DosNodeLock final : public NodeLock {
 public:
  static constexpr std::size_t longest_path = 127;

  // The lock folder's path, on `platform`. False when it, or its claim file's, is too long.
  bool name(DosPlatform& platform, std::string_view path) noexcept;

  Made make() noexcept override;
  Seen look(LockLook& look) noexcept override;
  bool write_claim(const LockLook& expected, const TurnClaim& claim) noexcept override;
  bool holds_claim(const TurnClaim* claim) noexcept override;
  void remove() noexcept override;
  // The program's PSP, the date and time, and the BIOS's tick count.
  TurnClaim new_claim() noexcept override;
  std::int64_t now_ms() noexcept override;
  void pause_ms(std::int64_t milliseconds) noexcept override;

  // Why the last 39h failed, when it failed for no reason that `make` names; success otherwise.
  OsCode failure() const noexcept { return failure_; }

 private:
  using Path = std::array<char, longest_path + 1>;
  // What a name search tells of an entry.
  struct Found {
    std::uint32_t attribute = 0;
    std::uint32_t stamp = 0;  // time and date
    std::uint32_t size = 0;
  };

  // One DOS call with `ax` that names `path` in DS:DX.
  OsOutcome call_on(std::uint16_t ax, const char* path) noexcept;
  OsOutcome find(const char* path, std::uint16_t attributes, Found& found) noexcept;
  void delete_lock_folder(const char* path, const char* claim_path) noexcept;

  DosPlatform* platform_ = nullptr;
  Path path_{};
  Path claim_path_{};
  Path given_back_{};  // its last letter '~'
  Path given_back_claim_{};
  // The time of day last read, and the days passed since the first reading.
  std::uint32_t last_of_day_ms_ = 0;
  std::int64_t days_ms_ = 0;
  OsCode failure_ = OsCode::success;
};

}  // namespace cid

#pragma once

// A dry run's reading of a folder in memory, for the tests.
#include <cstdint>

#include "explain/dry_run.h"
#include "platform/platform.h"

namespace cid::explain {

// One platform for every attempt, which keeps nothing of a folder's names, and a clock that moves
// as far as the dry run waits.
class MemoryFolderReading final : public FolderReading {
 public:
  explicit MemoryFolderReading(Platform& platform) noexcept : platform_(platform) {}
  Platform& fresh_platform() noexcept override {
    ++attempts;
    return platform_;
  }
  std::int64_t now_ms() noexcept override { return clock_ms; }
  void pause_ms(std::int64_t milliseconds) noexcept override { clock_ms += milliseconds; }

  std::int64_t clock_ms = 0;
  int attempts = 0;

 private:
  Platform& platform_;
};

}  // namespace cid::explain

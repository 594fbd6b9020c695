#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "support/integer.h"
#include "support/platform.h"
#include "support/runtime_error.h"
#include "support/testing/error_raised_by.h"
#include "support/testing/fault_injecting_platform.h"
#include "support/testing/scratch_folder.h"
#include "support/text_files.h"

namespace cid::testing {

// Text files over a fresh scratch folder (the current directory), on the system platform behind a
// double that can make chosen calls fail.
class TextFilesTest : public ::testing::Test {
 protected:
  // The number the next platform call will get, to aim a fault at it.
  std::size_t next_call() const { return platform.calls() + 1; }

  std::size_t calls_of(PlatformCall kind) const {
    return static_cast<std::size_t>(
        std::count_if(platform.log().begin(), platform.log().end(),
                      [kind](const auto& logged) { return logged.call == kind; }));
  }

  bool is_open(Integer file_number) const {
    return std::any_of(
        files.channel_list().begin(), files.channel_list().end(),
        [file_number](const FileChannel& channel) { return channel.file_number == file_number; });
  }

  ScratchFolder folder;
  FaultInjectingPlatform platform{system_platform()};
  TextFiles files{platform};
};

}  // namespace cid::testing

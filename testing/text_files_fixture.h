#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/integer.h"
#include "runtime/string_storage.h"
#include "runtime/text_files.h"
#include "testing/fault_injecting_platform.h"
#include "testing/memory_platform.h"
#include "testing/test_memory.h"

namespace cid::testing {

// Text files over a medium in memory, behind a double that can make chosen calls fail, with text
// storage whose memory a test can cut off.
class TextFilesTest : public ::testing::Test {
 protected:
  // The number the next platform call will get, to aim a fault at it.
  std::size_t next_call() const { return platform.calls() + 1; }

  // The numbers open now, newest first.
  std::vector<Integer> open_numbers() const {
    std::vector<Integer> numbers;
    for (const FileChannel* channel = files.newest_channel(); channel != nullptr;
         channel = channel->older) {
      numbers.push_back(channel->file_number);
    }
    return numbers;
  }

  // The calls made since call `first` (counted from 1), in order.
  std::vector<PlatformCall> calls_from(std::size_t first) const {
    std::vector<PlatformCall> made;
    for (std::size_t i = first - 1; i < platform.calls(); ++i)
      made.push_back(platform.log()[i].call);
    return made;
  }

  MemoryPlatform medium;
  FaultInjectingPlatform platform{medium};
  TestMemory memory{64};
  StringStorage storage{memory};
  TextFiles files{platform, storage};
};

}  // namespace cid::testing

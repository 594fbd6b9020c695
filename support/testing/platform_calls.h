#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/platform.h"

namespace cid::testing {

// Creates a file through the platform and writes `content` into it; the first failure's code.
inline OsCode create_with(Platform& platform, std::string_view name, std::string_view content) {
  FileHandle handle = 0;
  if (const OsCode code = platform.create_file(name, handle)) return code;
  std::size_t transferred = 0;
  const OsCode code = platform.write_file(handle, content, transferred);
  platform.close_file(handle);
  return code;
}

// The code of opening an existing file; a file opened is closed again at once.
inline OsCode open_code(Platform& platform, std::string_view name, AccessMode mode) {
  FileHandle handle = 0;
  const OsCode code = platform.open_file(name, mode, handle);
  if (code == os_code::success) platform.close_file(handle);
  return code;
}

// The code of creating (or opening for writing) a file; a file opened is closed again at once.
inline OsCode create_code(Platform& platform, std::string_view name) {
  FileHandle handle = 0;
  const OsCode code = platform.create_file(name, handle);
  if (code == os_code::success) platform.close_file(handle);
  return code;
}

// The content of a file, read through the platform; "code N" when a call fails.
inline std::string content_of(Platform& platform, std::string_view name) {
  FileHandle handle = 0;
  if (const OsCode code = platform.open_file(name, AccessMode::read_only, handle)) {
    return "code " + std::to_string(code);
  }
  std::string content;
  std::array<char, 4096> buffer;
  for (std::size_t got = 1; got != 0;) {
    if (const OsCode code = platform.read_file(handle, buffer, got)) {
      platform.close_file(handle);
      return "code " + std::to_string(code);
    }
    content.append(buffer.data(), got);
  }
  platform.close_file(handle);
  return content;
}

// Every name a search gives, sorted, each followed by "\n"; the search's own code when it gives
// none. A search that has given its last name keeps answering "no more files".
inline std::string found(Platform& platform, std::string_view pattern, SearchScope scope) {
  FileSearch search;
  const OsCode code = platform.find_first(pattern, scope, search);
  if (code != os_code::success) return "code " + std::to_string(code);
  std::vector<std::string> names;
  do {
    names.emplace_back(search.name());
  } while (platform.find_next(search) == os_code::success);
  EXPECT_EQ(platform.find_next(search), os_code::no_more_files);
  EXPECT_EQ(search.state, nullptr) << "a search that ended still holds its state";
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& each : names) all += each + '\n';
  return all;
}

}  // namespace cid::testing

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

// Every name a search gives, sorted, each followed by "\n"; the search's own code when it gives
// none. A search that has given its last name keeps answering "no more files".
inline std::string found(Platform& platform, std::string_view pattern, SearchScope scope) {
  FileSearch search;
  std::string name;
  const OsCode code = platform.find_first(pattern, scope, search, name);
  if (code != os_code::success) return "code " + std::to_string(code);
  std::vector<std::string> names;
  do {
    names.push_back(name);
  } while (platform.find_next(search, name) == os_code::success);
  EXPECT_EQ(platform.find_next(search, name), os_code::no_more_files);
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& each : names) all += each + '\n';
  return all;
}

}  // namespace cid::testing

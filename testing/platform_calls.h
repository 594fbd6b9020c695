#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace cid {

// A failed call in a test's message: the call, its names, its code, the device error and the
// system's own reason.
inline void PrintTo(const OsOutcome& outcome, std::ostream* os) {
  if (outcome.call()) *os << call_name(*outcome.call());
  if (!outcome.name().empty()) *os << " \"" << outcome.name() << "\"";
  if (!outcome.new_name().empty()) *os << " to \"" << outcome.new_name() << "\"";
  *os << (outcome.call() ? ": " : "") << "code " << static_cast<int>(outcome.code());
  if (outcome.device_error()) *os << ", device error " << +*outcome.device_error();
  if (outcome.system_error() != 0) {
#ifdef _WIN32
    *os << ", system error " << outcome.system_error();
#else
    *os << ", " << std::strerror(outcome.system_error());
#endif
  }
}

inline std::ostream& operator<<(std::ostream& os, const OsOutcome& outcome) {
  PrintTo(outcome, &os);
  return os;
}

}  // namespace cid

namespace cid::testing {

inline std::string code_text(const OsOutcome& outcome) {
  return "code " + std::to_string(static_cast<int>(outcome.code()));
}

// Creates a file through the platform and writes `content` into it; the first failure's code.
inline OsOutcome create_with(Platform& platform, std::string_view name, std::string_view content) {
  FileHandle handle = 0;
  if (const OsOutcome created = platform.create_file(name, handle); !created.ok()) return created;
  std::size_t transferred = 0;
  const OsOutcome written = platform.write_file(handle, content, transferred);
  static_cast<void>(platform.close_file(handle));
  return written;
}

// The code of opening an existing file; a file opened is closed again at once.
inline OsOutcome open_code(Platform& platform, std::string_view name, AccessMode mode) {
  FileHandle handle = 0;
  const OsOutcome opened = platform.open_file(name, mode, handle);
  if (opened.call_succeeded()) static_cast<void>(platform.close_file(handle));
  return opened;
}

// The code of creating (or opening for writing) a file; a file opened is closed again at once.
inline OsOutcome create_code(Platform& platform, std::string_view name) {
  FileHandle handle = 0;
  const OsOutcome created = platform.create_file(name, handle);
  if (created.call_succeeded()) static_cast<void>(platform.close_file(handle));
  return created;
}

// The content of a file, read through the platform; "code N" when a call fails.
inline std::string content_of(Platform& platform, std::string_view name) {
  FileHandle handle = 0;
  if (const OsOutcome opened = platform.open_file(name, AccessMode::read_only, handle);
      !opened.ok()) {
    return code_text(opened);
  }
  std::string content;
  std::array<char, 4096> buffer;
  for (std::size_t got = 1; got != 0;) {
    if (const OsOutcome read = platform.read_file(handle, buffer, got); !read.ok()) {
      static_cast<void>(platform.close_file(handle));
      return code_text(read);
    }
    content.append(buffer.data(), got);
  }
  static_cast<void>(platform.close_file(handle));
  return content;
}

// Every name a search gives, sorted, each followed by "\n"; the search's own code when it gives
// none. A search that has given its last name keeps answering "no more files".
inline std::string found(Platform& platform, std::string_view pattern, SearchScope scope) {
  FileSearch search;
  const OsOutcome first = platform.find_first(pattern, scope, search);
  if (!first.ok()) return code_text(first);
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

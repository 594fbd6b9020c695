#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace cid::testing {

// A --version answer as GNU tools give it: the program's name and version, a copyright line, the
// licence, that it is free software, and that there is no warranty, one a line.
inline void expect_gnu_version_notice(const std::string& answer, const std::string& program) {
  const std::regex lines[] = {
      std::regex(program + R"( [0-9]+\.[0-9]+\.[0-9]+)"),
      std::regex(R"(Copyright \(c\) [0-9]{4} .+)"),
      std::regex(R"(License [^ ]+: <https://[^ ]+>\.)"),
      std::regex(R"(This is free software: .+)"),
      std::regex(R"(There is NO WARRANTY, to the extent permitted by law\.)"),
  };
  std::istringstream shown(answer);
  std::string line;
  for (const std::regex& expected : lines) {
    ASSERT_TRUE(std::getline(shown, line)) << answer;
    EXPECT_TRUE(std::regex_match(line, expected)) << line;
  }
  EXPECT_FALSE(std::getline(shown, line)) << "more than the notice: " << answer;
}

}  // namespace cid::testing

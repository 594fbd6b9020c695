#include "support/process_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/runtime_error.h"
#include "support/string_storage.h"
#include "support/testing/error_raised_by.h"
#include "support/testing/fake_process_host.h"

namespace cid {
namespace {

std::string lookup(std::vector<std::string> environment, const std::string& name) {
  testing::FakeProcessHost host(std::move(environment), "");
  return std::string(get_environment(host, Text(name)).bytes());
}

TEST(GetEnvironment, MatchesTheWholeNameWithItsLetterCase) {
  const struct {
    std::vector<std::string> environment;
    const char* name;
    const char* value;
  } cases[] = {
      {{"TASK=2"}, "TASK", "2"},
      {{"TASK="}, "TASK", ""},
      {{"TASK"}, "TASK", ""},
      {{}, "TASK", ""},
      {{"task=2"}, "TASK", ""},
      {{"TASKS=1", "TASK=2"}, "TASK", "2"},
      {{"TASK=1", "TASK=2"}, "TASK", "1"},
      {{"TASK= 2 "}, "TASK", " 2 "},
      {{"TASK =2"}, "TASK", "=2"},
      {{"TASK=a=b"}, "TASK", "a=b"},
      {{"TASK=2"}, "TASK=X", "2"},
      {{"TASK=2"}, "TASK X", "2"},
      {{"TASK=2", "=3"}, "", ""},
      {{"TASK=2"}, " TASK", ""},
      {{"TAS=1", "TASK=2"}, "TASK", "2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup(c.environment, c.name), c.value) << "name '" << c.name << "'";
  }
}

TEST(GetEnvironment, KeepsEveryByteOfTheValue) {
  const std::string value("\x01\xFF\x82 \t\x1A", 6);
  EXPECT_EQ(lookup({"TASK=" + value}, "TASK"), value);
}

TEST(GetEnvironment, UsesOnlyTheFirst256CharactersOfTheName) {
  const std::string long_name(256, 'N');
  EXPECT_EQ(lookup({long_name + "=1"}, long_name + "EXTRA"), "1");
}

TEST(GetEnvironment, RaisesTextTooLongForAValuePastTheLongestText) {
  testing::FakeProcessHost host({"TASK=" + std::string(16367, 'v')}, "");
  EXPECT_EQ(testing::error_raised_by([&] { get_environment(host, Text("TASK")); }),
            error::text_too_long);
}

TEST(GetCommandTail, RemovesOnlyLeadingBlanks) {
  const struct {
    const char* tail;
    const char* result;
  } cases[] = {
      {"", ""}, {"   s", "s"}, {" S ", "S "}, {"\tS", "\tS"}, {"   ", ""}, {" \"a b\" ", "\"a b\" "},
  };
  for (const auto& c : cases) {
    testing::FakeProcessHost host({}, c.tail);
    EXPECT_EQ(std::string(get_command_tail(host).bytes()), c.result) << "'" << c.tail << "'";
  }
}

}  // namespace
}  // namespace cid

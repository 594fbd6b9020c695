#include "runtime/process_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime_error.h"
#include "runtime/string_storage.h"
#include "testing/memory_platform.h"
#include "testing/test_memory.h"
#include "testing/test_process_host.h"

namespace cid {
namespace {

class ProcessEnvironment : public ::testing::Test {
 protected:
  // The variable's value; "error N" when the lookup fails.
  std::string lookup(std::vector<std::string> environment, std::string_view name) {
    testing::TestProcessHost host(std::move(environment));
    const Result<Text> value = get_environment(storage, host, name);
    if (!value.ok()) return "error " + std::to_string(value.error_number());
    return std::string(value->bytes());
  }

  testing::TestMemory memory;
  StringStorage storage{memory};
};

TEST_F(ProcessEnvironment, GetEnvironmentMatchesTheWholeNameWithItsLetterCase) {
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
  EXPECT_EQ(lookup({"TASK=2"}, std::string_view("TASK\0X", 6)), "2") << "NUL ends the name";
  EXPECT_EQ(storage.live_texts(), 0u);
}

TEST_F(ProcessEnvironment, GetEnvironmentKeepsEveryByteOfTheValue) {
  const std::string value("\x01\xFF\x82 \t\x1A", 6);
  EXPECT_EQ(lookup({"TASK=" + value}, "TASK"), value);
}

TEST_F(ProcessEnvironment, GetEnvironmentUsesOnlyTheFirst256CharactersOfTheName) {
  const std::string long_name(256, 'N');
  EXPECT_EQ(lookup({long_name + "=1"}, long_name + "EXTRA"), "1");
}

TEST_F(ProcessEnvironment, GetEnvironmentFailsForAValuePastTheLongestTextOrWithoutStorage) {
  EXPECT_EQ(lookup({"TASK=" + std::string(16366, 'v')}, "TASK"), std::string(16366, 'v'));
  EXPECT_EQ(lookup({"TASK=" + std::string(16367, 'v')}, "TASK"), "error 15");
  memory.fail_request(1);
  EXPECT_EQ(lookup({"TASK=2"}, "TASK"), "error 7");
}

TEST_F(ProcessEnvironment, GetCommandTailRemovesOnlyLeadingBlanks) {
  const struct {
    const char* tail;
    const char* result;
  } cases[] = {
      {"", ""},       {"   s", "s"}, {" S ", "S "},
      {"\tS", "\tS"}, {"   ", ""},   {" \"a b\" ", "\"a b\" "},
  };
  for (const auto& c : cases) {
    testing::TestProcessHost host({}, c.tail);
    EXPECT_EQ(get_command_tail(storage, host)->bytes(), c.result) << "'" << c.tail << "'";
  }
}

TEST_F(ProcessEnvironment, ProgramStartAndEndSetTheProcessUpAndCloseWhatIsOpen) {
  testing::TestProcessHost host;
  program_start(host);
  EXPECT_EQ(host.midway_stop_settings, 1);

  testing::MemoryPlatform medium;
  medium.write("IN.TXT", "x\r\n");
  TextFiles files(medium, storage);
  ASSERT_TRUE(files.open_input("IN.TXT", 1, 128).ok());
  ASSERT_TRUE(files.open_output("OUT.TXT", 2).ok());
  ASSERT_TRUE(files.write_line(2, "y").ok());
  program_end(files);
  EXPECT_EQ(files.newest_channel(), nullptr);
  EXPECT_EQ(medium.open_handles(), 0u);
  EXPECT_EQ(medium.read("OUT.TXT"), "y\r\n");
  EXPECT_EQ(storage.live_texts(), 0u);
}

}  // namespace
}  // namespace cid

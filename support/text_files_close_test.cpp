#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/string_storage.h"
#include "support/text.h"
#include "support/text_files.h"
#include "support/text_files_fixture.h"

namespace cid {
namespace {

using testing::error_raised_by;
using testing::PlatformCall;
using CloseTest = testing::TextFilesTest;

TEST_F(CloseTest, ClosingANumberThatIsNotOpenDoesNothing) {
  files.close_file(1);
  files.open_output(Text("OUT.TXT"), 1);
  files.close_file(1);
  const std::size_t calls_after_first_close = platform.calls();
  files.close_file(1);
  EXPECT_EQ(platform.calls(), calls_after_first_close);
  EXPECT_EQ(calls_of(PlatformCall::close_file), 1u);
}

TEST_F(CloseTest, AnOutputFileIsCutAtItsPositionAndNothingIsAdded) {
  files.open_output(Text("OUT.TXT"), 1);
  files.write_line(1, Text("ab"));
  files.close_file(1);
  EXPECT_EQ(platform.log()[platform.calls() - 2].call, PlatformCall::truncate_file);
  EXPECT_EQ(folder.read("OUT.TXT"), "ab\r\n");
}

TEST_F(CloseTest, AFailingCloseStillClosesTheNumberAndReportsTheFirstFailure) {
  const struct {
    const char* what;
    std::optional<OsCode> truncate_failure;
    std::optional<OsCode> close_failure;
    int error_number;
  } cases[] = {
      {"truncate fails", os_code::write_protected, std::nullopt, 70},
      {"close fails", std::nullopt, os_code::invalid_handle, 51},
      {"both fail", os_code::write_protected, os_code::invalid_handle, 70},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.what);
    files.open_output(Text("OUT.TXT"), 1);
    const std::size_t live_before = string_storage().live_texts();
    if (failing.truncate_failure) platform.fail_call(next_call(), *failing.truncate_failure);
    if (failing.close_failure) platform.fail_call(next_call() + 1, *failing.close_failure);
    const std::size_t closes_before = calls_of(PlatformCall::close_file);
    EXPECT_EQ(error_raised_by([&] { files.close_file(1); }), failing.error_number);
    EXPECT_FALSE(is_open(1));
    EXPECT_EQ(calls_of(PlatformCall::close_file), closes_before + 1);
    EXPECT_EQ(string_storage().live_texts(), live_before - 1);
  }

  folder.write("IN.TXT", "x");
  files.open_input(Text("IN.TXT"), 2, 128);
  platform.record_device_error_on(next_call(), 12);
  EXPECT_EQ(error_raised_by([&] { files.close_file(2); }), 57);
  EXPECT_FALSE(is_open(2));
  EXPECT_EQ(platform.log().back().call, PlatformCall::close_file);
}

TEST_F(CloseTest, CloseAllClosesNewestFirstAndStopsAtAFailingClose) {
  folder.write("IN.TXT", "x");
  files.open_input(Text("IN.TXT"), 1, 128);
  files.open_input(Text("IN.TXT"), 2, 128);
  files.open_input(Text("IN.TXT"), 3, 128);
  // The closes of 3 and then 2; the second fails.
  platform.fail_call(next_call() + 1, os_code::invalid_handle);
  EXPECT_EQ(error_raised_by([&] { files.close_all_files(); }), 51);
  ASSERT_EQ(files.channel_list().size(), 1u);
  EXPECT_EQ(files.channel_list().front().file_number, 1);

  files.close_all_files();
  EXPECT_TRUE(files.channel_list().empty());
  EXPECT_EQ(calls_of(PlatformCall::close_file), 3u);
}

TEST_F(CloseTest, DestroyingTheFilesReleasesTheRecordsWithoutClosingAnything) {
  folder.write("IN.TXT", "x");
  const std::size_t live_before = string_storage().live_texts();
  {
    TextFiles other(platform);
    other.open_input(Text("IN.TXT"), 1, 128);
    other.open_output(Text("OUT.TXT"), 2);
  }
  EXPECT_EQ(string_storage().live_texts(), live_before);
  EXPECT_EQ(calls_of(PlatformCall::close_file), 0u);
}

}  // namespace
}  // namespace cid

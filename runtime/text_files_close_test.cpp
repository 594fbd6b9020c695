#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "runtime/text_files.h"
#include "testing/text_files_fixture.h"

namespace cid {
namespace {

using CloseTest = testing::TextFilesTest;

TEST_F(CloseTest, ClosingANumberThatIsNotOpenDoesNothing) {
  EXPECT_TRUE(files.close_file(1).ok());
  ASSERT_TRUE(files.open_output("OUT.TXT", 1).ok());
  EXPECT_TRUE(files.close_file(1).ok());
  const std::size_t calls_after_first_close = platform.calls();
  EXPECT_TRUE(files.close_file(1).ok());
  EXPECT_EQ(platform.calls(), calls_after_first_close);
  EXPECT_EQ(platform.calls_of(PlatformCall::close_file), 1u);
}

TEST_F(CloseTest, AnOutputFileIsCutAtItsPositionAndNothingIsAdded) {
  ASSERT_TRUE(files.open_output("OUT.TXT", 1).ok());
  EXPECT_TRUE(files.write_line(1, "ab").ok());
  EXPECT_TRUE(files.close_file(1).ok());
  EXPECT_EQ(platform.log()[platform.calls() - 2].call, PlatformCall::truncate_file);
  EXPECT_EQ(medium.read("OUT.TXT"), "ab\r\n");
  EXPECT_EQ(medium.open_handles(), 0u);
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
    ASSERT_TRUE(files.open_output("OUT.TXT", 1).ok());
    if (failing.truncate_failure) platform.fail_call(next_call(), *failing.truncate_failure);
    if (failing.close_failure) platform.fail_call(next_call() + 1, *failing.close_failure);
    const std::size_t closes_before = platform.calls_of(PlatformCall::close_file);
    EXPECT_EQ(files.close_file(1).error_number(), failing.error_number);
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(platform.calls_of(PlatformCall::close_file), closes_before + 1);
    EXPECT_EQ(storage.live_texts(), 0u);
    EXPECT_EQ(medium.open_handles(), 0u);
  }

  medium.write("IN.TXT", "x");
  ASSERT_TRUE(files.open_input("IN.TXT", 2, 128).ok());
  platform.record_device_error_on(next_call(), 12);
  EXPECT_EQ(files.close_file(2).error_number(), 57);
  EXPECT_FALSE(files.is_open(2));
  EXPECT_EQ(platform.log().back().call, PlatformCall::close_file);
}

TEST_F(CloseTest, CloseAllClosesNewestFirstAndStopsAtAFailingClose) {
  medium.write("IN.TXT", "x");
  for (const Integer number : {1, 2, 3}) ASSERT_TRUE(files.open_input("IN.TXT", number, 128).ok());
  // The closes of 3 and then 2; the second fails.
  platform.fail_call(next_call() + 1, os_code::invalid_handle);
  EXPECT_EQ(files.close_all_files().error_number(), 51);
  EXPECT_EQ(open_numbers(), (std::vector<Integer>{1}));

  EXPECT_TRUE(files.close_all_files().ok());
  EXPECT_EQ(open_numbers(), (std::vector<Integer>{}));
  EXPECT_EQ(platform.calls_of(PlatformCall::close_file), 3u);
  EXPECT_EQ(medium.open_handles(), 0u);
}

TEST_F(CloseTest, DestroyingTheFilesReleasesTheRecordsWithoutClosingAnything) {
  medium.write("IN.TXT", "x");
  {
    TextFiles other(platform, storage);
    ASSERT_TRUE(other.open_input("IN.TXT", 1, 128).ok());
    ASSERT_TRUE(other.open_output("OUT.TXT", 2).ok());
  }
  EXPECT_EQ(storage.live_texts(), 0u);
  EXPECT_EQ(platform.calls_of(PlatformCall::close_file), 0u);
}

}  // namespace
}  // namespace cid

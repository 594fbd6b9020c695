#include "testing/fault_injecting_platform.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "testing/memory_platform.h"
#include "testing/platform_calls.h"

namespace cid::testing {
namespace {

class FaultInjectingPlatformTest : public ::testing::Test {
 protected:
  MemoryPlatform medium;
  FaultInjectingPlatform platform{medium};
};

TEST_F(FaultInjectingPlatformTest, LogsEveryCallWithItsNamesAndCountsTheBytes) {
  ASSERT_EQ(create_with(platform, "A.TXT", "hello"), os_code::success);
  EXPECT_EQ(content_of(platform, "A.TXT"), "hello");
  ASSERT_EQ(platform.rename_file("A.TXT", "B.TXT"), os_code::success);

  std::vector<std::string> seen;
  for (const auto& call : platform.log()) {
    seen.push_back(std::string(call_name(call.call)) + " " + call.name + " " + call.new_name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"create_file A.TXT ", "write_file  ", "close_file  ",
                                            "open_file A.TXT ", "read_file  ", "read_file  ",
                                            "close_file  ", "rename_file A.TXT B.TXT"}));
  EXPECT_EQ(platform.calls(), 8u);
  EXPECT_EQ(platform.calls_of(PlatformCall::read_file), 2u);
  EXPECT_EQ(platform.bytes_written(), 5u);
  EXPECT_EQ(platform.bytes_read(), 5u);
  EXPECT_EQ(medium.read("B.TXT"), "hello");
}

TEST_F(FaultInjectingPlatformTest, AFailedCallIsNotPassedOnButAFailedCloseIs) {
  medium.write("KEEP.TXT", "x");
  platform.fail_call(1, os_code::access_denied);
  EXPECT_EQ(platform.delete_file("KEEP.TXT"), os_code::access_denied);
  EXPECT_EQ(medium.read("KEEP.TXT"), "x");

  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("NEW.TXT", handle), os_code::success);
  platform.fail_call(3, os_code::general_failure);
  EXPECT_EQ(platform.close_file(handle), os_code::general_failure);
  EXPECT_EQ(medium.open_handles(), 0u) << "the handle was closed all the same";
}

TEST_F(FaultInjectingPlatformTest, FailsEveryCallOfAKindUntilTheFaultsAreCleared) {
  medium.write("A.TXT", "");
  platform.fail_every(PlatformCall::find_first, os_code::path_not_found);
  FileSearch search;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(platform.find_first("*.TXT", SearchScope::ordinary_files, search),
              os_code::path_not_found);
  }
  EXPECT_EQ(platform.delete_file("A.TXT"), os_code::success);
  platform.clear_faults();
  EXPECT_EQ(platform.find_first("*.*", SearchScope::any_entry, search), os_code::file_not_found);
}

TEST_F(FaultInjectingPlatformTest, RecordsADeviceErrorWhateverTheCallGives) {
  medium.write("A.TXT", "x");
  platform.record_device_error_on(1, 2);
  platform.record_device_error_on(2, 0);
  const OsOutcome deleted = platform.delete_file("A.TXT");
  EXPECT_TRUE(deleted.call_succeeded());
  EXPECT_EQ(deleted.device_error(), DeviceCode{2});
  EXPECT_EQ(medium.read("A.TXT"), std::nullopt);

  const OsOutcome missing = platform.delete_file("A.TXT");
  EXPECT_EQ(missing.code(), os_code::file_not_found);
  EXPECT_EQ(missing.device_error(), DeviceCode{0});
}

TEST_F(FaultInjectingPlatformTest, AShortWritePassesOnOnlyThePartItAllows) {
  platform.short_write_on(2, 3);
  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("A.TXT", handle), os_code::success);
  std::size_t written = 0;
  EXPECT_EQ(platform.write_file(handle, std::string_view("hello"), written), os_code::success);
  EXPECT_EQ(platform.close_file(handle), os_code::success);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(platform.bytes_written(), 3u);
  EXPECT_EQ(medium.read("A.TXT"), "hel");
}

}  // namespace
}  // namespace cid::testing

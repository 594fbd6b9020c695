#include "support/testing/fault_injecting_platform.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <string>
#include <vector>

#include "support/testing/scratch_folder.h"

namespace cid::testing {
namespace {

class FaultInjectingPlatformTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  FaultInjectingPlatform platform{system_platform()};

  OsCode write_file_named(std::string_view name, std::string_view bytes, std::size_t& transferred) {
    FileHandle handle = 0;
    if (const OsCode code = platform.create_file(name, handle)) return code;
    const OsCode code = platform.write_file(handle, bytes, transferred);
    platform.close_file(handle);
    return code;
  }
};

TEST_F(FaultInjectingPlatformTest, LogsEveryCallWithItsNamesAndCountsTheBytes) {
  std::size_t written = 0;
  ASSERT_EQ(write_file_named("A.TXT", "hello", written), os_code::success);
  FileHandle handle = 0;
  ASSERT_EQ(platform.open_file("A.TXT", AccessMode::read_only, handle), os_code::success);
  std::vector<char> buffer(16);
  std::size_t read = 0;
  ASSERT_EQ(platform.read_file(handle, buffer, read), os_code::success);
  platform.close_file(handle);
  ASSERT_EQ(platform.rename_file("A.TXT", "B.TXT"), os_code::success);

  std::vector<std::string> seen;
  for (const auto& call : platform.log()) {
    seen.push_back(std::string(call_name(call.call)) + " " + call.name + " " + call.new_name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"create_file A.TXT ", "write_file  ", "close_file  ",
                                            "open_file A.TXT ", "read_file  ", "close_file  ",
                                            "rename_file A.TXT B.TXT"}));
  EXPECT_EQ(platform.calls(), 7u);
  EXPECT_EQ(platform.bytes_written(), 5u);
  EXPECT_EQ(platform.bytes_read(), 5u);
  EXPECT_EQ(folder.read("B.TXT"), "hello");
}

TEST_F(FaultInjectingPlatformTest, AFailedCallIsNotPassedOnButAFailedCloseIs) {
  folder.write("KEEP.TXT", "x");
  platform.fail_call(1, os_code::access_denied);
  EXPECT_EQ(platform.delete_file("KEEP.TXT"), os_code::access_denied);
  EXPECT_TRUE(folder.exists("KEEP.TXT"));

  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("NEW.TXT", handle), os_code::success);
  platform.fail_call(3, os_code::general_failure);
  EXPECT_EQ(platform.close_file(handle), os_code::general_failure);
#ifndef _WIN32
  EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFD), -1) << "the handle was closed all the same";
#endif
}

TEST_F(FaultInjectingPlatformTest, FailsEveryCallOfAKindUntilTheFaultsAreCleared) {
  folder.write("A.TXT", "");
  platform.fail_every(PlatformCall::find_first, os_code::path_not_found);
  FileSearch search;
  std::string name;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(platform.find_first("*.TXT", SearchScope::ordinary_files, search, name),
              os_code::path_not_found);
  }
  EXPECT_EQ(platform.delete_file("A.TXT"), os_code::success);
  platform.clear_faults();
  EXPECT_EQ(platform.find_first("*.*", SearchScope::any_entry, search, name),
            os_code::file_not_found);
}

TEST_F(FaultInjectingPlatformTest, RecordsADeviceErrorWhateverTheCallGives) {
  folder.write("A.TXT", "x");
  platform.record_device_error_on(1, 2);
  platform.record_device_error_on(2, 0);
  EXPECT_EQ(platform.delete_file("A.TXT"), os_code::success);
  EXPECT_EQ(platform.recorded_device_error(), DeviceCode{2});
  EXPECT_FALSE(folder.exists("A.TXT"));

  platform.clear_device_error();
  EXPECT_EQ(platform.delete_file("A.TXT"), os_code::file_not_found);
  EXPECT_EQ(platform.recorded_device_error(), DeviceCode{0});
}

TEST_F(FaultInjectingPlatformTest, AShortWritePassesOnOnlyThePartItAllows) {
  platform.short_write_on(2, 3);
  std::size_t written = 0;
  ASSERT_EQ(write_file_named("A.TXT", "hello", written), os_code::success);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(platform.bytes_written(), 3u);
  EXPECT_EQ(folder.read("A.TXT"), "hel");
}

}  // namespace
}  // namespace cid::testing

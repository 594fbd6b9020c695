#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/text_files.h"
#include "testing/text_files_fixture.h"

namespace cid {
namespace {

using WriteLineTest = testing::TextFilesTest;

TEST_F(WriteLineTest, WritesTheBytesAsTheyAreThenCrLf) {
  ASSERT_TRUE(files.open_output("OUT.TXT", 1).ok());
  EXPECT_TRUE(files.write_line(1, "").ok());
  EXPECT_EQ(platform.calls_of(PlatformCall::write_file), 1u);
  EXPECT_TRUE(files.write_line(1, "a\rb\nc").ok());
  EXPECT_EQ(platform.calls_of(PlatformCall::write_file), 3u);
  EXPECT_TRUE(files.write_line(1, std::string("\x1a\0\xff", 3)).ok());
  EXPECT_TRUE(files.close_file(1).ok());
  EXPECT_EQ(medium.read("OUT.TXT"), std::string("\r\na\rb\nc\r\n\x1a\0\xff\r\n", 14));
}

TEST_F(WriteLineTest, OpenOutputEmptiesALongerFileBeforeTheFirstWrite) {
  medium.write("OUT.TXT", "0123456789\r\n");
  ASSERT_TRUE(files.open_output("OUT.TXT", 1).ok());
  EXPECT_EQ(medium.read("OUT.TXT"), "");
  EXPECT_TRUE(files.write_line(1, "ab").ok());
  EXPECT_TRUE(files.close_file(1).ok());
  EXPECT_EQ(medium.read("OUT.TXT"), "ab\r\n");
}

TEST_F(WriteLineTest, OpenOutputCreatesAMissingFileUnderTheUpperCasedName) {
  ASSERT_TRUE(files.open_output("new.txt", 1).ok());
  EXPECT_TRUE(files.close_file(1).ok());
  EXPECT_EQ(medium.listing(), "NEW.TXT\n");
  EXPECT_EQ(medium.read("NEW.TXT"), "");
}

TEST_F(WriteLineTest, AFileThatCannotBeOpenedForWritingKeepsItsContent) {
  medium.write("KEEP.TXT", "content");
  medium.make_read_only("KEEP.TXT");
  EXPECT_EQ(files.open_output("KEEP.TXT", 1).error_number(), 75);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(medium.read("KEEP.TXT"), "content");
  // Never tried again in another way.
  EXPECT_EQ(platform.calls(), 1u);
}

TEST_F(WriteLineTest, RefusesANumberThatIsNotOpenForOutput) {
  EXPECT_EQ(files.write_line(1, "x").error_number(), 52);
  medium.write("IN.TXT", "x");
  ASSERT_TRUE(files.open_input("IN.TXT", 2, 128).ok());
  EXPECT_EQ(files.write_line(2, "").error_number(), 54);
  EXPECT_TRUE(files.is_open(2));
  EXPECT_EQ(platform.calls_of(PlatformCall::write_file), 0u);
  EXPECT_EQ(medium.read("IN.TXT"), "x");
}

TEST_F(WriteLineTest, AFailedWriteLeavesTheNumberOpenAndSkipsTheLineEndAfterAFailedText) {
  const struct {
    const char* what;
    std::optional<OsCode> os_code;
    std::optional<DeviceCode> device_code;
    std::optional<std::size_t> short_write;
    int error_number;
  } faults[] = {
      {"write-protected", os_code::write_protected, std::nullopt, std::nullopt, 70},
      {"write-protected, met by a write that succeeded", std::nullopt, DeviceCode{0}, std::nullopt,
       70},
      {"medium full", std::nullopt, std::nullopt, std::size_t{1}, 61},
  };
  for (const auto& fault : faults) {
    for (const bool on_the_line_end : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << fault.what << (on_the_line_end ? ", line end" : ", text"));
      ASSERT_TRUE(files.open_output("OUT.TXT", 1).ok());
      const std::size_t writes_before = platform.calls_of(PlatformCall::write_file);
      const std::size_t failing_call = next_call() + (on_the_line_end ? 1 : 0);
      if (fault.os_code) platform.fail_call(failing_call, *fault.os_code);
      if (fault.device_code) platform.record_device_error_on(failing_call, *fault.device_code);
      if (fault.short_write) platform.short_write_on(failing_call, *fault.short_write);

      EXPECT_EQ(files.write_line(1, "abc").error_number(), fault.error_number);
      EXPECT_TRUE(files.is_open(1));
      EXPECT_EQ(platform.calls_of(PlatformCall::write_file) - writes_before,
                on_the_line_end ? 2u : 1u);
      EXPECT_TRUE(files.close_file(1).ok());
    }
  }
}

}  // namespace
}  // namespace cid

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/text.h"
#include "support/text_files.h"
#include "support/text_files_fixture.h"

namespace cid {
namespace {

using testing::error_raised_by;
using testing::PlatformCall;
using WriteLineTest = testing::TextFilesTest;

TEST_F(WriteLineTest, WritesTheBytesAsTheyAreThenCrLf) {
  files.open_output(Text("OUT.TXT"), 1);
  files.write_line(1, Text());
  EXPECT_EQ(calls_of(PlatformCall::write_file), 1u);
  files.write_line(1, Text("a\rb\nc"));
  EXPECT_EQ(calls_of(PlatformCall::write_file), 3u);
  files.write_line(1, Text(std::string("\x1a\0\xff", 3)));
  files.close_file(1);
  EXPECT_EQ(folder.read("OUT.TXT"), std::string("\r\na\rb\nc\r\n\x1a\0\xff\r\n", 14));
}

TEST_F(WriteLineTest, OpenOutputEmptiesALongerFileBeforeTheFirstWrite) {
  folder.write("OUT.TXT", "0123456789\r\n");
  files.open_output(Text("OUT.TXT"), 1);
  EXPECT_EQ(folder.read("OUT.TXT"), "");
  files.write_line(1, Text("ab"));
  files.close_file(1);
  EXPECT_EQ(folder.read("OUT.TXT"), "ab\r\n");
}

TEST_F(WriteLineTest, OpenOutputCreatesAMissingFileUnderTheUpperCasedName) {
  files.open_output(Text("new.txt"), 1);
  files.close_file(1);
  EXPECT_EQ(folder.listing(), "NEW.TXT\n");
  EXPECT_EQ(folder.read("NEW.TXT"), "");
}

TEST_F(WriteLineTest, AFileThatCannotBeOpenedForWritingKeepsItsContent) {
  folder.write("KEEP.TXT", "content");
  platform.fail_every(PlatformCall::open_file, os_code::access_denied);
  EXPECT_EQ(error_raised_by([&] { files.open_output(Text("KEEP.TXT"), 1); }), 75);
  EXPECT_FALSE(is_open(1));
  EXPECT_EQ(folder.read("KEEP.TXT"), "content");
  // Never tried again in another way.
  EXPECT_EQ(platform.calls(), 1u);
}

TEST_F(WriteLineTest, RefusesANumberThatIsNotOpenForOutput) {
  EXPECT_EQ(error_raised_by([&] { files.write_line(1, Text("x")); }), 52);
  folder.write("IN.TXT", "x");
  files.open_input(Text("IN.TXT"), 2, 128);
  EXPECT_EQ(error_raised_by([&] { files.write_line(2, Text()); }), 54);
  EXPECT_TRUE(is_open(2));
  EXPECT_EQ(calls_of(PlatformCall::write_file), 0u);
  EXPECT_EQ(folder.read("IN.TXT"), "x");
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
      files.open_output(Text("OUT.TXT"), 1);
      const std::size_t writes_before = calls_of(PlatformCall::write_file);
      const std::size_t failing_call = next_call() + (on_the_line_end ? 1 : 0);
      if (fault.os_code) platform.fail_call(failing_call, *fault.os_code);
      if (fault.device_code) platform.record_device_error_on(failing_call, *fault.device_code);
      if (fault.short_write) platform.short_write_on(failing_call, *fault.short_write);

      EXPECT_EQ(error_raised_by([&] { files.write_line(1, Text("abc")); }), fault.error_number);
      EXPECT_TRUE(is_open(1));
      EXPECT_EQ(calls_of(PlatformCall::write_file) - writes_before, on_the_line_end ? 2u : 1u);
      files.close_file(1);
    }
  }
}

}  // namespace
}  // namespace cid

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/string_storage.h"
#include "support/text.h"
#include "support/text_files.h"
#include "support/text_files_fixture.h"

namespace cid {
namespace {

using testing::error_raised_by;
using testing::PlatformCall;
using ReadLineTest = testing::TextFilesTest;

struct ReadOutcome {
  std::vector<std::string> lines;
  int ended_by = 0;  // the error of the first read that failed
  int then_by = 0;   // the error of the read after that
};

// Reads lines until one read fails, then reads once more.
ReadOutcome read_to_the_end(TextFiles& files, Integer file_number) {
  constexpr int enough_reads = 20;
  ReadOutcome outcome;
  for (int read = 0; read < enough_reads && outcome.ended_by == 0; ++read) {
    outcome.ended_by =
        error_raised_by([&] { outcome.lines.emplace_back(files.read_line(file_number).bytes()); });
  }
  outcome.then_by = error_raised_by([&] { files.read_line(file_number); });
  return outcome;
}

struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;  // every read after them fails with 62
};

// The cases fix these rules: a CR ends a line and takes a directly following LF with it, so
// "abc\r\r\n" gives "abc" and an empty line. An LF without a CR before it is data, so "\n\r" gives
// the line "\n". The byte 0x1A ends the data wherever it stands. Data without a line end still
// forms a last line, but a closing CR adds no empty one. Contents with a NUL need an explicit
// length, and literals are split after \x1a so that the letters behind it are not read as hex
// digits.
const LineCase line_cases[] = {
    {"empty file", "", {}},
    {"SUB as the first byte",
     "\x1a"
     "abc\r\n",
     {}},
    {"no line end", "abc", {"abc"}},
    {"CR as the last byte", "abc\r", {"abc"}},
    {"LF after CR LF", "abc\r\n\n", {"abc", "\n"}},
    {"bare LF inside a line", "abc\ndef\r\n", {"abc\ndef"}},
    {"CR CR LF", "abc\r\r\n", {"abc", ""}},
    {"SUB ends the data",
     "abc\x1a"
     "def\r\n",
     {"abc"}},
    {"SUB right after CR", "abc\r\x1a", {"abc"}},
    {"empty lines", "\r\n\r\n", {"", ""}},
    {"LF then CR", "\n\r", {"\n"}},
    {"TAB, NUL and high bytes",
     std::string("a\tb\0c\xff\r\nz", 9),
     {std::string("a\tb\0c\xff", 6), "z"}},
    {"CR at the end of a 128-byte block",
     std::string(127, 'x') + "\r\ny",
     {std::string(127, 'x'), "y"}},
    {"line over several blocks",
     std::string(300, 'w') + "\r\n" + std::string(200, 'v'),
     {std::string(300, 'w'), std::string(200, 'v')}},
};

TEST_F(ReadLineTest, SplitsLinesAlikeWhereverTheBlocksEnd) {
  for (const LineCase& line_case : line_cases) {
    for (const Integer block_size : {1, 2, 3, 128, 16338}) {
      SCOPED_TRACE(::testing::Message() << line_case.what << ", block size " << block_size);
      folder.write("LINES.TXT", line_case.content);
      files.open_input(Text("LINES.TXT"), 1, block_size);
      const ReadOutcome outcome = read_to_the_end(files, 1);
      EXPECT_EQ(outcome.lines, line_case.lines);
      EXPECT_EQ(outcome.ended_by, 62);
      EXPECT_EQ(outcome.then_by, 62);
      files.close_file(1);
    }
  }
}

TEST_F(ReadLineTest, TakesTheLongestTextWholeAndFailsOneCharacterLater) {
  const std::string longest(StringStorage::max_text_length, 'x');
  const std::string too_long(StringStorage::max_text_length + 1, 'y');
  folder.write("LONG.TXT", longest + "\r\n" + too_long + "\r\n");
  for (const Integer block_size : {128, 16338}) {
    SCOPED_TRACE(::testing::Message() << "block size " << block_size);
    files.open_input(Text("LONG.TXT"), 1, block_size);
    EXPECT_EQ(files.read_line(1).bytes(), longest);
    EXPECT_EQ(error_raised_by([&] { files.read_line(1); }), 15);
    EXPECT_TRUE(is_open(1));
    files.close_file(1);
  }
}

TEST_F(ReadLineTest, GivesUpOnAHugeFileWithoutLineEndsAfterTheLongestText) {
  folder.write("HUGE.DAT", "");
  // Sparse: a gibibyte of NUL bytes that takes no room on the disk.
  std::filesystem::resize_file(std::filesystem::path(folder.path()) / "HUGE.DAT", 1 << 30);
  files.open_input(Text("HUGE.DAT"), 1, 128);
  EXPECT_EQ(error_raised_by([&] { files.read_line(1); }), 15);
  EXPECT_LE(platform.bytes_read(), StringStorage::max_text_length + 2 * 128);
}

TEST_F(ReadLineTest, ReadsTheFirstBlockAtOpenAndTheNextOnlyWhenItIsUsedUp) {
  folder.write("TWO.TXT", "a\r\nb\r\n");
  files.open_input(Text("TWO.TXT"), 1, 128);
  EXPECT_EQ(calls_of(PlatformCall::read_file), 1u);
  const std::size_t calls_after_open = platform.calls();
  EXPECT_EQ(files.read_line(1).bytes(), "a");
  EXPECT_EQ(files.read_line(1).bytes(), "b");
  EXPECT_EQ(platform.calls(), calls_after_open);
  EXPECT_EQ(error_raised_by([&] { files.read_line(1); }), 62);
  EXPECT_EQ(calls_of(PlatformCall::read_file), 2u);
}

TEST_F(ReadLineTest, RefusesANumberThatIsNotOpenForInput) {
  EXPECT_EQ(error_raised_by([&] { files.read_line(1); }), 52);
  files.open_output(Text("OUT.TXT"), 2);
  EXPECT_EQ(error_raised_by([&] { files.read_line(2); }), 54);
  EXPECT_TRUE(is_open(2));
  EXPECT_EQ(calls_of(PlatformCall::read_file), 0u);
}

TEST_F(ReadLineTest, AFailedRefillLeavesTheNumberOpenAndLosesNoData) {
  const struct {
    const char* what;
    std::size_t call_after_refill_start;  // 0: the set_position, 1: the read_file
    std::optional<OsCode> os_code;
    std::optional<DeviceCode> device_code;
    int error_number;
  } faults[] = {
      {"seek error", 0, OsCode{25}, std::nullopt, 72},
      {"read fault", 1, OsCode{30}, std::nullopt, 72},
      {"drive not ready met by a read that succeeded", 1, std::nullopt, DeviceCode{2}, 71},
  };
  folder.write("TWO.TXT", "ab\r\ncd\r\n");
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    files.open_input(Text("TWO.TXT"), 1, 4);
    EXPECT_EQ(files.read_line(1).bytes(), "ab");
    const std::size_t refill_start = next_call() + fault.call_after_refill_start;
    if (fault.os_code) platform.fail_call(refill_start, *fault.os_code);
    if (fault.device_code) platform.record_device_error_on(refill_start, *fault.device_code);
    EXPECT_EQ(error_raised_by([&] { files.read_line(1); }), fault.error_number);
    EXPECT_TRUE(is_open(1));
    EXPECT_EQ(files.read_line(1).bytes(), "cd");
    files.close_file(1);
  }
}

TEST_F(ReadLineTest, ExhaustedStorageForTheLineLeavesTheNumberOpen) {
  folder.write("ONE.TXT", "abc\r\n");
  files.open_input(Text("ONE.TXT"), 1, 128);
  string_storage().fail_request(1);
  EXPECT_EQ(error_raised_by([&] { files.read_line(1); }), 7);
  string_storage().fail_request(0);
  EXPECT_TRUE(is_open(1));
}

}  // namespace
}  // namespace cid

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/string_storage.h"
#include "runtime/text.h"
#include "runtime/text_files.h"
#include "testing/text_files_fixture.h"

namespace cid {
namespace {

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
    const Result<Text> line = files.read_line(file_number);
    if (line.ok()) outcome.lines.emplace_back(line->bytes());
    outcome.ended_by = line.error_number();
  }
  outcome.then_by = files.read_line(file_number).error_number();
  return outcome;
}

struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;  // every read after them fails with 62
};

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
      medium.write("LINES.TXT", line_case.content);
      ASSERT_TRUE(files.open_input("LINES.TXT", 1, block_size).ok());
      const ReadOutcome outcome = read_to_the_end(files, 1);
      EXPECT_EQ(outcome.lines, line_case.lines);
      EXPECT_EQ(outcome.ended_by, 62);
      EXPECT_EQ(outcome.then_by, 62);
      EXPECT_TRUE(files.close_file(1).ok());
      EXPECT_EQ(storage.live_texts(), 0u);
    }
  }
}

TEST_F(ReadLineTest, TakesTheLongestTextWholeAndFailsOneCharacterLater) {
  const std::string longest(StringStorage::max_text_length, 'x');
  const std::string too_long(StringStorage::max_text_length + 1, 'y');
  medium.write("LONG.TXT", longest + "\r\n" + too_long + "\r\n");
  for (const Integer block_size : {128, 16338}) {
    SCOPED_TRACE(::testing::Message() << "block size " << block_size);
    ASSERT_TRUE(files.open_input("LONG.TXT", 1, block_size).ok());
    EXPECT_EQ(files.read_line(1)->bytes(), longest);
    EXPECT_EQ(files.read_line(1).error_number(), 15);
    EXPECT_TRUE(files.is_open(1));
    EXPECT_TRUE(files.close_file(1).ok());
  }
}

TEST_F(ReadLineTest, GivesUpOnAHugeFileWithoutLineEndsAfterTheLongestText) {
  medium.write("HUGE.DAT", std::string(std::size_t{1} << 22, '\0'));
  ASSERT_TRUE(files.open_input("HUGE.DAT", 1, 128).ok());
  EXPECT_EQ(files.read_line(1).error_number(), 15);
  EXPECT_LE(platform.bytes_read(), StringStorage::max_text_length + 2 * 128);
}

TEST_F(ReadLineTest, ReadsTheFirstBlockAtOpenAndTheNextOnlyWhenItIsUsedUp) {
  medium.write("TWO.TXT", "a\r\nb\r\n");
  ASSERT_TRUE(files.open_input("TWO.TXT", 1, 128).ok());
  EXPECT_EQ(platform.calls_of(PlatformCall::read_file), 1u);
  const std::size_t calls_after_open = platform.calls();
  EXPECT_EQ(files.read_line(1)->bytes(), "a");
  EXPECT_EQ(files.read_line(1)->bytes(), "b");
  EXPECT_EQ(platform.calls(), calls_after_open);
  EXPECT_EQ(files.read_line(1).error_number(), 62);
  EXPECT_EQ(platform.calls_of(PlatformCall::read_file), 2u);
}

TEST_F(ReadLineTest, RefusesANumberThatIsNotOpenForInput) {
  EXPECT_EQ(files.read_line(1).error_number(), 52);
  ASSERT_TRUE(files.open_output("OUT.TXT", 2).ok());
  EXPECT_EQ(files.read_line(2).error_number(), 54);
  EXPECT_TRUE(files.is_open(2));
  EXPECT_EQ(platform.calls_of(PlatformCall::read_file), 0u);
}

// A read that the platform fails takes nothing from the file: the read after it gives the same
// line whole, wherever in the line the refill failed.
TEST_F(ReadLineTest, AFailedRefillLeavesTheNumberOpenAndLosesNoData) {
  const struct {
    const char* what;
    std::string content;
    std::vector<std::string> lines_before;  // read before the fault is armed
    std::size_t call_after_refill_start;    // 0: the set_position, 1: the read_file
    std::optional<OsCode> os_code;
    std::optional<DeviceCode> device_code;
    int error_number;
    std::vector<std::string> lines_after;  // then 62
  } faults[] = {
      {"seek error at a line's start", "ab\r\ncd\r\n", {"ab"}, 0, OsCode{25}, {}, 72, {"cd"}},
      {"read fault at a line's start", "ab\r\ncd\r\n", {"ab"}, 1, OsCode{30}, {}, 72, {"cd"}},
      {"drive not ready met by a read that succeeded",
       "ab\r\ncd\r\n",
       {"ab"},
       1,
       {},
       DeviceCode{2},
       71,
       {"cd"}},
      {"read fault inside a line", "abcdef\r\ngh\r\n", {}, 1, OsCode{30}, {}, 72, {"abcdef", "gh"}},
      {"read fault on the look-ahead after the CR",
       "abc\r\ndef\r\n",
       {},
       1,
       OsCode{30},
       {},
       72,
       {"abc", "def"}},
      {"seek error on the look-ahead after the CR",
       "abc\r\ndef\r\n",
       {},
       0,
       OsCode{25},
       {},
       72,
       {"abc", "def"}},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    medium.write("IN.TXT", fault.content);
    ASSERT_TRUE(files.open_input("IN.TXT", 1, 4).ok());
    for (const std::string& line : fault.lines_before) EXPECT_EQ(files.read_line(1)->bytes(), line);
    const std::size_t refill_start = next_call() + fault.call_after_refill_start;
    if (fault.os_code) platform.fail_call(refill_start, *fault.os_code);
    if (fault.device_code) platform.record_device_error_on(refill_start, *fault.device_code);
    EXPECT_EQ(files.read_line(1).error_number(), fault.error_number);
    EXPECT_TRUE(files.is_open(1));
    EXPECT_EQ(storage.live_texts(), 1u) << "only the channel's record";
    const ReadOutcome outcome = read_to_the_end(files, 1);
    EXPECT_EQ(outcome.lines, fault.lines_after);
    EXPECT_EQ(outcome.ended_by, 62);
    EXPECT_TRUE(files.close_file(1).ok());
  }
}

TEST_F(ReadLineTest, ExhaustedStorageForTheLineTakesNothingFromTheFile) {
  medium.write("ONE.TXT", "abc\r\n");
  ASSERT_TRUE(files.open_input("ONE.TXT", 1, 128).ok());
  memory.fail_request(1);
  EXPECT_EQ(files.read_line(1).error_number(), 7);
  EXPECT_TRUE(files.is_open(1));

  // Memory itself refuses the block that the room for the line needs.
  memory.set_limit(memory.held());
  EXPECT_EQ(files.read_line(1).error_number(), 7);

  memory.set_limit(memory.held() + 1);
  EXPECT_EQ(files.read_line(1)->bytes(), "abc");
}

}  // namespace
}  // namespace cid

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/string_storage.h"
#include "runtime/text.h"
#include "runtime/text_files.h"
#include "testing/text_files_fixture.h"

namespace cid {
namespace {

using OpenTest = testing::TextFilesTest;

// Both ways to open, so that every check of a name is made for each.
struct Opener {
  const char* what;
  std::function<Status(TextFiles&, std::string_view, Integer)> open;
};

const Opener openers[] = {
    {"open_input", [](TextFiles& files, std::string_view name,
                      Integer file_number) { return files.open_input(name, file_number, 128); }},
    {"open_output", [](TextFiles& files, std::string_view name,
                       Integer file_number) { return files.open_output(name, file_number); }},
};

TEST_F(OpenTest, RefusesEmptyAndWildcardNamesWithoutAskingThePlatform) {
  medium.write("A1.TXT", "x");
  for (const Opener& opener : openers) {
    for (const char* name : {"", "A*.TXT", "A?.TXT", "*", "?"}) {
      SCOPED_TRACE(::testing::Message() << opener.what << " \"" << name << "\"");
      EXPECT_EQ(opener.open(files, name, 1).error_number(), 64);
      EXPECT_FALSE(files.is_open(1));
    }
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(medium.listing(), "A1.TXT\n");
}

// A name is taken whole or not at all: its first 255 characters would name another file.
TEST_F(OpenTest, TakesNamesOfUpTo255CharactersUpperCasedAndRefusesLongerOnes) {
  const std::string stored(255, 'N');
  medium.write(stored, "found\r\n");
  for (const std::string& longer : {std::string(256, 'n'), std::string(255, 'n') + "*"}) {
    EXPECT_EQ(files.open_input(longer, 1, 128).error_number(), 64);
    EXPECT_EQ(files.open_output(longer, 1).error_number(), 64);
    EXPECT_EQ(files.entry_exists(longer).error_number(), 64);
  }
  EXPECT_EQ(platform.calls(), 0u);
  ASSERT_TRUE(files.open_input(std::string(255, 'n'), 1, 128).ok());
  EXPECT_EQ(platform.log().front().name, stored);
  EXPECT_EQ(files.read_line(1)->bytes(), "found");
}

TEST_F(OpenTest, UpperCasesOnlyTheLettersAToZ) {
  EXPECT_EQ(files.open_input("az`{@[\x82\xe4.txt", 1, 128).error_number(), 53);
  EXPECT_EQ(platform.log().front().name, "AZ`{@[\x82\xe4.TXT");
}

TEST_F(OpenTest, ChecksTheBlockSize) {
  medium.write("IN.TXT", "line\r\n");
  EXPECT_EQ(files.open_input("IN.TXT", 1, 0).error_number(), 5);
  EXPECT_EQ(files.open_input("IN.TXT", 1, -1).error_number(), 5);
  EXPECT_EQ(files.open_input("IN.TXT", 1, 16339).error_number(), 15);
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(files.newest_channel(), nullptr);
  ASSERT_TRUE(files.open_input("IN.TXT", 1, 16338).ok());
  EXPECT_EQ(files.read_line(1)->bytes(), "line");
}

TEST_F(OpenTest, PutsTheNewestChannelFirstAndRefusesANumberThatIsOpen) {
  medium.write("IN.TXT", "line\r\n");
  ASSERT_TRUE(files.open_input("IN.TXT", -1, 128).ok());
  ASSERT_TRUE(files.open_output("OUT.TXT", 32767).ok());
  ASSERT_TRUE(files.open_input("IN.TXT", 0, 1).ok());
  EXPECT_EQ(open_numbers(), (std::vector<Integer>{0, 32767, -1}));

  const std::size_t calls_before = platform.calls();
  for (const Opener& opener : openers) {
    EXPECT_EQ(opener.open(files, "OTHER.TXT", -1).error_number(), 55);
  }
  EXPECT_EQ(platform.calls(), calls_before);
  EXPECT_EQ(open_numbers().size(), 3u);
  EXPECT_EQ(files.read_line(-1)->bytes(), "line");
}

TEST_F(OpenTest, ARecordTakesTextStorageUntilItIsClosed) {
  medium.write("IN.TXT", "x");
  ASSERT_TRUE(files.open_input("IN.TXT", 1, 128).ok());
  ASSERT_TRUE(files.open_output("OUT.TXT", 2).ok());
  EXPECT_EQ(storage.live_texts(), 2u);
  EXPECT_TRUE(files.close_file(1).ok());
  EXPECT_TRUE(files.close_file(2).ok());
  EXPECT_EQ(storage.live_texts(), 0u);
}

TEST_F(OpenTest, ExhaustedStorageFailsTheOpenBeforeThePlatformIsAsked) {
  medium.write("IN.TXT", "x");
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.what);
    memory.fail_request(1);
    EXPECT_EQ(opener.open(files, "IN.TXT", 1).error_number(), 7);

    std::vector<Text> taken;
    taken.reserve(StringStorage::max_live_texts);
    while (storage.live_texts() < StringStorage::max_live_texts) {
      taken.push_back(*storage.make_text("x"));
    }
    EXPECT_EQ(opener.open(files, "IN.TXT", 1).error_number(), 14);
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(files.newest_channel(), nullptr);
}

TEST_F(OpenTest, MemoryThatGivesNoBlockFailsTheOpenBeforeThePlatformIsAsked) {
  medium.write("IN.TXT", "x");
  memory.set_limit(0);
  for (const Opener& opener : openers) {
    EXPECT_EQ(opener.open(files, "IN.TXT", 1).error_number(), 7) << opener.what;
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(files.newest_channel(), nullptr);
}

TEST_F(OpenTest, WhatIsNoRegularFileOrIsMissingIsRefusedAndNothingIsMade) {
  medium.make_folder("SUB");
  medium.make_special("PIPE");
  const std::string listing_before = medium.listing();
  const struct {
    const char* name;
    int input_error;
    int output_error;  // 0: not tried, as open_output would make the file
  } cases[] = {
      {"MISSING.TXT", 53, 0},
      {"SUB", 75, 75},
      {"PIPE", 75, 75},
      {"NOPE/X.TXT", 76, 76},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.name);
    EXPECT_EQ(files.open_input(refused.name, 1, 128).error_number(), refused.input_error);
    EXPECT_FALSE(files.is_open(1));
    EXPECT_EQ(medium.listing(), listing_before);
    if (refused.output_error != 0) {
      EXPECT_EQ(files.open_output(refused.name, 1).error_number(), refused.output_error);
      EXPECT_FALSE(files.is_open(1));
      EXPECT_EQ(medium.listing(), listing_before);
    }
  }
  EXPECT_EQ(medium.open_handles(), 0u);
}

class FailingOpenTest : public testing::TextFilesTest {
 protected:
  // Opens once without faults to learn the calls the open makes, then makes each of them fail in
  // turn, by its own result and by a device error met during a call that succeeded. `prepare` sets
  // the medium up before every open.
  void expect_every_failing_call_to_leave_the_number_closed(const std::function<void()>& prepare,
                                                            const std::function<Status()>& open) {
    prepare();
    const std::size_t learned_from = next_call();
    ASSERT_TRUE(open().ok());
    const std::vector<PlatformCall> learned = calls_from(learned_from);
    ASSERT_TRUE(files.close_file(1).ok());
    // The platform hands out a handle at the last open or create of the sequence.
    std::size_t handing_out = 0;
    for (std::size_t i = 0; i < learned.size(); ++i) {
      if (learned[i] == PlatformCall::open_file || learned[i] == PlatformCall::create_file) {
        handing_out = i;
      }
    }

    for (std::size_t k = 0; k < learned.size(); ++k) {
      for (const bool device_error : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << call_name(learned[k]) << (device_error ? ", device error" : ", failure"));
        prepare();
        const std::size_t first_call = next_call();
        if (device_error) {
          platform.record_device_error_on(first_call + k, 2);
        } else {
          platform.fail_call(first_call + k, os_code::general_failure);
        }
        EXPECT_EQ(open().error_number(), device_error ? 71 : 57);
        EXPECT_EQ(files.newest_channel(), nullptr);
        EXPECT_EQ(storage.live_texts(), 0u);
        EXPECT_EQ(medium.open_handles(), 0u);

        std::vector<PlatformCall> expected(learned.begin(), learned.begin() + k + 1);
        if (k > handing_out || (k == handing_out && device_error)) {
          expected.push_back(PlatformCall::close_file);
        }
        EXPECT_EQ(calls_from(first_call), expected);
      }
    }
  }
};

TEST_F(FailingOpenTest, AnyFailingCallOfOpenInputLeavesTheNumberClosed) {
  expect_every_failing_call_to_leave_the_number_closed(
      [&] { medium.write("IN.TXT", "abc\r\n"); },
      [&] { return files.open_input("IN.TXT", 1, 128); });
}

TEST_F(FailingOpenTest, AnyFailingCallOfOpenOutputLeavesTheNumberClosed) {
  expect_every_failing_call_to_leave_the_number_closed(
      [&] { medium.write("OLD.TXT", "abc\r\n"); }, [&] { return files.open_output("OLD.TXT", 1); });
  expect_every_failing_call_to_leave_the_number_closed(
      [&] { medium.remove("NEW.TXT"); }, [&] { return files.open_output("NEW.TXT", 1); });
}

TEST_F(OpenTest, AFailingCreateMakesNoFile) {
  platform.fail_every(PlatformCall::create_file, os_code::access_denied);
  EXPECT_EQ(files.open_output("NEW.TXT", 1).error_number(), 75);
  EXPECT_FALSE(files.is_open(1));
  EXPECT_EQ(medium.listing(), "");
}

}  // namespace
}  // namespace cid

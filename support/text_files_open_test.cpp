#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
using OpenTest = testing::TextFilesTest;

// Both ways to open, so that every check of a name is made for each.
struct Opener {
  const char* what;
  std::function<void(TextFiles&, const Text&, Integer)> open;
};

const Opener openers[] = {
    {"open_input", [](TextFiles& files, const Text& name,
                      Integer file_number) { files.open_input(name, file_number, 128); }},
    {"open_output", [](TextFiles& files, const Text& name,
                       Integer file_number) { files.open_output(name, file_number); }},
};

TEST_F(OpenTest, RefusesEmptyAndWildcardNamesWithoutAskingThePlatform) {
  folder.write("A1.TXT", "x");
  for (const Opener& opener : openers) {
    for (const char* name : {"", "A*.TXT", "A?.TXT", "*", "?"}) {
      SCOPED_TRACE(::testing::Message() << opener.what << " \"" << name << "\"");
      EXPECT_EQ(error_raised_by([&] { opener.open(files, Text(name), 1); }), 64);
      EXPECT_FALSE(is_open(1));
    }
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(folder.listing(), "A1.TXT\n");
}

TEST_F(OpenTest, UsesTheFirst255CharactersUpperCased) {
  const std::string stored(255, 'N');
  folder.write(stored, "found\r\n");
  // A wildcard after the 255th character is not part of the name.
  files.open_input(Text(std::string(255, 'n') + "*" + std::string(44, 'n')), 1, 128);
  EXPECT_EQ(platform.log().front().name, stored);
  EXPECT_EQ(files.read_line(1).bytes(), "found");
}

TEST_F(OpenTest, UpperCasesOnlyTheLettersAToZ) {
  const std::string name = "az`{@[\x82\xe4.txt";
  EXPECT_EQ(error_raised_by([&] { files.open_input(Text(name), 1, 128); }), 53);
  EXPECT_EQ(platform.log().front().name, "AZ`{@[\x82\xe4.TXT");
}

TEST_F(OpenTest, ChecksTheBlockSize) {
  folder.write("IN.TXT", "line\r\n");
  EXPECT_EQ(error_raised_by([&] { files.open_input(Text("IN.TXT"), 1, 0); }), 5);
  EXPECT_EQ(error_raised_by([&] { files.open_input(Text("IN.TXT"), 1, -1); }), 5);
  EXPECT_EQ(error_raised_by([&] { files.open_input(Text("IN.TXT"), 1, 16339); }), 15);
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_TRUE(files.channel_list().empty());
  files.open_input(Text("IN.TXT"), 1, 16338);
  EXPECT_EQ(files.read_line(1).bytes(), "line");
}

TEST_F(OpenTest, PutsTheNewestChannelFirstAndRefusesANumberThatIsOpen) {
  folder.write("IN.TXT", "line\r\n");
  files.open_input(Text("IN.TXT"), -1, 128);
  files.open_output(Text("OUT.TXT"), 32767);
  files.open_input(Text("IN.TXT"), 0, 1);
  std::vector<Integer> numbers;
  for (const FileChannel& channel : files.channel_list()) numbers.push_back(channel.file_number);
  EXPECT_EQ(numbers, (std::vector<Integer>{0, 32767, -1}));

  const std::size_t calls_before = platform.calls();
  for (const Opener& opener : openers) {
    EXPECT_EQ(error_raised_by([&] { opener.open(files, Text("OTHER.TXT"), -1); }), 55);
  }
  EXPECT_EQ(platform.calls(), calls_before);
  EXPECT_EQ(files.channel_list().size(), 3u);
  EXPECT_EQ(files.read_line(-1).bytes(), "line");
}

TEST_F(OpenTest, ARecordTakesTextStorageUntilItIsClosed) {
  folder.write("IN.TXT", "x");
  const std::size_t live_before = string_storage().live_texts();
  files.open_input(Text("IN.TXT"), 1, 128);
  files.open_output(Text("OUT.TXT"), 2);
  EXPECT_EQ(string_storage().live_texts(), live_before + 2);
  files.close_file(1);
  files.close_file(2);
  EXPECT_EQ(string_storage().live_texts(), live_before);
}

TEST_F(OpenTest, ExhaustedStorageFailsTheOpenBeforeThePlatformIsAsked) {
  folder.write("IN.TXT", "x");
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.what);
    const Text name("IN.TXT");
    string_storage().fail_request(1);
    EXPECT_EQ(error_raised_by([&] { opener.open(files, name, 1); }), 7);

    std::size_t taken = 0;
    for (; string_storage().live_texts() < StringStorage::max_live_texts; ++taken) {
      string_storage().acquire(1);
    }
    EXPECT_EQ(error_raised_by([&] { opener.open(files, name, 1); }), 14);
    for (; taken > 0; --taken) string_storage().release();
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_TRUE(files.channel_list().empty());
}

TEST_F(OpenTest, AFolderOrAMissingFileOrFolderIsRefusedAndNothingIsMade) {
  std::filesystem::create_directory(std::filesystem::path(folder.path()) / "SUB");
  const std::string listing_before = folder.listing();
  const struct {
    const char* name;
    int input_error;
    int output_error;  // 0: not tried, as open_output would make the file
  } cases[] = {
      {"MISSING.TXT", 53, 0},
      {"SUB", 75, 75},
      {"NOPE/X.TXT", 76, 76},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.name);
    EXPECT_EQ(error_raised_by([&] { files.open_input(Text(refused.name), 1, 128); }),
              refused.input_error);
    EXPECT_FALSE(is_open(1));
    EXPECT_EQ(folder.listing(), listing_before);
    if (refused.output_error != 0) {
      EXPECT_EQ(error_raised_by([&] { files.open_output(Text(refused.name), 1); }),
                refused.output_error);
      EXPECT_FALSE(is_open(1));
      EXPECT_EQ(folder.listing(), listing_before);
    }
  }
}

class FailingOpenTest : public testing::TextFilesTest {
 protected:
  // Opens once without faults to learn the calls the open makes, then makes each of them fail in
  // turn, by its own result and by a device error met during a call that succeeded. `prepare` sets
  // the folder up before every open.
  void expect_every_failing_call_to_leave_the_number_closed(const std::function<void()>& prepare,
                                                            const std::function<void()>& open) {
    prepare();
    const std::size_t learned_from = platform.calls();
    open();
    std::vector<PlatformCall> learned;
    for (std::size_t i = learned_from; i < platform.calls(); ++i) {
      learned.push_back(platform.log()[i].call);
    }
    files.close_file(1);
    // The platform hands out a handle at the last open or create of the sequence.
    std::size_t handing_out = 0;
    for (std::size_t i = 0; i < learned.size(); ++i) {
      if (learned[i] == PlatformCall::open_file || learned[i] == PlatformCall::create_file) {
        handing_out = i;
      }
    }
    const std::size_t live_before = string_storage().live_texts();

    for (std::size_t k = 0; k < learned.size(); ++k) {
      for (const bool device_error : {false, true}) {
        SCOPED_TRACE(::testing::Message() << testing::call_name(learned[k])
                                          << (device_error ? ", device error" : ", failure"));
        prepare();
        const std::size_t first_call = platform.calls();
        if (device_error) {
          platform.record_device_error_on(first_call + 1 + k, 2);
        } else {
          platform.fail_call(first_call + 1 + k, os_code::general_failure);
        }
        EXPECT_EQ(error_raised_by(open), device_error ? 71 : 57);
        EXPECT_TRUE(files.channel_list().empty());
        EXPECT_EQ(string_storage().live_texts(), live_before);

        std::vector<PlatformCall> expected(learned.begin(), learned.begin() + k + 1);
        if (k > handing_out || (k == handing_out && device_error)) {
          expected.push_back(PlatformCall::close_file);
        }
        std::vector<PlatformCall> made;
        for (std::size_t i = first_call; i < platform.calls(); ++i) {
          made.push_back(platform.log()[i].call);
        }
        EXPECT_EQ(made, expected);
      }
    }
  }
};

TEST_F(FailingOpenTest, AnyFailingCallOfOpenInputLeavesTheNumberClosed) {
  expect_every_failing_call_to_leave_the_number_closed(
      [&] { folder.write("IN.TXT", "abc\r\n"); },
      [&] { files.open_input(Text("IN.TXT"), 1, 128); });
}

TEST_F(FailingOpenTest, AnyFailingCallOfOpenOutputLeavesTheNumberClosed) {
  expect_every_failing_call_to_leave_the_number_closed(
      [&] { folder.write("OLD.TXT", "abc\r\n"); }, [&] { files.open_output(Text("OLD.TXT"), 1); });
  expect_every_failing_call_to_leave_the_number_closed(
      [&] { system_platform().delete_file("NEW.TXT"); },
      [&] { files.open_output(Text("NEW.TXT"), 1); });
}

TEST_F(OpenTest, AFailingCreateMakesNoFile) {
  platform.fail_every(PlatformCall::create_file, os_code::access_denied);
  EXPECT_EQ(error_raised_by([&] { files.open_output(Text("NEW.TXT"), 1); }), 75);
  EXPECT_FALSE(is_open(1));
  EXPECT_EQ(folder.listing(), "");
}

}  // namespace
}  // namespace cid

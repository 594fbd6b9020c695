// The DOS platform layer over a machine of the test's own, for what DOSBox never does: a device
// error met during a call (its DOS raises no critical error), refusal codes chosen at will on DOS 2
// and DOS 3 and later, and the display, which a headless session cannot show.
#include "platform/dos/platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/process_host.h"
#include "runtime/error_translation.h"

namespace cid {
namespace {

using dos::Registers;

// A machine that answers each DOS call through `answer` (success with nothing changed unless it
// says otherwise), gives the extended error it was told, records device errors on request and
// keeps a text screen for the video BIOS.
class TestMachine final : public dos::Services {
 public:
  std::uint8_t major_version = 5;
  // What 59h gives: this code, or else the code of the last call refused.
  std::optional<std::uint16_t> extended_error;
  std::function<void(Registers&)> answer = [](Registers&) {};
  // The device code the critical-error handler records during the next call of this function.
  std::map<std::uint8_t, DeviceCode> device_error_during;
  std::vector<Registers> calls;
  std::map<std::uint16_t, std::string> segments;  // memory outside the data segment

  // The screen, 80 by 25: characters and attributes, and the cursor.
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  std::vector<std::string> screen = std::vector<std::string>(rows, std::string(columns, ' '));
  std::vector<std::string> colours = std::vector<std::string>(rows, std::string(columns, '\0'));
  int cursor_row = 0;
  int cursor_column = 0;

  void dos(Registers& registers) noexcept override {
    calls.push_back(registers);
    if (registers.ah() == 0x59) {
      registers.ax = extended_error.value_or(last_refusal_);
      return;
    }
    if (const auto found = device_error_during.find(registers.ah());
        found != device_error_during.end()) {
      recorded_ = found->second;
      device_error_during.erase(found);
    }
    answer(registers);
    if (registers.carry != 0) last_refusal_ = registers.ax;
  }
  void video(Registers& registers) noexcept override {
    switch (registers.ah()) {
      case 0x0F:
        registers.ax = columns << 8 | 3;
        registers.bx = 0;
        break;
      case 0x03:
        registers.dx = static_cast<std::uint16_t>(cursor_row << 8 | cursor_column);
        break;
      case 0x02:
        cursor_row = registers.dx >> 8;
        cursor_column = registers.dx & 0xFF;
        break;
      case 0x06:
        screen.erase(screen.begin());
        screen.push_back(std::string(columns, ' '));
        colours.erase(colours.begin());
        colours.push_back(std::string(columns, static_cast<char>(registers.bx >> 8)));
        break;
      case 0x09:
        screen[cursor_row][cursor_column] = static_cast<char>(registers.al());
        colours[cursor_row][cursor_column] = static_cast<char>(registers.bx & 0xFF);
        break;
    }
  }
  std::optional<DeviceCode> take_device_error() noexcept override {
    const std::optional<DeviceCode> code = recorded_;
    recorded_.reset();
    return code;
  }
  void install_critical_error_handler() noexcept override { ++handlers_installed; }
  void copy_far(std::uint16_t segment, std::uint16_t offset, char* to,
                std::uint16_t count) noexcept override {
    std::string& memory = segments[segment];
    if (memory.size() < std::size_t{offset} + count) memory.resize(std::size_t{offset} + count);
    memory.copy(to, count, offset);
  }
  std::uint16_t psp_segment() const noexcept override { return 0x1000; }
  std::uint8_t dos_major_version() const noexcept override { return major_version; }

  int handlers_installed = 0;

 private:
  std::optional<DeviceCode> recorded_;
  std::uint16_t last_refusal_ = 0;
};

// A refusal of the call (carry set) with `code` in AX.
std::function<void(Registers&)> refusing(std::uint16_t code) {
  return [code](Registers& registers) {
    registers.ax = code;
    registers.carry = 1;
  };
}

ErrorNumber error_of_open(DosPlatform& platform) {
  FileHandle handle = 0;
  return translated(platform.open_file("DIZUR1.BAK", AccessMode::read_only, handle)).error_number();
}

TEST(DosPlatform, RefusalsTakeTheExtendedCodeFromDos3OnAndTheCallsOwnOnDos2) {
  const struct {
    std::uint8_t major_version;
    std::uint16_t code_of_the_call;
    std::uint16_t extended_error;
    ErrorNumber error_number;
  } cases[] = {
      {5, 2, 2, 53},    // file not found
      {5, 5, 32, 70},   // the call says access denied, the extended code a sharing violation
      {3, 5, 80, 75},   // a code past the table
      {5, 21, 21, 71},  // drive not ready
      {2, 2, 99, 53},   // DOS 2: the call's own code, the extended one never asked
      {2, 3, 99, 76},  {2, 21, 99, 70},  // DOS 2: every code from 19 up is a device's failure
      {2, 31, 99, 70},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE("DOS " + std::to_string(each.major_version) + ", code " +
                 std::to_string(each.code_of_the_call));
    TestMachine machine;
    machine.major_version = each.major_version;
    machine.extended_error = each.extended_error;
    machine.answer = refusing(each.code_of_the_call);
    DosPlatform platform(machine);
    EXPECT_EQ(error_of_open(platform), each.error_number);
    const bool asked_extended = machine.calls.back().ah() == 0x59;
    EXPECT_EQ(asked_extended, each.major_version >= 3);
  }
}

TEST(DosPlatform, ADeviceErrorFailsTheCallThatMetItEvenWhenDosReportsSuccess) {
  TestMachine machine;
  machine.answer = [](Registers& registers) {
    if (registers.ah() == 0x40) registers.ax = registers.cx;  // all written
  };
  DosPlatform platform(machine);
  const struct {
    DeviceCode device_code;
    ErrorNumber error_number;
  } cases[] = {{0, 70}, {2, 71}, {9, 27}, {12, 57}, {15, 51}};
  for (const auto& each : cases) {
    SCOPED_TRACE("device code " + std::to_string(each.device_code));
    machine.device_error_during[0x40] = each.device_code;
    std::size_t written = 0;
    const Status status = translated(platform.write_file(5, std::string_view("CALL"), written));
    EXPECT_EQ(status.error_number(), each.error_number);
    // The next call meets no device error.
    EXPECT_TRUE(platform.close_file(5).ok());
  }
  // A device error outranks the refusal the call reports with it.
  machine.answer = refusing(5);
  machine.device_error_during[0x3D] = 2;
  EXPECT_EQ(error_of_open(platform), 71);
}

TEST(DosPlatform, WritesOfNoBytesNeverReachDosWhereTheyWouldCutTheFile) {
  TestMachine machine;
  DosPlatform platform(machine);
  std::size_t written = 1;
  EXPECT_EQ(platform.write_file(5, {}, written), os_code::success);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(machine.calls.empty());
  EXPECT_EQ(platform.truncate_file(5), os_code::success);
  ASSERT_EQ(machine.calls.size(), 1u);
  EXPECT_EQ(machine.calls[0].ah(), 0x40);
  EXPECT_EQ(machine.calls[0].cx, 0);
}

TEST(DosPlatform, ACharacterDeviceUnderTheNameIsClosedAndRefused) {
  for (const bool create : {false, true}) {
    TestMachine machine;
    machine.answer = [](Registers& registers) {
      if (registers.ah() == 0x3D || registers.ah() == 0x3C) registers.ax = 7;
      if (registers.ax == 0x4400) registers.dx = 0x80;  // a character device
    };
    DosPlatform platform(machine);
    FileHandle handle = 0;
    const OsOutcome outcome =
        create ? platform.create_file("DIZUR1.BAT", handle)
               : platform.open_file("DIZUR1.BAT", AccessMode::write_only, handle);
    EXPECT_EQ(outcome, os_code::access_denied);
    EXPECT_EQ(machine.calls.back().ah(), 0x3E);
    EXPECT_EQ(machine.calls.back().bx, 7);
  }
}

TEST(DosPlatform, NamesDosCannotTakeAsSpelledArePathsNotFoundWithoutACall) {
  TestMachine machine;
  DosPlatform platform(machine);
  FileHandle handle = 0;
  const std::string too_long(DosPlatform::longest_name + 1, 'A');
  // DOS would cut the parts past 8.3 short: DIZUR1234.BAT would be DIZUR123.BAT.
  for (const std::string_view name :
       {std::string_view(too_long), std::string_view("A\0B", 3), std::string_view("DIZUR1234.BAT"),
        std::string_view("DIZUR1.BATX"), std::string_view("NODES\\LONGNAMES\\DIZUR1.BAT"),
        std::string_view("DIZUR.1.BAT")}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(platform.open_file(name, AccessMode::read_only, handle), os_code::path_not_found);
    EXPECT_EQ(platform.delete_file(name), os_code::path_not_found);
    EXPECT_EQ(platform.rename_file("DIZUR1.BAT", name), os_code::path_not_found);
  }
  EXPECT_TRUE(machine.calls.empty());
  std::string name;
  machine.answer = [&](Registers& registers) {
    EXPECT_EQ(static_cast<const char*>(registers.ds_dx), name);
  };
  for (const char* fitting :
       {"C:\\NODE1\\DIZUR1.BAT", "..\\DIZUR.BAK", "A:DIZUR?.*", "DIZUR12.B"}) {
    name = fitting;
    EXPECT_EQ(platform.delete_file(name), os_code::success);
  }
  EXPECT_EQ(machine.calls.size(), 4u);
}

TEST(DosPlatform, ASearchAsksForOrdinaryFilesOrEveryEntryAndPassesOverDevices) {
  TestMachine machine;
  std::vector<std::pair<std::uint8_t, std::string>> listed = {
      {0x20, "DIZUR1.BAK"}, {0x40, "NUL"}, {0x21, "DIZUR2.BAK"}};
  char* area = nullptr;
  machine.answer = [&](Registers& registers) {
    if (registers.ah() == 0x1A) area = const_cast<char*>(static_cast<const char*>(registers.ds_dx));
    if (registers.ah() != 0x4E && registers.ah() != 0x4F) return;
    if (listed.empty()) return refusing(18)(registers);
    area[0x15] = static_cast<char>(listed.front().first);
    std::snprintf(area + 0x1E, 13, "%s", listed.front().second.c_str());
    listed.erase(listed.begin());
  };
  DosPlatform platform(machine);
  FileSearch search;
  ASSERT_EQ(platform.find_first("DIZUR?.BAK", SearchScope::ordinary_files, search),
            os_code::success);
  EXPECT_EQ(machine.calls[1].cx, 0);  // no hidden or system files, no folders
  EXPECT_EQ(search.name(), "DIZUR1.BAK");
  ASSERT_EQ(platform.find_next(search), os_code::success);
  EXPECT_EQ(search.name(), "DIZUR2.BAK");
  EXPECT_EQ(platform.find_next(search), os_code::no_more_files);

  machine.calls.clear();
  static_cast<void>(platform.find_first("DIZUR1.BAT", SearchScope::any_entry, search));
  EXPECT_EQ(machine.calls[1].cx, 0x16);
}

// The PSP of the test machine at segment 1000h, its environment at 2000h.
void lay_out_process(TestMachine& machine, std::string_view tail, std::string_view environment) {
  std::string psp(256, '\0');
  psp[0x2C] = '\0';
  psp[0x2D] = environment.empty() ? '\0' : '\x20';
  psp[0x80] = static_cast<char>(tail.size());
  tail.copy(psp.data() + 0x81, tail.size());
  psp[0x81 + tail.size()] = '\r';
  machine.segments[0x1000] = psp;
  machine.segments[0x2000] = std::string(environment);
}

TEST(DosProcessHost, ReadsTheTailAndTheEnvironmentThatThePspNames) {
  TestMachine machine;
  lay_out_process(machine, " S x", std::string("COMSPEC=C:\\COMMAND.COM\0TASK=1\0task=2\0\0", 38));
  DosProcessHost host(machine);
  EXPECT_EQ(host.command_tail(), " S x");
  EXPECT_EQ(host.environment_entry(0), "COMSPEC=C:\\COMMAND.COM");
  EXPECT_EQ(host.environment_entry(1), "TASK=1");
  EXPECT_EQ(host.environment_entry(2), "task=2");
  EXPECT_EQ(host.environment_entry(3), std::nullopt);

  TestMachine bare;
  lay_out_process(bare, "", "");
  DosProcessHost bare_host(bare);
  EXPECT_EQ(bare_host.command_tail(), "");
  EXPECT_EQ(bare_host.environment_entry(0), std::nullopt);
}

TEST(DosProcessHost, TheFatalMessageGoesOnTheNextLineInLightGreyOnBlack) {
  const std::string message = "Error 241 at pgm-ctr: 12";
  for (const int row : {3, TestMachine::rows - 1}) {
    SCOPED_TRACE("cursor on row " + std::to_string(row));
    TestMachine machine;
    lay_out_process(machine, "", "");
    machine.cursor_row = row;
    machine.cursor_column = 9;
    machine.screen[row].replace(0, 9, "C:\\NODE1>");
    DosProcessHost host(machine);
    host.write_display(message);
    // The line below the prompt, scrolled up when the prompt stood on the last line.
    const int shown = std::min(row + 1, TestMachine::rows - 1);
    EXPECT_EQ(machine.screen[shown - 1].substr(0, 9), "C:\\NODE1>");
    EXPECT_EQ(machine.screen[shown].substr(0, message.size() + 1), message + " ");
    EXPECT_EQ(machine.colours[shown].substr(0, message.size()), std::string(message.size(), '\7'));
    EXPECT_EQ(machine.cursor_row, shown);
    EXPECT_EQ(machine.cursor_column, static_cast<int>(message.size()));
  }
}

TEST(DosProcessHost, StandardOutputEndsLinesWithCrLfAndDeviceFailuresNeverAsk) {
  TestMachine machine;
  lay_out_process(machine, "", "");
  std::string written;
  machine.answer = [&](Registers& registers) {
    if (registers.ah() != 0x40) return;
    EXPECT_EQ(registers.bx, 1);
    written.append(static_cast<const char*>(registers.ds_dx), registers.cx);
    registers.ax = registers.cx;
  };
  DosProcessHost host(machine);
  host.write_standard_output("cidfilter 1.1\nUsage\n");
  EXPECT_EQ(written, "cidfilter 1.1\r\nUsage\r\n");
  host.never_stop_midway();
  EXPECT_EQ(machine.handlers_installed, 1);
}

}  // namespace
}  // namespace cid

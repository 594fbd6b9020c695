// The DOS platform layer over a machine of the test's own, for what DOSBox never does: a device
// error met during a call (its DOS raises no critical error), refusal codes chosen at will on DOS 2
// and DOS 3 and later, and the display, which a headless session cannot show.
#include "platform/dos/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "filter/filter_run.h"
#include "platform/dos/append_sink.h"
#include "platform/dos/process_host.h"
#include "runtime/error_translation.h"
#include "testing/memory_append_sink.h"

namespace cid {
namespace {

using dos::Registers;

// Whether DOS function `function` takes a path at DS:DX; the others' DS:DX, where they have one,
// is a buffer of bytes that need not end in a NUL.
bool names_a_path(std::uint8_t function) {
  switch (function) {
    case 0x39:  // make a folder
    case 0x3A:  // remove a folder
    case 0x3C:  // create
    case 0x3D:  // open
    case 0x41:  // delete
    case 0x43:  // attributes
    case 0x4E:  // find first
    case 0x56:  // rename
    case 0x5B:  // create a new file
      return true;
    default:
      return false;
  }
}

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
  // The path each call named, as it stood during the call; "" for a call that names none.
  std::vector<std::string> called_names;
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
    called_names.emplace_back(names_a_path(registers.ah()) && registers.ds_dx != nullptr
                                  ? static_cast<const char*>(registers.ds_dx)
                                  : "");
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
  void hold_break_keys() noexcept override { break_held = true; }
  void restore_break_handler() noexcept override { break_held = false; }
  void copy_far(std::uint16_t segment, std::uint16_t offset, char* to,
                std::uint16_t count) noexcept override {
    std::string& memory = segments[segment];
    if (memory.size() < std::size_t{offset} + count) memory.resize(std::size_t{offset} + count);
    memory.copy(to, count, offset);
  }
  std::uint16_t psp_segment() const noexcept override { return 0x1000; }
  std::uint8_t dos_major_version() const noexcept override { return major_version; }
  std::uint8_t dos_minor_version() const noexcept override { return minor_version; }

  std::uint8_t minor_version = 0;
  int handlers_installed = 0;
  bool break_held = false;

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
  int deletes = 0;
  machine.answer = [&](Registers& registers) {
    if (registers.ah() != 0x41) return;
    ++deletes;
    EXPECT_EQ(static_cast<const char*>(registers.ds_dx), name);
  };
  for (const char* fitting :
       {"C:\\NODE1\\DIZUR1.BAT", "..\\DIZUR.BAK", "A:DIZUR?.*", "DIZUR12.B"}) {
    name = fitting;
    EXPECT_EQ(platform.delete_file(name), os_code::success);
  }
  EXPECT_EQ(deletes, 4);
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
  machine.called_names.clear();
  static_cast<void>(platform.find_first("DIZUR1.BAT", SearchScope::any_entry, search));
  const auto find = std::find_if(machine.calls.rbegin(), machine.calls.rend(),
                                 [](const Registers& r) { return r.ah() == 0x4E; });
  ASSERT_NE(find, machine.calls.rend());
  EXPECT_EQ(find->cx, 0x16);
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

// A DOS disk in memory behind the test machine's DOS calls: folders and files by their names in
// capitals, handles, name searches, the clock (each reading of the time is a millisecond later)
// and entries stamped to 2 seconds. A Ctrl-Break pressed during call `break_at` ends the program
// there unless the program holds the key: no later call reaches the disk.
class DiskInMemory {
 public:
  struct Entry {
    bool folder = false;
    std::string bytes;
    std::uint32_t stamp = 0;
  };
  std::map<std::string, Entry> entries;
  std::int64_t clock_ms = 10 * 3600 * 1000;
  std::optional<std::size_t> break_at;
  bool ended_by_break = false;
  std::size_t dos_calls = 0;
  // What other programs do on the disk as the time passes, at every reading of the clock.
  std::function<void(DiskInMemory&)> others = [](DiskInMemory&) {};

  explicit DiskInMemory(TestMachine& machine) : machine_(machine) {
    machine.answer = [this](Registers& registers) { answer(registers); };
  }

  void put(const std::string& name, std::string bytes) {
    entries[name] = {false, std::move(bytes), stamp()};
  }
  void put_folder(const std::string& name) { entries[name] = {true, {}, stamp()}; }
  // The files and folders, each as "NAME=bytes" or "NAME\".
  std::string listing() const {
    std::string all;
    for (const auto& [name, entry] : entries) {
      all += entry.folder ? name + "\\ " : name + "=" + entry.bytes + " ";
    }
    return all;
  }

 private:
  struct Open {
    std::string name;
    std::uint32_t position = 0;
  };
  struct Search {
    std::vector<std::string> found;
  };

  std::uint32_t stamp() const { return static_cast<std::uint32_t>(clock_ms / 2000); }
  static std::string capitals(const char* name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }
  static std::string folder_of(const std::string& name) {
    const std::size_t end = name.find_last_of("\\:");
    return end == std::string::npos ? std::string() : name.substr(0, end);
  }
  bool folder_exists(const std::string& name) const {
    if (name.empty()) return true;
    const auto found = entries.find(name);
    return found != entries.end() && found->second.folder;
  }
  // An 8.3 pattern's match: '?' any character, '*' the rest of the base or of the extension.
  static bool matches(const std::string& pattern, const std::string& name) {
    const auto padded = [](const std::string& of) {
      const std::size_t dot = of.find('.');
      std::string base = of.substr(0, dot);
      std::string extension = dot == std::string::npos ? "" : of.substr(dot + 1);
      for (std::string* part : {&base, &extension}) {
        const std::size_t star = part->find('*');
        if (star != std::string::npos) part->replace(star, std::string::npos, 8, '?');
      }
      base.resize(8, ' ');
      extension.resize(3, ' ');
      return base.substr(0, 8) + extension.substr(0, 3);
    };
    const std::string want = padded(pattern);
    const std::string have = padded(name);
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i] != '?' && want[i] != have[i]) return false;
    }
    return true;
  }
  void refuse(Registers& registers, std::uint16_t code) {
    registers.ax = code;
    registers.carry = 1;
  }
  void give_handle(Registers& registers, const std::string& name) {
    const std::uint16_t handle = next_handle_++;
    open_[handle] = {name, 0};
    registers.ax = handle;
  }
  bool step_search(Registers& registers) {
    Search& search = searches_[area_];
    if (search.found.empty()) {
      refuse(registers, 18);
      return false;
    }
    const std::string name = search.found.front();
    search.found.erase(search.found.begin());
    const Entry& entry = entries.at(name);
    std::fill(area_, area_ + 43, '\0');
    area_[0x15] = static_cast<char>(entry.folder ? 0x10 : 0x20);
    for (int i = 0; i < 4; ++i) {
      area_[0x16 + i] = static_cast<char>(entry.stamp >> (8 * i));
      area_[0x1A + i] = static_cast<char>(entry.bytes.size() >> (8 * i));
    }
    const std::string leaf = name.substr(name.find_last_of("\\:") + 1);
    leaf.copy(area_ + 0x1E, 12);
    return true;
  }

  void answer(Registers& registers) {
    ++dos_calls;
    if (break_at && dos_calls == *break_at && !machine_.break_held) ended_by_break = true;
    if (ended_by_break) return refuse(registers, 6);
    const std::string name = names_a_path(registers.ah()) && registers.ds_dx != nullptr
                                 ? capitals(static_cast<const char*>(registers.ds_dx))
                                 : "";
    const auto found = entries.find(name);
    const bool is_file = found != entries.end() && !found->second.folder;
    switch (registers.ah()) {
      case 0x1A:
        area_ = const_cast<char*>(static_cast<const char*>(registers.ds_dx));
        return;
      case 0x2A:
        registers.cx = 2027;
        registers.dx = 1 << 8 | 3;
        return;
      case 0x2C: {
        ++clock_ms;
        others(*this);
        const std::int64_t of_day = clock_ms % 86'400'000;
        registers.cx = static_cast<std::uint16_t>(of_day / 3'600'000 << 8 | of_day / 60'000 % 60);
        registers.dx = static_cast<std::uint16_t>(of_day / 1000 % 60 << 8 | of_day / 10 % 100);
        return;
      }
      case 0x39:
        if (found != entries.end()) return refuse(registers, 5);
        if (!folder_exists(folder_of(name))) return refuse(registers, 3);
        return put_folder(name);
      case 0x3A:
        if (found == entries.end() || !found->second.folder) return refuse(registers, 3);
        for (const auto& [other, entry] : entries) {
          if (other.starts_with(name + "\\")) return refuse(registers, 5);
        }
        entries.erase(found);
        return;
      case 0x3C:
      case 0x5B:
        if (registers.ah() == 0x5B && machine_.major_version < 3) return refuse(registers, 1);
        if (found != entries.end() && (registers.ah() == 0x5B || found->second.folder)) {
          return refuse(registers, registers.ah() == 0x5B ? 80 : 5);
        }
        if (!folder_exists(folder_of(name))) return refuse(registers, 3);
        put(name, "");
        return give_handle(registers, name);
      case 0x3D:
        if (found == entries.end())
          return refuse(registers, folder_exists(folder_of(name)) ? 2 : 3);
        if (!is_file) return refuse(registers, 5);
        return give_handle(registers, name);
      case 0x3E:
        if (open_.erase(registers.bx) == 0) return refuse(registers, 6);
        return;
      case 0x3F:
      case 0x40:
      case 0x42: {
        const auto handle = open_.find(registers.bx);
        if (handle == open_.end()) return refuse(registers, 6);
        Open& file = handle->second;
        Entry& entry = entries.at(file.name);
        if (registers.ah() == 0x42) {
          const std::uint32_t from = registers.al() == 0   ? 0
                                     : registers.al() == 1 ? file.position
                                                           : entry.bytes.size();
          file.position = from + (std::uint32_t{registers.cx} << 16 | registers.dx);
          registers.ax = static_cast<std::uint16_t>(file.position);
          registers.dx = static_cast<std::uint16_t>(file.position >> 16);
        } else if (registers.ah() == 0x3F) {
          const std::string part = entry.bytes.substr(
              std::min<std::size_t>(file.position, entry.bytes.size()), registers.cx);
          part.copy(const_cast<char*>(static_cast<const char*>(registers.ds_dx)), part.size());
          file.position += part.size();
          registers.ax = static_cast<std::uint16_t>(part.size());
        } else {
          if (entry.bytes.size() < file.position) entry.bytes.resize(file.position);
          if (registers.cx == 0) entry.bytes.resize(file.position);
          entry.bytes.replace(file.position, registers.cx,
                              static_cast<const char*>(registers.ds_dx), registers.cx);
          file.position += registers.cx;
          entry.stamp = stamp();
          registers.ax = registers.cx;
        }
        return;
      }
      case 0x41:
        if (found == entries.end()) return refuse(registers, 2);
        if (!is_file) return refuse(registers, 5);
        entries.erase(found);
        return;
      case 0x43:
        if (found == entries.end()) return refuse(registers, 2);
        registers.cx = found->second.folder ? 0x10 : 0x20;
        return;
      case 0x44:
        registers.dx = 0;
        return;
      case 0x4E: {
        Search& search = searches_[area_];
        search.found.clear();
        const std::string folder = folder_of(name);
        const std::string pattern = name.substr(folder.empty() ? 0 : folder.size() + 1);
        for (const auto& [other, entry] : entries) {
          if (folder_of(other) != folder || (entry.folder && (registers.cx & 0x10) == 0)) continue;
          if (matches(pattern, other.substr(folder.empty() ? 0 : folder.size() + 1))) {
            search.found.push_back(other);
          }
        }
        if (search.found.empty()) return refuse(registers, folder_exists(folder) ? 2 : 3);
        step_search(registers);
        return;
      }
      case 0x4F:
        step_search(registers);
        return;
      case 0x56: {
        const std::string new_name = capitals(static_cast<const char*>(registers.es_di));
        if (found == entries.end()) return refuse(registers, 2);
        if (entries.contains(new_name)) return refuse(registers, 5);
        if (!folder_exists(folder_of(new_name))) return refuse(registers, 3);
        std::map<std::string, Entry> moved;
        for (auto it = entries.begin(); it != entries.end();) {
          if (it->first == name || it->first.starts_with(name + "\\")) {
            moved[new_name + it->first.substr(name.size())] = it->second;
            it = entries.erase(it);
          } else {
            ++it;
          }
        }
        entries.merge(moved);
        return;
      }
      default:
        return;
    }
  }

  TestMachine& machine_;
  char* area_ = nullptr;
  std::map<char*, Search> searches_;
  std::map<std::uint16_t, Open> open_;
  std::uint16_t next_handle_ = 5;
};

// One run of the filter on the DOS platform and process over `machine`, with TASK=1.
void run_on_dos(TestMachine& machine, const std::string& environment = "TASK=1") {
  lay_out_process(machine, "", environment + std::string(2, '\0'));
  DosProcessHost host(machine);
  DosPlatform platform(machine);
  testing::MemoryAppendSink call_log;
  static_cast<void>(run_filter(host, platform, call_log));
}

constexpr std::string_view caller_line = "RUN _DATE_=0103 _NMBR_= 5551234 _N\r\n";
constexpr std::string_view written_line = "RUN 5551234\r\n";

const std::string batch = std::string(caller_line) + "LINE2\r\n";
const std::string after_run = "DIZUR1.BAK=" + batch + " DIZUR1.BAT=RUN 5551234 \r\n ";

TEST(DosRun, AWholeRunOnTheDiskInMemoryTakesTheTurnAndGivesItBack) {
  TestMachine machine;
  DiskInMemory disk(machine);
  disk.put("DIZUR1.BAT", batch);
  run_on_dos(machine);
  EXPECT_EQ(disk.listing(), after_run);
  bool made = false;
  for (std::size_t at = 0; at < machine.calls.size(); ++at) {
    made = made || (machine.calls[at].ah() == 0x39 && machine.called_names[at] == "DIZUR1.LCK");
  }
  EXPECT_TRUE(made) << "no lock folder was made";
}

// Ctrl-C and Ctrl-Break are held for the whole run: a key pressed during any DOS call of the run
// lets it end as it would have without it, where DOS would end the program at that call.
TEST(DosRun, CtrlBreakAtEveryDosCallLetsTheRunEndAsWithoutIt) {
  TestMachine counting;
  DiskInMemory whole(counting);
  whole.put("DIZUR1.BAT", batch);
  run_on_dos(counting);
  ASSERT_GT(whole.dos_calls, 10u);
  for (std::size_t step = 1; step <= whole.dos_calls; ++step) {
    SCOPED_TRACE("Ctrl-Break in DOS call " + std::to_string(step));
    TestMachine machine;
    DiskInMemory disk(machine);
    disk.put("DIZUR1.BAT", batch);
    disk.break_at = step;
    run_on_dos(machine);
    EXPECT_FALSE(disk.ended_by_break);
    EXPECT_EQ(disk.listing(), after_run);
  }
}

// The run takes the node's turn as the POSIX and Windows builds do: it waits for a lock folder that
// another run holds and renews, and past the wait changes nothing; one given back is taken then;
// one left unchanged past the stale time is claimed through CLAIM in it and taken over, on DOS 2
// too, which has no create of a new file only.
TEST(DosRun, TheNodesTurnIsWaitedForTakenWhenGivenBackAndClaimedWhenStale) {
  const struct {
    const char* what;
    std::function<void(DiskInMemory&)> others;
    bool acts;
  } cases[] = {
      {"held and renewed every second",
       [](DiskInMemory& disk) {
         if (disk.clock_ms % 1000 == 0)
           disk.put("DIZUR1.LCK\\CLAIM", std::string(32, 'a' + disk.clock_ms / 1000 % 26));
       },
       false},
      {"given back after 300 ms",
       [](DiskInMemory& disk) {
         if (disk.clock_ms == 10 * 3600 * 1000 + 300) {
           disk.entries.erase("DIZUR1.LCK\\CLAIM");
           disk.entries.erase("DIZUR1.LCK");
         }
       },
       true},
      {"left by a run that ended", [](DiskInMemory&) {}, true},
  };
  for (const auto& [c, major_version] :
       {std::pair{&cases[0], 5}, {&cases[1], 5}, {&cases[2], 5}, {&cases[2], 2}}) {
    SCOPED_TRACE(std::string(c->what) + " on DOS " + std::to_string(major_version));
    TestMachine machine;
    machine.major_version = static_cast<std::uint8_t>(major_version);
    DiskInMemory disk(machine);
    disk.put("DIZUR1.BAT", batch);
    disk.put_folder("DIZUR1.LCK");
    // A lock folder left as it is made holds no claim yet.
    if (c != &cases[2]) disk.put("DIZUR1.LCK\\CLAIM", std::string(32, 'z'));
    disk.others = c->others;
    const std::int64_t started = disk.clock_ms;
    run_on_dos(machine);
    const std::int64_t waited = disk.clock_ms - started;
    if (c->acts) {
      EXPECT_EQ(disk.listing(), after_run);
    } else {
      EXPECT_GE(waited, DosPlatform::turn_times.wait_ms);
      EXPECT_TRUE(disk.entries.contains("DIZUR1.LCK"));
      EXPECT_EQ(disk.entries.at("DIZUR1.BAT").bytes, batch) << "changed in another run's turn";
      EXPECT_FALSE(disk.entries.contains("DIZUR1.BAK"));
    }
  }
}

// Of two runs that find the turn stale together, only the one whose claim stands acts.
TEST(DosRun, ARunWhoseClaimIsWrittenOverMeanwhileChangesNothing) {
  TestMachine machine;
  DiskInMemory disk(machine);
  disk.put("DIZUR1.BAT", batch);
  disk.put_folder("DIZUR1.LCK");
  const std::string rival(32, 'r');
  disk.others = [&](DiskInMemory& on) {
    const auto claim = on.entries.find("DIZUR1.LCK\\CLAIM");
    if (claim != on.entries.end() && claim->second.bytes.size() == 32 &&
        claim->second.bytes != rival) {
      claim->second.bytes = rival;
    }
  };
  run_on_dos(machine);
  EXPECT_EQ(disk.entries.at("DIZUR1.BAT").bytes, batch);
  EXPECT_FALSE(disk.entries.contains("DIZUR1.BAK"));
  EXPECT_EQ(disk.entries.at("DIZUR1.LCK\\CLAIM").bytes, rival);
}

// Something else under the lock's name, or a claim file that no run wrote, is never taken over.
TEST(DosRun, AFileUnderTheLocksNameOrAForeignClaimFileIsNeverTakenOver) {
  for (const bool file_as_lock : {true, false}) {
    SCOPED_TRACE(file_as_lock ? "a file named DIZUR1.LCK" : "a file of 5 bytes as CLAIM");
    TestMachine machine;
    DiskInMemory disk(machine);
    disk.put("DIZUR1.BAT", batch);
    if (file_as_lock) {
      disk.put("DIZUR1.LCK", "");
    } else {
      disk.put_folder("DIZUR1.LCK");
      disk.put("DIZUR1.LCK\\CLAIM", "NOTES");
    }
    run_on_dos(machine);
    EXPECT_EQ(disk.entries.at("DIZUR1.BAT").bytes, batch);
    EXPECT_FALSE(disk.entries.contains("DIZUR1.BAK"));
    if (!file_as_lock) {
      EXPECT_EQ(disk.entries.at("DIZUR1.LCK\\CLAIM").bytes, "NOTES");
    }
  }
}

// The lock (5Ch) exists from DOS 3.1 on; DOS 2 has no such call and leaves the carry flag as the
// caller had it, so that its answer means nothing there.
TEST(DosCallLog, TheLogIsLockedFromDos31OnAndNeverAskedForALockBefore) {
  const struct {
    std::uint8_t major, minor;
    bool locked;
  } cases[] = {{2, 11, false}, {3, 0, false}, {3, 10, true}, {3, 30, true}, {6, 22, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("DOS " + std::to_string(c.major) + "." + std::to_string(c.minor));
    TestMachine machine;
    machine.major_version = c.major;
    machine.minor_version = c.minor;
    DiskInMemory disk(machine);
    EXPECT_TRUE(dos::append_record(machine, "CALLS.LOG", "{}\n"));
    EXPECT_EQ(disk.entries.at("CALLS.LOG").bytes, "{}\n");
    const auto locks = std::count_if(machine.calls.begin(), machine.calls.end(),
                                     [](const Registers& r) { return r.ah() == 0x5C; });
    EXPECT_EQ(locks, c.locked ? 2 : 0) << "lock and unlock";
    // The byte every system's runs lock, so that they keep each other out of one log on a share.
    for (const Registers& r : machine.calls) {
      if (r.ah() != 0x5C) continue;
      EXPECT_EQ(std::uint32_t{r.cx} << 16 | r.dx, AppendSink::lock_byte);
      EXPECT_EQ(std::uint32_t{r.si} << 16 | r.di, 1U) << "one byte";
    }
  }
}

TEST(DosCallLog, ANameDosWouldCutShortIsRefusedWithoutACall) {
  for (const char* name : {"LONGNAMEXX.LOG", "CALLS.LOGX", "LOGS.D\\CALLS.LOG.1", ""}) {
    SCOPED_TRACE(name);
    TestMachine machine;
    DiskInMemory disk(machine);
    EXPECT_FALSE(dos::append_record(machine, name, "{}\n"));
    EXPECT_TRUE(machine.calls.empty());
  }
}

// A handle the log's open or create gave is closed, also when a device failed in that call or the
// name is a device's.
TEST(DosCallLog, EveryHandleTheLogCodeOpensIsClosed) {
  const struct {
    const char* what;
    std::uint8_t failing_call;
    bool exists;
    bool device;
  } cases[] = {
      {"a device error in the open", 0x3D, true, false},
      {"a device error in the create", 0x3C, false, false},
      {"a device error in the write", 0x40, true, false},
      {"a device error in the seek", 0x42, true, false},
      {"a character device", 0, true, true},
      {"a whole record", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine machine;
    machine.minor_version = 0;
    std::map<std::uint16_t, bool> open;
    machine.answer = [&](Registers& registers) {
      switch (registers.ah()) {
        case 0x3D:
          if (!c.exists) {
            registers.ax = 2;
            registers.carry = 1;
            return;
          }
          [[fallthrough]];
        case 0x3C:
          registers.ax = 9;
          open[9] = true;
          return;
        case 0x3E:
          open.erase(registers.bx);
          return;
        case 0x40:
          registers.ax = registers.cx;
          return;
        case 0x44:
          registers.dx = c.device ? 0x80 : 0;
          return;
      }
    };
    if (c.failing_call != 0) machine.device_error_during[c.failing_call] = 2;
    static_cast<void>(dos::append_record(machine, "CALLS.LOG", "{}\n"));
    EXPECT_TRUE(open.empty()) << "a handle was left open";
  }
}

}  // namespace
}  // namespace cid

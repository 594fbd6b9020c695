#include "platform/dos/platform.h"

#include <algorithm>
#include <cstring>

#include "runtime/byte_views.h"

namespace cid {

namespace {

using dos::Registers;
using dos::with_ah;

using enum dos::Function;

// File attributes of a name search: what an ordinary file lacks, and what marks a device.
constexpr std::uint16_t hidden_system_and_folders = 0x16;
constexpr std::uint8_t device_attribute = 0x40;
// Where the name search leaves the attributes and the name in the transfer area.
constexpr std::size_t found_attribute_offset = 0x15;
constexpr std::size_t found_size_offset = 0x1A;
constexpr std::uint8_t folder_attribute = 0x10;
constexpr std::size_t found_name_offset = 0x1E;
constexpr std::size_t found_name_room = 13;

// Whether DOS holds every part of the name as spelled: a base of at most 8 characters and an
// extension of at most 3 ("." and ".." as they are). DOS cuts a longer part short without a word,
// and the name would then reach another file: DIZUR1234.BAT would be node 123's DIZUR123.BAT.
bool fits_eight_three(std::string_view name) noexcept {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !DosPlatform::ends_folder_or_drive(name[end])) ++end;
    const std::string_view part = bytes_at(name, start, end - start);
    if (part != "." && part != "..") {
      const std::size_t dot = part.find('.');
      const std::size_t base = dot == std::string_view::npos ? part.size() : dot;
      const std::size_t extension = dot == std::string_view::npos ? 0 : part.size() - dot - 1;
      if (base > 8 || extension > 3 ||
          bytes_from(part, base).find('.', 1) != std::string_view::npos) {
        return false;
      }
    }
    start = end + 1;
  }
  return true;
}

// The name as DOS takes it, ended by a NUL; false for a name too long, holding a NUL itself, or
// with a part that DOS would cut short.
template <std::size_t room>
bool as_dos_name(std::string_view name, std::array<char, room>& out) noexcept {
  if (name.size() >= room || name.find('\0') != std::string_view::npos || !fits_eight_three(name)) {
    return false;
  }
  std::memcpy(out.data(), name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

std::uint16_t handle_register(FileHandle handle) noexcept {
  return static_cast<std::uint16_t>(handle);
}

}  // namespace

OsOutcome DosPlatform::call(Registers& registers) noexcept {
  machine_.dos(registers);
  const std::optional<DeviceCode> device_error = machine_.take_device_error();
  OsOutcome outcome;
  if (registers.carry != 0) {
    const std::uint16_t code = refusal_reason(registers.ax);
    outcome = OsOutcome::system_failure(static_cast<OsCode>(code), code);
  }
  if (device_error) outcome.with_device_error(*device_error);
  return outcome;
}

std::uint16_t DosPlatform::refusal_reason(std::uint16_t code_of_the_call) noexcept {
  if (machine_.dos_major_version() >= 3) {
    Registers query{.ax = with_ah(extended_error)};
    machine_.dos(query);
    return query.ax;
  }
  // DOS 2 keeps no extended code; its codes from 19 up come from a failing device.
  constexpr auto first_device_code = static_cast<std::uint16_t>(os_code::write_protected);
  return code_of_the_call >= first_device_code ? first_device_code : code_of_the_call;
}

// After an open or a create: the handle, or a character device closed again and refused. A device
// error met by either call stays in the outcome.
OsOutcome DosPlatform::opened(Registers& registers, FileHandle& handle) noexcept {
  OsOutcome outcome = call(registers);
  if (!outcome.call_succeeded()) return outcome;
  const std::uint16_t opened_handle = registers.ax;
  Registers information{.ax = with_ah(device_control, 0), .bx = opened_handle};
  OsOutcome asked = call(information);
  if (!asked.device_error() && outcome.device_error())
    asked.with_device_error(*outcome.device_error());
  if (asked.call_succeeded() && (information.dx & dos::is_character_device) == 0) {
    handle = opened_handle;
    return asked;
  }
  Registers closing{.ax = with_ah(close), .bx = opened_handle};
  static_cast<void>(call(closing));
  if (!asked.call_succeeded()) return asked;
  OsOutcome refused(os_code::access_denied);
  if (asked.device_error()) refused.with_device_error(*asked.device_error());
  return refused;
}

OsOutcome DosPlatform::do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) {
  Name path;
  if (!as_dos_name(name, path)) return os_code::path_not_found;
  // Read only (0) or write only (1), in the compatibility sharing mode, DOS's default.
  const std::uint8_t access = mode == AccessMode::read_only ? 0 : 1;
  Registers registers{.ax = with_ah(open, access), .ds_dx = path.data()};
  return opened(registers, handle);
}

OsOutcome DosPlatform::do_create_file(std::string_view name, FileHandle& handle) {
  Name path;
  if (!as_dos_name(name, path)) return os_code::path_not_found;
  Registers registers{.ax = with_ah(create), .cx = 0, .ds_dx = path.data()};
  return opened(registers, handle);
}

OsOutcome DosPlatform::do_set_position(FileHandle handle, std::uint32_t offset) {
  Registers registers{.ax = with_ah(seek, 0),
                      .bx = handle_register(handle),
                      .cx = static_cast<std::uint16_t>(offset >> 16),
                      .dx = static_cast<std::uint16_t>(offset)};
  return call(registers);
}

OsOutcome DosPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                    std::size_t& transferred) {
  transferred = 0;
  Registers registers{
      .ax = with_ah(read),
      .bx = handle_register(handle),
      .cx = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.size(), 0xFFFF)),
      .ds_dx = buffer.data()};
  const OsOutcome outcome = call(registers);
  if (outcome.call_succeeded()) transferred = registers.ax;
  return outcome;
}

OsOutcome DosPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                     std::size_t& transferred) {
  transferred = 0;
  // A write of no bytes would cut the file at the position.
  if (bytes.empty()) return {};
  Registers registers{.ax = with_ah(write),
                      .bx = handle_register(handle),
                      .cx = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF)),
                      .ds_dx = bytes.data()};
  const OsOutcome outcome = call(registers);
  if (outcome.call_succeeded()) transferred = registers.ax;
  return outcome;
}

OsOutcome DosPlatform::do_truncate_file(FileHandle handle) {
  Registers registers{.ax = with_ah(write), .bx = handle_register(handle), .cx = 0};
  return call(registers);
}

OsOutcome DosPlatform::do_close_file(FileHandle handle) {
  Registers registers{.ax = with_ah(close), .bx = handle_register(handle)};
  return call(registers);
}

// One step of a name search: DOS's answer in the platform's transfer area, with the devices that
// some DOS versions list passed over.
OsOutcome DosPlatform::search_step(Registers& registers, FileSearch& search) noexcept {
  for (;;) {
    Registers area{.ax = with_ah(set_transfer_area), .ds_dx = search_area_.data()};
    static_cast<void>(call(area));
    Registers step = registers;
    const OsOutcome outcome = call(step);
    if (!outcome.ok()) {
      search.state = nullptr;
      return outcome;
    }
    search.state = search_area_.data();
    const auto attribute = static_cast<std::uint8_t>(search_area_[found_attribute_offset]);
    if ((attribute & device_attribute) == 0) break;
    registers = Registers{.ax = with_ah(find_next_match)};
  }
  const char* const found = search_area_.data() + found_name_offset;
  search.found_length = 0;
  while (search.found_length < found_name_room && found[search.found_length] != '\0') {
    ++search.found_length;
  }
  std::memcpy(search.found.data(), found, search.found_length);
  return {};
}

OsOutcome DosPlatform::do_find_first(std::string_view pattern, SearchScope scope,
                                     FileSearch& search) {
  search.state = nullptr;
  search.found_length = 0;
  Name path;
  if (!as_dos_name(pattern, path)) return os_code::path_not_found;
  const std::uint16_t wanted = scope == SearchScope::any_entry ? hidden_system_and_folders : 0;
  Registers registers{.ax = with_ah(find_first_match), .cx = wanted, .ds_dx = path.data()};
  return search_step(registers, search);
}

OsOutcome DosPlatform::do_find_next(FileSearch& search) {
  if (search.state == nullptr) return os_code::no_more_files;
  Registers registers{.ax = with_ah(find_next_match)};
  return search_step(registers, search);
}

OsOutcome DosPlatform::do_delete_file(std::string_view name) {
  Name path;
  if (!as_dos_name(name, path)) return os_code::path_not_found;
  Registers registers{.ax = with_ah(remove), .ds_dx = path.data()};
  return call(registers);
}

OsOutcome DosPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  Name old_path;
  Name new_path;
  if (!as_dos_name(old_name, old_path) || !as_dos_name(new_name, new_path)) {
    return os_code::path_not_found;
  }
  Registers registers{.ax = with_ah(rename), .ds_dx = old_path.data(), .es_di = new_path.data()};
  return call(registers);
}

OsOutcome DosPlatform::do_exists(std::string_view name) {
  Name path;
  if (!as_dos_name(name, path)) return os_code::path_not_found;
  Registers registers{.ax = with_ah(attributes, 0), .ds_dx = path.data()};
  return call(registers);
}

// The name search of the one name gives its attributes and size in the transfer area. A folder is
// no regular file; a device, which the search passes over, is no entry.
OsOutcome DosPlatform::do_file_size(std::string_view name, FileSize& found_size) {
  found_size = FileSize{};
  if (name.find_first_of("*?") != std::string_view::npos) return os_code::path_not_found;
  FileSearch search;
  const OsOutcome found = do_find_first(name, SearchScope::any_entry, search);
  if (!found.ok()) return found;
  const auto attribute = static_cast<std::uint8_t>(search_area_[found_attribute_offset]);
  if ((attribute & folder_attribute) != 0) return os_code::success;
  found_size.regular = true;
  for (std::size_t at = 4; at > 0; --at) {
    found_size.size =
        found_size.size << 8 | static_cast<std::uint8_t>(search_area_[found_size_offset + at - 1]);
  }
  return os_code::success;
}

// No dry run runs over DOS, so nothing asks what a change would meet there.
OsOutcome DosPlatform::do_check_change(PlannedChange, std::string_view) {
  return os_code::invalid_function;
}

OsOutcome DosPlatform::do_room_for(std::string_view, std::size_t, std::size_t& room) {
  room = 0;
  return os_code::invalid_function;
}

}  // namespace cid

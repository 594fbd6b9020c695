#include "platform/dos/platform.h"

#include <algorithm>
#include <cstring>
#include <new>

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

std::uint16_t handle_register(FileHandle handle) noexcept {
  return static_cast<std::uint16_t>(handle);
}

bool has_wildcards(std::string_view name) noexcept {
  return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

// The name as DOS takes it: not too long, holding no NUL itself, and with no part that DOS would
// cut short.
bool DosPlatform::as_dos_name(std::string_view name, Name& out) noexcept {
  if (name.size() >= out.size() || name.find('\0') != std::string_view::npos ||
      !fits_eight_three(name)) {
    return false;
  }
  std::memcpy(out.data(), name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

// A folder the platform works in, by its path as the run spells it in capitals, and the turns it
// took there.
struct DosPlatform::Folder {
  Name key{};
  std::size_t key_length = 0;
  FolderTurns<DosNodeLock> turns;
  Folder* next = nullptr;

  std::string_view path() const noexcept { return {key.data(), key_length}; }
};

DosPlatform::~DosPlatform() {
  end_turns();
  while (folders_ != nullptr) {
    Folder* const next = folders_->next;
    delete folders_;
    folders_ = next;
  }
}

void DosPlatform::end_turns() noexcept {
  for (Folder* folder = folders_; folder != nullptr; folder = folder->next) {
    folder->turns.give_back(turn_times);
  }
}

// The turn of the names that share the base of `name` in its folder, taken the first time one of
// them is asked for; after that, whether the run may still act in it. A pattern takes no turn.
OsOutcome DosPlatform::hold_turn_of(std::string_view name) noexcept {
  std::size_t leaf_at = name.size();
  while (leaf_at > 0 && !ends_folder_or_drive(name[leaf_at - 1])) --leaf_at;
  const std::string_view folder_path = first_bytes(name, leaf_at);
  const std::string_view leaf = bytes_from(name, leaf_at);
  if (has_wildcards(leaf)) return os_code::success;
  Name key;
  std::size_t key_length = 0;
  for (const char c : folder_path) {
    key[key_length++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const std::string_view key_view(key.data(), key_length);
  Folder* folder = folders_;
  while (folder != nullptr && folder->path() != key_view) folder = folder->next;
  if (folder == nullptr) {
    folder = new (std::nothrow) Folder;
    if (folder == nullptr) return os_code::insufficient_memory;
    folder->key = key;
    folder->key_length = key_length;
    folder->next = folders_;
    folders_ = folder;
  }
  bool too_long = false;
  FolderTurns<DosNodeLock>::Entry* const turn = folder->turns.find_or_add(leaf, too_long);
  if (turn == nullptr) return too_long ? os_code::path_not_found : os_code::insufficient_memory;
  DosNodeLock& lock = turn->lock;
  Name lock_path;
  const std::size_t length = copy_bytes(folder_path, lock_path.data());
  if (length + turn->name().size() > longest_name) return os_code::path_not_found;
  const std::string_view path(lock_path.data(),
                              length + copy_bytes(turn->name(), lock_path.data() + length));
  if (turn->to_be_taken() && !lock.name(*this, path)) return os_code::path_not_found;
  const InTurn step = FolderTurns<DosNodeLock>::enter(*turn, turn_times, [] {});
  if (step != InTurn::refused) return os_code::success;
  return lock.failure() != os_code::success ? lock.failure() : os_code::lock_violation;
}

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
  if (OsOutcome refused = hold_turn_of(name); !refused.ok()) return refused;
  // Read only (0) or write only (1), in the compatibility sharing mode, DOS's default.
  const std::uint8_t access = mode == AccessMode::read_only ? 0 : 1;
  Registers registers{.ax = with_ah(open, access), .ds_dx = path.data()};
  return opened(registers, handle);
}

OsOutcome DosPlatform::do_create_file(std::string_view name, FileHandle& handle) {
  Name path;
  if (!as_dos_name(name, path)) return os_code::path_not_found;
  if (OsOutcome refused = hold_turn_of(name); !refused.ok()) return refused;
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
  if (OsOutcome refused = hold_turn_of(pattern); !refused.ok()) return refused;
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
  if (OsOutcome refused = hold_turn_of(name); !refused.ok()) return refused;
  Registers registers{.ax = with_ah(remove), .ds_dx = path.data()};
  return call(registers);
}

OsOutcome DosPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  Name old_path;
  Name new_path;
  if (!as_dos_name(old_name, old_path) || !as_dos_name(new_name, new_path)) {
    return os_code::path_not_found;
  }
  if (OsOutcome refused = hold_turn_of(old_name); !refused.ok()) return refused;
  if (OsOutcome refused = hold_turn_of(new_name); !refused.ok()) return refused;
  Registers registers{.ax = with_ah(rename), .ds_dx = old_path.data(), .es_di = new_path.data()};
  return call(registers);
}

OsOutcome DosPlatform::do_exists(std::string_view name) {
  Name path;
  if (!as_dos_name(name, path)) return os_code::path_not_found;
  if (OsOutcome refused = hold_turn_of(name); !refused.ok()) return refused;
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

// Nor does anything look at an entry from outside a run: DOS runs one program at a time.
OsOutcome DosPlatform::do_look_at(std::string_view, EntryLook& look) {
  look = EntryLook{};
  return os_code::invalid_function;
}

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/folder_names.h"

namespace cid {

// The failure reason of a platform call, as the home platform's (extended) error code: 0 is
// success, 2 file not found, 3 path not found, 5 access denied, 18 no more files, and so on. A
// platform passes on a code of the home platform's that has no name here as it stands.
enum class OsCode : std::uint16_t {
  success = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  memory_blocks_destroyed = 7,
  insufficient_memory = 8,
  not_same_device = 17,
  no_more_files = 18,
  write_protected = 19,
  unknown_unit = 20,
  drive_not_ready = 21,
  data_error = 23,
  seek_error = 25,
  unknown_media = 26,
  general_failure = 31,
  sharing_violation = 32,
  lock_violation = 33,
};

namespace os_code {
using enum OsCode;
}  // namespace os_code

// Device (critical) error codes that a platform call can record, 0 to 15.
using DeviceCode = std::uint8_t;

// The calls of the platform, to name the one an outcome belongs to.
enum class PlatformCall : std::uint8_t {
  open_file,
  create_file,
  set_position,
  read_file,
  write_file,
  truncate_file,
  close_file,
  find_first,
  find_next,
  delete_file,
  rename_file,
  exists,
  check_change,
  room_for,
  look_at,
  file_size,
};

const char* call_name(PlatformCall call) noexcept;

// What one platform call met: the home platform's code, the device error recorded while the call
// ran (also when the call itself succeeded), and, for messages, the system's own error number of
// the failure (0 when the failure is this layer's own), the call and the names it was given. The
// names view the caller's arguments and are good for as long as those are.
class [[nodiscard]] OsOutcome {
 public:
  constexpr OsOutcome() noexcept = default;
  constexpr OsOutcome(OsCode code) noexcept : code_(code) {}
  // A failure the system reported with its own error number `system_error`.
  static constexpr OsOutcome system_failure(OsCode code, int system_error) noexcept {
    OsOutcome outcome(code);
    outcome.system_error_ = system_error;
    return outcome;
  }

  // The call did its work and met no device error.
  constexpr bool ok() const noexcept { return code_ == OsCode::success && !device_error_; }
  // The call did its work, whatever device error it met: an open that did gave a handle.
  constexpr bool call_succeeded() const noexcept { return code_ == OsCode::success; }
  // The name named nothing (file not found, or no more files), and no device failed.
  constexpr bool absent() const noexcept {
    return !device_error_ && (code_ == OsCode::file_not_found || code_ == OsCode::no_more_files);
  }

  constexpr OsCode code() const noexcept { return code_; }
  constexpr std::optional<DeviceCode> device_error() const noexcept { return device_error_; }
  constexpr int system_error() const noexcept { return system_error_; }
  constexpr std::optional<PlatformCall> call() const noexcept { return call_; }
  constexpr std::string_view name() const noexcept { return name_; }
  constexpr std::string_view new_name() const noexcept { return new_name_; }

  // Exactly this code, with no device error.
  friend constexpr bool operator==(const OsOutcome& outcome, OsCode code) noexcept {
    return outcome.code_ == code && !outcome.device_error_;
  }

  constexpr OsOutcome& with_device_error(DeviceCode code) noexcept {
    device_error_ = code;
    return *this;
  }
  // The call and its names, which the platform's front adds to each outcome.
  constexpr OsOutcome& of(PlatformCall call, std::string_view name = {},
                          std::string_view new_name = {}) noexcept {
    call_ = call;
    name_ = name;
    new_name_ = new_name;
    return *this;
  }

 private:
  OsCode code_ = OsCode::success;
  std::optional<DeviceCode> device_error_;
  int system_error_ = 0;
  std::optional<PlatformCall> call_;
  std::string_view name_;
  std::string_view new_name_;
};

using FileHandle = std::intptr_t;

enum class AccessMode { read_only, write_only };

// A change to the entry under a name, asked about before it is made (Platform::check_change).
enum class PlannedChange : std::uint8_t {
  make_file,    // a new file under the name, which is free
  delete_file,  // the file under the name deleted
  move_away,    // the entry under the name given another name
  move_in,      // an entry given the name, which is free
  write_file,   // the existing file under the name opened for writing
};

// What stands under a name, as a look at it tells without opening it: enough to tell that it was
// changed, replaced or renamed between two looks.
struct EntryLook {
  EntryKind kind = EntryKind::unknown;
  std::uint64_t device = 0;
  std::uint64_t number = 0;  // the entry's number on its medium
  std::uint64_t size = 0;
  // When its content, and its entry (a rename, a new mode), were last changed, in the system's
  // own units.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  friend bool operator==(const EntryLook&, const EntryLook&) = default;
};

// What Platform::file_size finds under a name.
struct FileSize {
  bool regular = false;    // whether the entry is a regular file
  std::uint64_t size = 0;  // a regular file's size in bytes
};

// Which entries a name search reports.
enum class SearchScope {
  ordinary_files,  // no hidden or system files, no directories, no links: regular files alone
  any_entry,       // entries of every kind
};

// One name search, from find_first to its end. The platform keeps its own state in `state`
// while the search is under way and lets it go when the search reports its end or fails, or at
// end_search.
struct FileSearch {
  static constexpr std::size_t longest_name = 260;

  std::string_view name() const noexcept { return {found.data(), found_length}; }

  std::array<char, longest_name> found{};  // the name found last, without its folder part
  std::size_t found_length = 0;
  bool found_link = false;  // whether the name found last is a symbolic link
  void* state = nullptr;
};

// The file services of the platform. Every call gives one outcome; none prompts the user, none
// blocks on a special file, and a device error met during a call is part of its outcome (also when
// the call itself succeeds).
//
// Names are matched as on the home platform: without regard to letter case. A name that exists as
// spelled, or in just one other spelling, names that entry; a name that several entries match in
// letter case aside is ambiguous, and every call but a deletion of one exact spelling refuses it
// as access denied (5). Only regular files are opened: a folder, a device, a pipe or a socket
// under a name is refused as access denied and left untouched. A symbolic link (on Windows, any
// reparse point) is no file and no folder: nothing is opened, deleted or renamed through it or as
// it, and every such call is refused (access denied, or path not found for a link in a name's
// folder part), so that it stays where it is as it is; exists and searches of any entry see it.
//
// Each call is made through its front here, which names the call and its names in the outcome;
// a platform implements the calls behind them.
class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading only or writing only, in the default sharing mode.
  OsOutcome open_file(std::string_view name, AccessMode mode, FileHandle& handle) {
    return do_open_file(name, mode, handle).of(PlatformCall::open_file, name);
  }
  // Opens a file for writing, creating it as an ordinary file when there is none. A file created
  // again under a name that this platform saw in another spelling during its life takes that
  // spelling; one created under the name of a file that this platform renamed away takes, where
  // the system has them, that file's permission bits and, where the process may (as root), its
  // owner and group. Any other new file takes the system's defaults.
  OsOutcome create_file(std::string_view name, FileHandle& handle) {
    return do_create_file(name, handle).of(PlatformCall::create_file, name);
  }
  OsOutcome set_position(FileHandle handle, std::uint32_t offset) {
    return do_set_position(handle, offset).of(PlatformCall::set_position);
  }
  // Reads up to buffer.size() bytes at the position; 0 transferred at the end of the file.
  OsOutcome read_file(FileHandle handle, std::span<char> buffer, std::size_t& transferred) {
    return do_read_file(handle, buffer, transferred).of(PlatformCall::read_file);
  }
  // Writes the bytes at the position; fewer transferred than asked, with success, when the medium
  // is full or the file may grow no further.
  OsOutcome write_file(FileHandle handle, std::span<const char> bytes, std::size_t& transferred) {
    return do_write_file(handle, bytes, transferred).of(PlatformCall::write_file);
  }
  // Cuts the file at the position.
  OsOutcome truncate_file(FileHandle handle) {
    return do_truncate_file(handle).of(PlatformCall::truncate_file);
  }
  OsOutcome close_file(FileHandle handle) {
    return do_close_file(handle).of(PlatformCall::close_file);
  }

  // Starts a search for the entries that match `pattern` ("*" and "?" as on the home platform; a
  // name without them gives each of its spellings) and gives the first; 2 or 18 when nothing
  // matches.
  OsOutcome find_first(std::string_view pattern, SearchScope scope, FileSearch& search) {
    return do_find_first(pattern, scope, search).of(PlatformCall::find_first, pattern);
  }
  // Gives the next name of a search; 18 when there are no more.
  OsOutcome find_next(FileSearch& search) {
    return do_find_next(search).of(PlatformCall::find_next);
  }
  // Ends a search that is still under way; nothing for one that has ended.
  void end_search(FileSearch& search) noexcept { do_end_search(search); }

  // Deletes a file: the entry spelled exactly so, else the one that matches in another case.
  OsOutcome delete_file(std::string_view name) {
    return do_delete_file(name).of(PlatformCall::delete_file, name);
  }
  // Gives an entry of any kind but a link a new name on the same drive; never replaces an entry and
  // never leaves both names or neither. 2 when the old name names no entry; 5 when the new name
  // exists in any spelling, or either name is ambiguous; otherwise the platform's reason.
  OsOutcome rename_file(std::string_view old_name, std::string_view new_name) {
    return do_rename_file(old_name, new_name).of(PlatformCall::rename_file, old_name, new_name);
  }
  // Success when an entry of any kind stands under the name (in one spelling or several); 2 or 3
  // when none does; otherwise the reason it cannot be told.
  OsOutcome exists(std::string_view name) { return do_exists(name).of(PlatformCall::exists, name); }
  // Whether the entry under the name is a regular file (not a folder, a link, a device...) and then
  // its size, found out without opening it; 2 or 3 when no entry stands under it, 5 when the name
  // is ambiguous.
  OsOutcome file_size(std::string_view name, FileSize& found) {
    return do_file_size(name, found).of(PlatformCall::file_size, name);
  }

  // Whether the medium and the process's rights would let the change be made now, found out
  // without making it or changing anything: the outcome that the change's own call would meet for
  // them (access denied, a write-protected medium, a medium without room for a new entry), not for
  // what the names hold, which the caller knows. A dry run asks, so that its view refuses what the
  // real run will be refused.
  OsOutcome check_change(PlannedChange change, std::string_view name) {
    return do_check_change(change, name).of(PlatformCall::check_change, name);
  }
  // How many of `size` bytes a new file under the name would take on the medium now: fewer when
  // the medium is full or the file may grow no further. Found out without changing anything.
  OsOutcome room_for(std::string_view name, std::size_t size, std::size_t& room) {
    return do_room_for(name, size, room).of(PlatformCall::room_for, name);
  }

  // What stands under the name now, looked at afresh on the medium and without the name's turn, as
  // a reader that waits for no run: links are not followed and nothing is opened. 2 or 3 when
  // nothing stands there; 5 when the name is ambiguous.
  OsOutcome look_at(std::string_view name, EntryLook& look) {
    return do_look_at(name, look).of(PlatformCall::look_at, name);
  }

  // The characters that end a folder or drive in a name; every operation splits names by them.
  virtual bool is_folder_separator(char c) const noexcept = 0;
  // Where a name's last part begins: just after its last folder separator, or at 0.
  std::size_t last_part_start(std::string_view name) const noexcept {
    std::size_t at = name.size();
    while (at > 0 && !is_folder_separator(name[at - 1])) --at;
    return at;
  }

  // Gives back the turns the platform took on the names it touched, which another run of the same
  // names waits for; a later call takes its name's turn again. Nothing where there are no turns.
  virtual void end_turns() noexcept {}

 protected:
  virtual OsOutcome do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) = 0;
  virtual OsOutcome do_create_file(std::string_view name, FileHandle& handle) = 0;
  virtual OsOutcome do_set_position(FileHandle handle, std::uint32_t offset) = 0;
  virtual OsOutcome do_read_file(FileHandle handle, std::span<char> buffer,
                                 std::size_t& transferred) = 0;
  virtual OsOutcome do_write_file(FileHandle handle, std::span<const char> bytes,
                                  std::size_t& transferred) = 0;
  virtual OsOutcome do_truncate_file(FileHandle handle) = 0;
  virtual OsOutcome do_close_file(FileHandle handle) = 0;
  virtual OsOutcome do_find_first(std::string_view pattern, SearchScope scope,
                                  FileSearch& search) = 0;
  virtual OsOutcome do_find_next(FileSearch& search) = 0;
  virtual void do_end_search(FileSearch& search) noexcept = 0;
  virtual OsOutcome do_delete_file(std::string_view name) = 0;
  virtual OsOutcome do_rename_file(std::string_view old_name, std::string_view new_name) = 0;
  virtual OsOutcome do_exists(std::string_view name) = 0;
  virtual OsOutcome do_file_size(std::string_view name, FileSize& found) = 0;
  virtual OsOutcome do_check_change(PlannedChange change, std::string_view name) = 0;
  virtual OsOutcome do_room_for(std::string_view name, std::size_t size, std::size_t& room) = 0;
  virtual OsOutcome do_look_at(std::string_view name, EntryLook& look) = 0;
};

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace cid {

// The failure reason of a platform call, as the home platform's (extended) error code: 0 is
// success, 2 file not found, 3 path not found, 5 access denied, 18 no more files, and so on.
using OsCode = std::uint16_t;

namespace os_code {
inline constexpr OsCode success = 0;
inline constexpr OsCode invalid_function = 1;
inline constexpr OsCode file_not_found = 2;
inline constexpr OsCode path_not_found = 3;
inline constexpr OsCode too_many_open_files = 4;
inline constexpr OsCode access_denied = 5;
inline constexpr OsCode invalid_handle = 6;
inline constexpr OsCode memory_blocks_destroyed = 7;
inline constexpr OsCode insufficient_memory = 8;
inline constexpr OsCode not_same_device = 17;
inline constexpr OsCode no_more_files = 18;
inline constexpr OsCode write_protected = 19;
inline constexpr OsCode unknown_unit = 20;
inline constexpr OsCode drive_not_ready = 21;
inline constexpr OsCode data_error = 23;
inline constexpr OsCode seek_error = 25;
inline constexpr OsCode unknown_media = 26;
inline constexpr OsCode general_failure = 31;
inline constexpr OsCode sharing_violation = 32;
inline constexpr OsCode lock_violation = 33;
}  // namespace os_code

// Device (critical) error codes that a platform call can record, 0 to 15.
using DeviceCode = std::uint8_t;

using FileHandle = std::intptr_t;

enum class AccessMode { read_only, write_only };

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

// The file services of the platform. Every call gives its failure reason; none prompts the user,
// none blocks on a special file, and a device error met during a call is recorded (also when the
// call itself succeeds).
//
// Names are matched as on the home platform: without regard to letter case. A name that exists as
// spelled, or in just one other spelling, names that entry; a name that several entries match in
// letter case aside is ambiguous, and every call but a deletion of one exact spelling refuses it
// as access denied (5). Only regular files are opened: a folder, a device, a pipe or a socket
// under a name is refused as access denied and left untouched. A symbolic link (on Windows, any
// reparse point) is no file and no folder: nothing is opened, deleted or renamed through it or as
// it, and every such call is refused (access denied, or path not found for a link in a name's
// folder part), so that it stays where it is as it is; exists and searches of any entry see it.
class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading only or writing only, in the default sharing mode.
  virtual OsCode open_file(std::string_view name, AccessMode mode, FileHandle& handle) = 0;
  // Opens a file for writing, creating it as an ordinary file when there is none. A file created
  // again under a name that this platform saw in another spelling during its life takes that
  // spelling; one created under the name of a file that this platform renamed away takes, where
  // the system has them, that file's permission bits and, where the process may (as root), its
  // owner and group. Any other new file takes the system's defaults.
  virtual OsCode create_file(std::string_view name, FileHandle& handle) = 0;
  virtual OsCode set_position(FileHandle handle, std::uint32_t offset) = 0;
  // Reads up to buffer.size() bytes at the position; 0 transferred at the end of the file.
  virtual OsCode read_file(FileHandle handle, std::span<char> buffer, std::size_t& transferred) = 0;
  // Writes the bytes at the position; fewer transferred than asked, with success, when the medium
  // is full or the file may grow no further.
  virtual OsCode write_file(FileHandle handle, std::span<const char> bytes,
                            std::size_t& transferred) = 0;
  // Cuts the file at the position.
  virtual OsCode truncate_file(FileHandle handle) = 0;
  virtual OsCode close_file(FileHandle handle) = 0;

  // Starts a search for the entries that match `pattern` ("*" and "?" as on the home platform; a
  // name without them gives each of its spellings) and gives the first; 2 or 18 when nothing
  // matches.
  virtual OsCode find_first(std::string_view pattern, SearchScope scope, FileSearch& search) = 0;
  // Gives the next name of a search; 18 when there are no more.
  virtual OsCode find_next(FileSearch& search) = 0;
  // Ends a search that is still under way; nothing for one that has ended.
  virtual void end_search(FileSearch& search) noexcept = 0;

  // Deletes a file: the entry spelled exactly so, else the one that matches in another case.
  virtual OsCode delete_file(std::string_view name) = 0;
  // Gives an entry of any kind but a link a new name on the same drive; never replaces an entry and
  // never leaves both names or neither. 2 when the old name names no entry; 5 when the new name
  // exists in any spelling, or either name is ambiguous; otherwise the platform's reason.
  virtual OsCode rename_file(std::string_view old_name, std::string_view new_name) = 0;
  // Success when an entry of any kind stands under the name (in one spelling or several); 2 or 3
  // when none does; otherwise the reason it cannot be told.
  virtual OsCode exists(std::string_view name) = 0;

  // Appends the bytes to the file `name`, created when missing, with one write, so that the
  // records of processes that append at once never mix. For the call log: the name is taken as
  // it stands, without regard to the home platform's letter case.
  virtual OsCode append_in_one_write(std::string_view name, std::string_view bytes) = 0;

  // The characters that end a folder or drive in a name; every operation splits names by them.
  virtual bool is_folder_separator(char c) const noexcept = 0;

  void clear_device_error() noexcept { device_error_ = none_recorded; }
  std::optional<DeviceCode> recorded_device_error() const noexcept {
    if (device_error_ == none_recorded) return std::nullopt;
    return static_cast<DeviceCode>(device_error_);
  }

 protected:
  void record_device_error(DeviceCode code) noexcept { device_error_ = code; }

 private:
  static constexpr int none_recorded = -1;
  int device_error_ = none_recorded;
};

}  // namespace cid

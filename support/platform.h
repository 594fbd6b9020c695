#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cid {

// The failure reason of a platform call, as the home platform's (extended) error code: 0 is
// success, 2 file not found, 3 path not found, 5 access denied, 18 no more files, and so on.
using OsCode = std::uint16_t;

namespace os_code {
inline constexpr OsCode success = 0;
inline constexpr OsCode file_not_found = 2;
inline constexpr OsCode path_not_found = 3;
inline constexpr OsCode too_many_open_files = 4;
inline constexpr OsCode access_denied = 5;
inline constexpr OsCode invalid_handle = 6;
inline constexpr OsCode insufficient_memory = 8;
inline constexpr OsCode not_same_device = 17;
inline constexpr OsCode no_more_files = 18;
inline constexpr OsCode write_protected = 19;
inline constexpr OsCode general_failure = 31;
inline constexpr OsCode sharing_violation = 32;
}  // namespace os_code

// Device (critical) error codes that a platform call can record, 0 to 15.
using DeviceCode = std::uint8_t;

using FileHandle = std::intptr_t;

enum class AccessMode { read_only, write_only };

// Which entries a name search reports.
enum class SearchScope {
  ordinary_files,  // no hidden or system files, no directories
  any_entry,       // files of every kind and directories
};

// The state of one name search: the names still to report, in the platform's order.
struct FileSearch {
  std::vector<std::string> names;
  std::size_t next = 0;
};

// The file services of the platform. Every call returns its failure reason; none prompts the user,
// and a device error met during a call is recorded (and also when the call itself succeeds).
class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading only or writing only, in the default sharing mode.
  virtual OsCode open_file(std::string_view name, AccessMode mode, FileHandle& handle) = 0;
  // Creates an ordinary file (or empties an existing one) and opens it for writing.
  virtual OsCode create_file(std::string_view name, FileHandle& handle) = 0;
  virtual OsCode set_position(FileHandle handle, std::uint32_t offset) = 0;
  // Reads up to buffer.size() bytes at the position; 0 transferred at the end of the file.
  virtual OsCode read_file(FileHandle handle, std::span<char> buffer, std::size_t& transferred) = 0;
  // Writes the bytes at the position; fewer transferred than asked when the medium is full.
  virtual OsCode write_file(FileHandle handle, std::span<const char> bytes,
                            std::size_t& transferred) = 0;
  // Cuts the file at the position.
  virtual OsCode truncate_file(FileHandle handle) = 0;
  virtual OsCode close_file(FileHandle handle) = 0;
  // Starts a search for the names that match `pattern` ("*" and "?" as on the home platform) and
  // gives the first; 2 or 18 when nothing matches. Names are given without their directory part.
  virtual OsCode find_first(std::string_view pattern, SearchScope scope, FileSearch& search,
                            std::string& name) = 0;
  // Gives the next name of a search; 18 when there are no more.
  virtual OsCode find_next(FileSearch& search, std::string& name) = 0;
  virtual OsCode delete_file(std::string_view name) = 0;
  // Gives an entry a new name on the same drive; never replaces an existing entry. 2 when the old
  // name names no entry of any kind (checked first); 5 when the new name exists, also in another
  // letter case; otherwise the platform's reason.
  virtual OsCode rename_file(std::string_view old_name, std::string_view new_name) = 0;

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

// The file services of the platform this program was built for.
Platform& system_platform() noexcept;

}  // namespace cid

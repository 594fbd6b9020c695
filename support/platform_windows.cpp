// The platform on Windows: file services over the system's own case-blind names and name search,
// and the process host over the raw command line, the environment block and the console.
#include "support/platform_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/process_host.h"

namespace cid {

namespace {

// Home platform codes that only this layer gives.
constexpr OsCode invalid_function = 1;
constexpr OsCode drive_not_ready = 21;
constexpr OsCode data_error = 23;
constexpr OsCode unknown_media = 26;

// Win32's own code 14 (out of memory) is a code the home platform reserved.
constexpr unsigned long win32_out_of_memory = 14;
constexpr unsigned long highest_home_code = 33;

struct Win32Code {
  unsigned long error;
  OsCode code;
};

// The Win32 codes above 33 that have a closer home platform code than the one any code above 33
// stands for, a path or file access error of no known kind.
constexpr Win32Code win32_codes[] = {
    // The new name exists: a rename never replaces, and a create in a folder never collides.
    {80, os_code::access_denied},   // ERROR_FILE_EXISTS
    {183, os_code::access_denied},  // ERROR_ALREADY_EXISTS
    // Outside a write, a full medium refuses the new entry, which the home platform reports so.
    {39, os_code::access_denied},   // ERROR_HANDLE_DISK_FULL
    {112, os_code::access_denied},  // ERROR_DISK_FULL
    // A path the system cannot take is answered as a path that is not there, as on the home
    // platform: bad characters, a name too long, a folder name that is not one.
    {123, os_code::path_not_found},  // ERROR_INVALID_NAME
    {161, os_code::path_not_found},  // ERROR_BAD_PATHNAME
    {206, os_code::path_not_found},  // ERROR_FILENAME_EXCED_RANGE
    {267, os_code::path_not_found},  // ERROR_DIRECTORY
    // A network share or server that is not there.
    {53, os_code::path_not_found},  // ERROR_BAD_NETPATH
    {67, os_code::path_not_found},  // ERROR_BAD_NET_NAME
    // A network file system or a device that stops answering.
    {55, drive_not_ready},    // ERROR_DEV_NOT_EXIST
    {59, drive_not_ready},    // ERROR_UNEXP_NET_ERR
    {64, drive_not_ready},    // ERROR_NETNAME_DELETED
    {121, drive_not_ready},   // ERROR_SEM_TIMEOUT
    {1167, drive_not_ready},  // ERROR_DEVICE_NOT_CONNECTED
    // A request the object cannot take.
    {87, invalid_function},  // ERROR_INVALID_PARAMETER
    // Media and device failures.
    {1117, os_code::general_failure},  // ERROR_IO_DEVICE
    {1392, data_error},                // ERROR_FILE_CORRUPT
    {1393, data_error},                // ERROR_DISK_CORRUPT
    {1785, unknown_media},             // ERROR_UNRECOGNIZED_MEDIA
    // The system refuses the entry itself: a link it cannot follow, a right the user lacks.
    {1314, os_code::access_denied},  // ERROR_PRIVILEGE_NOT_HELD
    {1920, os_code::access_denied},  // ERROR_CANT_ACCESS_FILE
    {1921, os_code::access_denied},  // ERROR_CANT_RESOLVE_FILENAME (a loop of links)
    // Another process holds the file mapped into its memory.
    {1224, os_code::sharing_violation},  // ERROR_USER_MAPPED_FILE
    // The system has run out of memory for the call.
    {1450, os_code::insufficient_memory},  // ERROR_NO_SYSTEM_RESOURCES
    {1455, os_code::insufficient_memory},  // ERROR_COMMITMENT_LIMIT
};

// A call that failed without a reason must not pass for a success.
constexpr OsCode unnamed_failure = os_code::general_failure;

OsCode failure_of(DWORD error) noexcept {
  return error == ERROR_SUCCESS ? unnamed_failure : os_code_from_win32(error);
}

OsCode failure_of_last_call() noexcept { return failure_of(::GetLastError()); }

// A write that meets a full medium ends short instead of failing.
bool medium_is_full(DWORD error) noexcept {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Other processes may read and write a file this one has open, but not delete or rename it: the
// home platform's compatibility mode, which is what it opens files in by default.
constexpr DWORD default_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The most one ReadFile or WriteFile moves.
constexpr std::size_t largest_transfer = std::numeric_limits<DWORD>::max();

HANDLE native(FileHandle handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

bool is_ordinary_file(const WIN32_FIND_DATAA& entry) noexcept {
  constexpr DWORD not_ordinary =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  return (entry.dwFileAttributes & not_ordinary) == 0;
}

// "." and ".." name folders rather than entries of the one searched.
bool names_an_entry(std::string_view name) noexcept { return name != "." && name != ".."; }

// Device failures reach this layer as the codes 19 to 31 of the failing call (the system does not
// ask the user, see `never_prompt_on_device_errors`), so no device error is ever recorded.
class WindowsPlatform final : public Platform {
 public:
  OsCode open_file(std::string_view name, AccessMode mode, FileHandle& handle) override {
    const DWORD access = mode == AccessMode::read_only ? GENERIC_READ : GENERIC_WRITE;
    return opened(name, access, OPEN_EXISTING, handle);
  }

  OsCode create_file(std::string_view name, FileHandle& handle) override {
    return opened(name, GENERIC_WRITE, CREATE_ALWAYS, handle);
  }

  OsCode set_position(FileHandle handle, std::uint32_t offset) override {
    if (!gave_out(handle)) return os_code::invalid_handle;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(native(handle), distance, nullptr, FILE_BEGIN)) {
      return failure_of_last_call();
    }
    return os_code::success;
  }

  OsCode read_file(FileHandle handle, std::span<char> buffer, std::size_t& transferred) override {
    transferred = 0;
    if (!gave_out(handle)) return os_code::invalid_handle;
    DWORD length = 0;
    const auto asked = static_cast<DWORD>(std::min(buffer.size(), largest_transfer));
    if (!::ReadFile(native(handle), buffer.data(), asked, &length, nullptr)) {
      return failure_of_last_call();
    }
    transferred = length;
    return os_code::success;
  }

  OsCode write_file(FileHandle handle, std::span<const char> bytes,
                    std::size_t& transferred) override {
    transferred = 0;
    if (!gave_out(handle)) return os_code::invalid_handle;
    while (transferred < bytes.size()) {
      const auto asked = static_cast<DWORD>(std::min(bytes.size() - transferred, largest_transfer));
      DWORD length = 0;
      if (!::WriteFile(native(handle), bytes.data() + transferred, asked, &length, nullptr)) {
        const DWORD error = ::GetLastError();
        transferred += length;
        return medium_is_full(error) ? os_code::success : failure_of(error);
      }
      if (length == 0) break;
      transferred += length;
    }
    return os_code::success;
  }

  OsCode truncate_file(FileHandle handle) override {
    if (!gave_out(handle)) return os_code::invalid_handle;
    if (!::SetEndOfFile(native(handle))) return failure_of_last_call();
    return os_code::success;
  }

  OsCode close_file(FileHandle handle) override {
    if (open_handles_.erase(handle) == 0) return os_code::invalid_handle;
    if (!::CloseHandle(native(handle))) return failure_of_last_call();
    return os_code::success;
  }

  // The system matches "*" and "?" itself; all its matches are taken at once, so that the
  // search holds no handle of the system between the calls.
  OsCode find_first(std::string_view pattern, SearchScope scope, FileSearch& search,
                    std::string& name) override {
    search = {};
    WIN32_FIND_DATAA entry;
    const HANDLE found = ::FindFirstFileA(std::string(pattern).c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) return failure_of_last_call();
    for (bool more = true; more; more = ::FindNextFileA(found, &entry)) {
      if (!names_an_entry(entry.cFileName)) continue;
      if (scope == SearchScope::ordinary_files && !is_ordinary_file(entry)) continue;
      search.names.emplace_back(entry.cFileName);
    }
    const DWORD search_end = ::GetLastError();
    ::FindClose(found);
    if (search_end != ERROR_NO_MORE_FILES) return failure_of(search_end);
    if (search.names.empty()) return os_code::file_not_found;
    return find_next(search, name);
  }

  OsCode find_next(FileSearch& search, std::string& name) override {
    if (search.next >= search.names.size()) return os_code::no_more_files;
    name = search.names[search.next++];
    return os_code::success;
  }

  OsCode delete_file(std::string_view name) override {
    if (!::DeleteFileA(std::string(name).c_str())) return failure_of_last_call();
    return os_code::success;
  }

  // Without the replace flag the system never replaces the new name, and without the copy flag
  // it refuses another drive (17) instead of copying the file there.
  OsCode rename_file(std::string_view old_name, std::string_view new_name) override {
    if (!::MoveFileExA(std::string(old_name).c_str(), std::string(new_name).c_str(), 0)) {
      return failure_of_last_call();
    }
    return os_code::success;
  }

 private:
  OsCode opened(std::string_view name, DWORD access, DWORD disposition, FileHandle& handle) {
    const HANDLE file = ::CreateFileA(std::string(name).c_str(), access, default_sharing, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure_of_last_call();
    handle = reinterpret_cast<FileHandle>(file);
    open_handles_.insert(handle);
    return os_code::success;
  }

  // Only a handle this layer gave out and has not closed reaches the system, so that a stale
  // one can never touch a handle the process opened otherwise.
  bool gave_out(FileHandle handle) const { return open_handles_.contains(handle); }

  std::unordered_set<FileHandle> open_handles_;
};

// The longest command tail the home platform delivers.
constexpr std::size_t command_tail_limit = 127;

// Writes all the bytes, as far as the handle takes them.
void write_all(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

class WindowsProcessHost final : public ProcessHost {
 public:
  // The block stays for the life of the process: the views point into it.
  std::span<const std::string_view> environment() override {
    if (!environment_) {
      environment_.emplace();
      const char* const block = ::GetEnvironmentStringsA();
      for (const char* entry = block; entry != nullptr && *entry != '\0';
           entry += std::strlen(entry) + 1) {
        environment_->emplace_back(entry);
      }
    }
    return *environment_;
  }

  std::string command_tail() override { return command_tail_of(::GetCommandLineA()); }

  void write_display(std::string_view message) noexcept override {
    const HANDLE console =
        ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
      const HANDLE standard_error = ::GetStdHandle(STD_ERROR_HANDLE);
      if (standard_error == nullptr || standard_error == INVALID_HANDLE_VALUE) return;
      write_all(standard_error, message);
      write_all(standard_error, "\n");
      return;
    }
    // The console's whole buffer is the window already; light grey on black from here on.
    ::SetConsoleTextAttribute(console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    write_all(console, "\r\n");  // the start of the next line
    write_all(console, message);
    ::CloseHandle(console);
  }

  [[noreturn]] void exit_process(int status) override { ::ExitProcess(static_cast<UINT>(status)); }

  // A failing drive makes the call fail with its code instead of a dialog that asks the user.
  void never_prompt_on_device_errors() noexcept override {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }

 private:
  std::optional<std::vector<std::string_view>> environment_;
};

}  // namespace

OsCode os_code_from_win32(unsigned long error) noexcept {
  if (error == win32_out_of_memory) return os_code::insufficient_memory;
  if (error <= highest_home_code) return static_cast<OsCode>(error);
  for (const Win32Code& entry : win32_codes) {
    if (entry.error == error) return entry.code;
  }
  // Any other code stays above 33, also one too large for the home platform's 16 bits.
  return static_cast<OsCode>(std::min<unsigned long>(error, std::numeric_limits<OsCode>::max()));
}

std::string command_tail_of(std::string_view command_line) {
  std::size_t name_end = 0;
  if (command_line.starts_with('"')) {
    const std::size_t closing_quote = command_line.find('"', 1);
    name_end = closing_quote == std::string_view::npos ? command_line.size() : closing_quote + 1;
  } else {
    name_end = std::min(command_line.find_first_of(" \t"), command_line.size());
  }
  return std::string(command_line.substr(name_end, command_tail_limit));
}

Platform& system_platform() noexcept {
  static WindowsPlatform platform;
  return platform;
}

ProcessHost& system_process_host() noexcept {
  static WindowsProcessHost host;
  return host;
}

// The system keeps the raw command line, so the arguments of main are not needed.
void set_command_line(int, char**) noexcept {}

}  // namespace cid

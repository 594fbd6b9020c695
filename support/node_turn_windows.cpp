#include "support/node_turn_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "support/byte_views.h"

namespace cid {

namespace {

constexpr DWORD any_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where no file can be made: a medium that refuses writes, a full one, a folder that is not there,
// a share that is gone or has no such call.
bool no_file_can_be_made(DWORD error) noexcept {
  switch (error) {
    case ERROR_WRITE_PROTECT:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

// The lock file opened as it stands, a link not followed; INVALID_HANDLE_VALUE when it cannot be.
HANDLE open_as_it_stands(const char* path, DWORD access) noexcept {
  return ::CreateFileA(path, access, any_sharing, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A lock file is a plain file of one name, as every run makes it. One with a second name is another
// file that a link was planted for, to be written over as a stale turn. A share that counts no
// links reports none, so only a count above one tells of a link.
bool is_lock_file(const BY_HANDLE_FILE_INFORMATION& information) noexcept {
  return (information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         information.nNumberOfLinks <= 1;
}

LockLook look_of(const BY_HANDLE_FILE_INFORMATION& information) noexcept {
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  return {
      {information.dwVolumeSerialNumber,
       join(information.nFileIndexHigh, information.nFileIndexLow),
       join(information.nFileSizeHigh, information.nFileSizeLow),
       join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime),
       information.dwFileAttributes}};
}

}  // namespace

bool WindowsLockFile::name(std::string_view path) noexcept {
  if (path.size() > longest_path) return false;
  path_[copy_bytes(path, path_.data())] = '\0';
  return true;
}

LockFile::Made WindowsLockFile::make() noexcept {
  failure_ = 0;
  const HANDLE file = ::CreateFileA(path_.data(), GENERIC_WRITE, any_sharing, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return Made::made;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Made::taken;
  if (error == ERROR_ACCESS_DENIED) {
    // Refused because something stands there, or because the folder takes no new file.
    return ::GetFileAttributesA(path_.data()) != INVALID_FILE_ATTRIBUTES ? Made::taken
                                                                         : Made::impossible;
  }
  if (no_file_can_be_made(error)) return Made::impossible;
  failure_ = error;
  return Made::failed;
}

LockFile::Seen WindowsLockFile::look(LockLook& look) noexcept {
  const HANDLE file = open_as_it_stands(path_.data(), 0);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Seen::absent
                                                                          : Seen::failed;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool told = ::GetFileInformationByHandle(file, &information) != 0;
  ::CloseHandle(file);
  if (!told) return Seen::failed;
  if (!is_lock_file(information)) return Seen::not_a_file;
  look = look_of(information);
  return Seen::present;
}

bool WindowsLockFile::write_claim(const LockLook& expected, const TurnClaim& claim) noexcept {
  const HANDLE file = open_as_it_stands(path_.data(), GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  DWORD written = 0;
  const bool claimed =
      ::GetFileInformationByHandle(file, &information) && is_lock_file(information) &&
      look_of(information) == expected &&
      ::WriteFile(file, claim.bytes.data(), static_cast<DWORD>(claim.length), &written, nullptr) &&
      written == claim.length;
  ::CloseHandle(file);
  return claimed;
}

bool WindowsLockFile::holds_claim(const TurnClaim* claim) noexcept {
  const HANDLE file = open_as_it_stands(path_.data(), GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::array<char, TurnClaim::length + 1> held;
  DWORD length = 0;
  const bool read =
      ::ReadFile(file, held.data(), static_cast<DWORD>(held.size()), &length, nullptr);
  ::CloseHandle(file);
  const std::string_view expected = claim != nullptr ? claim->view() : std::string_view();
  return read && length == expected.size() &&
         std::string_view(held.data(), expected.size()) == expected;
}

void WindowsLockFile::remove() noexcept { ::DeleteFileA(path_.data()); }

TurnClaim WindowsLockFile::new_claim() noexcept {
  FILETIME wall;
  ::GetSystemTimeAsFileTime(&wall);
  LARGE_INTEGER steady;
  ::QueryPerformanceCounter(&steady);
  return claim_of(::GetCurrentProcessId(),
                  (static_cast<std::uint64_t>(wall.dwHighDateTime) << 32) | wall.dwLowDateTime,
                  static_cast<std::uint64_t>(steady.QuadPart));
}

std::int64_t WindowsLockFile::now_ms() noexcept {
  return static_cast<std::int64_t>(::GetTickCount64());
}

void WindowsLockFile::pause_ms(std::int64_t milliseconds) noexcept {
  ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace cid

#include "platform/windows/node_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/byte_views.h"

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

// A name opened as it stands, a link not followed; INVALID_HANDLE_VALUE when it cannot be.
HANDLE open_as_it_stands(const char* path, DWORD access, DWORD disposition) noexcept {
  return ::CreateFileA(path, access, any_sharing, nullptr, disposition,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

constexpr DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

bool is_lock_folder(const BY_HANDLE_FILE_INFORMATION& information) noexcept {
  return (information.dwFileAttributes & not_plain) == FILE_ATTRIBUTE_DIRECTORY;
}

// A claim file is a plain file of one name, as every run makes it. One with a second name is
// another file that a link was planted for, to be written over. A share that counts no links
// reports none, so only a count above one tells of a link.
bool is_claim_file(const BY_HANDLE_FILE_INFORMATION& information) noexcept {
  return (information.dwFileAttributes & not_plain) == 0 && information.nNumberOfLinks <= 1;
}

// A claim file is empty or holds a claim; a file of another length that was put in the lock folder
// is never written over.
bool holds_at_most_a_claim(const BY_HANDLE_FILE_INFORMATION& information) noexcept {
  return information.nFileSizeHigh == 0 &&
         (information.nFileSizeLow == 0 || information.nFileSizeLow == TurnClaim::length);
}

std::uint64_t joined(DWORD high, DWORD low) noexcept {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// The lock folder and the claim file in it (all zeros where there is none).
LockLook look_of(const BY_HANDLE_FILE_INFORMATION& folder,
                 const BY_HANDLE_FILE_INFORMATION& claim) noexcept {
  return {{folder.dwVolumeSerialNumber, joined(folder.nFileIndexHigh, folder.nFileIndexLow),
           joined(folder.ftCreationTime.dwHighDateTime, folder.ftCreationTime.dwLowDateTime) ^
               joined(claim.nFileIndexHigh, claim.nFileIndexLow),
           joined(claim.nFileSizeHigh, claim.nFileSizeLow),
           joined(claim.ftLastWriteTime.dwHighDateTime, claim.ftLastWriteTime.dwLowDateTime)}};
}

// The lock folder at `path` and its claim file `claim_path` as they are now; failed when the claim
// file is not what a run makes, or either cannot be looked at.
NodeLock::Seen look_now(const char* path, const char* claim_path, LockLook& look) noexcept {
  using Seen = NodeLock::Seen;
  const HANDLE folder = open_as_it_stands(path, 0, OPEN_EXISTING);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Seen::absent
                                                                          : Seen::failed;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool told = ::GetFileInformationByHandle(folder, &information) != 0;
  ::CloseHandle(folder);
  if (!told) return Seen::failed;
  if (!is_lock_folder(information)) return Seen::not_a_lock;
  BY_HANDLE_FILE_INFORMATION claim{};
  const HANDLE file = open_as_it_stands(claim_path, 0, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return Seen::failed;
  } else {
    const bool claim_told = ::GetFileInformationByHandle(file, &claim) != 0;
    ::CloseHandle(file);
    if (!claim_told || !is_claim_file(claim)) return Seen::failed;
  }
  look = look_of(information, claim);
  return Seen::present;
}

// Deletes the lock folder at `path`, and its claim file `claim_path` when it holds one.
void delete_lock_folder(const char* path, const char* claim_path) noexcept {
  if (::RemoveDirectoryA(path) || ::GetLastError() == ERROR_FILE_NOT_FOUND) return;
  ::DeleteFileA(claim_path);
  ::RemoveDirectoryA(path);
}

}  // namespace

bool WindowsNodeLock::name(std::string_view path) noexcept {
  constexpr std::string_view claim_leaf = "\\CLAIM";
  if (path.size() > longest_path) return false;
  path_[copy_bytes(path, path_.data())] = '\0';
  const std::size_t length = copy_bytes(path, claim_path_.data());
  claim_path_[length + copy_bytes(claim_leaf, claim_path_.data() + length)] = '\0';
  given_back_ = path_;
  given_back_claim_ = claim_path_;
  if (!path.empty()) {
    given_back_[path.size() - 1] = '~';
    given_back_claim_[path.size() - 1] = '~';
  }
  return true;
}

// The turn is had by making the lock folder, which a share client passes on to the server whole.
NodeLock::Made WindowsNodeLock::make() noexcept {
  failure_ = 0;
  if (::CreateDirectoryA(path_.data(), nullptr)) return Made::made;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Made::taken;
  if (error == ERROR_ACCESS_DENIED) {
    // Refused because something stands there, or because the folder takes nothing new.
    return ::GetFileAttributesA(path_.data()) != INVALID_FILE_ATTRIBUTES ? Made::taken
                                                                         : Made::impossible;
  }
  if (no_file_can_be_made(error)) return Made::impossible;
  failure_ = error;
  return Made::failed;
}

NodeLock::Seen WindowsNodeLock::look(LockLook& look) noexcept {
  return look_now(path_.data(), claim_path_.data(), look);
}

bool WindowsNodeLock::write_claim(const LockLook& expected, const TurnClaim& claim) noexcept {
  LockLook now;
  if (look_now(path_.data(), claim_path_.data(), now) != Seen::present || now != expected) {
    return false;
  }
  const HANDLE file = open_as_it_stands(claim_path_.data(), GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  DWORD written = 0;
  const bool claimed =
      ::GetFileInformationByHandle(file, &information) && is_claim_file(information) &&
      holds_at_most_a_claim(information) &&
      ::WriteFile(file, claim.bytes.data(), static_cast<DWORD>(claim.length), &written, nullptr) &&
      written == claim.length;
  ::CloseHandle(file);
  return claimed;
}

bool WindowsNodeLock::holds_claim(const TurnClaim* claim) noexcept {
  const HANDLE file = open_as_it_stands(claim_path_.data(), GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    return claim == nullptr && ::GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  std::array<char, TurnClaim::length + 1> held;
  DWORD length = 0;
  const bool read =
      ::ReadFile(file, held.data(), static_cast<DWORD>(held.size()), &length, nullptr);
  ::CloseHandle(file);
  const std::string_view expected = claim != nullptr ? claim->view() : std::string_view();
  return read && length == expected.size() &&
         std::string_view(held.data(), expected.size()) == expected;
}

// The lock folder is renamed before it is deleted: a share client that looks at a folder while
// another client deletes it may fail every call for a while after, and the turn's name is never
// seen half deleted so. A lock folder that a killed run left under the name given back is
// deleted first.
void WindowsNodeLock::remove() noexcept {
  bool renamed = ::MoveFileExA(path_.data(), given_back_.data(), 0) != 0;
  if (!renamed) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    delete_lock_folder(given_back_.data(), given_back_claim_.data());
    renamed = ::MoveFileExA(path_.data(), given_back_.data(), 0) != 0;
  }
  if (renamed) {
    delete_lock_folder(given_back_.data(), given_back_claim_.data());
  } else {
    delete_lock_folder(path_.data(), claim_path_.data());
  }
}

TurnClaim WindowsNodeLock::new_claim() noexcept {
  FILETIME wall;
  ::GetSystemTimeAsFileTime(&wall);
  LARGE_INTEGER steady;
  ::QueryPerformanceCounter(&steady);
  return claim_of(::GetCurrentProcessId(),
                  (static_cast<std::uint64_t>(wall.dwHighDateTime) << 32) | wall.dwLowDateTime,
                  static_cast<std::uint64_t>(steady.QuadPart));
}

std::int64_t WindowsNodeLock::now_ms() noexcept {
  return static_cast<std::int64_t>(::GetTickCount64());
}

void WindowsNodeLock::pause_ms(std::int64_t milliseconds) noexcept {
  ::Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace cid

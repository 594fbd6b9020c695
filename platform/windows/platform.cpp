// The file services on Windows: the system's own letter-case-blind names, patterns through this
// system's matcher, regular files only, nothing that blocks but the short wait for a file that
// another program holds, a node's names touched only in the node's turn.
#include "platform/windows/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <limits>
#include <new>

#include "platform/folder_names.h"
#include "platform/windows/held_files.h"
#include "platform/windows/node_lock.h"
#include "runtime/byte_views.h"
#include "runtime/name_pattern.h"

namespace cid {

namespace {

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
    {55, os_code::drive_not_ready},    // ERROR_DEV_NOT_EXIST
    {59, os_code::drive_not_ready},    // ERROR_UNEXP_NET_ERR
    {64, os_code::drive_not_ready},    // ERROR_NETNAME_DELETED
    {121, os_code::drive_not_ready},   // ERROR_SEM_TIMEOUT
    {1167, os_code::drive_not_ready},  // ERROR_DEVICE_NOT_CONNECTED
    // A request the object cannot take.
    {87, os_code::invalid_function},  // ERROR_INVALID_PARAMETER
    // Media and device failures.
    {1117, os_code::general_failure},  // ERROR_IO_DEVICE
    {1392, os_code::data_error},       // ERROR_FILE_CORRUPT
    {1393, os_code::data_error},       // ERROR_DISK_CORRUPT
    {1785, os_code::unknown_media},    // ERROR_UNRECOGNIZED_MEDIA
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

OsOutcome failure_of(DWORD error) noexcept {
  if (error == ERROR_SUCCESS) return unnamed_failure;
  return OsOutcome::system_failure(os_code_from_win32(error), static_cast<int>(error));
}

OsOutcome failure_of_last_call() noexcept { return failure_of(::GetLastError()); }

// A write that meets a full medium ends short instead of failing.
bool medium_is_full(DWORD error) noexcept {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// Other processes may read and write a file this one has open, but not delete or rename it: the
// home platform's compatibility mode, which is what it opens files in by default.
constexpr DWORD default_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The most one ReadFile or WriteFile moves.
constexpr std::size_t largest_transfer = std::numeric_limits<DWORD>::max();

// A FileHandle holds the system's HANDLE as an integer; the cast only gives it back.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
HANDLE native(FileHandle handle) noexcept { return reinterpret_cast<HANDLE>(handle); }

// A name as the system takes it: NUL-terminated, at most longest_path bytes.
class Path {
 public:
  // The parts one after the other; false when the whole is too long.
  bool join(std::string_view first, std::string_view second = {}) noexcept {
    length_ = 0;
    if (first.size() + second.size() > WindowsPlatform::longest_path) return false;
    length_ += copy_bytes(first, bytes_.data());
    length_ += copy_bytes(second, bytes_.data() + length_);
    bytes_[length_] = '\0';
    return true;
  }
  const char* c_str() const noexcept { return bytes_.data(); }

 private:
  std::array<char, WindowsPlatform::longest_path + 1> bytes_;
  std::size_t length_ = 0;
};

struct SplitName {
  std::string_view folder;  // with its closing separator; "" for the current folder
  std::string_view leaf;
};

SplitName split_name(std::string_view name) noexcept {
  const std::size_t separator = name.find_last_of("\\/:");
  if (separator == std::string_view::npos) return {{}, name};
  return {first_bytes(name, separator + 1), bytes_from(name, separator + 1)};
}

// The attributes of the entry under a path, or INVALID_FILE_ATTRIBUTES with the system's reason
// as the last error. An entry that is being deleted while another program holds it is waited for,
// within the call's wait.
DWORD attributes_of(const char* path, HeldFileWait& wait) noexcept {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  wait.retrying([&] {
    attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  return attributes;
}

DWORD attributes_of(const char* path) noexcept {
  HeldFileWait wait;
  return attributes_of(path, wait);
}

// Whether an open handle is a regular file: on a disk, no folder and no reparse point (a link, a
// junction, a mount point). Devices and pipes are not. One to be written must have one name: a
// second name planted under a node's name would have another file written (a medium that counts
// no links reports one).
bool is_regular_file(HANDLE file, bool of_one_name) noexcept {
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information;
  return ::GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         (!of_one_name || information.nNumberOfLinks <= 1);
}

// Whether the entry under a path is a reparse point, which is left where it is as it is.
bool is_reparse_point(const char* path) noexcept {
  const DWORD attributes = ::GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether the file under a path has a second name, a hard link that makes it another file's name.
// A medium that counts no links reports one.
bool has_second_name(const char* path) noexcept {
  const HANDLE file = ::CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool linked = ::GetFileInformationByHandle(file, &information) &&
                      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                      information.nNumberOfLinks > 1;
  ::CloseHandle(file);
  return linked;
}

// Whether a folder part passes through a reparse point, which is no folder to this platform: each
// of its folders is looked at, a drive's root aside.
bool reached_through_reparse_point(std::string_view folder_part) noexcept {
  for (std::size_t end = folder_part.find_first_of("\\/"); end != std::string_view::npos;
       end = folder_part.find_first_of("\\/", end + 1)) {
    if (end == 0 || std::string_view(":\\/").find(folder_part[end - 1]) != std::string_view::npos) {
      continue;
    }
    Path folder;
    if (!folder.join(first_bytes(folder_part, end)) || is_reparse_point(folder.c_str()))
      return true;
  }
  return false;
}

// What tells a folder from every other: its full path, upper-cased, as the system compares
// names. False when the path is longer than any folder that a file name can still be added to.
class FolderKey {
 public:
  bool make(std::string_view folder_part) noexcept {
    Path folder;
    if (!folder.join(folder_part.empty() ? "." : folder_part)) return false;
    char* const path = bytes_.data();
    const DWORD room = static_cast<DWORD>(bytes_.size());
    DWORD length = ::GetFullPathNameA(folder.c_str(), room, path, nullptr);
    if (length == 0 || length >= room) return false;
    // "C:\NODES\" and "C:\NODES" are one folder; a drive's root keeps its separator.
    while (length > 3 && path[length - 1] == '\\') --length;
    ::CharUpperBuffA(path, length);
    length_ = length;
    return true;
  }
  std::string_view view() const noexcept { return {bytes_.data(), length_}; }

 private:
  std::array<char, MAX_PATH> bytes_;
  std::size_t length_ = 0;
};

}  // namespace

OsCode os_code_from_win32(unsigned long error) noexcept {
  if (error == win32_out_of_memory) return os_code::insufficient_memory;
  if (error <= highest_home_code) return static_cast<OsCode>(error);
  for (const Win32Code& entry : win32_codes) {
    if (entry.error == error) return entry.code;
  }
  // Any other code stays above 33, also one too large for the home platform's 16 bits.
  return static_cast<OsCode>(
      std::min<unsigned long>(error, std::numeric_limits<std::uint16_t>::max()));
}

// A call's whole wait for held files ends before a turn renewed just before the call can look
// stale to a waiting run, so that no other run takes the node's turn over while a call waits.
static_assert(held_file_waits.whole_wait_ms + WindowsPlatform::turn_times.renew_after_ms +
                  WindowsPlatform::turn_times.settle_ms <
              WindowsPlatform::turn_times.stale_after_ms);

// A folder this platform works in, the turns it took there, and the spellings of the entries that
// left it during the platform's life: the answering program writes its files in its own spelling,
// and a run that makes them again must not make a second spelling of them for it.
struct WindowsPlatform::Folder {
  FolderKey key;
  FolderTurns<WindowsNodeLock> turns;
  FolderNames left;  // the spellings that left; the system resolves the names that are there
  Folder* next = nullptr;

  // Keeps the spelling on the medium of the entry `path` names, which is about to leave.
  void note_leaving(const char* path) noexcept {
    WIN32_FIND_DATAA entry;
    const HANDLE found = ::FindFirstFileA(path, &entry);
    if (found == INVALID_HANDLE_VALUE) return;
    ::FindClose(found);
    left.note_left(entry.cFileName);
  }
  // The spelling to make `leaf` under: the one that left, when one did.
  std::string_view spelling_of(std::string_view leaf) const noexcept {
    return left.match(leaf).spelling;
  }
};

WindowsPlatform::~WindowsPlatform() {
  for (const FileHandle handle : open_files_) {
    if (handle != 0) ::CloseHandle(native(handle));
  }
  end_turns();
  while (folders_ != nullptr) {
    Folder* const next = folders_->next;
    delete folders_;
    folders_ = next;
  }
}

void WindowsPlatform::end_turns() noexcept {
  for (Folder* folder = folders_; folder != nullptr; folder = folder->next) {
    folder->turns.give_back(turn_times);
  }
}

// The folder a name is in, and the turn of the names that share its base there, taken the first
// time one of them is asked for; after that, whether the run may still act in it. A pattern takes
// no turn.
OsOutcome WindowsPlatform::hold_folder_of(std::string_view name, Folder*& folder) noexcept {
  const SplitName split = split_name(name);
  if (reached_through_reparse_point(split.folder)) return os_code::path_not_found;
  FolderKey key;
  if (!key.make(split.folder)) return os_code::path_not_found;
  for (folder = folders_; folder != nullptr; folder = folder->next) {
    if (folder->key.view() == key.view()) break;
  }
  if (folder == nullptr) {
    folder = new (std::nothrow) Folder;
    if (folder == nullptr) return os_code::insufficient_memory;
    folder->key = key;
    folder->next = folders_;
    folders_ = folder;
  }
  if (has_wildcards(split.leaf)) return os_code::success;
  bool too_long = false;
  NodeTurn* const turn = folder->turns.find_or_add(split.leaf, too_long);
  if (turn == nullptr) return too_long ? os_code::path_not_found : os_code::insufficient_memory;
  Path lock_path;
  if (!lock_path.join(split.folder, turn->name())) return os_code::path_not_found;
  const InTurn step = FolderTurns<WindowsNodeLock>::enter(
      *turn, turn_times, [&] { turn->lock.name(lock_path.c_str()); });
  if (step == InTurn::refused && turn->lock.failure() != 0) return failure_of(turn->lock.failure());
  return step != InTurn::refused ? os_code::success : os_code::lock_violation;
}

bool WindowsPlatform::gave_out(FileHandle handle) const noexcept {
  return handle != 0 &&
         std::find(open_files_.begin(), open_files_.end(), handle) != open_files_.end();
}

// Only a handle this layer gave out and has not closed reaches the system, so that a stale one can
// never touch a handle the process opened otherwise.
OsOutcome WindowsPlatform::opened(std::string_view name, unsigned long access,
                                  unsigned long disposition, FileHandle& handle) noexcept {
  Folder* folder = nullptr;
  if (OsOutcome failed = hold_folder_of(name, folder); !failed.ok()) return failed;
  const SplitName split = split_name(name);
  Path path;
  if (!path.join(split.folder, folder->spelling_of(split.leaf))) return os_code::path_not_found;
  const auto free_slot = std::find(open_files_.begin(), open_files_.end(), FileHandle{0});
  if (free_slot == open_files_.end()) return os_code::too_many_open_files;
  // The reparse point itself is opened, never what it leads to, and then refused.
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!HeldFileWait().retrying([&] {
        file = ::CreateFileA(path.c_str(), access, default_sharing, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        return file != INVALID_HANDLE_VALUE;
      })) {
    return failure_of_last_call();
  }
  if (!is_regular_file(file, (access & GENERIC_WRITE) != 0)) {
    ::CloseHandle(file);
    return os_code::access_denied;
  }
  handle = reinterpret_cast<FileHandle>(file);
  *free_slot = handle;
  return os_code::success;
}

OsOutcome WindowsPlatform::do_open_file(std::string_view name, AccessMode mode,
                                        FileHandle& handle) {
  const DWORD access = mode == AccessMode::read_only ? GENERIC_READ : GENERIC_WRITE;
  return opened(name, access, OPEN_EXISTING, handle);
}

// An existing file is opened as it is, so that nothing is cut before it is seen to be a regular
// file.
OsOutcome WindowsPlatform::do_create_file(std::string_view name, FileHandle& handle) {
  return opened(name, GENERIC_WRITE, OPEN_ALWAYS, handle);
}

OsOutcome WindowsPlatform::do_set_position(FileHandle handle, std::uint32_t offset) {
  if (!gave_out(handle)) return os_code::invalid_handle;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(native(handle), distance, nullptr, FILE_BEGIN)) {
    return failure_of_last_call();
  }
  return os_code::success;
}

OsOutcome WindowsPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                        std::size_t& transferred) {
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

OsOutcome WindowsPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                         std::size_t& transferred) {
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

OsOutcome WindowsPlatform::do_truncate_file(FileHandle handle) {
  if (!gave_out(handle)) return os_code::invalid_handle;
  if (!::SetEndOfFile(native(handle))) return failure_of_last_call();
  return os_code::success;
}

OsOutcome WindowsPlatform::do_close_file(FileHandle handle) {
  if (!gave_out(handle)) return os_code::invalid_handle;
  *std::find(open_files_.begin(), open_files_.end(), handle) = 0;
  if (!::CloseHandle(native(handle))) return failure_of_last_call();
  return os_code::success;
}

namespace {

// A search under way: the system's listing of the folder, and the pattern its names are matched
// against.
struct SearchState {
  SearchScope scope = SearchScope::ordinary_files;
  std::array<char, FileSearch::longest_name> pattern_bytes{};
  std::size_t pattern_length = 0;
  HANDLE listing = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA entry{};
  bool entry_unread = false;  // the listing's first entry, which FindFirstFileA gave

  std::string_view pattern() const noexcept { return {pattern_bytes.data(), pattern_length}; }
};

bool in_scope(SearchScope scope, const WIN32_FIND_DATAA& entry) noexcept {
  if (scope == SearchScope::any_entry) return true;
  constexpr DWORD not_ordinary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (entry.dwFileAttributes & not_ordinary) == 0;
}

// "." and ".." name folders rather than entries of the one searched.
bool names_an_entry(std::string_view name) noexcept { return name != "." && name != ".."; }

void give_back(FileSearch& search) noexcept {
  auto* const state = static_cast<SearchState*>(search.state);
  if (state == nullptr) return;
  if (state->listing != INVALID_HANDLE_VALUE) ::FindClose(state->listing);
  delete state;
  search.state = nullptr;
}

}  // namespace

// The folder is listed whole ("*") and its names go through the matcher, so that a pattern selects
// the names it selects on every platform, not what the system's own matching would add.
OsOutcome WindowsPlatform::do_find_first(std::string_view pattern, SearchScope scope,
                                         FileSearch& search) {
  end_search(search);
  search.found_length = 0;
  const SplitName split = split_name(pattern);
  if (split.leaf.empty() || split.leaf.size() > FileSearch::longest_name) {
    return os_code::file_not_found;
  }
  Folder* folder = nullptr;
  if (OsOutcome failed = hold_folder_of(pattern, folder); !failed.ok()) return failed;
  Path listing;
  if (!listing.join(split.folder, "*")) return os_code::path_not_found;
  auto* const state = new (std::nothrow) SearchState;
  if (state == nullptr) return os_code::insufficient_memory;
  state->scope = scope;
  state->pattern_length = copy_bytes(split.leaf, state->pattern_bytes.data());
  state->listing = ::FindFirstFileA(listing.c_str(), &state->entry);
  if (state->listing == INVALID_HANDLE_VALUE) {
    const OsOutcome code = failure_of_last_call();
    delete state;
    return code;
  }
  state->entry_unread = true;
  search.state = state;
  const OsOutcome code = find_next(search);
  return code == os_code::no_more_files ? os_code::file_not_found : code;
}

OsOutcome WindowsPlatform::do_find_next(FileSearch& search) {
  auto* const state = static_cast<SearchState*>(search.state);
  if (state == nullptr) return os_code::no_more_files;
  for (;;) {
    if (!state->entry_unread && !::FindNextFileA(state->listing, &state->entry)) {
      const DWORD error = ::GetLastError();
      give_back(search);
      return error == ERROR_NO_MORE_FILES ? os_code::no_more_files : failure_of(error);
    }
    state->entry_unread = false;
    const std::string_view name = state->entry.cFileName;
    if (names_an_entry(name) && matches_name_pattern(state->pattern(), name) &&
        in_scope(state->scope, state->entry) && name.size() <= search.found.size()) {
      search.found_length = copy_bytes(name, search.found.data());
      search.found_link = (state->entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      return os_code::success;
    }
  }
}

void WindowsPlatform::do_end_search(FileSearch& search) noexcept { give_back(search); }

OsOutcome WindowsPlatform::do_delete_file(std::string_view name) {
  Folder* folder = nullptr;
  if (OsOutcome failed = hold_folder_of(name, folder); !failed.ok()) return failed;
  Path path;
  if (!path.join(name)) return os_code::path_not_found;
  if (is_reparse_point(path.c_str())) return os_code::access_denied;
  folder->note_leaving(path.c_str());
  if (!HeldFileWait().retrying([&] { return ::DeleteFileA(path.c_str()) != 0; })) {
    return failure_of_last_call();
  }
  return os_code::success;
}

// Without the replace flag the system never replaces the new name, and without the copy flag it
// refuses another drive (17) instead of copying the file there. The new name is looked at first
// only for a name of the same entry in another spelling, which the system would take as a change
// of its letter case.
OsOutcome WindowsPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  Folder* old_folder = nullptr;
  Folder* new_folder = nullptr;
  if (OsOutcome failed = hold_folder_of(old_name, old_folder); !failed.ok()) return failed;
  if (OsOutcome failed = hold_folder_of(new_name, new_folder); !failed.ok()) return failed;
  const SplitName new_split = split_name(new_name);
  Path from;
  Path to;
  if (!from.join(old_name) || !to.join(new_split.folder, new_folder->spelling_of(new_split.leaf))) {
    return os_code::path_not_found;
  }
  HeldFileWait wait;
  if (attributes_of(from.c_str(), wait) == INVALID_FILE_ATTRIBUTES) return failure_of_last_call();
  if (attributes_of(to.c_str(), wait) != INVALID_FILE_ATTRIBUTES) return os_code::access_denied;
  // A file with a second name is never renamed, so that the run never reads it as its backup.
  if (is_reparse_point(from.c_str()) || has_second_name(from.c_str())) {
    return os_code::access_denied;
  }
  old_folder->note_leaving(from.c_str());
  if (!wait.retrying([&] { return ::MoveFileExA(from.c_str(), to.c_str(), 0) != 0; })) {
    return failure_of_last_call();
  }
  return os_code::success;
}

OsOutcome WindowsPlatform::do_exists(std::string_view name) {
  Folder* folder = nullptr;
  if (OsOutcome failed = hold_folder_of(name, folder); !failed.ok()) return failed;
  Path path;
  if (!path.join(name)) return os_code::path_not_found;
  if (attributes_of(path.c_str()) == INVALID_FILE_ATTRIBUTES) return failure_of_last_call();
  return os_code::success;
}

// A folder and a reparse point (a link of any kind) are no regular file.
OsOutcome WindowsPlatform::do_file_size(std::string_view name, FileSize& size) {
  size = FileSize{};
  Folder* folder = nullptr;
  if (OsOutcome failed = hold_folder_of(name, folder); !failed.ok()) return failed;
  Path path;
  if (!path.join(name)) return os_code::path_not_found;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return failure_of_last_call();
  }
  constexpr DWORD not_a_file =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((data.dwFileAttributes & not_a_file) != 0) return os_code::success;
  size = {.regular = true,
          .size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
  return os_code::success;
}

// A read-only file may be neither written nor deleted, and a file with a second name is never
// renamed; other refusals of the folder's rights are left to the calls themselves.
OsOutcome WindowsPlatform::do_check_change(PlannedChange change, std::string_view name) {
  if (change != PlannedChange::write_file && change != PlannedChange::delete_file &&
      change != PlannedChange::move_away) {
    return os_code::success;
  }
  Path path;
  if (!path.join(name)) return os_code::path_not_found;
  if (change == PlannedChange::move_away) {
    return has_second_name(path.c_str()) ? OsOutcome(os_code::access_denied) : os_code::success;
  }
  const DWORD attributes = attributes_of(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure_of_last_call();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return os_code::access_denied;
  return os_code::success;
}

// The free space the user may take on the folder's drive.
OsOutcome WindowsPlatform::do_room_for(std::string_view name, std::size_t size, std::size_t& room) {
  room = 0;
  Path folder;
  const std::string_view folder_part = split_name(name).folder;
  if (!folder.join(folder_part.empty() ? "." : folder_part)) return os_code::path_not_found;
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) {
    return failure_of_last_call();
  }
  room = static_cast<std::size_t>(std::min<unsigned long long>(size, available.QuadPart));
  return os_code::success;
}

// The entry itself is opened for no access, which no sharing mode refuses, and never what a
// reparse point leads to; no turn is taken.
OsOutcome WindowsPlatform::do_look_at(std::string_view name, EntryLook& look) {
  look = EntryLook{};
  if (reached_through_reparse_point(split_name(name).folder)) return os_code::path_not_found;
  Path path;
  if (!path.join(name)) return os_code::path_not_found;
  const HANDLE entry = ::CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return failure_of_last_call();
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO times;
  const bool seen = ::GetFileInformationByHandle(entry, &information) &&
                    ::GetFileInformationByHandleEx(entry, FileBasicInfo, &times, sizeof(times));
  const OsOutcome outcome = seen ? OsOutcome(os_code::success) : failure_of_last_call();
  const DWORD type = ::GetFileType(entry);
  ::CloseHandle(entry);
  if (!seen) return outcome;
  const DWORD attributes = information.dwFileAttributes;
  look = {.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::link
                  : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EntryKind::folder
                  : type == FILE_TYPE_DISK                         ? EntryKind::file
                                                                   : EntryKind::special,
          .device = information.dwVolumeSerialNumber,
          .number = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
          .size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
          .modified = times.LastWriteTime.QuadPart,
          .changed = times.ChangeTime.QuadPart};
  return os_code::success;
}

}  // namespace cid

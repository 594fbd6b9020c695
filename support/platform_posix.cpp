// The file services on Linux: letter case aside over file systems that tell it apart, regular files
// only, nothing that blocks, folders locked for the platform's life.
#include "support/platform_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>

#include "support/name_pattern.h"

namespace cid {

namespace {

struct ErrnoCode {
  int error;
  OsCode code;
};

constexpr ErrnoCode errno_codes[] = {
    {ENOENT, os_code::file_not_found},
    {ENOTDIR, os_code::path_not_found},
    // The home platform answers a path it cannot take as a path that is not there.
    {ENAMETOOLONG, os_code::path_not_found},
    {EMFILE, os_code::too_many_open_files},
    {ENFILE, os_code::too_many_open_files},
    {EACCES, os_code::access_denied},
    {EPERM, os_code::access_denied},
    // A folder where a file is expected is refused, as on the home platform.
    {EISDIR, os_code::access_denied},
    // The new name exists.
    {EEXIST, os_code::access_denied},
    {ENOTEMPTY, os_code::access_denied},
    // A symbolic link where a file to be written is expected, or a loop of links.
    {ELOOP, os_code::access_denied},
    // Outside a write, a full medium refuses the new entry, which the home platform reports so.
    {ENOSPC, os_code::access_denied},
    {EDQUOT, os_code::access_denied},
    {EMLINK, os_code::access_denied},
    {EBADF, os_code::invalid_handle},
    {ENOMEM, os_code::insufficient_memory},
    {EXDEV, os_code::not_same_device},
    {EROFS, os_code::write_protected},
    {EBUSY, os_code::sharing_violation},
    {ETXTBSY, os_code::sharing_violation},
    // A lease or lock that another process holds.
    {EAGAIN, os_code::lock_violation},
    {EIO, os_code::general_failure},
    // The device behind a name is not there, or a network file system does not answer.
    {ENXIO, os_code::drive_not_ready},
    {ETIMEDOUT, os_code::drive_not_ready},
    // A special file with no driver behind it.
    {ENODEV, os_code::unknown_unit},
    // A request the object cannot take: cutting a file open for reading, a folder moved into
    // itself.
    {EINVAL, os_code::invalid_function},
    // A position set on a pipe.
    {ESPIPE, os_code::seek_error},
};

// A failure this layer cannot name is reported as the home platform reports one it cannot
// classify, not as a code above 33, which would claim a file access error it does not know of.
constexpr OsCode unnamed_failure = os_code::general_failure;

OsOutcome failure_of_last_call() noexcept {
  return OsOutcome::system_failure(os_code_from_errno(errno), errno);
}

// Makes a call again for as long as a signal interrupts it.
template <class Call>
auto retrying(Call call) noexcept {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// A write that meets a full medium, or the process's limit on file size, ends short.
bool write_cannot_grow(int error) noexcept {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

constexpr std::uint32_t permission_bits = 0777;

// Names that begin with "." are what this system hides, as the home platform hides files that
// carry its hidden attribute.
bool is_hidden(std::string_view name) noexcept { return name.starts_with('.'); }

EntryKind kind_of_type(unsigned char type) noexcept {
  switch (type) {
    case DT_REG:
      return EntryKind::file;
    case DT_DIR:
      return EntryKind::folder;
    case DT_LNK:
      return EntryKind::link;
    case DT_UNKNOWN:
      return EntryKind::unknown;
    default:
      return EntryKind::special;
  }
}

EntryKind kind_of_mode(mode_t mode) noexcept {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::folder;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::special;
}

// A path as the system takes it: NUL-terminated, at most longest_path bytes.
class Path {
 public:
  // The folder's path and a name in it; false when the whole is too long.
  bool join(std::string_view folder, std::string_view name) noexcept {
    length_ = 0;
    const bool needs_separator = !folder.empty() && folder.back() != '/';
    if (folder.size() + needs_separator + name.size() > PosixPlatform::longest_path) return false;
    append(folder);
    if (needs_separator) append("/");
    append(name);
    return true;
  }
  const char* c_str() noexcept {
    bytes_[length_] = '\0';
    return bytes_.data();
  }
  std::string_view view() const noexcept { return {bytes_.data(), length_}; }

 private:
  void append(std::string_view part) noexcept {
    length_ += part.copy(bytes_.data() + length_, part.size());
  }
  std::array<char, PosixPlatform::longest_path + 1> bytes_;
  std::size_t length_ = 0;
};

struct SplitName {
  std::string_view folder;  // "" for the current folder
  std::string_view leaf;
};

SplitName split_name(std::string_view name) noexcept {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, name};
  return {slash == 0 ? name.substr(0, 1) : name.substr(0, slash), name.substr(slash + 1)};
}

// Waits for a lock that another process holds, at most `seconds`: a blocking flock that a timer
// interrupts. False when the time ran out or the wait failed.
bool wait_for_lock(int fd, int operation, int seconds) noexcept {
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART, so that the signal ends the wait
  struct sigaction previous {};
  if (::sigaction(SIGALRM, &quiet, &previous) != 0) return false;
  itimerval limit{};
  limit.it_value.tv_sec = seconds;
  ::setitimer(ITIMER_REAL, &limit, nullptr);
  int result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR) {
    itimerval left{};
    ::getitimer(ITIMER_REAL, &left);
    if (left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0) break;  // the time ran out
    result = ::flock(fd, operation);
  }
  const itimerval stop{};
  ::setitimer(ITIMER_REAL, &stop, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  return result == 0;
}

// Gives a file made anew the access of one that left, the owner first, as a change of owner may
// clear mode bits. A process that is not root may not give a file away, and some media keep
// neither owners nor modes: the file then stays as it was made, which is never wider. Neither
// refusal fails the call.
void give_access(int fd, const FileAccess& access) noexcept {
  if (::fchown(fd, access.owner, access.group) != 0) errno = 0;
  if (::fchmod(fd, access.mode) != 0) errno = 0;
}

// Never replaces an entry. The kernel's no-replace rename; where the file system lacks it, a new
// link (which never replaces) and the removal of the old one; where it has no links either (FAT,
// network shares), a rename once the new name is seen to be free, which the folder's lock keeps
// free against other runs.
OsOutcome rename_without_replacing(const char* from, const char* to) noexcept {
  if (retrying([&] {
        return ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
      }) == 0) {
    return os_code::success;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return failure_of_last_call();
  if (retrying([&] { return ::link(from, to); }) == 0) {
    if (retrying([&] { return ::unlink(from); }) == 0) return os_code::success;
    const OsOutcome code = failure_of_last_call();
    ::unlink(to);
    return code;
  }
  // EPERM also stands for a folder, which takes no link, and for a medium without links.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return failure_of_last_call();
  struct stat status;
  if (retrying([&] { return ::lstat(to, &status); }) == 0) return os_code::access_denied;
  if (errno != ENOENT) return failure_of_last_call();
  if (retrying([&] { return ::rename(from, to); }) != 0) return failure_of_last_call();
  return os_code::success;
}

}  // namespace

OsCode os_code_from_errno(int error) noexcept {
  for (const ErrnoCode& entry : errno_codes) {
    if (entry.error == error) return entry.code;
  }
  return unnamed_failure;
}

// A folder this platform works in, held open for its lock and its passes.
struct PosixPlatform::Folder {
  enum class Lock { not_asked, held, unsupported, refused };

  std::array<char, longest_path> path_bytes{};  // as this platform spells it; "" = the current one
  std::size_t path_length = 0;
  int fd = -1;  // -1 when the folder cannot be opened: names then go to the system as they stand
  bool passed = false;  // whether a pass has been made, so that another one starts over
  Lock lock = Lock::not_asked;
  FolderNames names;
  Folder* next = nullptr;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;

  std::string_view path() const noexcept { return {path_bytes.data(), path_length}; }
  // Learns the folder's device and inode once; false when they cannot be told.
  bool identify() noexcept {
    if (!identified && fd >= 0) {
      struct stat status;
      if (::fstat(fd, &status) != 0) return false;
      device = status.st_dev;
      inode = status.st_ino;
      identified = true;
    }
    return identified;
  }
  // Whether the kept names answer for the folder; otherwise the system is asked name by name. A
  // file system that matches letter case itself (FAT) is passed over all the same: telling it
  // apart would cost every run a call, and the pass finds one spelling there.
  bool listed() const noexcept { return fd >= 0; }
};

// What a name names: its folder, what the folder holds under it, and the path to give the system.
struct PosixPlatform::Located {
  Folder* folder = nullptr;
  std::string_view leaf;
  NameMatch match;
  Path path;  // the folder's path and match.spelling
};

PosixPlatform::~PosixPlatform() {
  for (OpenFile& file : open_files_) {
    if (file.fd >= 0) ::close(file.fd);
  }
  while (folders_ != nullptr) {
    Folder* const next = folders_->next;
    if (folders_->fd >= 0) ::close(folders_->fd);
    delete folders_;
    folders_ = next;
  }
}

// The record of the folder at `path` (as spelled on the medium), made and opened when first needed.
// 3 when there is no such folder.
OsOutcome PosixPlatform::folder_at(std::string_view path, Folder*& folder) noexcept {
  for (folder = folders_; folder != nullptr; folder = folder->next) {
    if (folder->path() == path) return os_code::success;
  }
  if (path.size() > longest_path) return os_code::path_not_found;
  Folder* const made = new (std::nothrow) Folder;
  if (made == nullptr) return os_code::insufficient_memory;
  made->path_length = path.copy(made->path_bytes.data(), path.size());
  Path system_path;
  system_path.join({}, path.empty() ? "." : path);  // no "/" at its end, which follows a link
  // A folder is never reached through a symbolic link: every folder of a path is opened here, the
  // outer ones first, and a link among them is no folder.
  made->fd = retrying([&] {
    return ::open(system_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  });
  if (made->fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
    delete made;
    return os_code::path_not_found;
  }
  // A folder reached under another path is the same record, or the platform would wait for its
  // own lock. The first folder needs no look, so a run in one folder makes no call for it.
  for (Folder* known = folders_; known != nullptr && made->fd >= 0; known = known->next) {
    if (!made->identify() || !known->identify()) break;
    if (known->device == made->device && known->inode == made->inode) {
      ::close(made->fd);
      delete made;
      folder = known;
      return os_code::success;
    }
  }
  made->next = folders_;
  folders_ = made;
  folder = made;
  return os_code::success;
}

// The folder a name's folder part names, component by component letter case aside. 3 when a
// component is not there; 5 when one is ambiguous.
OsOutcome PosixPlatform::resolve_folder(std::string_view folder_part, Folder*& folder) noexcept {
  Path resolved;
  resolved.join(folder_part.starts_with('/') ? "/" : "", {});
  std::string_view rest = folder_part;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    // "." adds nothing: "./NAME" must reach the record, and the lock, of the folder itself.
    if (component.empty() || component == ".") continue;
    std::string_view spelling = component;
    NameMatch match;
    if (component != "." && component != "..") {
      Folder* parent = nullptr;
      if (OsOutcome failed = folder_at(resolved.view(), parent); !failed.ok()) return failed;
      if (parent->listed()) {
        if (!parent->names.answers_for(component)) {
          if (OsOutcome failed = pass(*parent, component); !failed.ok()) return failed;
        }
        match = parent->names.match(component);
        if (match.matches == Matches::none) return os_code::path_not_found;
        if (match.matches == Matches::several) return os_code::access_denied;
        spelling = match.spelling;
      }
    }
    Path longer;
    if (!longer.join(resolved.view(), spelling)) return os_code::path_not_found;
    resolved = longer;
  }
  return folder_at(resolved.view(), folder);
}

// Takes the folder's lock once: kept names read before it are read again after it.
OsOutcome PosixPlatform::hold(Folder& folder) noexcept {
  if (folder.lock == Folder::Lock::not_asked) {
    if (folder.fd < 0) {
      folder.lock = Folder::Lock::unsupported;
    } else {
      const int operation = lock_ == FolderLock::exclusive ? LOCK_EX : LOCK_SH;
      if (retrying([&] { return ::flock(folder.fd, operation | LOCK_NB); }) == 0) {
        folder.lock = Folder::Lock::held;
      } else if (errno == EWOULDBLOCK) {
        folder.lock = wait_for_lock(folder.fd, operation, lock_wait_seconds)
                          ? Folder::Lock::held
                          : Folder::Lock::refused;
      } else {
        folder.lock = Folder::Lock::unsupported;  // a medium without locks
      }
      if (folder.passed) folder.names = FolderNames{};
    }
  }
  return folder.lock == Folder::Lock::refused ? os_code::lock_violation : os_code::success;
}

// One pass over the folder, keeping the entries that share the base of `name`.
OsOutcome PosixPlatform::pass(Folder& folder, std::string_view name) noexcept {
  if (folder.passed && ::lseek(folder.fd, 0, SEEK_SET) != 0) return failure_of_last_call();
  folder.passed = true;
  folder.names.begin_pass(name);
  alignas(dirent64) std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t length =
        retrying([&] { return ::getdents64(folder.fd, buffer.data(), buffer.size()); });
    if (length < 0) {
      const OsOutcome code = failure_of_last_call();
      folder.names = FolderNames{};  // what was kept may be incomplete
      return code;
    }
    if (length == 0) return os_code::success;
    for (ssize_t at = 0; at < length;) {
      const auto* record = reinterpret_cast<const dirent64*>(buffer.data() + at);
      const std::string_view entry = record->d_name;
      if (entry != "." && entry != "..")
        folder.names.note_entry(entry, kind_of_type(record->d_type));
      at += record->d_reclen;
    }
  }
}

// What the locked folder holds under `leaf`: from the kept names when the folder is listed, else
// from a look at the name as it stands.
OsOutcome PosixPlatform::match_in(Folder& folder, std::string_view leaf,
                                  NameMatch& match) noexcept {
  if (OsOutcome failed = hold(folder); !failed.ok()) return failed;
  if (leaf == "." || leaf == "..") {
    match = {.matches = Matches::one, .spelling = leaf, .kind = EntryKind::folder};
    return os_code::success;
  }
  if (folder.listed()) {
    if (!folder.names.answers_for(leaf)) {
      if (OsOutcome failed = pass(folder, leaf); !failed.ok()) return failed;
    }
    match = folder.names.match(leaf);
    return os_code::success;
  }
  Path path;
  if (!path.join(folder.path(), leaf)) return os_code::path_not_found;
  struct stat status;
  match = {.matches = Matches::none, .spelling = leaf};
  if (retrying([&] { return ::lstat(path.c_str(), &status); }) == 0) {
    match = {.matches = Matches::one, .spelling = leaf, .kind = kind_of_mode(status.st_mode)};
  } else if (errno != ENOENT) {
    return failure_of_last_call();
  }
  return os_code::success;
}

OsOutcome PosixPlatform::locate(std::string_view name, Located& located) noexcept {
  const SplitName split = split_name(name);
  if (split.leaf.empty()) return os_code::file_not_found;
  if (OsOutcome failed = resolve_folder(split.folder, located.folder); !failed.ok()) return failed;
  located.leaf = split.leaf;
  if (OsOutcome failed = match_in(*located.folder, split.leaf, located.match); !failed.ok())
    return failed;
  if (!located.path.join(located.folder->path(), located.match.spelling)) {
    return os_code::path_not_found;
  }
  return os_code::success;
}

// What the one entry a name located is: as the pass saw it, else as a look at it, links not
// followed, tells.
OsOutcome PosixPlatform::kind_of(const Located& located, EntryKind& kind) noexcept {
  kind = located.match.kind;
  if (kind != EntryKind::unknown) return os_code::success;
  Path path = located.path;
  struct stat status;
  if (retrying([&] { return ::lstat(path.c_str(), &status); }) != 0) return failure_of_last_call();
  kind = kind_of_mode(status.st_mode);
  return os_code::success;
}

OsOutcome PosixPlatform::take_handle(int fd, bool created, FileHandle& handle) noexcept {
  const auto free_slot = std::find_if(open_files_.begin(), open_files_.end(),
                                      [](const OpenFile& file) { return file.fd < 0; });
  if (free_slot == open_files_.end()) {
    ::close(fd);
    return os_code::too_many_open_files;
  }
  *free_slot = OpenFile{.fd = fd, .size_known = created};
  handle = fd;
  return os_code::success;
}

// Opens a located regular file. A file the pass saw as regular is opened without a further look;
// anything else is looked at through the open descriptor, which never blocks, and refused unless
// it is a regular file. No file is reached through a symbolic link, which could lead anywhere: a
// link that takes a file's place after the pass is refused by the open itself.
OsOutcome PosixPlatform::open_located(const Located& located, AccessMode mode,
                                      FileHandle& handle) noexcept {
  switch (located.match.matches) {
    case Matches::none:
      return os_code::file_not_found;
    case Matches::several:
      return os_code::access_denied;
    case Matches::one:
      break;
  }
  const EntryKind kind = located.match.kind;
  if (kind != EntryKind::file && kind != EntryKind::unknown) return os_code::access_denied;
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                    (mode == AccessMode::read_only ? O_RDONLY : O_WRONLY);
  Path path = located.path;
  const int fd = retrying([&] { return ::open(path.c_str(), flags); });
  if (fd < 0) return failure_of_last_call();
  if (kind != EntryKind::file || mode == AccessMode::write_only) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return os_code::access_denied;
    }
  }
  return take_handle(fd, false, handle);
}

OsOutcome PosixPlatform::do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) {
  Located located;
  if (OsOutcome failed = locate(name, located); !failed.ok()) return failed;
  return open_located(located, mode, handle);
}

OsOutcome PosixPlatform::do_create_file(std::string_view name, FileHandle& handle) {
  Located located;
  if (OsOutcome failed = locate(name, located); !failed.ok()) return failed;
  if (located.match.matches != Matches::none) {
    return open_located(located, AccessMode::write_only, handle);
  }
  // A file made under the name of one that was renamed away takes its access, as an edit in place
  // keeps it: made with its mode, which the process's mask may narrow, then given it exactly.
  const std::optional<FileAccess> left = located.match.left_access;
  Path path = located.path;
  const int fd = retrying([&] {
    return ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                  left ? left->mode : 0666);
  });
  if (fd < 0 && errno == EEXIST) {
    // Another process made the entry meanwhile: it is opened as an existing file is.
    located.match.matches = Matches::one;
    located.match.kind = EntryKind::unknown;
    return open_located(located, AccessMode::write_only, handle);
  }
  if (fd < 0) return failure_of_last_call();
  if (left) give_access(fd, *left);
  const OsOutcome code = take_handle(fd, true, handle);
  if (code == os_code::success)
    located.folder->names.note_created(located.match.spelling, EntryKind::file);
  return code;
}

PosixPlatform::OpenFile* PosixPlatform::open_file_of(FileHandle handle) noexcept {
  const auto found =
      std::find_if(open_files_.begin(), open_files_.end(),
                   [&](const OpenFile& file) { return file.fd >= 0 && file.fd == handle; });
  return found != open_files_.end() ? &*found : nullptr;
}

// Calls that would change nothing are not made: a position the file is at, a cut at its end.
OsOutcome PosixPlatform::do_set_position(FileHandle handle, std::uint32_t offset) {
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->position == offset) return os_code::success;
  if (::lseek(file->fd, offset, SEEK_SET) < 0) return failure_of_last_call();
  file->position = offset;
  return os_code::success;
}

OsOutcome PosixPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                      std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  const ssize_t length = retrying([&] { return ::read(file->fd, buffer.data(), buffer.size()); });
  if (length < 0) return failure_of_last_call();
  transferred = static_cast<std::size_t>(length);
  file->position += transferred;
  return os_code::success;
}

OsOutcome PosixPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                       std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  OsOutcome code = os_code::success;
  while (transferred < bytes.size()) {
    const ssize_t length = retrying(
        [&] { return ::write(file->fd, bytes.data() + transferred, bytes.size() - transferred); });
    if (length < 0 && !write_cannot_grow(errno)) code = failure_of_last_call();
    if (length <= 0) break;
    transferred += static_cast<std::size_t>(length);
  }
  file->position += transferred;
  if (file->size_known) file->size = std::max(file->size, file->position);
  return code;
}

OsOutcome PosixPlatform::do_truncate_file(FileHandle handle) {
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->size_known && file->size == file->position) return os_code::success;
  const auto position = static_cast<off_t>(file->position);
  if (retrying([&] { return ::ftruncate(file->fd, position); }) != 0) {
    return failure_of_last_call();
  }
  file->size_known = true;
  file->size = file->position;
  return os_code::success;
}

OsOutcome PosixPlatform::do_close_file(FileHandle handle) {
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  const int fd = file->fd;
  *file = OpenFile{};
  // An interrupted close has released the descriptor all the same, so it is not made again.
  if (::close(fd) != 0 && errno != EINTR) return failure_of_last_call();
  return os_code::success;
}

namespace {

// The state of a search under way: the spellings of one name from the kept names, or the entries
// of a pattern from a pass of its own over the folder.
struct SearchState {
  SearchScope scope = SearchScope::ordinary_files;
  std::array<char, PosixPlatform::longest_path> folder_bytes{};
  std::size_t folder_length = 0;
  std::array<char, FileSearch::longest_name> leaf_bytes{};
  std::size_t leaf_length = 0;
  const FolderNames* names = nullptr;  // a name's spellings; null for a pattern
  std::size_t cursor = 0;
  int fd = -1;  // a pattern's own pass over the folder
  alignas(dirent64) std::array<char, 4096> buffer{};
  std::size_t at = 0;
  std::size_t end = 0;

  std::string_view folder() const noexcept { return {folder_bytes.data(), folder_length}; }
  std::string_view leaf() const noexcept { return {leaf_bytes.data(), leaf_length}; }
};

// What an entry of the search's folder is, looked at when the pass did not tell; links are not
// followed.
EntryKind told_kind(SearchState& state, std::string_view name, EntryKind kind) noexcept {
  if (kind != EntryKind::unknown) return kind;
  Path path;
  if (!path.join(state.folder(), name)) return kind;
  struct stat status;
  if (retrying([&] { return ::lstat(path.c_str(), &status); }) != 0) return kind;
  return kind_of_mode(status.st_mode);
}

// Whether an entry counts in the scope: for ordinary files, a regular file that is not hidden.
bool in_scope(const SearchState& state, std::string_view name, EntryKind kind) noexcept {
  if (state.scope == SearchScope::any_entry) return true;
  return !is_hidden(name) && kind == EntryKind::file;
}

void give_back(FileSearch& search) noexcept {
  auto* const state = static_cast<SearchState*>(search.state);
  if (state == nullptr) return;
  if (state->fd >= 0) ::close(state->fd);
  delete state;
  search.state = nullptr;
}

bool report(FileSearch& search, std::string_view name, EntryKind kind) noexcept {
  if (name.size() > search.found.size()) return false;
  search.found_length = name.copy(search.found.data(), name.size());
  search.found_link = kind == EntryKind::link;
  return true;
}

// Reports an entry of the search's folder when it counts in the scope.
bool report_in_scope(FileSearch& search, std::string_view name, EntryKind kind) noexcept {
  auto& state = *static_cast<SearchState*>(search.state);
  const EntryKind told = told_kind(state, name, kind);
  return in_scope(state, name, told) && report(search, name, told);
}

}  // namespace

OsOutcome PosixPlatform::do_find_first(std::string_view pattern, SearchScope scope,
                                       FileSearch& search) {
  end_search(search);
  search.found_length = 0;
  const SplitName split = split_name(pattern);
  if (split.leaf.empty() || split.leaf.size() > FileSearch::longest_name) {
    return os_code::file_not_found;
  }
  Folder* folder = nullptr;
  if (OsOutcome failed = resolve_folder(split.folder, folder); !failed.ok()) return failed;
  if (OsOutcome failed = hold(*folder); !failed.ok()) return failed;
  auto* const state = new (std::nothrow) SearchState;
  if (state == nullptr) return os_code::insufficient_memory;
  state->scope = scope;
  state->folder_length = folder->path().copy(state->folder_bytes.data(), folder->path().size());
  state->leaf_length = split.leaf.copy(state->leaf_bytes.data(), split.leaf.size());
  search.state = state;

  if (has_wildcards(split.leaf)) {
    Path path;
    path.join(folder->path().empty() ? "." : folder->path(), {});
    state->fd = retrying(
        [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
    if (state->fd < 0) {
      const OsOutcome code = failure_of_last_call();
      give_back(search);
      return code;
    }
  } else if (folder->listed()) {
    NameMatch match;
    if (const OsOutcome failed = match_in(*folder, split.leaf, match); !failed.ok()) {
      give_back(search);
      return failed;
    }
    state->names = &folder->names;
  } else {
    // One name, which the system matches itself: one look at it.
    NameMatch match;
    const OsOutcome code = match_in(*folder, split.leaf, match);
    give_back(search);
    if (code != os_code::success) return code;
    if (match.matches != Matches::one) return os_code::file_not_found;
    SearchState lone;
    lone.scope = scope;
    if (!in_scope(lone, split.leaf, match.kind)) return os_code::file_not_found;
    report(search, split.leaf, match.kind);
    return os_code::success;
  }
  const OsOutcome code = find_next(search);
  return code == os_code::no_more_files ? os_code::file_not_found : code;
}

OsOutcome PosixPlatform::do_find_next(FileSearch& search) {
  auto* const state = static_cast<SearchState*>(search.state);
  if (state == nullptr) return os_code::no_more_files;
  if (state->names != nullptr) {
    std::string_view spelling;
    EntryKind kind = EntryKind::unknown;
    while (state->names->next_match(state->leaf(), state->cursor, spelling, kind)) {
      if (report_in_scope(search, spelling, kind)) return os_code::success;
    }
    give_back(search);
    return os_code::no_more_files;
  }
  for (;;) {
    if (state->at == state->end) {
      const ssize_t length = retrying(
          [&] { return ::getdents64(state->fd, state->buffer.data(), state->buffer.size()); });
      if (length <= 0) {
        const OsOutcome code = length < 0 ? failure_of_last_call() : os_code::no_more_files;
        give_back(search);
        return code;
      }
      state->at = 0;
      state->end = static_cast<std::size_t>(length);
    }
    const auto* record = reinterpret_cast<const dirent64*>(state->buffer.data() + state->at);
    state->at += record->d_reclen;
    const std::string_view name = record->d_name;
    if (name == "." || name == ".." || !matches_name_pattern(state->leaf(), name)) continue;
    if (report_in_scope(search, name, kind_of_type(record->d_type))) return os_code::success;
  }
}

void PosixPlatform::do_end_search(FileSearch& search) noexcept { give_back(search); }

OsOutcome PosixPlatform::do_delete_file(std::string_view name) {
  Located located;
  if (OsOutcome failed = locate(name, located); !failed.ok()) return failed;
  NameMatch& match = located.match;
  if (match.matches == Matches::several && located.folder->listed() &&
      located.folder->names.holds_exactly(located.leaf)) {
    // One of several spellings, named exactly.
    match = {.matches = Matches::one,
             .spelling = located.leaf,
             .kind = located.folder->names.kind_of(located.leaf)};
    located.path.join(located.folder->path(), located.leaf);
  }
  if (match.matches == Matches::none) return os_code::file_not_found;
  if (match.matches == Matches::several) return os_code::access_denied;
  // Only files are deleted: a folder, link, pipe, socket or device under the name stays as it is.
  EntryKind kind = EntryKind::unknown;
  if (OsOutcome failed = kind_of(located, kind); !failed.ok()) return failed;
  if (kind != EntryKind::file) return os_code::access_denied;
  if (retrying([&] { return ::unlink(located.path.c_str()); }) != 0) return failure_of_last_call();
  located.folder->names.note_removed(match.spelling);
  return os_code::success;
}

OsOutcome PosixPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  Located from;
  if (OsOutcome failed = locate(old_name, from); !failed.ok()) return failed;
  if (from.match.matches == Matches::none) return os_code::file_not_found;
  if (from.match.matches == Matches::several) return os_code::access_denied;
  Located to;
  if (OsOutcome failed = locate(new_name, to); !failed.ok()) return failed;
  if (to.match.matches != Matches::none) return os_code::access_denied;
  // An entry of any kind but a link, which stays where it is as it is. A file's access is kept
  // for the file made under its name again.
  EntryKind kind = from.match.kind;
  std::optional<FileAccess> access;
  if (kind == EntryKind::file || kind == EntryKind::unknown) {
    struct stat status;
    if (retrying([&] { return ::lstat(from.path.c_str(), &status); }) != 0) {
      return failure_of_last_call();
    }
    kind = kind_of_mode(status.st_mode);
    if (kind == EntryKind::file) {
      access = FileAccess{
          .mode = status.st_mode & permission_bits, .owner = status.st_uid, .group = status.st_gid};
    }
  }
  if (kind == EntryKind::link) return os_code::access_denied;
  // The old spelling from the path, a copy: the pass for a new name of another base has reused
  // the kept names that from.match.spelling views.
  const std::string_view from_path = from.path.view();
  const std::string_view from_spelling =
      from_path.substr(from_path.size() - from.match.spelling.size());
  if (OsOutcome failed = rename_without_replacing(from.path.c_str(), to.path.c_str()); !failed.ok())
    return failed;
  from.folder->names.note_removed(from_spelling, access);
  to.folder->names.note_created(to.match.spelling, kind);
  return os_code::success;
}

OsOutcome PosixPlatform::do_exists(std::string_view name) {
  Located located;
  if (OsOutcome failed = locate(name, located); !failed.ok()) return failed;
  return located.match.matches == Matches::none ? os_code::file_not_found : os_code::success;
}

OsOutcome PosixPlatform::do_append_in_one_write(std::string_view name, std::string_view bytes) {
  Path path;
  if (!path.join({}, name)) return os_code::path_not_found;
  const int fd = retrying([&] {
    return ::open(path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                  0666);
  });
  if (fd < 0) return failure_of_last_call();
  OsOutcome code = os_code::success;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    code = os_code::access_denied;
  } else {
    const ssize_t written = retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) code = failure_of_last_call();
  }
  ::close(fd);
  return code;
}

}  // namespace cid

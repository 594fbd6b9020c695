// The file services on Linux: files opened, made, read, written, cut, closed and deleted, regular
// files only and nothing that blocks. Names are resolved in posix_names.cpp, a node's turns taken
// in posix_node_turns.cpp, folders searched in posix_search.cpp and entries renamed in
// posix_rename.cpp.
#include "platform/posix/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/posix/folder.h"
#include "platform/posix/system.h"

namespace cid {

// A 32-bit build must see files past 2 GiB and times past 2038 as the 64-bit ones do (the build
// asks for 64-bit offsets and times there).
static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8);

using posix::failure_of_last_call;
using posix::identity_of;
using posix::is_file_of_one_name;
using posix::Path;
using posix::retrying;
using posix::write_cannot_grow;

namespace {

// Gives a file made anew the access of one that left, the owner first, as a change of owner may
// clear mode bits. A look at the file as it was made shows what it lacks: most often nothing, as
// the same user makes it in the same folder under a mask that keeps its mode. A process that is
// not root may not give a file away, and some media keep neither owners nor modes: the file then
// stays as it was made, which is never wider. Neither refusal fails the call.
void give_access(int fd, const FileAccess& access) noexcept {
  struct stat made;
  const bool seen = ::fstat(fd, &made) == 0;
  if (!seen) errno = 0;
  if (!seen || made.st_uid != access.owner || made.st_gid != access.group) {
    if (::fchown(fd, access.owner, access.group) != 0) errno = 0;
  } else if ((made.st_mode & 07777) == access.mode) {
    return;
  }
  if (::fchmod(fd, access.mode) != 0) errno = 0;
}

}  // namespace

PosixPlatform::~PosixPlatform() {
  for (OpenFile& file : open_files_) {
    if (file.fd >= 0) ::close(file.fd);
  }
  end_turns();
  while (folders_ != nullptr) {
    Folder* const next = folders_->next;
    if (folders_->fd >= 0) ::close(folders_->fd);
    if (folders_->anchor >= 0) ::close(folders_->anchor);
    delete folders_;
    folders_ = next;
  }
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

// Opens a located regular file. A file the pass saw as regular is opened for reading without a
// further look; anything else is looked at through the open descriptor, which never blocks, and
// refused unless it is a regular file, one opened for writing unless it has that one name (a
// second name planted after the pass would have another file written), and a file the run renamed
// in, where another user may change the folder, unless it is still that file. No file is reached
// through a symbolic link, which could lead anywhere: a link that takes a file's place after the
// pass is refused by the open itself.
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
  Path at = located.at;
  const int fd = retrying([&] { return ::openat(located.dir, at.c_str(), flags); });
  if (fd < 0) return failure_of_last_call();
  const std::optional<FileIdentity> renamed_in =
      located.folder->others_may_change ? located.folder->names.identity_of(located.match.spelling)
                                        : std::nullopt;
  if (kind != EntryKind::file || mode == AccessMode::write_only || renamed_in) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        (mode == AccessMode::write_only && !is_file_of_one_name(status)) ||
        (renamed_in && identity_of(status) != *renamed_in)) {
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
  const int fd = retrying([&] {
    return ::openat(located.dir, located.at.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                    left ? left->mode : 0666);
  });
  // A name taken meanwhile (EEXIST, or EPERM from a share that cannot say "exists") means that the
  // folder changed under the run: the file is left as it is.
  if (fd < 0) return failure_of_last_call();
  if (left) give_access(fd, *left);
  const OsOutcome code = take_handle(fd, true, handle);
  if (code == os_code::success) {
    located.folder->kept_look.forget(located.match.spelling);
    located.folder->names.note_created(located.match.spelling, EntryKind::file);
  }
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
    located.aim_at(located.leaf);
  }
  if (match.matches == Matches::none) return os_code::file_not_found;
  if (match.matches == Matches::several) return os_code::access_denied;
  // Only files are deleted: a folder, link, pipe, socket or device under the name stays as it is.
  EntryKind kind = EntryKind::unknown;
  if (OsOutcome failed = kind_of(located, kind); !failed.ok()) return failed;
  if (kind != EntryKind::file) return os_code::access_denied;
  if (retrying([&] { return ::unlinkat(located.dir, located.at.c_str(), 0); }) != 0) {
    return failure_of_last_call();
  }
  located.folder->kept_look.forget(match.spelling);
  located.folder->names.note_removed(match.spelling);
  return os_code::success;
}

OsOutcome PosixPlatform::do_exists(std::string_view name) {
  Located located;
  if (OsOutcome failed = locate(name, located); !failed.ok()) return failed;
  return located.match.matches == Matches::none ? os_code::file_not_found : os_code::success;
}

}  // namespace cid

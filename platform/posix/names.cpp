// Name resolution of the POSIX platform: a name's folders component by component and its last
// part in its folder, letter case aside, from one pass over each folder that FolderNames keeps,
// made in the turn of the name's base.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <new>

#include "platform/posix/folder.h"
#include "platform/posix/system.h"
#include "runtime/byte_views.h"

namespace cid {

using posix::failure_of_last_call;
using posix::kind_of_mode;
using posix::kind_of_type;
using posix::Path;
using posix::retrying;
using posix::split_name;
using posix::SplitName;

// Opens for its passes a folder that was not opened when its record was made (the current folder)
// or that a turn closed: by its whole path, or again through the descriptor it was first opened
// through. 3 when there is no such folder. A folder that can be entered but not read is
// unopenable, and its names go to the system as they stand.
OsOutcome PosixPlatform::open_listing(Folder& folder) noexcept {
  if (folder.listing != Folder::Listing::not_opened) return os_code::success;
  Path system_path;
  system_path.join(
      {}, folder.anchor >= 0 || folder.path().empty() ? std::string_view(".") : folder.path());
  folder.fd = retrying([&] {
    return ::openat(folder.anchor >= 0 ? folder.anchor : AT_FDCWD, system_path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  });
  if (folder.fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
    return os_code::path_not_found;
  }
  folder.listing = folder.fd >= 0 ? Folder::Listing::opened : Folder::Listing::unopenable;
  return os_code::success;
}

// The record of the folder at `path` (as spelled on the medium), made and opened when first needed:
// as `leaf` in the folder `parent` when there is one with a descriptor, else by the whole path. The
// current folder, when it is the first, is opened only once a run has its turn there, and listed
// so. 3 when there is no such folder.
OsOutcome PosixPlatform::folder_at(std::string_view path, const Folder* parent,
                                   std::string_view leaf, Folder*& folder) noexcept {
  for (folder = folders_; folder != nullptr; folder = folder->next) {
    if (folder->path() == path) return os_code::success;
  }
  if (path.size() > posix::longest_path) return os_code::path_not_found;
  Folder* const made = new (std::nothrow) Folder;
  if (made == nullptr) return os_code::insufficient_memory;
  made->path_length = copy_bytes(path, made->path_bytes.data());
  if (path.empty() && folders_ == nullptr) {
    folders_ = made;
    folder = made;
    return os_code::success;
  }
  const bool in_parent = parent != nullptr && parent->fd >= 0;
  Path system_path;
  // No "/" at its end, which would follow a link.
  system_path.join({}, in_parent ? leaf : path.empty() ? std::string_view(".") : path);
  // A folder is never reached through a symbolic link: every folder of a path is opened here, each
  // in the one that holds it, and a link among them is no folder.
  made->fd = retrying([&] {
    return ::openat(in_parent ? parent->fd : AT_FDCWD, system_path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  });
  if (made->fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
    delete made;
    return os_code::path_not_found;
  }
  made->listing = made->fd >= 0 ? Folder::Listing::opened : Folder::Listing::unopenable;
  // A folder reached under another path is the same record, or the platform would wait for its
  // own turn. The first folder needs no look, so a run in one folder makes no call for it.
  for (Folder* known = folders_; known != nullptr && made->fd >= 0; known = known->next) {
    if (!open_listing(*known).ok()) break;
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
  if (OsOutcome failed = folder_at(resolved.view(), nullptr, {}, folder); !failed.ok()) {
    return failed;
  }
  std::string_view rest = folder_part;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = first_bytes(rest, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : bytes_from(rest, slash + 1);
    // "." adds nothing: "./NAME" must reach the record, and the turns, of the folder itself.
    if (component.empty() || component == ".") continue;
    std::string_view spelling = component;
    Folder* const parent = folder;
    if (OsOutcome failed = open_listing(*parent); !failed.ok()) return failed;
    if (component != ".." && parent->listed()) {
      if (!parent->names.answers_for(component)) {
        if (OsOutcome failed = pass(*parent, component); !failed.ok()) return failed;
      }
      const NameMatch match = parent->names.match(component);
      if (match.matches == Matches::none) return os_code::path_not_found;
      if (match.matches == Matches::several) return os_code::access_denied;
      spelling = match.spelling;
    }
    Path longer;
    if (!longer.join(resolved.view(), spelling)) return os_code::path_not_found;
    resolved = longer;
    if (OsOutcome failed = folder_at(resolved.view(), parent, spelling, folder); !failed.ok()) {
      return failed;
    }
  }
  return os_code::success;
}

// One pass over the folder, keeping the entries that share the base of `name`.
OsOutcome PosixPlatform::pass(Folder& folder, std::string_view name) noexcept {
  const OsOutcome code = read_names(folder, name, folder.names);
  if (!code.ok()) folder.names.forget();  // what was kept may be incomplete
  return code;
}

// Reads the folder from its start into `names`, which keep the entries that share the base of
// `name`.
OsOutcome PosixPlatform::read_names(Folder& folder, std::string_view name,
                                    FolderNames& names) noexcept {
  if (folder.passed && ::lseek(folder.fd, 0, SEEK_SET) != 0) return failure_of_last_call();
  folder.passed = true;
  names.begin_pass(name);
  // Each read of the folder takes the folder's lock, which every change made in it waits for: so
  // few and large, as many nodes work in one folder at once.
  alignas(dirent64) std::array<char, 32768> buffer;
  for (;;) {
    const ssize_t length =
        retrying([&] { return ::getdents64(folder.fd, buffer.data(), buffer.size()); });
    if (length < 0) return failure_of_last_call();
    if (length == 0) return os_code::success;
    for (ssize_t at = 0; at < length;) {
      const auto* record = reinterpret_cast<const dirent64*>(buffer.data() + at);
      const std::string_view entry = record->d_name;
      if (entry != "." && entry != "..") names.note_entry(entry, kind_of_type(record->d_type));
      at += record->d_reclen;
    }
  }
}

// What the folder holds under `leaf`, in the turn of its base: from the kept names when the folder
// is listed, else from a look at the name as it stands.
OsOutcome PosixPlatform::match_in(Folder& folder, std::string_view leaf,
                                  NameMatch& match) noexcept {
  if (leaf == "." || leaf == "..") {
    match = {.matches = Matches::one, .spelling = leaf, .kind = EntryKind::folder};
    return os_code::success;
  }
  if (OsOutcome failed = take_turn_of(folder, leaf); !failed.ok()) return failed;
  if (OsOutcome failed = open_listing(folder); !failed.ok()) return failed;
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
  if (!located.aim_at(located.match.spelling)) return os_code::path_not_found;
  return os_code::success;
}

// What the one entry a name located is: as the pass saw it, else as a look at it, links not
// followed, tells.
OsOutcome PosixPlatform::kind_of(const Located& located, EntryKind& kind) noexcept {
  kind = located.match.kind;
  if (kind != EntryKind::unknown) return os_code::success;
  Path at = located.at;
  struct stat status;
  if (retrying([&] { return ::fstatat(located.dir, at.c_str(), &status, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return failure_of_last_call();
  }
  kind = kind_of_mode(status.st_mode);
  return os_code::success;
}

// A look of its own: a pass of its own finds the name's spelling, so that what the run's passes
// kept stays as it was and answers for the run alone, and no turn is taken.
OsOutcome PosixPlatform::do_look_at(std::string_view name, EntryLook& look) {
  look = EntryLook{};
  const SplitName split = split_name(name);
  if (split.leaf.empty()) return os_code::file_not_found;
  Folder* folder = nullptr;
  if (OsOutcome failed = resolve_folder(split.folder, folder); !failed.ok()) return failed;
  if (OsOutcome failed = open_listing(*folder); !failed.ok()) return failed;
  FolderNames names;
  std::string_view spelling = split.leaf;
  if (folder->listed() && spelling != "." && spelling != "..") {
    if (OsOutcome failed = read_names(*folder, spelling, names); !failed.ok()) return failed;
    const NameMatch match = names.match(spelling);
    if (match.matches == Matches::none) return os_code::file_not_found;
    if (match.matches == Matches::several) return os_code::access_denied;
    spelling = match.spelling;
  }
  Path at;
  if (!(folder->listed() ? at.join({}, spelling) : at.join(folder->path(), spelling))) {
    return os_code::path_not_found;
  }
  struct stat status;
  if (retrying([&] {
        return ::fstatat(folder->listed() ? folder->fd : AT_FDCWD, at.c_str(), &status,
                         AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    return failure_of_last_call();
  }
  look = {.kind = kind_of_mode(status.st_mode),
          .device = static_cast<std::uint64_t>(status.st_dev),
          .number = static_cast<std::uint64_t>(status.st_ino),
          .size = static_cast<std::uint64_t>(status.st_size),
          .modified = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
          .changed = status.st_ctim.tv_sec * 1'000'000'000LL + status.st_ctim.tv_nsec};
  return os_code::success;
}

}  // namespace cid

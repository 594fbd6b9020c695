// The name searches of the POSIX platform: the spellings of one name from what the folder's pass
// kept, or the entries of a pattern from a pass of the search's own.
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
#include "runtime/name_pattern.h"

namespace cid {

using posix::failure_of_last_call;
using posix::is_hidden;
using posix::kind_of_mode;
using posix::kind_of_type;
using posix::Path;
using posix::retrying;
using posix::split_name;
using posix::SplitName;

namespace {

// A pattern's own pass over the folder: its description of the folder and the entries read.
struct PatternPass {
  int fd = -1;
  alignas(dirent64) std::array<char, 4096> buffer;
  std::size_t at = 0;
  std::size_t end = 0;
};

// The state of a search under way: the spellings of one name from the kept names, or the entries
// of a pattern from a pass of its own over the folder. A name's search, which every run makes,
// takes no room for a pass it does not make, and its bytes are written only as far as they are
// used, so that it touches no page of memory that it does not need.
struct SearchState {
  SearchScope scope = SearchScope::ordinary_files;
  std::array<char, posix::longest_path> folder_bytes;
  std::size_t folder_length = 0;
  int folder_fd = -1;  // the folder's own descriptor, held by its record; -1 when it has none
  std::array<char, FileSearch::longest_name> leaf_bytes;
  std::size_t leaf_length = 0;
  const FolderNames* names = nullptr;  // a name's spellings; null for a pattern
  std::size_t cursor = 0;
  PatternPass* pass = nullptr;  // a pattern's

  std::string_view folder() const noexcept { return {folder_bytes.data(), folder_length}; }
  std::string_view leaf() const noexcept { return {leaf_bytes.data(), leaf_length}; }
};

// What an entry of the search's folder is, looked at when the pass did not tell; links are not
// followed.
EntryKind told_kind(SearchState& state, std::string_view name, EntryKind kind) noexcept {
  if (kind != EntryKind::unknown) return kind;
  const bool in_folder = state.folder_fd >= 0;
  Path path;
  if (!(in_folder ? path.join({}, name) : path.join(state.folder(), name))) return kind;
  struct stat status;
  if (retrying([&] {
        return ::fstatat(in_folder ? state.folder_fd : AT_FDCWD, path.c_str(), &status,
                         AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    return kind;
  }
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
  if (state->pass != nullptr) {
    if (state->pass->fd >= 0) ::close(state->pass->fd);
    delete state->pass;
  }
  delete state;
  search.state = nullptr;
}

bool report(FileSearch& search, std::string_view name, EntryKind kind) noexcept {
  if (name.size() > search.found.size()) return false;
  search.found_length = copy_bytes(name, search.found.data());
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
  if (!has_wildcards(split.leaf)) {
    if (OsOutcome failed = take_turn_of(*folder, split.leaf); !failed.ok()) return failed;
    if (OsOutcome failed = open_listing(*folder); !failed.ok()) return failed;
  }
  auto* const state = new (std::nothrow) SearchState;
  if (state == nullptr) return os_code::insufficient_memory;
  state->scope = scope;
  state->folder_length = copy_bytes(folder->path(), state->folder_bytes.data());
  state->leaf_length = copy_bytes(split.leaf, state->leaf_bytes.data());
  state->folder_fd = folder->fd;
  search.state = state;

  if (has_wildcards(split.leaf)) {
    // A pass of its own, through a description of its own of the folder the record holds.
    state->pass = new (std::nothrow) PatternPass;
    if (state->pass == nullptr) {
      give_back(search);
      return os_code::insufficient_memory;
    }
    Path path;
    path.join({}, folder->fd >= 0 || folder->path().empty() ? "." : folder->path());
    state->pass->fd = retrying([&] {
      return ::openat(folder->fd >= 0 ? folder->fd : AT_FDCWD, path.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    });
    if (state->pass->fd < 0) {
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
  PatternPass& pass = *state->pass;
  for (;;) {
    if (pass.at == pass.end) {
      const ssize_t length =
          retrying([&] { return ::getdents64(pass.fd, pass.buffer.data(), pass.buffer.size()); });
      if (length <= 0) {
        const OsOutcome code = length < 0 ? failure_of_last_call() : os_code::no_more_files;
        give_back(search);
        return code;
      }
      pass.at = 0;
      pass.end = static_cast<std::size_t>(length);
    }
    const auto* record = reinterpret_cast<const dirent64*>(pass.buffer.data() + pass.at);
    pass.at += record->d_reclen;
    const std::string_view name = record->d_name;
    if (name == "." || name == ".." || !matches_name_pattern(state->leaf(), name)) continue;
    if (report_in_scope(search, name, kind_of_type(record->d_type))) return os_code::success;
  }
}

void PosixPlatform::do_end_search(FileSearch& search) noexcept { give_back(search); }

}  // namespace cid

#include "testing/memory_platform.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "runtime/name_pattern.h"

namespace cid::testing {

namespace {

std::string upper(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string joined(std::string_view folder, std::string_view leaf) {
  return folder.empty() ? std::string(leaf) : std::string(folder) + "/" + std::string(leaf);
}

struct Split {
  std::string_view folder;
  std::string_view leaf;
};

Split split(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

// The search state: every name it will still report, and whether each is a link.
struct SearchState {
  std::vector<std::pair<std::string, bool>> names;
  std::size_t next = 0;
};

}  // namespace

MemoryPlatform::Entry& MemoryPlatform::make_entry(const std::string& path, Kind kind) {
  Entry& entry = entries_[path] = Entry{.kind = kind};
  note_change(entry);
  entry.number = entry.version;
  return entry;
}

// A file that is there is written over in place, and stays the same entry.
void MemoryPlatform::write(std::string_view path, std::string_view content) {
  const auto found = entries_.find(std::string(path));
  Entry& entry = found != entries_.end() && found->second.kind == Kind::file
                     ? found->second
                     : make_entry(std::string(path), Kind::file);
  entry.content = std::string(content);
  note_change(entry);
}

void MemoryPlatform::make_folder(std::string_view path) {
  make_entry(std::string(path), Kind::folder);
}

void MemoryPlatform::make_special(std::string_view path) {
  make_entry(std::string(path), Kind::special);
}

void MemoryPlatform::make_link(std::string_view path) { make_entry(std::string(path), Kind::link); }

void MemoryPlatform::make_read_only(std::string_view path) {
  entries_.at(std::string(path)).read_only = true;
}

void MemoryPlatform::remove(std::string_view path) { entries_.erase(std::string(path)); }

std::optional<std::string> MemoryPlatform::read(std::string_view path) const {
  const auto found = entries_.find(std::string(path));
  if (found == entries_.end() || found->second.kind != Kind::file) return std::nullopt;
  return found->second.content;
}

std::string MemoryPlatform::listing() const {
  std::string all;
  for (const auto& [path, entry] : entries_) {
    all += path;
    if (entry.kind == Kind::folder) all += '/';
    if (entry.kind == Kind::special) all += '|';
    if (entry.kind == Kind::link) all += '@';
    all += '\n';
  }
  return all;
}

void MemoryPlatform::remember(const std::string& path) { spellings_[upper(path)] = path; }

OsOutcome MemoryPlatform::resolve_folder(std::string_view folder_part, std::string& folder) const {
  folder.clear();
  std::string_view rest = folder_part;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    const std::string wanted = joined(folder, component);
    std::size_t matches = 0;
    for (const auto& [path, entry] : entries_) {
      if (entry.kind == Kind::folder && same_name_ignoring_case(path, wanted)) {
        ++matches;
        folder = path;
      }
    }
    if (matches == 0) return os_code::path_not_found;
    if (matches > 1) return os_code::access_denied;
  }
  return os_code::success;
}

MemoryPlatform::Located MemoryPlatform::locate(std::string_view name) const {
  Located located;
  const Split parts = split(name);
  if (parts.leaf.empty()) {
    located.code = os_code::file_not_found;
    return located;
  }
  located.code = resolve_folder(parts.folder, located.folder);
  if (located.code != os_code::success) return located;
  const std::string wanted = joined(located.folder, parts.leaf);
  located.path = wanted;
  for (const auto& [path, entry] : entries_) {
    if (!same_name_ignoring_case(path, wanted)) continue;
    ++located.matches;
    located.path = path;
  }
  if (located.matches == 0) {
    const auto seen = spellings_.find(upper(wanted));
    if (seen != spellings_.end()) located.path = seen->second;
  }
  return located;
}

OsOutcome MemoryPlatform::open_existing(const Located& located, AccessMode mode,
                                        FileHandle& handle) {
  if (located.matches == 0) return os_code::file_not_found;
  if (located.matches > 1) return os_code::access_denied;
  const Entry& entry = entries_.at(located.path);
  if (entry.kind != Kind::file) return os_code::access_denied;
  if (mode == AccessMode::write_only && entry.read_only) return os_code::access_denied;
  handle = next_handle_++;
  open_[handle] = OpenFile{.path = located.path, .mode = mode};
  return os_code::success;
}

OsOutcome MemoryPlatform::do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) {
  const Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  return open_existing(located, mode, handle);
}

OsOutcome MemoryPlatform::do_create_file(std::string_view name, FileHandle& handle) {
  const Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  if (located.matches != 0) return open_existing(located, AccessMode::write_only, handle);
  make_entry(located.path, Kind::file);
  remember(located.path);
  handle = next_handle_++;
  open_[handle] = OpenFile{.path = located.path, .mode = AccessMode::write_only};
  return os_code::success;
}

OsOutcome MemoryPlatform::do_set_position(FileHandle handle, std::uint32_t offset) {
  const auto file = open_.find(handle);
  if (file == open_.end()) return os_code::invalid_handle;
  file->second.position = offset;
  return os_code::success;
}

OsOutcome MemoryPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                       std::size_t& transferred) {
  transferred = 0;
  const auto file = open_.find(handle);
  if (file == open_.end() || file->second.mode != AccessMode::read_only) {
    return os_code::invalid_handle;
  }
  const std::string& content = entries_.at(file->second.path).content;
  if (file->second.position < content.size()) {
    transferred = content.copy(buffer.data(), buffer.size(), file->second.position);
  }
  file->second.position += transferred;
  return os_code::success;
}

OsOutcome MemoryPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                        std::size_t& transferred) {
  transferred = 0;
  const auto file = open_.find(handle);
  if (file == open_.end() || file->second.mode != AccessMode::write_only) {
    return os_code::invalid_handle;
  }
  Entry& entry = entries_.at(file->second.path);
  note_change(entry);
  std::string& content = entry.content;
  const std::size_t end = file->second.position + bytes.size();
  if (content.size() < end) content.resize(end);
  std::copy(bytes.begin(), bytes.end(),
            content.begin() + static_cast<std::ptrdiff_t>(file->second.position));
  file->second.position = end;
  transferred = bytes.size();
  return os_code::success;
}

OsOutcome MemoryPlatform::do_truncate_file(FileHandle handle) {
  const auto file = open_.find(handle);
  if (file == open_.end()) return os_code::invalid_handle;
  if (file->second.mode != AccessMode::write_only) return os_code::access_denied;
  Entry& entry = entries_.at(file->second.path);
  note_change(entry);
  entry.content.resize(file->second.position);
  return os_code::success;
}

OsOutcome MemoryPlatform::do_close_file(FileHandle handle) {
  return open_.erase(handle) == 1 ? os_code::success : os_code::invalid_handle;
}

OsOutcome MemoryPlatform::do_find_first(std::string_view pattern, SearchScope scope,
                                        FileSearch& search) {
  end_search(search);
  search.found_length = 0;
  const Split parts = split(pattern);
  if (parts.leaf.empty()) return os_code::file_not_found;
  std::string folder;
  if (OsOutcome failed = resolve_folder(parts.folder, folder); !failed.ok()) return failed;
  auto state = std::make_unique<SearchState>();
  for (const auto& [path, entry] : entries_) {
    const Split found = split(path);
    if (found.folder != folder) continue;
    const bool matches = has_wildcards(parts.leaf)
                             ? matches_name_pattern(parts.leaf, found.leaf)
                             : same_name_ignoring_case(found.leaf, parts.leaf);
    if (!matches) continue;
    if (scope == SearchScope::ordinary_files &&
        (entry.kind != Kind::file || found.leaf.starts_with('.'))) {
      continue;
    }
    state->names.emplace_back(found.leaf, entry.kind == Kind::link);
  }
  if (state->names.empty()) return os_code::file_not_found;
  search.state = state.release();
  return find_next(search);
}

OsOutcome MemoryPlatform::do_find_next(FileSearch& search) {
  auto* const state = static_cast<SearchState*>(search.state);
  if (state == nullptr) return os_code::no_more_files;
  if (state->next == state->names.size()) {
    end_search(search);
    return os_code::no_more_files;
  }
  const auto& [name, link] = state->names[state->next++];
  search.found_length = name.copy(search.found.data(), search.found.size());
  search.found_link = link;
  return os_code::success;
}

void MemoryPlatform::do_end_search(FileSearch& search) noexcept {
  delete static_cast<SearchState*>(search.state);
  search.state = nullptr;
}

OsOutcome MemoryPlatform::do_delete_file(std::string_view name) {
  Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  if (located.matches > 1 && entries_.contains(std::string(name))) {
    // One of several spellings, named exactly.
    located.matches = 1;
    located.path = std::string(name);
  }
  if (located.matches == 0) return os_code::file_not_found;
  if (located.matches > 1) return os_code::access_denied;
  const Entry& entry = entries_.at(located.path);
  if (entry.kind != Kind::file || entry.read_only) return os_code::access_denied;
  entries_.erase(located.path);
  remember(located.path);
  return os_code::success;
}

OsOutcome MemoryPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  const Located from = locate(old_name);
  if (from.code != os_code::success) return from.code;
  if (from.matches == 0) return os_code::file_not_found;
  if (from.matches > 1) return os_code::access_denied;
  const Located to = locate(new_name);
  if (to.code != os_code::success) return to.code;
  if (to.matches != 0) return os_code::access_denied;
  const Entry& entry = entries_.at(from.path);
  if (entry.read_only || entry.kind == Kind::link) return os_code::access_denied;
  // A folder takes what it holds along.
  std::vector<std::pair<std::string, Entry>> moved;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first == from.path || it->first.starts_with(from.path + "/")) {
      moved.emplace_back(to.path + it->first.substr(from.path.size()), std::move(it->second));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, entry] : moved) {
    note_change(entry);
    entries_[path] = std::move(entry);
  }
  remember(from.path);
  remember(to.path);
  return os_code::success;
}

OsOutcome MemoryPlatform::do_exists(std::string_view name) {
  const Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  return located.matches == 0 ? os_code::file_not_found : os_code::success;
}

OsOutcome MemoryPlatform::do_file_size(std::string_view name, FileSize& size) {
  size = FileSize{};
  const Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  if (located.matches == 0) return os_code::file_not_found;
  if (located.matches > 1) return os_code::access_denied;
  const Entry& entry = entries_.at(located.path);
  if (entry.kind == Kind::file) size = {.regular = true, .size = entry.content.size()};
  return os_code::success;
}

// A read-only file refuses what its real calls refuse; the medium has room for everything.
OsOutcome MemoryPlatform::do_check_change(PlannedChange change, std::string_view name) {
  const Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  const bool refused_when_read_only = change == PlannedChange::delete_file ||
                                      change == PlannedChange::move_away ||
                                      change == PlannedChange::write_file;
  const auto entry = entries_.find(located.path);
  if (refused_when_read_only && entry != entries_.end() && entry->second.read_only) {
    return os_code::access_denied;
  }
  return os_code::success;
}

OsOutcome MemoryPlatform::do_room_for(std::string_view, std::size_t size, std::size_t& room) {
  room = size;
  return os_code::success;
}

OsOutcome MemoryPlatform::do_look_at(std::string_view name, EntryLook& look) {
  look = EntryLook{};
  const Located located = locate(name);
  if (located.code != os_code::success) return located.code;
  if (located.matches == 0) return os_code::file_not_found;
  if (located.matches > 1) return os_code::access_denied;
  const Entry& entry = entries_.at(located.path);
  static constexpr EntryKind kinds[] = {EntryKind::file, EntryKind::folder, EntryKind::special,
                                        EntryKind::link};
  look = {.kind = kinds[static_cast<int>(entry.kind)],
          .number = entry.number,
          .size = entry.content.size(),
          .modified = static_cast<std::int64_t>(entry.version),
          .changed = static_cast<std::int64_t>(entry.version)};
  return os_code::success;
}

}  // namespace cid::testing

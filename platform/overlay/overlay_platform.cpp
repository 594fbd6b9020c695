#include "platform/overlay/overlay_platform.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/byte_views.h"
#include "runtime/name_pattern.h"

namespace cid {

namespace {

constexpr std::size_t first_capacity = 256;
constexpr std::size_t copy_chunk = 4096;

// Room for `needed` bytes in a buffer of `capacity` holding `size`; false when memory gives none.
bool reserve(char*& bytes, std::size_t& capacity, std::size_t size, std::size_t needed) noexcept {
  if (needed <= capacity) return true;
  std::size_t grown = std::max(capacity * 2, first_capacity);
  while (grown < needed) grown *= 2;
  char* const larger = new (std::nothrow) char[grown];
  if (larger == nullptr) return false;
  if (size > 0) std::memcpy(larger, bytes, size);
  delete[] bytes;
  bytes = larger;
  capacity = grown;
  return true;
}

// A search over the view: the names below that no change has touched, then the view's own.
struct OverlaySearch {
  FileSearch below;
  bool below_pending = false;  // below.name() is yet to be reported
  bool below_done = false;
  OverlayName pattern;
  std::size_t leaf_at = 0;
  SearchScope scope = SearchScope::any_entry;
  std::size_t shadow_cursor = 0;
};

bool report(FileSearch& search, std::string_view leaf, bool link) noexcept {
  if (leaf.size() > search.found.size()) return false;
  search.found_length = copy_bytes(leaf, search.found.data());
  search.found_link = link;
  return true;
}

}  // namespace

bool OverlayName::assign(std::string_view name) noexcept {
  if (name.size() > bytes.size()) return false;
  length = copy_bytes(name, bytes.data());
  return true;
}

OverlayPlatform::~OverlayPlatform() {
  for (Shadow& shadow : shadows_) release(shadow);
}

void OverlayPlatform::release(Shadow& shadow) noexcept {
  delete[] shadow.content;
  shadow.content = nullptr;
  shadow.size = 0;
  shadow.capacity = 0;
}

// Whether two names name one entry spelled one way: their folder parts alike letter case aside, as
// the platform below resolves them, their last parts exactly alike.
bool OverlayPlatform::same_spelling(std::string_view one, std::string_view other) const noexcept {
  const std::size_t one_leaf = last_part_start(one);
  const std::size_t other_leaf = last_part_start(other);
  return bytes_from(one, one_leaf) == bytes_from(other, other_leaf) &&
         same_name_ignoring_case(first_bytes(one, one_leaf), first_bytes(other, other_leaf));
}

OverlayPlatform::Shadow* OverlayPlatform::shadow_spelled(std::string_view spelling) noexcept {
  for (Shadow& shadow : shadows_) {
    if (shadow.state != Shadow::State::free && same_spelling(shadow.spelling.view(), spelling)) {
      return &shadow;
    }
  }
  return nullptr;
}

// The name below of what `name` names in the view: a folder the view gave a new name is reached
// under its old one. 3 for a name in a folder that left the view.
OsOutcome OverlayPlatform::below_name(std::string_view name, OverlayName& below) const noexcept {
  if (!below.assign(name)) return os_code::path_not_found;
  const std::size_t folder_end = last_part_start(name);
  for (const Shadow& shadow : shadows_) {
    const std::string_view spelling = shadow.spelling.view();
    const bool moved = shadow.state == Shadow::State::moved_entry;
    if ((!moved && shadow.state != Shadow::State::absent) || spelling.size() >= folder_end ||
        !is_folder_separator(name[spelling.size()]) ||
        !same_name_ignoring_case(first_bytes(name, spelling.size()), spelling)) {
      continue;
    }
    if (!moved) return os_code::path_not_found;
    const std::string_view rest = bytes_from(name, spelling.size());
    const std::string_view origin = shadow.origin.view();
    if (origin.size() + rest.size() > OverlayName::longest) return os_code::path_not_found;
    below.length = copy_bytes(origin, below.bytes.data());
    below.length += copy_bytes(rest, below.bytes.data() + below.length);
    return os_code::success;
  }
  return os_code::success;
}

OverlayPlatform::Shadow* OverlayPlatform::new_shadow() noexcept {
  for (Shadow& shadow : shadows_) {
    if (shadow.state == Shadow::State::free) return &shadow;
  }
  return nullptr;
}

OsOutcome OverlayPlatform::may_change(PlannedChange change, std::string_view name) noexcept {
  OverlayName below_spelling;
  if (OsOutcome failed = below_name(name, below_spelling); !failed.ok()) return failed;
  return below().check_change(change, below_spelling.view());
}

void OverlayPlatform::note(const OverlayChange& change) noexcept {
  if (journal_ != nullptr) journal_->note(change);
}

// What the view holds under `name`, by the rule every platform resolves names by: the entries below
// that no change has touched, as the platform below finds them, and the view's own, with the
// spellings that left the view.
OsOutcome OverlayPlatform::look_up(std::string_view name, Lookup& found) noexcept {
  found = Lookup{};
  NameMatcher matcher(name);
  const auto take = [&](NameMatcher::Told told, std::string_view spelling, Shadow* shadow) {
    if (told.first) {
      found.spelling.assign(spelling);
      found.shadow = shadow;
    }
    if (told.exact) found.exact_shadow = shadow;
  };
  const std::string_view folder = first_bytes(name, last_part_start(name));
  OverlayName below_spelling;
  if (OsOutcome failed = below_name(name, below_spelling); !failed.ok()) return failed;
  if (has_wildcards(bytes_from(name, folder.size()))) {
    // A search would take the name as a pattern; the platform below takes it as it stands.
    const OsOutcome code = below().exists(below_spelling.view());
    if (code == os_code::success && shadow_spelled(name) == nullptr) {
      take(matcher.note_found(name, EntryKind::unknown), name, nullptr);
    }
    if (code != os_code::success && code != os_code::file_not_found) return code;
  } else {
    FileSearch search;
    OsOutcome code = below().find_first(below_spelling.view(), SearchScope::any_entry, search);
    while (code == os_code::success) {
      OverlayName spelling;
      if (spelling.assign(folder) && folder.size() + search.name().size() <= OverlayName::longest) {
        spelling.length += copy_bytes(search.name(), spelling.bytes.data() + folder.size());
        if (shadow_spelled(spelling.view()) == nullptr) {
          const EntryKind kind = search.found_link ? EntryKind::link : EntryKind::unknown;
          take(matcher.note_found(spelling.view(), kind), spelling.view(), nullptr);
        }
      }
      code = below().find_next(search);
    }
    below().end_search(search);
    if (code != os_code::no_more_files && code != os_code::file_not_found) return code;
  }
  for (Shadow& shadow : shadows_) {
    if (shadow.state == Shadow::State::memory_file || shadow.state == Shadow::State::moved_entry) {
      // The view's own entries are never links.
      take(matcher.note_entry(shadow.spelling.view(), EntryKind::unknown), shadow.spelling.view(),
           &shadow);
    } else if (shadow.state == Shadow::State::absent &&
               matcher.note_left(shadow.spelling.view(), std::nullopt)) {
      found.left = &shadow;
    }
  }
  found.matches = matcher.match().matches;
  if (found.matches == Matches::none) found.spelling.assign(matcher.match().spelling);
  found.link = found.matches == Matches::one && matcher.match().kind == EntryKind::link;
  found.exact = matcher.exact();
  return os_code::success;
}

bool OverlayPlatform::regular_below(std::string_view spelling) noexcept {
  const std::string_view leaf = bytes_from(spelling, last_part_start(spelling));
  OverlayName below_spelling;
  if (!below_name(spelling, below_spelling).ok()) return false;
  FileSearch search;
  OsOutcome code = below().find_first(below_spelling.view(), SearchScope::ordinary_files, search);
  bool regular = false;
  while (code == os_code::success && !regular) {
    regular = search.name() == leaf;
    code = below().find_next(search);
  }
  below().end_search(search);
  return regular;
}

OsOutcome OverlayPlatform::copy_up(std::string_view below_spelling, Shadow& shadow) noexcept {
  FileHandle handle = 0;
  if (OsOutcome failed = below().open_file(below_spelling, AccessMode::read_only, handle);
      !failed.ok()) {
    // An open that gave a handle with a device error is a failure here: its file is let go.
    if (failed.call_succeeded()) static_cast<void>(below().close_file(handle));
    return failed;
  }
  char* content = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  OsOutcome code = os_code::success;
  for (;;) {
    if (!reserve(content, capacity, size, size + copy_chunk)) {
      code = os_code::insufficient_memory;
      break;
    }
    std::size_t transferred = 0;
    code = below().read_file(handle, std::span<char>(content + size, copy_chunk), transferred);
    if (code != os_code::success || transferred == 0) break;
    size += transferred;
  }
  const OsOutcome closed = below().close_file(handle);
  if (code == os_code::success) code = closed;
  if (code != os_code::success) {
    delete[] content;
    return code;
  }
  release(shadow);
  shadow.content = content;
  shadow.size = size;
  shadow.capacity = capacity;
  shadow.state = Shadow::State::memory_file;
  shadow.made_here = false;
  return os_code::success;
}

OsOutcome OverlayPlatform::open_memory(Shadow& shadow, FileHandle& handle) noexcept {
  OpenFile* const slot = open_files_.free_slot();
  if (slot == nullptr) return os_code::too_many_open_files;
  handle = open_files_.take(*slot, {.kind = OpenFile::Kind::memory, .memory = &shadow});
  return os_code::success;
}

OsOutcome OverlayPlatform::do_open_file(std::string_view name, AccessMode mode,
                                        FileHandle& handle) {
  Lookup found;
  if (OsOutcome failed = look_up(name, found); !failed.ok()) return failed;
  if (found.matches == Matches::none) return os_code::file_not_found;
  if (found.matches == Matches::several) return os_code::access_denied;
  Shadow* shadow = found.shadow;
  if (mode == AccessMode::read_only &&
      (shadow == nullptr || shadow->state != Shadow::State::memory_file)) {
    OverlayName below_spelling = shadow == nullptr ? OverlayName{} : shadow->origin;
    if (shadow == nullptr) {
      if (OsOutcome failed = below_name(found.spelling.view(), below_spelling); !failed.ok()) {
        return failed;
      }
    }
    OpenFile* const slot = open_files_.free_slot();
    if (slot == nullptr) return os_code::too_many_open_files;
    FileHandle below_handle = 0;
    if (OsOutcome failed = below().open_file(below_spelling.view(), mode, below_handle);
        !failed.ok()) {
      if (failed.call_succeeded()) static_cast<void>(below().close_file(below_handle));
      return failed;
    }
    handle = open_files_.take(*slot, {.kind = OpenFile::Kind::below, .below_handle = below_handle});
    return os_code::success;
  }
  if (shadow == nullptr || shadow->state == Shadow::State::moved_entry) {
    // A file below that is to be written: the real run opens it for writing, so what refuses that
    // refuses it here, and a copy in memory takes its place.
    OverlayName below_spelling = shadow == nullptr ? OverlayName{} : shadow->origin;
    if (shadow == nullptr) {
      if (OsOutcome failed = below_name(found.spelling.view(), below_spelling); !failed.ok()) {
        return failed;
      }
    }
    if (OsOutcome refused = below().check_change(PlannedChange::write_file, below_spelling.view());
        !refused.ok()) {
      return refused;
    }
    if (shadow == nullptr) {
      shadow = new_shadow();
      if (shadow == nullptr) return os_code::insufficient_memory;
      if (OsOutcome failed = copy_up(below_spelling.view(), *shadow); !failed.ok()) return failed;
      shadow->spelling = found.spelling;
    } else if (OsOutcome failed = copy_up(below_spelling.view(), *shadow); !failed.ok()) {
      return failed;
    }
  }
  return open_memory(*shadow, handle);
}

OsOutcome OverlayPlatform::do_create_file(std::string_view name, FileHandle& handle) {
  Lookup found;
  if (OsOutcome failed = look_up(name, found); !failed.ok()) return failed;
  if (found.matches != Matches::none) return open_file(name, AccessMode::write_only, handle);
  OverlayName below_spelling;
  if (OsOutcome failed = below_name(name, below_spelling); !failed.ok()) return failed;
  if (OsOutcome refused = below().check_change(PlannedChange::make_file, below_spelling.view());
      !refused.ok()) {
    return refused;
  }
  // A name that left takes the spelling it had, and its record.
  Shadow* shadow = found.left;
  if (shadow == nullptr) {
    shadow = new_shadow();
    if (shadow == nullptr) return os_code::insufficient_memory;
    shadow->spelling = found.spelling;
  }
  if (open_files_.free_slot() == nullptr) return os_code::too_many_open_files;
  shadow->state = Shadow::State::memory_file;
  shadow->made_here = true;
  note({.kind = OverlayChange::Kind::create_file, .name = shadow->spelling.view()});
  return open_memory(*shadow, handle);
}

OsOutcome OverlayPlatform::do_set_position(FileHandle handle, std::uint32_t offset) {
  return open_files_.set_position(handle, offset);
}

OsOutcome OverlayPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                        std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_files_.of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->kind == OpenFile::Kind::below) {
    return below().read_file(file->below_handle, buffer, transferred);
  }
  const Shadow& shadow = *file->memory;
  transferred = decltype(open_files_)::copy_out(*file, shadow.content, shadow.size, buffer);
  return os_code::success;
}

OsOutcome OverlayPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                         std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_files_.of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  // Files below are opened for reading alone.
  if (file->kind == OpenFile::Kind::below) return os_code::access_denied;
  Shadow& shadow = *file->memory;
  const std::size_t at = static_cast<std::size_t>(file->position);
  if (shadow.made_here) {
    // A file the run makes takes what the medium has room for; the write ends short there.
    OverlayName below_spelling;
    if (OsOutcome failed = below_name(shadow.spelling.view(), below_spelling); !failed.ok()) {
      return failed;
    }
    std::size_t room = 0;
    if (OsOutcome failed = below().room_for(below_spelling.view(), at + bytes.size(), room);
        !failed.ok()) {
      return failed;
    }
    bytes = bytes.first(room > at ? std::min(bytes.size(), room - at) : 0);
  }
  if (!reserve(shadow.content, shadow.capacity, shadow.size, at + bytes.size())) {
    return os_code::insufficient_memory;
  }
  if (at > shadow.size) std::memset(shadow.content + shadow.size, 0, at - shadow.size);
  if (!bytes.empty()) std::memcpy(shadow.content + at, bytes.data(), bytes.size());
  shadow.size = std::max(shadow.size, at + bytes.size());
  file->position = at + bytes.size();
  transferred = bytes.size();
  note({.kind = OverlayChange::Kind::write_file,
        .name = shadow.spelling.view(),
        .offset = at,
        .bytes = {bytes.data(), bytes.size()}});
  return os_code::success;
}

OsOutcome OverlayPlatform::do_truncate_file(FileHandle handle) {
  OpenFile* const file = open_files_.of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->kind == OpenFile::Kind::below) return os_code::access_denied;
  Shadow& shadow = *file->memory;
  if (file->position < shadow.size) {
    shadow.size = static_cast<std::size_t>(file->position);
    note({.kind = OverlayChange::Kind::truncate_file,
          .name = shadow.spelling.view(),
          .offset = shadow.size});
  }
  return os_code::success;
}

OsOutcome OverlayPlatform::do_close_file(FileHandle handle) { return open_files_.close(handle); }

OsOutcome OverlayPlatform::do_find_first(std::string_view pattern, SearchScope scope,
                                         FileSearch& search) {
  end_search(search);
  search.found_length = 0;
  auto* const state = new (std::nothrow) OverlaySearch;
  if (state == nullptr) return os_code::insufficient_memory;
  if (!state->pattern.assign(pattern)) {
    delete state;
    return os_code::path_not_found;
  }
  state->leaf_at = last_part_start(pattern);
  state->scope = scope;
  search.state = state;
  OverlayName below_pattern;
  OsOutcome code = below_name(pattern, below_pattern);
  if (code.ok()) code = below().find_first(below_pattern.view(), scope, state->below);
  if (code == os_code::success) {
    state->below_pending = true;
  } else if (code == os_code::file_not_found || code == os_code::no_more_files) {
    state->below_done = true;
  } else {
    end_search(search);
    return code;
  }
  const OsOutcome first = next_found(search);
  return first == os_code::no_more_files ? os_code::file_not_found : first;
}

OsOutcome OverlayPlatform::next_found(FileSearch& search) noexcept {
  auto* const state = static_cast<OverlaySearch*>(search.state);
  if (state == nullptr) return os_code::no_more_files;
  const std::string_view pattern = state->pattern.view();
  const std::string_view folder = first_bytes(pattern, state->leaf_at);
  while (!state->below_done) {
    if (state->below_pending) {
      state->below_pending = false;
      OverlayName spelling;
      const std::string_view leaf = state->below.name();
      if (spelling.assign(folder) && folder.size() + leaf.size() <= OverlayName::longest) {
        spelling.length += copy_bytes(leaf, spelling.bytes.data() + folder.size());
        if (shadow_spelled(spelling.view()) == nullptr &&
            report(search, leaf, state->below.found_link)) {
          return os_code::success;
        }
      }
    }
    const OsOutcome code = below().find_next(state->below);
    if (code == os_code::success) {
      state->below_pending = true;
    } else if (code == os_code::no_more_files || code == os_code::file_not_found) {
      state->below_done = true;
    } else {
      end_search(search);
      return code;
    }
  }
  while (state->shadow_cursor < shadows_.size()) {
    const Shadow& shadow = shadows_[state->shadow_cursor++];
    const bool in_scope = shadow.state == Shadow::State::memory_file ||
                          (shadow.state == Shadow::State::moved_entry &&
                           (state->scope == SearchScope::any_entry || shadow.origin_regular));
    if (!in_scope) continue;
    const std::string_view spelling = shadow.spelling.view();
    const std::size_t leaf_at = last_part_start(spelling);
    const std::string_view leaf = bytes_from(spelling, leaf_at);
    if (same_name_ignoring_case(first_bytes(spelling, leaf_at), folder) &&
        matches_name_pattern(bytes_from(pattern, state->leaf_at), leaf) &&
        !(state->scope == SearchScope::ordinary_files && leaf.starts_with('.')) &&
        report(search, leaf, false)) {
      return os_code::success;
    }
  }
  end_search(search);
  return os_code::no_more_files;
}

OsOutcome OverlayPlatform::do_find_next(FileSearch& search) { return next_found(search); }

void OverlayPlatform::do_end_search(FileSearch& search) noexcept {
  auto* const state = static_cast<OverlaySearch*>(search.state);
  if (state == nullptr) return;
  below().end_search(state->below);
  delete state;
  search.state = nullptr;
}

OsOutcome OverlayPlatform::do_delete_file(std::string_view name) {
  Lookup found;
  if (OsOutcome failed = look_up(name, found); !failed.ok()) return failed;
  if (found.matches == Matches::none) return os_code::file_not_found;
  OverlayName spelling = found.spelling;
  Shadow* shadow = found.shadow;
  if (found.matches == Matches::several) {
    // One of several spellings can be deleted when it is named exactly.
    if (!found.exact) return os_code::access_denied;
    spelling.assign(name);
    shadow = found.exact_shadow;
  }
  // Only files are deleted: a folder, special file or link below stays.
  const bool file = shadow == nullptr
                        ? regular_below(spelling.view())
                        : shadow->state != Shadow::State::moved_entry || shadow->origin_regular;
  if (!file) return os_code::access_denied;
  if (OsOutcome refused = may_change(PlannedChange::delete_file, spelling.view()); !refused.ok()) {
    return refused;
  }
  if (shadow == nullptr) {
    shadow = new_shadow();
    if (shadow == nullptr) return os_code::insufficient_memory;
    shadow->spelling = spelling;
  }
  release(*shadow);
  shadow->state = Shadow::State::absent;
  note({.kind = OverlayChange::Kind::delete_file, .name = spelling.view()});
  return os_code::success;
}

OsOutcome OverlayPlatform::do_rename_file(std::string_view old_name, std::string_view new_name) {
  Lookup from;
  if (OsOutcome failed = look_up(old_name, from); !failed.ok()) return failed;
  if (from.matches == Matches::none) return os_code::file_not_found;
  if (from.matches == Matches::several) return os_code::access_denied;
  Lookup to;
  if (OsOutcome failed = look_up(new_name, to); !failed.ok()) return failed;
  if (to.matches != Matches::none) return os_code::access_denied;
  // A link below stays where it is; the view's own entries are never links.
  if (from.link) return os_code::access_denied;
  if (OsOutcome refused = may_change(PlannedChange::move_away, from.spelling.view());
      !refused.ok()) {
    return refused;
  }
  if (OsOutcome refused = may_change(PlannedChange::move_in, new_name); !refused.ok()) {
    return refused;
  }

  // The new name takes the spelling it had when it left, and its record.
  Shadow* const left = to.left;
  const OverlayName new_spelling = to.spelling;
  const OverlayName old_spelling = from.spelling;
  Shadow* moved = from.shadow;
  if (moved == nullptr) {
    // An entry below stays there and is seen under the new name.
    const std::size_t free_records = static_cast<std::size_t>(
        std::count_if(shadows_.begin(), shadows_.end(),
                      [](const Shadow& shadow) { return shadow.state == Shadow::State::free; }));
    if (free_records < (left != nullptr ? 1u : 2u)) return os_code::insufficient_memory;
    moved = left != nullptr ? left : new_shadow();
    moved->state = Shadow::State::moved_entry;
    if (OsOutcome failed = below_name(old_spelling.view(), moved->origin); !failed.ok()) {
      return failed;
    }
    moved->origin_regular = regular_below(old_spelling.view());
    moved->spelling = new_spelling;
    Shadow* const gone = new_shadow();
    gone->spelling = old_spelling;
    gone->state = Shadow::State::absent;
  } else {
    // A changed entry keeps its record, so that its open files follow it.
    if (left != nullptr) *left = Shadow{};
    Shadow* const gone = new_shadow();
    if (gone == nullptr) return os_code::insufficient_memory;
    moved->spelling = new_spelling;
    gone->spelling = old_spelling;
    gone->state = Shadow::State::absent;
  }
  note({.kind = OverlayChange::Kind::rename_file,
        .name = old_spelling.view(),
        .new_name = new_spelling.view()});
  return os_code::success;
}

OsOutcome OverlayPlatform::do_exists(std::string_view name) {
  Lookup found;
  if (OsOutcome failed = look_up(name, found); !failed.ok()) return failed;
  return found.matches == Matches::none ? os_code::file_not_found : os_code::success;
}

OsOutcome OverlayPlatform::spelling_below(const Lookup& found, OverlayName& below) const noexcept {
  if (found.shadow != nullptr) {
    below = found.shadow->origin;
    return os_code::success;
  }
  return below_name(found.spelling.view(), below);
}

// An entry below is looked at there; a file the view holds in memory is a file of its size, on no
// medium.
OsOutcome OverlayPlatform::do_look_at(std::string_view name, EntryLook& look) {
  look = EntryLook{};
  Lookup found;
  if (OsOutcome failed = look_up(name, found); !failed.ok()) return failed;
  if (found.matches == Matches::none) return os_code::file_not_found;
  if (found.matches == Matches::several) return os_code::access_denied;
  if (found.shadow != nullptr && found.shadow->state == Shadow::State::memory_file) {
    look = {.kind = EntryKind::file, .size = found.shadow->size};
    return os_code::success;
  }
  OverlayName below_spelling;
  if (OsOutcome failed = spelling_below(found, below_spelling); !failed.ok()) return failed;
  return below().look_at(below_spelling.view(), look);
}

// A file of the view's own has the size it was given here; any other is asked of the platform
// below, under its name there.
OsOutcome OverlayPlatform::do_file_size(std::string_view name, FileSize& size) {
  size = FileSize{};
  Lookup found;
  if (OsOutcome failed = look_up(name, found); !failed.ok()) return failed;
  if (found.matches == Matches::none) return os_code::file_not_found;
  if (found.matches == Matches::several) return os_code::access_denied;
  if (found.link) return os_code::success;
  const Shadow* const shadow = found.shadow;
  if (shadow != nullptr && shadow->state == Shadow::State::memory_file) {
    size = {.regular = true, .size = shadow->size};
    return os_code::success;
  }
  OverlayName below_spelling;
  if (OsOutcome failed = spelling_below(found, below_spelling); !failed.ok()) return failed;
  return below().file_size(below_spelling.view(), size);
}

}  // namespace cid

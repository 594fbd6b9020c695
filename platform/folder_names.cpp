#include "platform/folder_names.h"

#include "runtime/byte_views.h"
#include "runtime/name_pattern.h"

namespace cid {

namespace {
// The part of a name in front of its last ".", or the whole name.
std::string_view base_of(std::string_view name) noexcept {
  return first_bytes(name, name.rfind('.'));
}
}  // namespace

NameMatcher::Told NameMatcher::note_entry(std::string_view spelling, EntryKind kind) noexcept {
  if (!same_name_ignoring_case(spelling, name_)) return {};
  return note_found(spelling, kind);
}

NameMatcher::Told NameMatcher::note_found(std::string_view spelling, EntryKind kind) noexcept {
  const Told told{.first = found_.matches == Matches::none, .exact = spelling == name_};
  // A present entry comes before every spelling that left; a second one makes the name ambiguous.
  found_ = told.first ? NameMatch{.matches = Matches::one, .spelling = spelling, .kind = kind}
                      : NameMatch{.matches = Matches::several};
  exact_ = exact_ || told.exact;
  return told;
}

bool NameMatcher::note_left(std::string_view spelling, std::optional<FileAccess> access) noexcept {
  if (left_seen_ || !same_name_ignoring_case(spelling, name_)) return false;
  left_seen_ = true;
  if (found_.matches == Matches::none) {
    found_.spelling = spelling;
    found_.left_access = access;
  }
  return true;
}

void FolderNames::begin_pass(std::string_view name) noexcept {
  const std::string_view base = base_of(name);
  if (base.size() > base_.size()) {
    // No entry can share a base that long; the pass keeps nothing and answers for no name.
    passed_ = false;
    count_ = 0;
    return;
  }
  base_length_ = copy_bytes(base, base_.data());
  passed_ = true;
  overflowed_ = false;
  count_ = 0;
}

void FolderNames::note_entry(std::string_view name, EntryKind kind) noexcept {
  if (!passed_ || !same_name_ignoring_case(base_of(name), {base_.data(), base_length_})) return;
  keep(name, kind);
}

bool FolderNames::answers_for(std::string_view name) const noexcept {
  return passed_ && same_name_ignoring_case(base_of(name), {base_.data(), base_length_});
}

void FolderNames::keep(std::string_view spelling, EntryKind kind,
                       std::optional<FileIdentity> identity) noexcept {
  if (spelling.size() > longest_name) return;  // no folder entry is that long
  Kept* slot = nullptr;
  // The slot of the same spelling, present or not, then of a spelling that left, then a free one.
  for (std::size_t at = 0; at < count_ && slot == nullptr; ++at) {
    if (kept_[at].view() == spelling) slot = &kept_[at];
  }
  for (std::size_t at = 0; at < count_ && slot == nullptr; ++at) {
    if (!kept_[at].present && same_name_ignoring_case(kept_[at].view(), spelling)) {
      slot = &kept_[at];
    }
  }
  if (slot == nullptr && count_ < capacity) slot = &kept_[count_++];
  if (slot == nullptr) {
    overflowed_ = true;
    return;
  }
  // The spelling may be the slot's own, as a match gave it.
  if (slot->name.data() != spelling.data()) copy_bytes(spelling, slot->name.data());
  slot->length = static_cast<std::uint8_t>(spelling.size());
  slot->kind = kind;
  slot->present = true;
  slot->left_access.reset();
  slot->identity = identity;
}

NameMatch FolderNames::match(std::string_view name) const noexcept {
  if (overflowed_) return {.matches = Matches::several};
  NameMatcher matcher(name);
  for (std::size_t at = 0; at < count_; ++at) {
    const Kept& kept = kept_[at];
    if (kept.present) {
      matcher.note_entry(kept.view(), kept.kind);
    } else {
      matcher.note_left(kept.view(), kept.left_access);
    }
  }
  return matcher.match();
}

bool FolderNames::next_match(std::string_view name, std::size_t& cursor, std::string_view& spelling,
                             EntryKind& kind) const noexcept {
  for (; cursor < count_; ++cursor) {
    const Kept& kept = kept_[cursor];
    if (kept.present && same_name_ignoring_case(kept.view(), name)) {
      spelling = kept.view();
      kind = kept.kind;
      ++cursor;
      return true;
    }
  }
  return false;
}

void FolderNames::note_left(std::string_view spelling) noexcept {
  if (spelling.size() > longest_name) return;
  note_removed(spelling);
  Kept* slot = nullptr;
  for (std::size_t at = 0; at < count_ && slot == nullptr; ++at) {
    if (!kept_[at].present && same_name_ignoring_case(kept_[at].view(), spelling)) {
      slot = &kept_[at];
    }
  }
  if (slot == nullptr && count_ < capacity) slot = &kept_[count_++];
  if (slot == nullptr) return;
  slot->length = static_cast<std::uint8_t>(copy_bytes(spelling, slot->name.data()));
  slot->kind = EntryKind::unknown;
  slot->present = false;
  slot->left_access.reset();
}

void FolderNames::note_created(std::string_view spelling, EntryKind kind,
                               std::optional<FileIdentity> identity) noexcept {
  if (answers_for(spelling)) keep(spelling, kind, identity);
}

void FolderNames::note_removed(std::string_view spelling,
                               std::optional<FileAccess> access) noexcept {
  for (std::size_t at = 0; at < count_; ++at) {
    if (kept_[at].present && kept_[at].view() == spelling) {
      kept_[at].present = false;
      kept_[at].left_access = access;
    }
  }
}

bool FolderNames::holds_exactly(std::string_view spelling) const noexcept {
  for (std::size_t at = 0; at < count_; ++at) {
    if (kept_[at].present && kept_[at].view() == spelling) return true;
  }
  return false;
}

std::optional<FileIdentity> FolderNames::identity_of(std::string_view spelling) const noexcept {
  for (std::size_t at = 0; at < count_; ++at) {
    if (kept_[at].present && kept_[at].view() == spelling) return kept_[at].identity;
  }
  return std::nullopt;
}

EntryKind FolderNames::kind_of(std::string_view spelling) const noexcept {
  for (std::size_t at = 0; at < count_; ++at) {
    if (kept_[at].present && kept_[at].view() == spelling) return kept_[at].kind;
  }
  return EntryKind::unknown;
}

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cid {

// What an entry of a folder is, as a pass over the folder tells it.
enum class EntryKind : std::uint8_t {
  file,  // a regular file
  folder,
  link,     // a symbolic link, to be followed to see what it names
  special,  // a pipe, a socket or a device
  unknown,  // the pass did not tell; to be looked at
};

// How many entries of a folder a name matches, letter case aside.
enum class Matches { none, one, several };

// Who may use a file: its permission bits, owner and group.
struct FileAccess {
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// Which file an entry is on its medium: the device and the file's number there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct NameMatch {
  Matches matches = Matches::none;
  // one: that entry's name; none: the spelling to make the entry under, the one the name had
  // earlier in the run when it had one, else the name as asked.
  std::string_view spelling{};
  EntryKind kind = EntryKind::unknown;  // one: the entry's kind
  // none: the access of the file that left under the spelling, when it was kept.
  std::optional<FileAccess> left_access{};
};

// The rule that resolves a name among the entries that could be it, letter case aside, told one by
// one: no entry, one, or several (ambiguous), and where none is there, the spelling the name had
// before it left (the first told), else the name as asked. The entries and the spellings that left
// stay the caller's: the match holds views of the spellings told, good as long as they are.
// FolderNames resolves by it over the entries a pass kept; the dry run's view over what it shows.
class NameMatcher {
 public:
  explicit NameMatcher(std::string_view name) noexcept : name_(name), found_{.spelling = name} {}

  // What an entry told is to the name.
  struct Told {
    bool first = false;  // it matches, and the first to: its spelling is the match's
    bool exact = false;  // it matches, spelt exactly as asked
  };
  // An entry that is there, when it matches the name letter case aside.
  Told note_entry(std::string_view spelling, EntryKind kind) noexcept;
  // An entry the system itself found under the name, by a rule that may reach further than this
  // one (a short name, letters outside ASCII): it matches as it stands.
  Told note_found(std::string_view spelling, EntryKind kind) noexcept;
  // A spelling that left, and the access of the file that left under it when it was kept; true
  // when it matches and is the first to, the spelling a new entry takes while none is there.
  bool note_left(std::string_view spelling, std::optional<FileAccess> access) noexcept;

  const NameMatch& match() const noexcept { return found_; }
  // Whether one of the entries that match is spelt exactly as asked.
  bool exact() const noexcept { return exact_; }

 private:
  std::string_view name_;
  NameMatch found_;
  bool left_seen_ = false;
  bool exact_ = false;
};

// The names one folder holds, letter case aside, for the few names a run asks about: a single pass
// over the folder keeps only the entries that share a name's base (the part in front of its last
// "."), so that one pass answers for a node's batch file and its backup alike and memory does not
// grow with the folder. The run's own changes keep the entries exact, and a name that leaves keeps
// its spelling, and the file's access when it is given, for one that comes under it again. A
// platform whose system matches letter case itself keeps only the spellings that leave
// (note_left), for the same rule.
class FolderNames {
 public:
  static constexpr std::size_t capacity = 16;
  static constexpr std::size_t longest_name = 255;

  // A pass over the folder for `name` begins: it keeps the entries that share the name's base.
  // Whatever an earlier pass kept is forgotten.
  void begin_pass(std::string_view name) noexcept;
  // Forgets every entry and pass, as a record made anew holds none; takes no room of its own.
  void forget() noexcept {
    base_length_ = 0;
    passed_ = false;
    overflowed_ = false;
    count_ = 0;
  }
  // An entry the pass read; "." and ".." are not entries.
  void note_entry(std::string_view name, EntryKind kind) noexcept;
  // Whether a pass has kept what answers for `name`.
  bool answers_for(std::string_view name) const noexcept;

  // What the folder holds under `name`, by NameMatcher's rule. More entries sharing the base than
  // fit are taken as ambiguous for every name of that base, so that none of them is changed.
  NameMatch match(std::string_view name) const noexcept;
  // The entries that match `name`, one by one: the one at `cursor` or after it, and the cursor
  // moved past it; false after the last.
  bool next_match(std::string_view name, std::size_t& cursor, std::string_view& spelling,
                  EntryKind& kind) const noexcept;
  // A spelling whose entry left, kept where no pass keeps the folder's names (the system itself, or
  // a platform below, resolves them): an entry made later under a name that matches it letter case
  // aside takes it, as match() gives it. Past `capacity` spellings the later ones are not kept.
  void note_left(std::string_view spelling) noexcept;
  // Entries the run made, removed or renamed, by their exact spelling; a file the run renamed in
  // with the identity it had, which is the one to find under the name while it stands.
  void note_created(std::string_view spelling, EntryKind kind,
                    std::optional<FileIdentity> identity = std::nullopt) noexcept;
  void note_removed(std::string_view spelling,
                    std::optional<FileAccess> access = std::nullopt) noexcept;
  // Whether a present entry has exactly this spelling, and its kind (unknown when none has).
  bool holds_exactly(std::string_view spelling) const noexcept;
  EntryKind kind_of(std::string_view spelling) const noexcept;
  // The identity noted for a present entry of exactly this spelling, if one was.
  std::optional<FileIdentity> identity_of(std::string_view spelling) const noexcept;

 private:
  struct Kept {
    std::array<char, longest_name> name;
    std::uint8_t length;
    EntryKind kind;
    bool present;  // false: a spelling that left during the run
    std::optional<FileAccess> left_access;
    std::optional<FileIdentity> identity;
    std::string_view view() const noexcept { return {name.data(), length}; }
  };
  void keep(std::string_view spelling, EntryKind kind,
            std::optional<FileIdentity> identity = std::nullopt) noexcept;

  // The base's bytes and the kept entries are written before they are read, up to base_length_
  // and count_: left as they are until then, a record touches only the memory it uses.
  std::array<char, longest_name> base_;
  std::size_t base_length_ = 0;
  bool passed_ = false;
  bool overflowed_ = false;
  std::array<Kept, capacity> kept_;
  std::size_t count_ = 0;
};

}  // namespace cid

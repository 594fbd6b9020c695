#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/folder_names.h"
#include "platform/forwarding_platform.h"
#include "platform/overlay/open_files.h"
#include "platform/platform.h"

namespace cid {

// A name of at most `longest` bytes, held in place.
struct OverlayName {
  static constexpr std::size_t longest = 512;
  // False, and nothing kept, for a name too long.
  bool assign(std::string_view name) noexcept;
  std::string_view view() const noexcept { return {bytes.data(), length}; }

  std::array<char, longest> bytes{};
  std::size_t length = 0;
};

// One change the view made to what the platform shows, as it tells its journal.
struct OverlayChange {
  enum class Kind { delete_file, rename_file, create_file, write_file, truncate_file, append };
  Kind kind = Kind::create_file;
  std::string_view name{};      // the entry, in the spelling it has
  std::string_view new_name{};  // rename: the spelling the entry gets
  std::uint64_t offset = 0;     // write: where the bytes go; truncate: the new size
  std::string_view bytes{};     // write and append: the bytes
};

// Where the view tells each change it makes, in order. The texts are good during the call alone.
class OverlayJournal {
 public:
  virtual void note(const OverlayChange& change) noexcept = 0;

 protected:
  ~OverlayJournal() = default;
};

// A copy-on-write view of the platform below: every read goes to the platform below, every change
// is kept in memory and shown to the later calls as if made, and nothing below is ever changed.
// The platform below is only asked to open files for reading, read them, close them, search names,
// and say what a change would meet: before the view keeps a change, the platform below is asked
// (check_change, room_for) whether the change could be made there now, so that a folder that
// refuses it, a medium that is read-only or full, or a file that may not be written refuses it
// here too, as the real run will be refused. A file that is written is copied into memory first;
// one that is renamed stays below and is read there under its old name. Memory comes from fixed
// tables and `new (std::nothrow)`: a change that finds no room fails as insufficient memory (8).
//
// Names are resolved by NameMatcher's rule, letter case aside, folder part included, as the
// platform below resolves them; an entry in a folder the view renamed is reached under the
// folder's old name below.
class OverlayPlatform final : public ForwardingPlatform {
 public:
  // `journal`, when given, is told of every change.
  explicit OverlayPlatform(Platform& below, OverlayJournal* journal = nullptr) noexcept
      : ForwardingPlatform(below), open_files_(below), journal_(journal) {}
  OverlayPlatform(const OverlayPlatform&) = delete;
  OverlayPlatform& operator=(const OverlayPlatform&) = delete;
  ~OverlayPlatform() override;

  static constexpr std::size_t max_entries = 16;
  static constexpr std::size_t max_open_files = 8;

 private:
  OsOutcome do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) override;
  OsOutcome do_create_file(std::string_view name, FileHandle& handle) override;
  OsOutcome do_set_position(FileHandle handle, std::uint32_t offset) override;
  OsOutcome do_read_file(FileHandle handle, std::span<char> buffer,
                         std::size_t& transferred) override;
  OsOutcome do_write_file(FileHandle handle, std::span<const char> bytes,
                          std::size_t& transferred) override;
  OsOutcome do_truncate_file(FileHandle handle) override;
  OsOutcome do_close_file(FileHandle handle) override;
  OsOutcome do_find_first(std::string_view pattern, SearchScope scope, FileSearch& search) override;
  OsOutcome do_find_next(FileSearch& search) override;
  void do_end_search(FileSearch& search) noexcept override;
  OsOutcome do_delete_file(std::string_view name) override;
  OsOutcome do_rename_file(std::string_view old_name, std::string_view new_name) override;
  OsOutcome do_exists(std::string_view name) override;
  OsOutcome do_look_at(std::string_view name, EntryLook& look) override;
  OsOutcome do_file_size(std::string_view name, FileSize& found) override;

  // A name whose entry the view has changed, by its exact spelling.
  struct Shadow {
    enum class State { free, absent, memory_file, moved_entry };
    State state = State::free;
    OverlayName spelling;     // absent: the spelling the name had before it left
    char* content = nullptr;  // memory_file
    std::size_t size = 0;
    std::size_t capacity = 0;
    OverlayName origin;  // moved_entry: the entry's name below
    bool origin_regular = false;
    bool made_here = false;  // memory_file: made by the view, not copied from below
  };
  using OpenFile = OpenFiles<Shadow, max_open_files>::File;
  // What the view holds under a name.
  struct Lookup {
    Matches matches = Matches::none;
    // The first match; none: the spelling to make the entry under, the one it had before it left
    // when it had one.
    OverlayName spelling;
    Shadow* shadow = nullptr;  // the first match's shadow; null for an entry below
    bool link = false;         // whether the first match is a link below
    bool exact = false;        // whether an entry is spelled exactly as asked
    Shadow* exact_shadow = nullptr;
    Shadow* left = nullptr;  // the record of the spelling that left, when it is one
  };

  OsOutcome look_up(std::string_view name, Lookup& found) noexcept;
  bool regular_below(std::string_view spelling) noexcept;
  bool same_spelling(std::string_view one, std::string_view other) const noexcept;
  Shadow* shadow_spelled(std::string_view spelling) noexcept;
  OsOutcome below_name(std::string_view name, OverlayName& below) const noexcept;
  // The name below of an entry `found` in the view: the one its shadow came from, or its own.
  OsOutcome spelling_below(const Lookup& found, OverlayName& below) const noexcept;
  Shadow* new_shadow() noexcept;
  void release(Shadow& shadow) noexcept;
  OsOutcome copy_up(std::string_view below_name, Shadow& shadow) noexcept;
  OsOutcome open_memory(Shadow& shadow, FileHandle& handle) noexcept;
  // What the platform below says of the change to what `name` names in the view.
  OsOutcome may_change(PlannedChange change, std::string_view name) noexcept;
  void note(const OverlayChange& change) noexcept;
  OsOutcome next_found(FileSearch& search) noexcept;

  std::array<Shadow, max_entries> shadows_{};
  OpenFiles<Shadow, max_open_files> open_files_;
  OverlayJournal* journal_;
};

}  // namespace cid

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace cid::testing {

// A medium in memory that keeps the whole platform contract (platform.h): names matched letter
// case aside, an exact spelling or a single other one naming an entry, several spellings refused,
// a name that left coming back in its old spelling, regular files alone opened. "/" separates
// folders. Tests drive the job and the text files over it without a disk, and set up what a disk
// would hold: files, folders, special files and read-only files.
class MemoryPlatform : public Platform {
 public:
  // Setting up and looking at the medium, by exact path. Folders on the way must exist.
  void write(std::string_view path, std::string_view content);
  void make_folder(std::string_view path);
  // A pipe, a socket or a device: never opened.
  void make_special(std::string_view path);
  // A symbolic link: never opened, deleted or renamed, and no folder.
  void make_link(std::string_view path);
  // A file that cannot be opened for writing, deleted or renamed: all refused as access denied.
  void make_read_only(std::string_view path);
  void remove(std::string_view path);
  // The content of the file at exactly `path`, or nothing when there is none.
  std::optional<std::string> read(std::string_view path) const;
  // Every entry, sorted by path, one a line: a folder ends in "/", a special file in "|", a link
  // in "@".
  std::string listing() const;
  std::size_t open_handles() const noexcept { return open_.size(); }

  bool is_folder_separator(char c) const noexcept override { return c == '/'; }

 protected:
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
  OsOutcome do_file_size(std::string_view name, FileSize& found) override;
  OsOutcome do_check_change(PlannedChange change, std::string_view name) override;
  OsOutcome do_room_for(std::string_view name, std::size_t size, std::size_t& room) override;
  OsOutcome do_look_at(std::string_view name, EntryLook& look) override;

 private:
  enum class Kind { file, folder, special, link };
  struct Entry {
    Kind kind = Kind::file;
    std::string content{};
    bool read_only = false;
    std::uint64_t number = 0;   // which entry it is, as a look tells it
    std::uint64_t version = 0;  // the medium's count of changes when it last changed
  };
  struct OpenFile {
    std::string path{};
    AccessMode mode = AccessMode::read_only;
    std::uint64_t position = 0;
  };
  struct Located {
    OsOutcome code = os_code::success;
    std::string folder;  // as spelled on the medium; "" for the top
    std::string path;    // the one match, or the spelling to make the entry under
    std::size_t matches = 0;
  };

  OsOutcome resolve_folder(std::string_view folder_part, std::string& folder) const;
  Located locate(std::string_view name) const;
  void remember(const std::string& path);
  OsOutcome open_existing(const Located& located, AccessMode mode, FileHandle& handle);
  // The entry at exactly `path`, made anew: another entry, as a look tells it.
  Entry& make_entry(const std::string& path, Kind kind);
  void note_change(Entry& entry) noexcept { entry.version = ++changes_; }

  std::map<std::string, Entry> entries_;
  std::map<std::string, std::string> spellings_;  // by the upper-cased path: the one it had last
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_handle_ = 1;
  std::uint64_t changes_ = 0;
};

}  // namespace cid::testing

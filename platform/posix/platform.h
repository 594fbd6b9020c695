#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/folder_names.h"
#include "platform/platform.h"
#include "platform/posix/node_lock.h"

namespace cid {

// Whether a platform takes a node's turn before it works on the node's files, as a run does, or
// only looks, as a dry run that changes nothing does.
enum class NodeTurns { taken, not_taken };

// The platform on POSIX systems, whose file systems tell letter case apart: FolderNames matches
// the run's names over one pass of a folder. A folder is opened once, each in the one that holds it
// and never through a link, and names go to the system through its descriptor, so that no folder
// of a path can be changed for a link between a look and a call. A file made under the name of one
// renamed away gets that file's owner, group and mode where the process may give them; a refusal
// fails nothing. The folder is listed only through a descriptor opened once the node's turn is
// held (node_turn.h, with `turn_times`), so that what a run decides on was seen in its own turn.
class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(NodeTurns turns = NodeTurns::taken) noexcept : turns_(turns) {}
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;
  // Gives back the turns it holds and closes the folders and the files still open.
  ~PosixPlatform() override;

  bool is_folder_separator(char c) const noexcept override { return c == '/'; }
  void end_turns() noexcept override;

  static constexpr TurnTimes turn_times{};
  static constexpr std::size_t max_open_files = 8;

  struct Folder;
  struct Located;
  using NodeTurn = NamedTurn<PosixNodeLock>;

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
  OsOutcome do_file_size(std::string_view name, FileSize& found) override;
  OsOutcome do_check_change(PlannedChange change, std::string_view name) override;
  OsOutcome do_room_for(std::string_view name, std::size_t size, std::size_t& room) override;
  OsOutcome do_look_at(std::string_view name, EntryLook& look) override;

  struct OpenFile {
    int fd = -1;  // -1: a free slot
    std::uint64_t position = 0;
    bool size_known = false;  // for files this platform created or cut
    std::uint64_t size = 0;
  };

  OsOutcome folder_at(std::string_view path, const Folder* parent, std::string_view leaf,
                      Folder*& folder) noexcept;
  OsOutcome resolve_folder(std::string_view folder_part, Folder*& folder) noexcept;
  OsOutcome open_listing(Folder& folder) noexcept;
  OsOutcome take_turn_of(Folder& folder, std::string_view leaf) noexcept;
  OsOutcome pass(Folder& folder, std::string_view name) noexcept;
  OsOutcome read_names(Folder& folder, std::string_view name, FolderNames& names) noexcept;
  OsOutcome match_in(Folder& folder, std::string_view leaf, NameMatch& match) noexcept;
  OsOutcome locate(std::string_view name, Located& located) noexcept;
  OsOutcome kind_of(const Located& located, EntryKind& kind) noexcept;
  OsOutcome open_located(const Located& located, AccessMode mode, FileHandle& handle) noexcept;
  OsOutcome take_handle(int fd, bool created, FileHandle& handle) noexcept;
  OpenFile* open_file_of(FileHandle handle) noexcept;

  NodeTurns turns_;
  Folder* folders_ = nullptr;
  std::array<OpenFile, max_open_files> open_files_{};
};

}  // namespace cid

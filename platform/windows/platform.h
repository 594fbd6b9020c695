#pragma once

#include <array>
#include <cstddef>

#include "platform/platform.h"
#include "platform/windows/node_lock.h"

namespace cid {

// The home platform's code for the reason `error` (a GetLastError value) of a failed call. Codes 0
// to 33 are the home platform's own extended codes and pass unchanged, but for the one that Win32
// gave a meaning the home platform left reserved; the codes above 33 that need care are mapped,
// the others pass unchanged. A write that meets a full medium never gets here: it reports success
// with the bytes it wrote.
OsCode os_code_from_win32(unsigned long error) noexcept;

// The platform on Windows, whose system matches names letter case aside itself: a name goes to the
// system as it stands, but for an entry made under a name whose entry left during the platform's
// life, which takes the spelling that left. Patterns are matched by the platform's own matcher over
// a listing, so that "*" and "?" select what they select on every system. A reparse point (a link,
// a junction, a mount point) under a name is never opened, renamed or deleted. A new file takes the
// permissions its folder gives and no attribute of the file that left under its name: access here
// is the folder's to give, and a read-only attribute carried over would only keep the answering
// software from writing its next batch file. The node's lock folder (node_turn.h, with
// `turn_times`) is one that every machine on a shared folder sees. An open, a create, a delete or a
// rename that meets a file another program holds for a moment (open without the sharing the call
// needs, locked, or deleted while still open) is made again, with pauses that double, for about a
// second by the clock before it fails (held_files.h).
class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform() noexcept = default;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;
  // Closes the files still open and gives back the turns it holds.
  ~WindowsPlatform() override;

  bool is_folder_separator(char c) const noexcept override {
    return c == '\\' || c == '/' || c == ':';
  }
  void end_turns() noexcept override;

  // The longest name, folder and file, this platform hands on; a longer one is a path not found.
  static constexpr std::size_t longest_path = 512;
  static constexpr TurnTimes turn_times{};
  static constexpr std::size_t max_open_files = 8;

  struct Folder;
  using NodeTurn = NamedTurn<WindowsNodeLock>;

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

  OsOutcome hold_folder_of(std::string_view name, Folder*& folder) noexcept;
  OsOutcome opened(std::string_view name, unsigned long access, unsigned long disposition,
                   FileHandle& handle) noexcept;
  bool gave_out(FileHandle handle) const noexcept;

  Folder* folders_ = nullptr;
  // The handles this platform gave out and has not closed; 0 is a free slot.
  std::array<FileHandle, max_open_files> open_files_{};
};

}  // namespace cid

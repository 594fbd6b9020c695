#pragma once

#include <array>
#include <cstddef>

#include "platform/dos/node_lock.h"
#include "platform/dos/services.h"
#include "platform/platform.h"

namespace cid {

// The file services on MS-DOS, each made of INT 21h calls through one path that turns a refusal
// into its code: the extended error (59h) on DOS 3 and later, the call's own code
// on DOS 2, where every code from 19 up stands for a device failure and is given as write protected
// (19). A device error that the critical-error handler recorded during a call is recorded here
// in the outcome too, also when the call itself succeeded. DOS folds letter case itself, so every
// name goes to it as it stands. Only files are opened: a name that DOS resolves to a character
// device is closed again and refused as access denied. One name search runs at a time, in a disk
// transfer area of the platform's own. Before it touches a name, the platform takes the turn of the
// names that share its base in that folder (node_turn.h), through a lock folder that the POSIX and
// Windows builds take too, so that a run on DOS and a run on another system, of one node on a
// shared folder, never overlap.
class DosPlatform final : public Platform {
 public:
  explicit DosPlatform(dos::Services& machine) noexcept : machine_(machine) {}
  DosPlatform() noexcept : DosPlatform(dos::machine()) {}
  DosPlatform(const DosPlatform&) = delete;
  DosPlatform& operator=(const DosPlatform&) = delete;
  // Gives back the turns it holds.
  ~DosPlatform() override;

  bool is_folder_separator(char c) const noexcept override { return ends_folder_or_drive(c); }
  void end_turns() noexcept override;
  static constexpr bool ends_folder_or_drive(char c) noexcept {
    return c == '\\' || c == '/' || c == ':';
  }

  // The longest name DOS is handed; a longer one, one holding a NUL, or one with a part longer than
  // DOS's 8.3 (which DOS would cut short, reaching another file) is a path not found.
  static constexpr std::size_t longest_name = 127;
  static constexpr TurnTimes turn_times{};
  using Name = std::array<char, longest_name + 1>;
  // `name` as DOS takes it, ended by a NUL; false for a name that is a path not found here.
  static bool as_dos_name(std::string_view name, Name& out) noexcept;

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
  void do_end_search(FileSearch& search) noexcept override { search.state = nullptr; }
  OsOutcome do_delete_file(std::string_view name) override;
  OsOutcome do_rename_file(std::string_view old_name, std::string_view new_name) override;
  OsOutcome do_exists(std::string_view name) override;
  OsOutcome do_file_size(std::string_view name, FileSize& found) override;
  OsOutcome do_check_change(PlannedChange change, std::string_view name) override;
  OsOutcome do_room_for(std::string_view name, std::size_t size, std::size_t& room) override;
  OsOutcome do_look_at(std::string_view name, EntryLook& look) override;

 private:
  friend class DosNodeLock;
  struct Folder;

  // Makes one INT 21h call and gives its outcome: success or the reason for a refusal, with the
  // device error recorded meanwhile.
  OsOutcome call(dos::Registers& registers) noexcept;
  std::uint16_t refusal_reason(std::uint16_t code_of_the_call) noexcept;
  OsOutcome opened(dos::Registers& registers, FileHandle& handle) noexcept;
  OsOutcome search_step(dos::Registers& registers, FileSearch& search) noexcept;
  OsOutcome hold_turn_of(std::string_view name) noexcept;

  dos::Services& machine_;
  // The disk transfer area of the name search under way: DOS keeps its place there.
  std::array<char, 43> search_area_{};
  // The transfer area of the lock folders' looks, which leave a search's place as it is.
  std::array<char, 43> look_area_{};
  Folder* folders_ = nullptr;
};

}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/forwarding_platform.h"
#include "platform/overlay/open_files.h"
#include "platform/overlay/overlay_platform.h"
#include "platform/platform.h"

namespace cid {

// A platform that holds a few files whole in memory, each read from the platform below once, and
// answers every later read of them from there: a run over it reads what the files held when they
// were taken, whatever changes below meanwhile, and never reads them below again. What opening or
// reading a file met below is held too, and met again. Every other call goes below. At most
// `max_files` files of at most `longest_file` bytes each; memory comes from `new (std::nothrow)`.
class SnapshotPlatform final : public ForwardingPlatform {
 public:
  static constexpr std::size_t max_files = 2;
  static constexpr std::size_t longest_file = std::size_t{1} << 20;
  static constexpr std::size_t max_open_files = 8;

  explicit SnapshotPlatform(Platform& below) noexcept
      : ForwardingPlatform(below), open_files_(below) {}
  SnapshotPlatform(const SnapshotPlatform&) = delete;
  SnapshotPlatform& operator=(const SnapshotPlatform&) = delete;
  ~SnapshotPlatform() override;

  enum class Taken {
    held,       // the file, or what opening or reading it met, is held
    too_large,  // longer than longest_file
    no_room,    // memory, or the table of files, gives no room for it
  };
  // Reads the file under `name` below, whole, and holds it for the later opens of the name, letter
  // case aside, for reading.
  Taken take(std::string_view name) noexcept;

 private:
  OsOutcome do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) override;
  OsOutcome do_set_position(FileHandle handle, std::uint32_t offset) override;
  OsOutcome do_read_file(FileHandle handle, std::span<char> buffer,
                         std::size_t& transferred) override;
  OsOutcome do_write_file(FileHandle handle, std::span<const char> bytes,
                          std::size_t& transferred) override;
  OsOutcome do_truncate_file(FileHandle handle) override;
  OsOutcome do_close_file(FileHandle handle) override;
  // A file held is of the size it was taken with, so that a run over it sees its reads end where
  // the size says.
  OsOutcome do_file_size(std::string_view name, FileSize& found) override;

  struct HeldFile {
    OverlayName name;
    OsOutcome opened;  // what the open below met
    char* bytes = nullptr;
    std::size_t size = 0;
    OsOutcome read_end;  // what the read below met after `size` bytes: success at the file's end
  };
  using OpenFile = OpenFiles<const HeldFile, max_open_files>::File;

  const HeldFile* held(std::string_view name) const noexcept;

  std::array<HeldFile, max_files> files_{};
  std::size_t file_count_ = 0;
  OpenFiles<const HeldFile, max_open_files> open_files_;
};

}  // namespace cid

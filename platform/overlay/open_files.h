#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/platform.h"

namespace cid {

// The table of files a layer over a platform has open: each one either open below, the layer's
// calls on it going there, or served by the layer from its `Memory`. A handle is a slot's place in
// the table, from 1. Files still open below when the table goes are closed there.
template <typename Memory, std::size_t max_open_files>
class OpenFiles {
 public:
  struct File {
    enum class Kind { free, below, memory };
    Kind kind = Kind::free;
    FileHandle below_handle = 0;
    Memory* memory = nullptr;
    std::uint64_t position = 0;
  };

  explicit OpenFiles(Platform& below) noexcept : below_(below) {}
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() {
    for (File& file : files_) {
      if (file.kind == File::Kind::below) static_cast<void>(below_.close_file(file.below_handle));
    }
  }

  // The file open under `handle`; null for a handle not open here.
  File* of(FileHandle handle) noexcept {
    if (handle < 1 || static_cast<std::size_t>(handle) > files_.size()) return nullptr;
    File& file = files_[static_cast<std::size_t>(handle - 1)];
    return file.kind == File::Kind::free ? nullptr : &file;
  }
  // A slot to open a file in; null when every one is taken.
  File* free_slot() noexcept {
    const auto slot = std::find_if(files_.begin(), files_.end(),
                                   [](const File& file) { return file.kind == File::Kind::free; });
    return slot == files_.end() ? nullptr : &*slot;
  }
  // Puts `file` in `slot`, one free_slot() gave; the handle it is open under.
  FileHandle take(File& slot, const File& file) noexcept {
    slot = file;
    return static_cast<FileHandle>(&slot - files_.data() + 1);
  }

  OsOutcome set_position(FileHandle handle, std::uint32_t offset) {
    File* const file = of(handle);
    if (file == nullptr) return os_code::invalid_handle;
    if (file->kind == File::Kind::below) return below_.set_position(file->below_handle, offset);
    file->position = offset;
    return os_code::success;
  }
  // Copies into `buffer` what the file's bytes in memory, `size` of them at `bytes`, hold at its
  // position, and moves past them; how many, 0 at their end.
  static std::size_t copy_out(File& file, const char* bytes, std::size_t size,
                              std::span<char> buffer) noexcept {
    if (file.position >= size) return 0;
    const std::size_t copied =
        std::min(buffer.size(), size - static_cast<std::size_t>(file.position));
    std::memcpy(buffer.data(), bytes + file.position, copied);
    file.position += copied;
    return copied;
  }
  OsOutcome close(FileHandle handle) {
    File* const file = of(handle);
    if (file == nullptr) return os_code::invalid_handle;
    const OsOutcome closed =
        file->kind == File::Kind::below ? below_.close_file(file->below_handle) : os_code::success;
    *file = File{};
    return closed;
  }

 private:
  Platform& below_;
  std::array<File, max_open_files> files_{};
};

}  // namespace cid

#include "platform/overlay/snapshot_platform.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/name_pattern.h"

namespace cid {

namespace {

constexpr std::size_t read_chunk = 4096;

}  // namespace

SnapshotPlatform::~SnapshotPlatform() {
  for (HeldFile& file : files_) delete[] file.bytes;
}

SnapshotPlatform::Taken SnapshotPlatform::take(std::string_view name) noexcept {
  if (file_count_ == files_.size()) return Taken::no_room;
  HeldFile& file = files_[file_count_];
  delete[] file.bytes;
  file = HeldFile{};
  if (!file.name.assign(name)) return Taken::no_room;
  FileHandle handle = 0;
  file.opened = below().open_file(name, AccessMode::read_only, handle);
  if (file.opened.call_succeeded()) {
    std::size_t capacity = 0;
    for (;;) {
      if (file.size == capacity) {
        if (capacity == longest_file) {
          // One byte more than the longest tells a file that is longer.
          std::array<char, 1> probe{};
          std::size_t transferred = 0;
          const OsOutcome more = below().read_file(handle, probe, transferred);
          static_cast<void>(below().close_file(handle));
          if (!more.ok()) file.read_end = more;
          if (!more.ok() || transferred == 0) break;
          return Taken::too_large;
        }
        const std::size_t grown = std::min(std::max(capacity * 2, read_chunk), longest_file);
        char* const larger = new (std::nothrow) char[grown];
        if (larger == nullptr) {
          static_cast<void>(below().close_file(handle));
          return Taken::no_room;
        }
        if (file.size > 0) std::memcpy(larger, file.bytes, file.size);
        delete[] file.bytes;
        file.bytes = larger;
        capacity = grown;
      }
      std::size_t transferred = 0;
      file.read_end = below().read_file(
          handle, std::span<char>(file.bytes + file.size, capacity - file.size), transferred);
      file.size += transferred;
      if (!file.read_end.ok() || transferred == 0) {
        static_cast<void>(below().close_file(handle));
        break;
      }
    }
  }
  ++file_count_;
  return Taken::held;
}

const SnapshotPlatform::HeldFile* SnapshotPlatform::held(std::string_view name) const noexcept {
  for (std::size_t index = 0; index < file_count_; ++index) {
    if (same_name_ignoring_case(files_[index].name.view(), name)) return &files_[index];
  }
  return nullptr;
}

OsOutcome SnapshotPlatform::do_open_file(std::string_view name, AccessMode mode,
                                         FileHandle& handle) {
  OpenFile* const slot = open_files_.free_slot();
  if (slot == nullptr) return os_code::too_many_open_files;
  const HeldFile* const file = mode == AccessMode::read_only ? held(name) : nullptr;
  if (file != nullptr) {
    if (!file->opened.call_succeeded()) return file->opened;
    handle = open_files_.take(*slot, {.kind = OpenFile::Kind::memory, .memory = file});
    return file->opened;
  }
  FileHandle below_handle = 0;
  const OsOutcome opened = below().open_file(name, mode, below_handle);
  if (!opened.call_succeeded()) return opened;
  handle = open_files_.take(*slot, {.kind = OpenFile::Kind::below, .below_handle = below_handle});
  return opened;
}

OsOutcome SnapshotPlatform::do_set_position(FileHandle handle, std::uint32_t offset) {
  return open_files_.set_position(handle, offset);
}

OsOutcome SnapshotPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                         std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_files_.of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->kind == OpenFile::Kind::below) {
    return below().read_file(file->below_handle, buffer, transferred);
  }
  const HeldFile& held_file = *file->memory;
  if (file->position >= held_file.size) return held_file.read_end;
  transferred = decltype(open_files_)::copy_out(*file, held_file.bytes, held_file.size, buffer);
  return os_code::success;
}

// A held file was opened for reading alone.
OsOutcome SnapshotPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                          std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_files_.of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->kind == OpenFile::Kind::memory) return os_code::access_denied;
  return below().write_file(file->below_handle, bytes, transferred);
}

OsOutcome SnapshotPlatform::do_truncate_file(FileHandle handle) {
  OpenFile* const file = open_files_.of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->kind == OpenFile::Kind::memory) return os_code::access_denied;
  return below().truncate_file(file->below_handle);
}

OsOutcome SnapshotPlatform::do_close_file(FileHandle handle) { return open_files_.close(handle); }

OsOutcome SnapshotPlatform::do_file_size(std::string_view name, FileSize& found) {
  const HeldFile* const file = held(name);
  if (file == nullptr || !file->opened.call_succeeded()) return below().file_size(name, found);
  found = {.regular = true, .size = file->size};
  return file->opened;
}

}  // namespace cid

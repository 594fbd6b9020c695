#pragma once

#include <span>
#include <string_view>

#include "platform/append_sink.h"
#include "runtime/byte_views.h"

namespace cid {

// The system's own append sink, one implementation per system, which the build picks
// (platform/posix/, platform/windows/ or platform/dos/append_sink.cpp). Each record is written
// under an exclusive lock of a byte past any record, taken for that record alone, which only
// appenders take: the lock makes the file's end the place the record begins, so that a record the
// medium took only part of can be cut back to it without touching another's. A reader's lock keeps
// no record out: on POSIX only a descriptor open for writing takes that lock, and where a reader
// holds a read lock over the byte the record is appended without the lock, in one write; on
// Windows, where a reader holds it shared, the record is appended in one write under a shared lock
// beside the reader's. (Windows lets a reader's handle take it exclusive too: that one is waited
// for as an appender's.) A log whose lock another appender holds past lock_wait, or on a medium
// without locks, gets no record.
class SystemAppendSink final : public AppendSink {
 public:
  [[nodiscard]] bool append_whole(std::string_view name, std::string_view record) noexcept override;

 private:
  // Copies `name` into `path` with a NUL after it: false for an empty name, one that holds a NUL
  // or one longer than the system takes.
  static bool as_path(std::string_view name, std::span<char> path) noexcept {
    if (name.empty() || name.size() >= path.size() || name.find('\0') != std::string_view::npos) {
      return false;
    }
    path[copy_bytes(name, path.data())] = '\0';
    return true;
  }
};

}  // namespace cid

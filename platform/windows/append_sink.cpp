// Appending records to the call log on Windows: one regular file, no reparse point followed, a lock
// for each record, and a record the medium took only part of cut back.
#include "platform/append_sink_system.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <limits>

namespace cid {

namespace {

// The longest name the system's calls for narrow names take.
constexpr std::size_t longest_name = 259;

// The lock of AppendSink::lock_byte stands for the whole log (the system's locks keep others from
// the bytes they cover, so it lies past the records). An appender takes it exclusive, and shared
// only to learn that the ones who hold it hold it shared, as no appender does: readers.
OVERLAPPED lock_place() noexcept {
  OVERLAPPED place{};
  place.Offset = AppendSink::lock_byte;
  return place;
}

enum class Lock { held, shared_with_readers, not_had };

// Takes the log's lock, waiting for another appender at most `bound`. Where readers hold it shared,
// a shared lock is had beside theirs, which keeps out the appenders that would take it whole, and
// no reader is waited for. not_had when the time ran out or the file takes no locks. (A reader may
// also take it exclusive, as any handle may here: that one is waited for as an appender.)
Lock lock_within(HANDLE file, std::chrono::milliseconds bound) noexcept {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    OVERLAPPED place = lock_place();
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      return Lock::held;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION) return Lock::not_had;
    OVERLAPPED shared = lock_place();
    if (::LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &shared)) {
      return Lock::shared_with_readers;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Lock::not_had;
    ::Sleep(1);
  }
}

void unlock(HANDLE file) noexcept {
  OVERLAPPED place = lock_place();
  ::UnlockFileEx(file, 0, 1, 0, &place);
}

// A file on a disk of one name, neither a folder nor a reparse point. Devices and pipes are not,
// nor another file that a link gave a second name; a share that counts no links reports none.
bool is_log_file(HANDLE file) noexcept {
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information;
  return ::GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         information.nNumberOfLinks <= 1;
}

// Writes the record at the file's end, which the lock keeps where it is. A record the medium took
// only part of is cut back to where it began.
bool write_at_end(HANDLE file, std::string_view record) noexcept {
  if (record.size() > std::numeric_limits<DWORD>::max()) return false;
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &start, FILE_END)) return false;
  DWORD written = 0;
  const bool whole =
      ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
      written == record.size();
  if (!whole && ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
  return whole;
}

// Appends the record beside other appenders that share the lock with readers: in one write at the
// file's end as it is then, which the system makes whole there. A record the medium took only part
// of is cut back while it still ends the file, so that no record written after it is cut.
bool append_at_end(HANDLE file, std::string_view record) noexcept {
  if (record.size() > std::numeric_limits<DWORD>::max()) return false;
  OVERLAPPED at_end{};
  at_end.Offset = 0xFFFFFFFF;
  at_end.OffsetHigh = 0xFFFFFFFF;
  DWORD written = 0;
  if (::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, &at_end) &&
      written == record.size()) {
    return true;
  }
  // The file's position is where the bytes it appended end.
  LARGE_INTEGER end{};
  LARGE_INTEGER size{};
  if (written > 0 && ::SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_CURRENT) &&
      ::GetFileSizeEx(file, &size) && size.QuadPart == end.QuadPart && end.QuadPart >= written) {
    LARGE_INTEGER start{};
    start.QuadPart = end.QuadPart - written;
    if (::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
  }
  return false;
}

}  // namespace

bool SystemAppendSink::append_whole(std::string_view name, std::string_view record) noexcept {
  std::array<char, longest_name + 1> path{};
  if (!as_path(name, path)) return false;
  const HANDLE file =
      ::CreateFileA(path.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool whole = false;
  if (is_log_file(file)) {
    switch (lock_within(file, lock_wait)) {
      case Lock::held:
        whole = write_at_end(file, record);
        unlock(file);
        break;
      case Lock::shared_with_readers:
        whole = append_at_end(file, record);
        unlock(file);
        break;
      case Lock::not_had:
        break;
    }
  }
  ::CloseHandle(file);
  return whole;
}

}  // namespace cid

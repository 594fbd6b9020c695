#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace cid {

// A file that records are appended to, each whole or not at all: the call log. Records that
// processes append at once never mix, and none cuts another's. The name is taken as it stands,
// without regard to the home platform's letter case. Only a regular file under it is written: a
// symbolic link is not followed, and a folder, a device or a pipe is left as it is. A missing file
// is created readable and writable by its owner alone (on Windows, with the permissions its folder
// gives), since the log holds every caller's number. For the same reason, on POSIX, a log of
// neither the run's user nor root in a folder that every user may write gets no record: anyone may
// have put it there, to read the numbers.
class AppendSink {
 public:
  virtual ~AppendSink() = default;

  // Appends `record` to the file `name`, created when missing. True when the whole record stands at
  // the file's end; false when it could not be written whole, and then none of it stays: a record
  // that the medium took only part of is cut off again.
  [[nodiscard]] virtual bool append_whole(std::string_view name,
                                          std::string_view record) noexcept = 0;

  // The longest an appender waits for another's lock. Another run holds it for the time of one
  // write; longer means it is held by something that will not let it go soon, and the record is
  // left out.
  static constexpr std::chrono::milliseconds lock_wait{2000};

  // The byte whose lock stands for the whole log, the same on every system, so that runs on MS-DOS,
  // Windows and Linux that append to one log on a share keep each other out: the furthest a DOS
  // lock reaches, past any record of a log under 2 GiB, so that the lock keeps out only other
  // appenders and no reader of the records.
  static constexpr std::uint32_t lock_byte = 0x7FFF'FFFE;
};

}  // namespace cid

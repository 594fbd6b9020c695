#pragma once

// A reader of another user's holding a lock on a file, for the tests of what a reader's lock keeps
// out: a process started as nobody that takes its lock, says so, and holds it until it is ended.
#include <sys/types.h>

#include <string>

namespace cid::testing {

class ReaderLock {
 public:
  // A shared flock on `path`, held by flock(1) run through setpriv as nobody.
  static ReaderLock shared_flock(const std::string& path);
  // A read lock (fcntl) over the whole file, taken by a child of this process as nobody.
  static ReaderLock whole_file_read_lock(const std::string& path);

  ReaderLock(ReaderLock&& other) noexcept : process_(other.process_), held_(other.held_) {
    other.process_ = -1;
  }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;
  // Ends the reader and whatever it started: it runs in a process group of its own.
  ~ReaderLock();

  // Whether the reader said it held its lock.
  bool held() const noexcept { return held_; }

 private:
  ReaderLock(pid_t process, bool held) noexcept : process_(process), held_(held) {}
  template <class Hold>
  static ReaderLock started(Hold hold);

  pid_t process_ = -1;
  bool held_ = false;
};

}  // namespace cid::testing

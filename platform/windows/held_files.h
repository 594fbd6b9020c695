#pragma once

// Files that another program holds for a moment, as an antivirus, an indexer or an editor does
// while it looks at one: a call that meets one is made again for a while before it fails, as
// the system's own tools do.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace cid {

// How long a call waits for a held file: a first pause, doubled after each try, and the whole
// wait by the clock, past which the call fails as it failed last.
struct HeldFileWaits {
  DWORD first_pause_ms = 10;
  DWORD whole_wait_ms = 1000;
};
inline constexpr HeldFileWaits held_file_waits{};

// Whether the last call failed on a file that another program holds for a moment: one it has open
// without the sharing the call needs (32), one whose bytes it locked (33), or one deleted while it
// still has it open, whose name stays and refuses every open until that program closes it. The
// system reports the last as access denied (5), as it reports a right the user lacks; the status
// the system's core left for the thread tells the two apart.
bool held_for_a_moment(DWORD error) noexcept;

// The wait of one platform call for the files it meets held: every try of the call, and of each
// system call it makes, shares one whole wait, so that the platform call ends within it whatever
// it meets. The clock bounds the wait, not a count of tries: a run that was stopped while it
// waited makes at most the one try it was about to make once it goes on, as a run stopped before a
// call makes that call.
class HeldFileWait {
 public:
  // Makes a system call (true when it did its work, else the system's reason left as the last
  // error) again, with pauses that double, for as long as it fails on a held file and the whole
  // wait has not passed; the reason of its last try stays as the last error.
  template <class Call>
  bool retrying(Call call) noexcept {
    for (;;) {
      if (call()) return true;
      const DWORD error = ::GetLastError();
      if (!held_for_a_moment(error)) return false;
      const ULONGLONG now = ::GetTickCount64();
      if (!started_) {
        start_ = now;
        started_ = true;
      }
      const ULONGLONG waited = now - start_;
      if (waited >= held_file_waits.whole_wait_ms) {
        ::SetLastError(error);
        return false;
      }
      ::Sleep(
          static_cast<DWORD>(std::min<ULONGLONG>(pause_, held_file_waits.whole_wait_ms - waited)));
      pause_ = std::min(pause_ * 2, held_file_waits.whole_wait_ms);
    }
  }

 private:
  // The wait starts at the first held file, so that a call that meets none reads no clock.
  bool started_ = false;
  ULONGLONG start_ = 0;
  DWORD pause_ = held_file_waits.first_pause_ms;
};

}  // namespace cid

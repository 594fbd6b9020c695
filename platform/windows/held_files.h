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

// Makes a call (true when it did its work, else the system's reason left as the last error) again,
// with pauses that double, for as long as it fails on a held file and the whole wait has not
// passed. The clock bounds the wait, not a count of tries: a run that was stopped while it waited
// makes no further try once it goes on, as its node's turn may have passed to another run.
template <class Call>
bool retrying_while_held(Call call) noexcept {
  const ULONGLONG start = ::GetTickCount64();
  DWORD pause = held_file_waits.first_pause_ms;
  for (;;) {
    if (call()) return true;
    const DWORD error = ::GetLastError();
    const ULONGLONG waited = ::GetTickCount64() - start;
    if (!held_for_a_moment(error) || waited >= held_file_waits.whole_wait_ms) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(pause, held_file_waits.whole_wait_ms - waited)));
    pause = std::min(pause * 2, held_file_waits.whole_wait_ms);
  }
}

}  // namespace cid

#include "platform/windows/held_files.h"

// The status of the thread's last failed call into the system's core, which the calls of the
// Win32 API translate into the last error. Exported by ntdll, declared by no header of the API.
extern "C" NTSYSAPI LONG NTAPI RtlGetLastNtStatus(void);

namespace cid {

namespace {
// STATUS_DELETE_PENDING: the file was deleted, and a handle to it is still open.
constexpr LONG status_delete_pending = static_cast<LONG>(0xC0000056);
}  // namespace

bool held_for_a_moment(DWORD error) noexcept {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  return error == ERROR_ACCESS_DENIED && ::RtlGetLastNtStatus() == status_delete_pending;
}

}  // namespace cid

// The errno values of failed calls as the home platform's codes.
#include <cerrno>

#include "platform/posix/system.h"

namespace cid::posix {

namespace {

struct ErrnoCode {
  int error;
  OsCode code;
};

constexpr ErrnoCode errno_codes[] = {
    {ENOENT, os_code::file_not_found},
    {ENOTDIR, os_code::path_not_found},
    // The home platform answers a path it cannot take as a path that is not there.
    {ENAMETOOLONG, os_code::path_not_found},
    {EMFILE, os_code::too_many_open_files},
    {ENFILE, os_code::too_many_open_files},
    {EACCES, os_code::access_denied},
    {EPERM, os_code::access_denied},
    // A folder where a file is expected is refused, as on the home platform.
    {EISDIR, os_code::access_denied},
    // The new name exists.
    {EEXIST, os_code::access_denied},
    {ENOTEMPTY, os_code::access_denied},
    // A symbolic link where a file to be written is expected, or a loop of links.
    {ELOOP, os_code::access_denied},
    // Outside a write, a full medium refuses the new entry, which the home platform reports so.
    {ENOSPC, os_code::access_denied},
    {EDQUOT, os_code::access_denied},
    {EMLINK, os_code::access_denied},
    {EBADF, os_code::invalid_handle},
    {ENOMEM, os_code::insufficient_memory},
    {EXDEV, os_code::not_same_device},
    {EROFS, os_code::write_protected},
    {EBUSY, os_code::sharing_violation},
    {ETXTBSY, os_code::sharing_violation},
    // A lease or lock that another process holds.
    {EAGAIN, os_code::lock_violation},
    {EIO, os_code::general_failure},
    // The device behind a name is not there, or a network file system does not answer.
    {ENXIO, os_code::drive_not_ready},
    {ETIMEDOUT, os_code::drive_not_ready},
    // A special file with no driver behind it.
    {ENODEV, os_code::unknown_unit},
    // A request the object cannot take: cutting a file open for reading, a folder moved into
    // itself.
    {EINVAL, os_code::invalid_function},
    // A position set on a pipe.
    {ESPIPE, os_code::seek_error},
};

// A failure this layer cannot name is reported as the home platform reports one it cannot
// classify, not as a code above 33, which would claim a file access error it does not know of.
constexpr OsCode unnamed_failure = os_code::general_failure;

}  // namespace

OsCode os_code_from_errno(int error) noexcept {
  for (const ErrnoCode& entry : errno_codes) {
    if (entry.error == error) return entry.code;
  }
  return unnamed_failure;
}

}  // namespace cid::posix

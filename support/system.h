#pragma once

// The platform layer of the system this program is built for, one implementation per system:
// main builds one SystemPlatform, one SystemProcessHost and one SystemAppendSink and hands them to
// the run.
#include "support/append_sink_system.h"
#if defined(CIDFILTER_DOS)
#include "support/platform_dos.h"
#include "support/process_host_dos.h"
namespace cid {
using SystemPlatform = DosPlatform;
using SystemProcessHost = DosProcessHost;
}  // namespace cid
#elif defined(_WIN32)
#include "support/platform_windows.h"
#include "support/process_host_windows.h"
namespace cid {
using SystemPlatform = WindowsPlatform;
using SystemProcessHost = WindowsProcessHost;
}  // namespace cid
#else
#include "support/platform_posix.h"
#include "support/process_host_posix.h"
namespace cid {
using SystemPlatform = PosixPlatform;
using SystemProcessHost = PosixProcessHost;
}  // namespace cid
#endif

#pragma once

// The platform layer of the system this program is built for, one implementation per system:
// main builds one SystemPlatform, one SystemProcessHost and one SystemAppendSink and hands them to
// the run.
#include "platform/append_sink_system.h"
#if defined(CIDFILTER_DOS)
#include "platform/dos/platform.h"
#include "platform/dos/process_host.h"
namespace cid {
using SystemPlatform = DosPlatform;
using SystemProcessHost = DosProcessHost;
}  // namespace cid
#elif defined(_WIN32)
#include "platform/windows/platform.h"
#include "platform/windows/process_host.h"
namespace cid {
using SystemPlatform = WindowsPlatform;
using SystemProcessHost = WindowsProcessHost;
}  // namespace cid
#else
#include "platform/posix/platform.h"
#include "platform/posix/process_host.h"
namespace cid {
using SystemPlatform = PosixPlatform;
using SystemProcessHost = PosixProcessHost;
}  // namespace cid
#endif

#pragma once

#include "platform/append_sink.h"
#include "platform/platform.h"
#include "platform/process_host.h"
#include "runtime/statement_runner.h"
#include "runtime/string_storage.h"

namespace cid {

// One run of the filter over a process and a platform: statements 0 to 40 with text storage from
// the program's memory, then the run's line through `call_log` when CIDFILTER_LOG names a log.
// Gives the exit status, which is always 0. `observer`, when given, is told of each trapped
// failure as well.
int run_filter(ProcessHost& host, Platform& platform, AppendSink& call_log,
               RunnerHooks* observer = nullptr) noexcept;

// The same run with its texts in `storage`, so that a test can limit or refuse the memory the run
// gets. Every text of the run is given back before it returns.
int run_filter(ProcessHost& host, Platform& platform, AppendSink& call_log, StringStorage& storage,
               RunnerHooks* observer = nullptr) noexcept;

}  // namespace cid

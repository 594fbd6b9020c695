#pragma once

#include "support/platform.h"
#include "support/process_host.h"
#include "support/statement_runner.h"

namespace cid {

// One run of the filter over a process and a platform: statements 0 to 40 with text storage from
// the program's memory. Gives the exit status, which is always 0. `observer`, when given, is told
// of each trapped failure as well.
int run_filter(ProcessHost& host, Platform& platform, RunnerHooks* observer = nullptr) noexcept;

}  // namespace cid

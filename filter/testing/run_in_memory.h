#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filter/filter_run.h"
#include "testing/memory_append_sink.h"
#include "testing/memory_platform.h"
#include "testing/recording_hooks.h"
#include "testing/test_process_host.h"

namespace cid::testing {

// What a run in memory showed besides its files.
struct MemoryRun {
  int exit_status = -1;
  Failures failures;  // in the order they happened
  std::string fatal_message;
  std::string display;
  std::string standard_output;
};

// One run of the filter over `platform` (a MemoryPlatform, or a double over one), with the
// program's memory or the given text storage, and its call log through `call_log`.
inline MemoryRun run_in_memory(Platform& platform, AppendSink& call_log,
                               std::vector<std::string> environment, std::string command_tail = "",
                               StringStorage* storage = nullptr) {
  TestProcessHost host(std::move(environment), std::move(command_tail));
  RecordingHooks hooks;
  MemoryRun run;
  run.exit_status = storage == nullptr ? run_filter(host, platform, call_log, &hooks)
                                       : run_filter(host, platform, call_log, *storage, &hooks);
  run.failures = std::move(hooks.failures);
  run.fatal_message = hooks.fatal_message();
  run.display = std::move(host.display);
  run.standard_output = std::move(host.standard_output);
  return run;
}

// The same run for a test that does not look at the call log.
inline MemoryRun run_in_memory(Platform& platform, std::vector<std::string> environment,
                               std::string command_tail = "", StringStorage* storage = nullptr) {
  MemoryAppendSink unread;
  return run_in_memory(platform, unread, std::move(environment), std::move(command_tail), storage);
}

// Every entry of the medium with the content of each file: "NAME=content" a line.
inline std::string files_of(const MemoryPlatform& medium) {
  std::istringstream listing(medium.listing());
  std::string all;
  for (std::string path; std::getline(listing, path);) {
    all += path;
    if (const std::optional<std::string> content = medium.read(path)) all += "=" + *content;
    all += '\n';
  }
  return all;
}

// The invariant of every run: `content` is whole in the batch file or in the backup.
inline bool keeps_whole(const MemoryPlatform& medium, const std::string& content,
                        const std::string& batch = "DIZUR1.BAT",
                        const std::string& backup = "DIZUR1.BAK") {
  return medium.read(batch) == content || medium.read(backup) == content;
}

}  // namespace cid::testing

// Makes each platform call of a whole run fail in turn, in every way a platform call can fail, and
// checks after each run that it ended as every run must and that no content was lost.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "filter/job_statements.h"
#include "filter/testing/node_files.h"
#include "support/platform.h"
#include "support/process_host.h"
#include "support/testing/fault_injecting_platform.h"
#include "support/testing/scratch_folder.h"
#include "support/text_files.h"

namespace cid {
namespace {

using testing::FaultInjectingPlatform;
using testing::old_backup;
using testing::previous_batch;

struct RunEnded {
  int status;
};

// Ends the run by throwing, so that one test process can make many runs.
class RecordingProcessHost : public ProcessHost {
 public:
  std::span<const std::string_view> environment() override { return environment_; }
  std::string command_tail() override { return ""; }
  void write_display(std::string_view message) noexcept override { display += message; }
  [[noreturn]] void exit_process(int status) override { throw RunEnded{status}; }

  std::string display;

 private:
  std::string_view environment_[1] = {"TASK=1"};
};

struct Fault {
  const char* what;
  std::optional<OsCode> os_code{};
  std::optional<DeviceCode> device_code{};
  std::optional<std::size_t> short_write{};
  bool fatal = false;
};

const Fault faults[] = {
    {.what = "not found", .os_code = os_code::file_not_found},
    {.what = "path not found", .os_code = os_code::path_not_found},
    {.what = "access denied", .os_code = os_code::access_denied},
    {.what = "write-protected", .os_code = os_code::write_protected},
    {.what = "sharing violation", .os_code = os_code::sharing_violation},
    {.what = "device error during a call that succeeded", .device_code = DeviceCode{2}},
    {.what = "short write", .short_write = std::size_t{3}},
    {.what = "memory control blocks destroyed", .os_code = OsCode{7}, .fatal = true},
};

struct Outcome {
  int status = -1;
  std::string display;
  std::size_t calls = 0;
};

Outcome run_job_on(FaultInjectingPlatform& platform) {
  RecordingProcessHost host;
  TextFiles files(platform);
  Runner runner(host);
  Job job{.variables = {}, .runner = &runner, .files = &files, .host = &host};
  Outcome outcome;
  try {
    run_job(job);
  } catch (const RunEnded& ended) {
    outcome.status = ended.status;
  }
  outcome.display = host.display;
  outcome.calls = platform.calls();
  return outcome;
}

TEST(JobFaults, KeepsThePreviousBatchFileWhateverCallFails) {
  std::size_t calls_of_a_clean_run;
  {
    testing::ScratchFolder folder;
    folder.write("DIZUR1.BAT", previous_batch);
    folder.write("DIZUR1.BAK", old_backup);
    FaultInjectingPlatform platform(system_platform());
    const Outcome clean = run_job_on(platform);
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(folder.read("DIZUR1.BAK"), previous_batch);
    calls_of_a_clean_run = clean.calls;
  }
  ASSERT_GT(calls_of_a_clean_run, 5u);

  for (const Fault& fault : faults) {
    for (std::size_t n = 1; n <= calls_of_a_clean_run; ++n) {
      testing::ScratchFolder folder;
      folder.write("DIZUR1.BAT", previous_batch);
      folder.write("DIZUR1.BAK", old_backup);
      FaultInjectingPlatform platform(system_platform());
      if (fault.os_code) platform.fail_call(n, *fault.os_code);
      if (fault.device_code) platform.record_device_error_on(n, *fault.device_code);
      if (fault.short_write) platform.short_write_on(n, *fault.short_write);
      const Outcome outcome = run_job_on(platform);
      const std::string call = n <= platform.log().size()
                                   ? testing::call_name(platform.log()[n - 1].call)
                                   : "(not reached)";
      SCOPED_TRACE(std::string(fault.what) + " at call " + std::to_string(n) + ", " + call);

      EXPECT_EQ(outcome.status, 0);
      if (fault.fatal) {
        EXPECT_TRUE(outcome.display.starts_with("Error 241 at pgm-ctr: ")) << outcome.display;
      } else {
        EXPECT_EQ(outcome.display, "");
      }
      const bool kept =
          (folder.exists("DIZUR1.BAK") && folder.read("DIZUR1.BAK") == previous_batch) ||
          (folder.exists("DIZUR1.BAT") && folder.read("DIZUR1.BAT") == previous_batch);
      EXPECT_TRUE(kept) << folder.listing();
    }
  }
}

}  // namespace
}  // namespace cid

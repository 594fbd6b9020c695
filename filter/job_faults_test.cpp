// Makes each platform call of a whole run fail in turn, in every way a platform call can fail, in
// each state a node folder can be in, and checks after each run that it ended as every run must and
// that no content was lost; and that the two runs after it, as the next sessions of the node, lose
// none either.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "filter/testing/content_chain.h"
#include "filter/testing/node_files.h"
#include "filter/testing/run_in_memory.h"
#include "testing/fault_injecting_platform.h"

namespace cid {
namespace {

using testing::FaultInjectingPlatform;
using testing::MemoryPlatform;
using testing::old_backup;
using testing::previous_batch;

struct Fault {
  const char* what;
  std::optional<OsCode> os_code{};
  std::optional<DeviceCode> device_code{};
  std::optional<std::size_t> short_write{};
  bool read_nothing = false;
  bool fatal = false;
};

const Fault faults[] = {
    {.what = "not found", .os_code = os_code::file_not_found},
    {.what = "path not found", .os_code = os_code::path_not_found},
    {.what = "access denied", .os_code = os_code::access_denied},
    {.what = "write-protected", .os_code = os_code::write_protected},
    {.what = "sharing violation", .os_code = os_code::sharing_violation},
    {.what = "no more files", .os_code = os_code::no_more_files},
    {.what = "device error during a call that succeeded", .device_code = DeviceCode{2}},
    {.what = "short write", .short_write = std::size_t{3}},
    {.what = "nothing written", .short_write = std::size_t{0}},
    {.what = "nothing read", .read_nothing = true},
    {.what = "memory control blocks destroyed",
     .os_code = os_code::memory_blocks_destroyed,
     .fatal = true},
};

// The log is on: whatever failed, the run tells it in one whole line.
const std::vector<std::string> environment = {"TASK=1", "CIDFILTER_LOG=calls.log"};

// The states: a steady node, a node's first run, and the two that a run stopped after its rename
// leaves, where the backup alone holds the previous batch content.
struct Situation {
  const char* what;
  const char* batch;   // DIZUR1.BAT before, or null
  const char* backup;  // DIZUR1.BAK before, or null
};

const Situation situations[] = {
    {"batch file and old backup", previous_batch.c_str(), old_backup.c_str()},
    {"first run", previous_batch.c_str(), nullptr},
    {"no batch file beside the backup", nullptr, previous_batch.c_str()},
    {"empty batch file beside the backup", "", previous_batch.c_str()},
};
constexpr int runs_after_the_fault = 2;

void set_up_node(MemoryPlatform& medium, const Situation& situation) {
  if (situation.batch != nullptr) medium.write("DIZUR1.BAT", situation.batch);
  if (situation.backup != nullptr) medium.write("DIZUR1.BAK", situation.backup);
}

int latest_held(const testing::ContentChain& chain, const MemoryPlatform& medium) {
  return chain.latest_held(medium.read("DIZUR1.BAT"), medium.read("DIZUR1.BAK"));
}

TEST(JobFaults, KeepThePreviousBatchFileWhateverCallFails) {
  const testing::ContentChain chain(previous_batch, runs_after_the_fault + 1);
  for (const Situation& situation : situations) {
    std::size_t calls_of_a_clean_run = 0;
    {
      MemoryPlatform medium;
      set_up_node(medium, situation);
      FaultInjectingPlatform platform(medium);
      const testing::MemoryRun clean = run_in_memory(platform, environment);
      ASSERT_EQ(latest_held(chain, medium), 1) << situation.what;
      calls_of_a_clean_run = platform.calls();
    }
    ASSERT_GT(calls_of_a_clean_run, 5u);

    for (const Fault& fault : faults) {
      for (std::size_t n = 1; n <= calls_of_a_clean_run; ++n) {
        MemoryPlatform medium;
        set_up_node(medium, situation);
        FaultInjectingPlatform platform(medium);
        if (fault.os_code) platform.fail_call(n, *fault.os_code);
        if (fault.device_code) platform.record_device_error_on(n, *fault.device_code);
        if (fault.short_write) platform.short_write_on(n, *fault.short_write);
        if (fault.read_nothing) platform.read_nothing_on(n);
        testing::MemoryAppendSink call_log;
        const testing::MemoryRun run = run_in_memory(platform, call_log, environment);
        const std::string call =
            n <= platform.log().size() ? call_name(platform.log()[n - 1].call) : "(not reached)";
        SCOPED_TRACE(std::string(situation.what) + ": " + fault.what + " at call " +
                     std::to_string(n) + ", " + call);

        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.standard_output, "");
        if (fault.fatal) {
          // The run ends in the statement that met the fault, with its files closed.
          EXPECT_TRUE(run.display.starts_with("Error 241 at pgm-ctr: ")) << run.display;
          EXPECT_EQ(run.display, run.fatal_message);
        } else {
          EXPECT_EQ(run.display, "");
        }
        EXPECT_EQ(medium.open_handles(), 0u);
        int held = latest_held(chain, medium);
        EXPECT_GE(held, 0) << testing::files_of(medium);
        const std::string log = call_log.read("calls.log").value_or("");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(log.ends_with("]}\n")) << log;

        for (int after = 1; after <= runs_after_the_fault; ++after) {
          static_cast<void>(run_in_memory(medium, {"TASK=1"}));
          const int now_held = latest_held(chain, medium);
          EXPECT_GE(now_held, held) << "run " << after << " after the fault\n"
                                    << testing::files_of(medium);
          held = now_held;
        }
      }
    }
  }
}

}  // namespace
}  // namespace cid

// The dry run over a node folder in memory that other runs change while it reads: it shows a state
// only when the lock and both files looked the same before its read and after its run, waits for
// a lock as a run would, and says why it shows nothing when the folder never settles.
#include "explain/dry_run.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "explain/test_folder_reading.h"
#include "filter/testing/node_files.h"
#include "testing/fault_injecting_platform.h"
#include "testing/memory_platform.h"

namespace cid::explain {
namespace {

using testing::old_backup;
using testing::previous_batch;
using testing::rewritten;

// The medium as another process changes it: `disturb` runs before each call of the dry run's,
// with the call, so that a test can change the folder between the dry run's steps.
class ChangingFolder final : public testing::FaultInjectingPlatform {
 public:
  explicit ChangingFolder(testing::MemoryPlatform& medium) noexcept
      : FaultInjectingPlatform(medium) {}
  std::function<void(PlatformCall, std::string_view)> disturb;

 protected:
  OsOutcome pass_on(const PendingCall& pending) override {
    if (disturb) disturb(pending.call(), pending.name());
    return FaultInjectingPlatform::pass_on(pending);
  }
};

class DryRunTest : public ::testing::Test {
 protected:
  DryRunTest() {
    medium.write("DIZUR1.BAT", previous_batch);
    medium.write("DIZUR1.BAK", old_backup);
  }

  std::string before_of(const NodeFile& file) const {
    return file.before.present() ? std::string(file.before.bytes()) : "(no file)";
  }
  std::string after_of(const NodeFile& file) const {
    return file.after.present() ? std::string(file.after.bytes()) : "(no file)";
  }

  static constexpr std::array<const char*, 2> environment = {"TASK=1", nullptr};
  testing::MemoryPlatform medium;
  ChangingFolder folder{medium};
  MemoryFolderReading reading{folder};
  NodeProcessHost host{environment.data(), std::nullopt, {}};
  TurnTimes times;
  DryRun dry_run{reading, host, times};
};

TEST_F(DryRunTest, ReadsEachFileOnceAndRunsOverThatCopyAlone) {
  ASSERT_TRUE(dry_run.run());
  EXPECT_EQ(reading.attempts, 1);
  EXPECT_EQ(folder.calls_of(PlatformCall::open_file), 2U)
      << "the run, and the reports' reads before and after it, read the files again below";
  EXPECT_EQ(before_of(dry_run.batch_file()), previous_batch);
  EXPECT_EQ(after_of(dry_run.batch_file()), rewritten);
  EXPECT_EQ(after_of(dry_run.backup()), previous_batch);
}

// A run that rotates the files while the dry run reads them: the batch file was read before, the
// backup after. The looks after the run tell it, and the next attempt reads the state that run
// left.
TEST_F(DryRunTest, ReadsAgainWhenARunChangedTheFilesWhileTheyWereRead) {
  bool rotated = false;
  folder.disturb = [&](PlatformCall call, std::string_view name) {
    if (rotated || call != PlatformCall::open_file || name != "DIZUR1.BAK") return;
    rotated = true;
    medium.write("DIZUR1.BAK", previous_batch);
    medium.write("DIZUR1.BAT", rewritten);
  };
  ASSERT_TRUE(dry_run.run());
  EXPECT_EQ(reading.attempts, 2);
  EXPECT_EQ(before_of(dry_run.batch_file()), rewritten);
  EXPECT_EQ(before_of(dry_run.backup()), previous_batch);
  EXPECT_EQ(after_of(dry_run.backup()), rewritten);
}

TEST_F(DryRunTest, SaysSoWhenTheFilesNeverSettleWithinTheWait) {
  int change = 0;
  folder.disturb = [&](PlatformCall call, std::string_view name) {
    if (call == PlatformCall::open_file && name == "DIZUR1.BAT") {
      medium.write("DIZUR1.BAT", "RUN " + std::to_string(++change) + "\r\n");
    }
  };
  EXPECT_FALSE(dry_run.run());
  EXPECT_EQ(dry_run.unsettled(), Unsettled::files_changing);
  EXPECT_EQ(dry_run.unsettled_name(), "DIZUR1.BAT");
  EXPECT_GT(reading.attempts, 1);
  EXPECT_GE(reading.clock_ms, times.wait_ms);
}

// Runs that take the node's turn one after another: each makes the lock anew.
TEST_F(DryRunTest, WaitsNoLongerThanARunWhileRunsHoldTheTurn) {
  folder.disturb = [&](PlatformCall call, std::string_view name) {
    if (call == PlatformCall::look_at && name == "DIZUR1.LCK") {
      medium.remove("DIZUR1.LCK");
      medium.make_folder("DIZUR1.LCK");
    }
  };
  EXPECT_FALSE(dry_run.run());
  EXPECT_EQ(dry_run.unsettled(), Unsettled::turn_held);
  EXPECT_EQ(dry_run.unsettled_name(), "DIZUR1.LCK");
  EXPECT_EQ(folder.calls_of(PlatformCall::open_file), 0U) << "a file was read in another's turn";
  EXPECT_GE(reading.clock_ms, times.wait_ms);
}

TEST_F(DryRunTest, ReadsOnceTheRunInItsTurnHasGivenItBack) {
  medium.make_folder("DIZUR1.LCK");
  int looks = 0;
  folder.disturb = [&](PlatformCall call, std::string_view name) {
    if (call != PlatformCall::look_at || name != "DIZUR1.LCK" || ++looks != 3) return;
    medium.remove("DIZUR1.LCK");
    medium.remove("DIZUR1.BAK");
    medium.write("DIZUR1.BAK", previous_batch);
    medium.write("DIZUR1.BAT", rewritten);
  };
  ASSERT_TRUE(dry_run.run());
  EXPECT_LT(reading.clock_ms, times.stale_after_ms);
  EXPECT_EQ(before_of(dry_run.batch_file()), rewritten);
  EXPECT_EQ(before_of(dry_run.backup()), previous_batch);
}

// A killed run's lock stays as it was: the next run takes the turn over once it is stale, and meets
// the files as that run left them.
TEST_F(DryRunTest, ShowsTheFilesAKilledRunLeftOnceItsLockIsStale) {
  medium.make_folder("DIZUR1.LCK");
  medium.remove("DIZUR1.BAK");
  ASSERT_TRUE(dry_run.run());
  EXPECT_GE(reading.clock_ms, times.stale_after_ms);
  EXPECT_LT(reading.clock_ms, times.wait_ms);
  EXPECT_EQ(before_of(dry_run.batch_file()), previous_batch);
  EXPECT_EQ(before_of(dry_run.backup()), "(no file)");
}

}  // namespace
}  // namespace cid::explain

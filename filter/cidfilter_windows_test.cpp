// Runs the built cidfilter.exe in scratch folders on what only Windows has: file attributes, files
// that other programs hold open without sharing, and names that ignore letter case natively.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "filter/testing/node_files.h"
#include "testing/run_program.h"
#include "testing/scratch_folder.h"

namespace cid {
namespace {

using testing::old_backup;
using testing::previous_batch;
using testing::rewritten;

using testing::ScratchFolder;

class CidfilterOnWindows : public ::testing::Test {
 protected:
  ScratchFolder folder;

  // A run in the scratch folder, which must end silently with status 0 whatever it met.
  void run(const char* task = "TASK=1") {
    const testing::ProgramRun run =
        testing::run_program({.program = CIDFILTER_EXECUTABLE, .environment = {task}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "");
  }
};

TEST_F(CidfilterOnWindows, KeepsTheBatchFileWhenTheBackupIsReadOnly) {
  folder.write("DIZUR1.BAT", previous_batch);
  folder.write("DIZUR1.BAK", old_backup);
  ASSERT_TRUE(::SetFileAttributesA("DIZUR1.BAK", FILE_ATTRIBUTE_READONLY));
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
  EXPECT_EQ(folder.read("DIZUR1.BAK"), old_backup);
}

TEST_F(CidfilterOnWindows, KeepsTheBatchFileWhenAFolderHasTheBackupsName) {
  folder.write("DIZUR1.BAT", previous_batch);
  ASSERT_TRUE(::CreateDirectoryA("DIZUR1.BAK", nullptr));
  folder.write("DIZUR1.BAK\\KEEP", "x");
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
  EXPECT_EQ(folder.read("DIZUR1.BAK\\KEEP"), "x");
  EXPECT_EQ(folder.listing(), "DIZUR1.BAK/\nDIZUR1.BAT\n");
}

TEST_F(CidfilterOnWindows, LeavesAFileThatAnotherProgramHoldsWithoutSharing) {
  const struct {
    const char* what;
    const char* held;
    const char* listing_after;  // a backup that is not held is deleted before the rename fails
  } cases[] = {
      {"batch file held", "DIZUR1.BAT", "DIZUR1.BAT\n"},
      {"backup held", "DIZUR1.BAK", "DIZUR1.BAK\nDIZUR1.BAT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("DIZUR1.BAT", previous_batch);
    folder.write("DIZUR1.BAK", old_backup);
    const HANDLE held = ::CreateFileA(c.held, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    run();
    ::CloseHandle(held);
    EXPECT_EQ(folder.listing(), c.listing_after);
    EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
    ::DeleteFileA("DIZUR1.BAK");
  }
}

// The answering program writes the node's files in its own spelling; the run rotates them and
// leaves both in the spelling each had, so that no second spelling of either ever appears.
TEST_F(CidfilterOnWindows, FindsTheNodesFilesWhateverTheirLetterCaseAndKeepsTheirSpelling) {
  const struct {
    const char* task;
    const char* batch;
    const char* backup;
    const char* listing_after;
  } cases[] = {
      {"TASK=1", "dizur1.bat", "Dizur1.Bak", "Dizur1.Bak\ndizur1.bat\n"},
      {"TASK=a", "DIZURA.BAT", "dizura.bak", "DIZURA.BAT\ndizura.bak\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    folder.write(c.batch, previous_batch);
    folder.write(c.backup, old_backup);
    run(c.task);
    EXPECT_EQ(folder.listing(), c.listing_after);
    EXPECT_EQ(folder.read(c.batch), rewritten);
    EXPECT_EQ(folder.read(c.backup), previous_batch);
    for (const char* name : {c.batch, c.backup}) ::DeleteFileA(name);
  }
}

TEST_F(CidfilterOnWindows, FindsTheNodeFilesInAFolderNamedByTask) {
  ASSERT_TRUE(::CreateDirectoryA("DIZURNODES", nullptr));
  for (const char* task : {"TASK=NODES\\3", "TASK=NODES/3"}) {
    SCOPED_TRACE(task);
    folder.write("DIZURNODES\\3.BAT", previous_batch);
    run(task);
    EXPECT_EQ(folder.read("DIZURNODES\\3.BAK"), previous_batch);
    EXPECT_EQ(folder.read("DIZURNODES\\3.BAT"), rewritten);
    ::DeleteFileA("DIZURNODES\\3.BAK");
  }
}

// Another run holds the node's turn, its lock folder changing as under runs that follow each
// other: the run waits, and past the wait it changes nothing. Once the lock folder goes, it
// rotates.
TEST_F(CidfilterOnWindows, ChangesNothingWhileAnotherRunHoldsTheNodesTurn) {
  folder.write("DIZUR1.BAT", previous_batch);
  folder.write("DIZUR1.BAK", old_backup);
  ASSERT_TRUE(::CreateDirectoryA("DIZUR1.LCK", nullptr));
  std::atomic<bool> held{true};
  std::thread renewing([&] {
    for (int n = 0; held; ++n) {
      folder.write("DIZUR1.LCK\\CLAIM", std::string(n % 5, 'x'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::DeleteFileA("DIZUR1.LCK\\CLAIM");
    ::RemoveDirectoryA("DIZUR1.LCK");
  });
  run();
  held = false;
  renewing.join();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), previous_batch);
  EXPECT_EQ(folder.read("DIZUR1.BAK"), old_backup);
  run();
  EXPECT_EQ(folder.read("DIZUR1.BAT"), rewritten);
  EXPECT_EQ(folder.read("DIZUR1.BAK"), previous_batch);
  EXPECT_FALSE(folder.exists("DIZUR1.LCK"));
}

}  // namespace
}  // namespace cid

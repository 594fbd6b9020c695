// Runs the built cidfilter.exe in scratch folders on what only Windows has: file attributes, files
// that other programs hold open without sharing, and names that ignore letter case natively.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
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

// A handle of the test's own process, as an antivirus, an indexer or an editor holds a node's file
// while a run works: released 200 ms after the run takes the node's turn (its lock folder
// appears), when the run is at its first change, or never before the run ends.
class HeldDuringRun {
 public:
  HeldDuringRun(const char* name, DWORD sharing, bool released)
      : file_(::CreateFileA(name, GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << name;
    if (!released) return;
    releaser_ = std::thread([this] {
      while (!run_over_ && ::GetFileAttributesA("DIZUR1.LCK") == INVALID_FILE_ATTRIBUTES) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      release();
    });
  }
  HeldDuringRun(const HeldDuringRun&) = delete;
  HeldDuringRun& operator=(const HeldDuringRun&) = delete;
  // After the run.
  ~HeldDuringRun() {
    run_over_ = true;
    if (releaser_.joinable()) releaser_.join();
    release();
  }

 private:
  void release() {
    const HANDLE file = file_.exchange(INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }

  std::atomic<HANDLE> file_;
  std::atomic<bool> run_over_{false};
  std::thread releaser_;
};

// A node's file that another program holds open without sharing its deletion is waited for: held
// for a moment, the run rotates as if it were not. Held past the wait, the run loses no content:
// a held backup keeps the run from changing anything; a held batch file stays as it is, and only
// the old backup, deleted before the rename, is gone. A batch file held by an editor that shares
// only its deletion becomes the backup, whose read then waits.
TEST_F(CidfilterOnWindows, WaitsForANodesFileThatAnotherProgramHoldsForAMoment) {
  constexpr DWORD all_but_deletion = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const struct {
    const char* what;
    const char* held;
    DWORD sharing;
    bool released;
    const char* batch_after;   // nullptr: no file; "": the last content in either file
    const char* backup_after;  // nullptr: no file
  } cases[] = {
      {"backup held for a moment", "DIZUR1.BAK", all_but_deletion, true, rewritten.c_str(),
       previous_batch.c_str()},
      {"backup held", "DIZUR1.BAK", all_but_deletion, false, previous_batch.c_str(),
       old_backup.c_str()},
      {"batch file held for a moment", "DIZUR1.BAT", all_but_deletion, true, rewritten.c_str(),
       previous_batch.c_str()},
      {"batch file held", "DIZUR1.BAT", all_but_deletion, false, previous_batch.c_str(), nullptr},
      {"batch file read-locked for a moment", "DIZUR1.BAT", FILE_SHARE_DELETE, true,
       rewritten.c_str(), previous_batch.c_str()},
      {"batch file read-locked", "DIZUR1.BAT", FILE_SHARE_DELETE, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("DIZUR1.BAT", previous_batch);
    folder.write("DIZUR1.BAK", old_backup);
    {
      const HeldDuringRun holder(c.held, c.sharing, c.released);
      run();
    }
    const auto content_of = [&](const char* name) {
      return folder.exists(name) ? std::optional(folder.read(name)) : std::nullopt;
    };
    const std::optional<std::string> batch = content_of("DIZUR1.BAT");
    const std::optional<std::string> backup = content_of("DIZUR1.BAK");
    if (c.batch_after != nullptr && std::string_view(c.batch_after).empty()) {
      // The last content, wherever the run left it.
      EXPECT_TRUE(batch == previous_batch || backup == previous_batch);
    } else {
      EXPECT_EQ(batch, c.batch_after ? std::optional<std::string>(c.batch_after) : std::nullopt);
      EXPECT_EQ(backup, c.backup_after ? std::optional<std::string>(c.backup_after) : std::nullopt);
    }
    EXPECT_FALSE(folder.exists("DIZUR1.LCK"));
    for (const char* name : {"DIZUR1.BAT", "DIZUR1.BAK"}) ::DeleteFileA(name);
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

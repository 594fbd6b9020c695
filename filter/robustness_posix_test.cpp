// The built cidfilter where users run it beyond one writer on one local disk: names in another
// letter case, "\" and ":" in a node's suffix, a FAT medium, tight memory and file-size limits,
// pipes under a node's names, runs at the same time, a node's turn held by another run, and a
// reader that takes every lock it can. Every
// run must end, with status 0 and nothing printed, and leave the previous batch content whole in
// the batch file or the backup.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "filter/testing/node_files.h"
#include "testing/run_program.h"
#include "testing/scratch_folder.h"
#include "testing/whole_files.h"

namespace cid {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using testing::previous_batch;
using testing::ProgramRun;
using testing::rewritten;
using testing::ScratchFolder;
using testing::write_file;

// Every entry of a folder: name and content, "|" for anything but a regular file.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        entry.symlink_status().type() == fs::file_type::regular ? contents(entry.path()) : "|";
  }
  return files;
}

ProgramRun run_filter(const std::string& task, const std::string& folder = "",
                      const std::vector<std::string>& run_as = {}, int timeout_seconds = 20) {
  return testing::run_program({.program = CIDFILTER_EXECUTABLE,
                               .environment = {"TASK=" + task},
                               .run_as = run_as,
                               .folder = folder,
                               .timeout_seconds = timeout_seconds});
}

void expect_silent_end(const ProgramRun& run) {
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "");
}

// What one run makes of a folder holding `batch` alone: the rewritten batch file.
std::string rewrite_of(const std::string& batch) {
  ScratchFolder reference;
  write_file("DIZUR1.BAT", batch);
  expect_silent_end(run_filter("1"));
  return contents("DIZUR1.BAT");
}

// Runs the filter three times over `folder`, the answering program writing a new batch file
// before each, and checks that each run rotates: the backup is the batch file as it was, the batch
// file is its rewrite.
void expect_three_rotations(const std::string& task, const fs::path& folder) {
  const std::string batch = "DIZUR" + task + ".BAT";
  const std::string backup = "DIZUR" + task + ".BAK";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string caller =
        "CALL NODE 1 _DATE_=1222 _NMBR_= 555000" + std::to_string(run) + " _NAME_= X\r\n";
    write_file(folder / batch, caller);
    expect_silent_end(run_filter(task, folder.string()));
    EXPECT_EQ(contents(folder / backup), caller);
    EXPECT_EQ(contents(folder / batch), "CALL NODE 1 555000" + std::to_string(run) + " \r\n");
  }
  EXPECT_EQ(files_in(folder).size(), 2u);
}

class Robustness : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

// The answering program spells the batch file in lower case. Run 1 must make the new batch file
// under that spelling, so that the program's next write replaces it and run 2 keeps caller 2.
TEST_F(Robustness, TwoRunsOverALowerCaseBatchFileLoseNoLine) {
  const std::string caller_1 = previous_batch;
  const std::string caller_2 = "CALL NODE 1 _DATE_=1223 _NMBR_= 5559876 _NAME_= JONES\r\n";
  write_file("dizur1.bat", caller_1);
  expect_silent_end(run_filter("1"));
  EXPECT_EQ(files_in("."), (std::map<std::string, std::string>{{"DIZUR1.BAK", caller_1},
                                                               {"dizur1.bat", rewritten}}));
  write_file("dizur1.bat", caller_2);
  expect_silent_end(run_filter("1"));
  EXPECT_EQ(files_in("."), (std::map<std::string, std::string>{
                               {"DIZUR1.BAK", caller_2}, {"dizur1.bat", rewrite_of(caller_2)}}));
}

TEST_F(Robustness, TwoSpellingsOfTheBatchFileAreBothKept) {
  const std::string other = "CALL NODE 1 _DATE_=1223 _NMBR_= 5559876 _NAME_= JONES\r\n";
  write_file("DIZUR1.BAT", previous_batch);
  write_file("dizur1.bat", other);
  write_file("DIZUR1.BAK", testing::old_backup);
  expect_silent_end(run_filter("1"));
  const auto after = files_in(".");
  EXPECT_EQ(after.at("DIZUR1.BAT"), previous_batch);
  EXPECT_EQ(after.at("dizur1.bat"), other);
}

TEST_F(Robustness, ASuffixWithBackslashOrColonRotatesOnEveryRun) {
  for (const char* task : {"N\\1", "N:1"}) {
    SCOPED_TRACE(task);
    const fs::path node = fs::path(folder.path()) / (task[1] == ':' ? "colon" : "backslash");
    fs::create_directory(node);
    expect_three_rotations(task, node);
  }
}

TEST_F(Robustness, AFatMediumRotatesAsALocalDiskDoes) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs root and /dev/fuse to mount a FAT image through FUSE";
  }
  if (std::system("mkfs.vfat -C IMAGE 1024 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs mkfs.vfat (Debian package dosfstools)";
  }
  fs::create_directory("FAT");
  if (std::system("fusefat -o rw+ IMAGE FAT >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs fusefat (Debian package fusefat)";
  }
  const fs::path medium = fs::path(folder.path()) / "FAT";
  expect_three_rotations("1", medium);
  if (::umount2(medium.c_str(), 0) != 0) ::umount2(medium.c_str(), MNT_DETACH);
}

// The smallest address-space limit at which the program runs at all, in steps of `step`.
long lowest_limit_that_runs(long step) {
  for (long limit = step; limit < 64 * 1024 * 1024; limit += step) {
    ScratchFolder empty;
    const ProgramRun run = run_filter("1", "", {"prlimit", "--as=" + std::to_string(limit), "--"});
    if (run.exit_status == 0 && run.standard_error.empty()) return limit;
  }
  return -1;
}

TEST_F(Robustness, TightMemoryEndsSilentlyWithThePreviousContentWhole) {
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs prlimit";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any limit here";
#endif
#ifdef CIDFILTER_PROGRAM_EMULATOR
  GTEST_SKIP() << "qemu-user reserves the guest's address space, far more than any limit here";
#endif
  constexpr long step = 16 * 1024;
  const long lowest = lowest_limit_that_runs(step);
  ASSERT_GT(lowest, 0);
  const std::string long_line =
      "CALL NODE 1 _NMBR_= " + std::string(16000 - 22, 'x') + "\r\nBBS.EXE /N1\r\n";
  for (long limit = lowest; limit < lowest + 2 * 1024 * 1024; limit += step) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    write_file("DIZUR1.BAT", long_line);
    fs::remove("DIZUR1.BAK");
    expect_silent_end(run_filter("1", "", {"prlimit", "--as=" + std::to_string(limit), "--"}));
    EXPECT_TRUE(contents("DIZUR1.BAT") == long_line || contents("DIZUR1.BAK") == long_line);
  }
}

// A new batch file cut short by the limit is removed, and the next run, without the limit, makes
// it from the backup.
TEST_F(Robustness, AFileSizeLimitEndsSilentlyWithThePreviousContentWhole) {
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs prlimit";
  for (const int bytes : {0, 1, 5, 8}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes");
    write_file("DIZUR1.BAT", previous_batch);
    write_file("DIZUR1.BAK", testing::old_backup);
    const ProgramRun run =
        run_filter("1", "", {"prlimit", "--fsize=" + std::to_string(bytes), "--"});
    expect_silent_end(run);  // a SIGXFSZ death has no exit status
    EXPECT_EQ(contents("DIZUR1.BAK"), previous_batch);
    EXPECT_FALSE(fs::exists("DIZUR1.BAT"));
    expect_silent_end(run_filter("1", "", {}));
    EXPECT_EQ(contents("DIZUR1.BAK"), previous_batch);
    EXPECT_EQ(contents("DIZUR1.BAT"), rewritten);
  }
}

TEST_F(Robustness, PipesUnderTheNodesNamesEndTheRunAtOnceAndStay) {
  const struct {
    const char* what;
    bool batch_is_pipe;
    bool backup_is_pipe;
  } cases[] = {
      {"the backup is a pipe", false, true},
      {"the batch file is a pipe", true, false},
      {"both are pipes", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("DIZUR1.BAT");
    fs::remove("DIZUR1.BAK");
    if (c.batch_is_pipe) {
      ASSERT_EQ(::mkfifo("DIZUR1.BAT", 0644), 0);
    } else {
      write_file("DIZUR1.BAT", previous_batch);
    }
    if (c.backup_is_pipe) {
      ASSERT_EQ(::mkfifo("DIZUR1.BAK", 0644), 0);
    }
    // A run that waited on a pipe would be killed at the time limit and not end silently.
    expect_silent_end(run_filter("1", "", {}, 5));
    const auto after = files_in(".");
    int pipes = 0;
    for (const auto& [name, content] : after) pipes += content == "|";
    EXPECT_EQ(pipes, c.batch_is_pipe + c.backup_is_pipe) << "every pipe is left";
    if (!c.batch_is_pipe) {
      EXPECT_TRUE(after.at("DIZUR1.BAT") == previous_batch ||
                  (after.count("DIZUR1.BAK") && after.at("DIZUR1.BAK") == previous_batch));
    }
  }
}

// A careless second start of one node: the two runs must not overlap.
TEST_F(Robustness, TwoRunsOfOneNodeAtOnceEndAsOneAfterTheOther) {
  const std::string once = rewrite_of(previous_batch);
  const std::string twice = rewrite_of(once);
  const std::map<std::string, std::string> after_one = {{"DIZUR1.BAK", previous_batch},
                                                        {"DIZUR1.BAT", once}};
  const std::map<std::string, std::string> after_two = {{"DIZUR1.BAK", once},
                                                        {"DIZUR1.BAT", twice}};
#ifdef CIDFILTER_PROGRAM_EMULATOR
  // A run under qemu-user takes tens of milliseconds to start: a tenth of the pairs there.
  constexpr int pairs = 200;
#else
  constexpr int pairs = 2000;
#endif
  int overlapped = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    write_file("DIZUR1.BAT", previous_batch);
    fs::remove("DIZUR1.BAK");
    ProgramRun first;
    std::thread other([&] { first = run_filter("1"); });
    const ProgramRun second = run_filter("1");
    other.join();
    const auto after = files_in(".");
    const bool sound = first.exit_status == 0 && second.exit_status == 0 &&
                       (after == after_two || after == after_one);
    if (!sound) {
      ADD_FAILURE() << "pair " << pair << ": statuses " << first.exit_status << ", "
                    << second.exit_status << "; " << after.size() << " files";
      if (++overlapped == 5) break;
    }
  }
}

TEST_F(Robustness, FiftyNodesAtOnceInOneFolderAllRotate) {
  constexpr int nodes = 50;
  for (int node = 1; node <= nodes; ++node) {
    write_file("DIZUR" + std::to_string(node) + ".BAT", previous_batch);
  }
  std::vector<ProgramRun> runs(nodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= nodes; ++node) {
    threads.emplace_back([&runs, node] { runs[node - 1] = run_filter(std::to_string(node)); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int node = 1; node <= nodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    expect_silent_end(runs[node - 1]);
    EXPECT_EQ(contents("DIZUR" + std::to_string(node) + ".BAK"), previous_batch);
    EXPECT_EQ(contents("DIZUR" + std::to_string(node) + ".BAT"), rewritten);
  }
}

// Another run holds the node's turn and keeps it (its lock folder changing, as under runs that
// follow each other): the run waits, and past 5 seconds it ends without changing anything. Once
// the lock folder goes, a waiting run has the turn and rotates.
TEST_F(Robustness, ANodeWhoseTurnIsHeldMakesTheRunWait) {
  write_file("DIZUR1.BAT", previous_batch);
  write_file("DIZUR1.BAK", testing::old_backup);
  fs::create_directory("DIZUR1.LCK");
  const auto before = files_in(".");
  std::atomic<bool> held{true};
  std::thread renewing([&] {
    for (int n = 0; held; ++n) {
      write_file("DIZUR1.LCK/CLAIM", std::string(n % 5, 'x'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fs::remove_all("DIZUR1.LCK");
  });
  auto start = std::chrono::steady_clock::now();
  expect_silent_end(run_filter("1"));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 4.9) << "the run waited for the turn";
  held = false;
  renewing.join();
  auto after = files_in(".");
  EXPECT_EQ(after.count("DIZUR1.LCK"), 0u);
  after["DIZUR1.LCK"] = "|";
  EXPECT_EQ(after, before) << "past the wait the run changes nothing";

  // Given back after a second: the run goes on then and rotates.
  fs::create_directory("DIZUR1.LCK");
  std::thread gives_back([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    fs::remove("DIZUR1.LCK");
  });
  start = std::chrono::steady_clock::now();
  expect_silent_end(run_filter("1"));
  waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  gives_back.join();
  EXPECT_GE(waited, 0.9) << "the run waited for the turn";
  EXPECT_EQ(files_in("."), (std::map<std::string, std::string>{{"DIZUR1.BAK", previous_batch},
                                                               {"DIZUR1.BAT", rewritten}}));
}

// A user who may only read the folder takes every lock it can: on the folder and on the node's
// files, alone and shared alike. No run waits for it, every run rotates, and it can make no lock
// folder of its own.
TEST_F(Robustness, AUserWhoMayOnlyReadTheFolderDelaysNoRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  ASSERT_EQ(::chmod(".", 0755), 0);
  write_file("DIZUR1.BAT", previous_batch);
  write_file("DIZUR1.BAK", testing::old_backup);
  write_file("DIZUR2.BAT", previous_batch);
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  // One process, each flock taking its lock and handing on without a fork of its own.
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::dup2(said[1], 1);
    ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "flock",
             "-F", "-x", ".", "flock", "-F", "-x", "DIZUR1.BAT", "flock", "-F", "-s", "DIZUR1.BAK",
             "sh", "-c", "echo held; exec sleep 60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(said[1]);
  char line[8] = {};
  const ssize_t length = ::read(said[0], line, sizeof line - 1);
  ::close(said[0]);
  ASSERT_EQ(std::string(line, length > 0 ? length : 0), "held\n") << "the reader took no lock";
  for (const char* task : {"1", "2"}) {
    SCOPED_TRACE(std::string("node ") + task);
    const auto start = std::chrono::steady_clock::now();
    expect_silent_end(run_filter(task));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0)
        << "the run waited for the reader";
    EXPECT_EQ(contents(std::string("DIZUR") + task + ".BAT"), rewritten);
  }
  const ProgramRun maker = testing::run_program(
      {.program = "/bin/sh",
       .arguments = {"-c", "mkdir DIZUR1.LCK"},
       .run_as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}});
  EXPECT_NE(maker.exit_status, 0);
  EXPECT_FALSE(fs::exists("DIZUR1.LCK"));
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
}

// A node folder that a group shares (2775, each member's mask 002): a member's run is killed in
// its turn, at its first rename, and its lock folder stays. Another member's run, the next, takes
// the stale turn over within the wait and rotates, as the killed run's own user would.
TEST_F(Robustness, AKilledRunsTurnInAGroupSharedFolderIsTakenOverByAnotherMember) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  if (::access("/usr/bin/strace", X_OK) != 0) {
    GTEST_SKIP() << "needs strace (Debian package strace) to kill a run in its turn";
  }
  constexpr uid_t member = 4242;
  constexpr gid_t group = 4343;
  const auto as = [](const std::string& user) {
    return std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + user,
                                    "--regid=" + std::to_string(group), "--clear-groups", "--"};
  };
  ASSERT_EQ(::chmod(".", 0755), 0);
  const fs::path shared = fs::absolute("SHARED");
  fs::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), member, group), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  write_file(shared / "DIZUR1.BAT", previous_batch);
  ASSERT_EQ(::chown((shared / "DIZUR1.BAT").c_str(), member, group), 0);
  ASSERT_EQ(::chmod((shared / "DIZUR1.BAT").c_str(), 0664), 0);
  const mode_t mask = ::umask(002);

  std::vector<std::string> killed_in_its_turn = {"/usr/bin/strace",
                                                 "-f",
                                                 "-qq",
                                                 "-o",
                                                 "/dev/null",
                                                 "-e",
                                                 "inject=rename,renameat,renameat2:signal=SIGKILL"};
  const std::vector<std::string> first_member = as(std::to_string(member));
  killed_in_its_turn.insert(killed_in_its_turn.end(), first_member.begin(), first_member.end());
  run_filter("1", shared.string(), killed_in_its_turn);
  ASSERT_TRUE(fs::is_directory(shared / "DIZUR1.LCK")) << "the killed run left no lock folder";

  expect_silent_end(run_filter("1", shared.string(), as("nobody")));
  ::umask(mask);
  EXPECT_EQ(files_in(shared), (std::map<std::string, std::string>{{"DIZUR1.BAK", previous_batch},
                                                                  {"DIZUR1.BAT", rewritten}}));
}

}  // namespace
}  // namespace cid

// The built cidfilter on real media, each made and removed by the test: btrfs and xfs images, exFAT
// and NTFS through FUSE, and shares served on 127.0.0.1 by sshd and smbd, mounted with sshfs and
// smbnetfs. Runs of one node started together, through one mount or two, by the Linux and the
// Windows build, and against a server that stops answering, must each end as after two runs in a
// row or as after one, and the previous content must stay whole in the batch file or the backup.
//
// These need root and take minutes: they are a program of their own, run by a CI step.
// CIDFILTER_PAIRS sets how many pairs each test starts (200 when unset).
#include "testing/shared_media_posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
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
using testing::MediumKind;
using testing::previous_batch;
using testing::ProgramRun;
using testing::SharedMedium;

int pairs_to_run() {
  const char* const asked = std::getenv("CIDFILTER_PAIRS");
  return asked != nullptr ? std::max(1, std::atoi(asked)) : 200;
}

std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testing::contents(entry.path());
  }
  return files;
}

void write_into(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ProgramRun run_in(const std::string& folder, const std::string& task = "1") {
  return testing::run_program({.program = CIDFILTER_EXECUTABLE,
                               .environment = {"TASK=" + task},
                               .folder = folder,
                               .timeout_seconds = 60});
}

// What the node's folder holds after one run over the previous batch file, and after two.
struct Rotations {
  std::map<std::string, std::string> after_one;
  std::map<std::string, std::string> after_two;
};

const Rotations& rotations() {
  static const Rotations made = [] {
    testing::ScratchFolder folder;
    write_into("DIZUR1.BAT", previous_batch);
    run_in(folder.path());
    Rotations r;
    r.after_one = files_in(folder.path());
    run_in(folder.path());
    r.after_two = files_in(folder.path());
    return r;
  }();
  return made;
}

// How the pairs of runs ended.
struct Tally {
  int as_two = 0;
  int as_one = 0;
  int lost = 0;
  std::string first_loss;
};

// Pairs of runs of node 1, the second started 0 to `most_delay_ms` after the first; `first` and
// `second` start each run, `folder` is where the outcome is read and the batch file written.
template <class StartFirst, class StartSecond>
Tally run_pairs(const std::string& folder, int pairs, int most_delay_ms, StartFirst first,
                StartSecond second) {
  Tally tally;
  std::mt19937 random(19);
  std::uniform_int_distribution<int> delay_us(0, most_delay_ms * 1000);
  for (int pair = 0; pair < pairs; ++pair) {
    for (const char* leftover : {"DIZUR1.BAK", "DIZUR1.LCK", "DIZUR1.LC~"})
      fs::remove_all(fs::path(folder) / leftover);
    write_into(fs::path(folder) / "DIZUR1.BAT", previous_batch);
    const int delay = delay_us(random);
    ProgramRun a;
    ProgramRun b;
    std::thread started_first([&] { a = first(); });
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    b = second();
    started_first.join();
    const auto after = files_in(folder);
    if (a.exit_status == 0 && b.exit_status == 0 && after == rotations().after_two) {
      ++tally.as_two;
    } else if (a.exit_status == 0 && b.exit_status == 0 && after == rotations().after_one) {
      ++tally.as_one;
    } else {
      if (tally.lost++ == 0) {
        tally.first_loss = "pair " + std::to_string(pair) + ", statuses " +
                           std::to_string(a.exit_status) + " and " + std::to_string(b.exit_status) +
                           ", " + std::to_string(after.size()) + " files:";
        for (const auto& [name, content] : after) {
          tally.first_loss += " " + name + " (" + std::to_string(content.size()) + " bytes)";
        }
      }
    }
  }
  return tally;
}

void report(const std::string& what, int pairs, const Tally& tally) {
  std::printf("%s: %d pairs, %d as two runs in a row, %d as one, %d lost\n", what.c_str(), pairs,
              tally.as_two, tally.as_one, tally.lost);
  EXPECT_EQ(tally.lost, 0) << tally.first_loss;
}

class OnEveryMedium : public ::testing::TestWithParam<MediumKind> {};

TEST_P(OnEveryMedium, PairsOfRunsOfOneNodeEndAsTwoRunsInARowOrAsOne) {
  SharedMedium medium(GetParam());
  if (!medium.unavailable().empty()) GTEST_SKIP() << medium.unavailable();
  const int pairs = pairs_to_run();
  const std::string& folder = medium.folder();
  const Tally tally = run_pairs(
      folder, pairs, 10, [&] { return run_in(folder); }, [&] { return run_in(folder); });
  report(testing::name_of(GetParam()), pairs, tally);
}

INSTANTIATE_TEST_SUITE_P(Media, OnEveryMedium,
                         ::testing::Values(MediumKind::btrfs, MediumKind::xfs, MediumKind::exfat,
                                           MediumKind::ntfs, MediumKind::sshfs,
                                           MediumKind::smbnetfs),
                         [](const auto& info) {
                           return std::string(testing::name_of(info.param));
                         });

// Each FUSE mount keeps its own locks: only what the server sees keeps the two runs apart.
class ThroughTwoMounts : public ::testing::TestWithParam<MediumKind> {};

TEST_P(ThroughTwoMounts, PairsOfRunsOfOneNodeLoseNothing) {
  SharedMedium medium(GetParam(), 2);
  if (!medium.unavailable().empty()) GTEST_SKIP() << medium.unavailable();
  const int pairs = pairs_to_run();
  const Tally tally = run_pairs(
      medium.folder(0), pairs, 10, [&] { return run_in(medium.folder(0)); },
      [&] { return run_in(medium.folder(1)); });
  report(std::string(testing::name_of(GetParam())) + ", two mounts", pairs, tally);
}

INSTANTIATE_TEST_SUITE_P(Shares, ThroughTwoMounts,
                         ::testing::Values(MediumKind::sshfs, MediumKind::smbnetfs),
                         [](const auto& info) {
                           return std::string(testing::name_of(info.param));
                         });

// The Windows build under Wine and the Linux build on one node in one folder. Wine takes longer to
// start, so the Linux run is started anywhere within that time.
TEST(OneNodeTwoSystems, TheWindowsAndTheLinuxBuildTakeTurns) {
  const char* const windows_program = std::getenv("CIDFILTER_WINDOWS_PROGRAM");
  const char* const wine = std::getenv("CIDFILTER_WINE");
  if (windows_program == nullptr || wine == nullptr) {
    GTEST_SKIP() << "needs CIDFILTER_WINDOWS_PROGRAM (the built cidfilter.exe) and CIDFILTER_WINE";
  }
  testing::ScratchFolder folder;
  const auto under_wine = [&] {
    std::vector<std::string> environment = {"TASK=1"};
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "HOME", "PATH"}) {
      if (const char* value = std::getenv(name))
        environment.push_back(name + std::string("=") + value);
    }
    return testing::run_program({.program = windows_program,
                                 .environment = environment,
                                 .run_as = {wine},
                                 .folder = folder.path(),
                                 .timeout_seconds = 60});
  };
  const int pairs = pairs_to_run();
  const Tally tally =
      run_pairs(folder.path(), pairs, 50, under_wine, [&] { return run_in(folder.path()); });
  report("Windows and Linux builds", pairs, tally);
}

// Every node rotates, and in a large folder too: no run waits for another node's.
TEST(ManyNodes, TwoHundredFiftyAtOnceInAFolderOf100000FilesAllRotate) {
  testing::ScratchFolder folder;
  for (int n = 0; n < 100000; ++n) write_into("caller" + std::to_string(n) + ".log", "");
  constexpr int nodes = 250;
  for (int node = 1; node <= nodes; ++node) {
    write_into("DIZUR" + std::to_string(node) + ".BAT", previous_batch);
  }
  ::sync();
  std::vector<ProgramRun> runs(nodes);
  std::vector<std::thread> threads;
  threads.reserve(nodes);
  const auto start = std::chrono::steady_clock::now();
  for (int node = 1; node <= nodes; ++node) {
    threads.emplace_back(
        [&, node] { runs[node - 1] = run_in(folder.path(), std::to_string(node)); });
  }
  for (std::thread& thread : threads) thread.join();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int rotated = 0;
  for (int node = 1; node <= nodes; ++node) {
    const std::string stem = "DIZUR" + std::to_string(node);
    rotated += runs[node - 1].exit_status == 0 &&
               testing::contents(stem + ".BAK") == previous_batch &&
               testing::contents(stem + ".BAT") == testing::rewritten;
  }
  std::printf("250 nodes at once in a folder of 100000 files: %d rotated in %.2f s\n", rotated,
              took);
  EXPECT_EQ(rotated, nodes);
}

// A server that stops answering, with the mount options cidfilter(1) gives: the runs end within
// seconds, and once the server goes on the previous content is whole. Each run is in the share's
// folder before the server stops, and starts working there once it has stopped.
class FrozenShare : public ::testing::TestWithParam<MediumKind> {};

TEST_P(FrozenShare, RunsEndWithinSecondsAndThePreviousContentStaysWhole) {
  SharedMedium medium(GetParam());
  if (!medium.unavailable().empty()) GTEST_SKIP() << medium.unavailable();
  const fs::path served = medium.served_folder();
  write_into(served / "DIZUR1.BAT", previous_batch);
  write_into(served / "DIZUR1.BAK", testing::old_backup);
  std::vector<ProgramRun> runs(2);
  std::vector<double> took(2);
  std::vector<std::thread> threads;
  threads.reserve(runs.size());
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < 2; ++run) {
    threads.emplace_back([&, run] {
      runs[run] = testing::run_program(
          {.program = "/bin/sh",
           .arguments = {"-c", std::string("sleep 1; exec ") + CIDFILTER_EXECUTABLE},
           .environment = {"TASK=1"},
           .folder = medium.folder(),
           .timeout_seconds = 120});
      took[run] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  medium.server()->signal_all(SIGSTOP);
  for (std::thread& thread : threads) thread.join();
  medium.server()->signal_all(SIGCONT);
  for (int run = 0; run < 2; ++run) {
    std::printf(
        "a run against the stopped server ended after %.2f s (1 s of it before it began), "
        "status %d\n",
        took[run], runs[run].exit_status);
    EXPECT_FALSE(runs[run].timed_out);
    EXPECT_EQ(runs[run].exit_status, 0);
    EXPECT_LT(took[run], 1 + 10.0);
  }
  const auto after = files_in(served);
  const auto holds_previous = [&](const char* name) {
    return after.count(name) != 0 && after.at(name) == previous_batch;
  };
  EXPECT_TRUE(holds_previous("DIZUR1.BAT") || holds_previous("DIZUR1.BAK"));
  // The share works again (smbnetfs refuses the folder for a while after its server comes back),
  // and the next run has its turn.
  const auto back = std::chrono::steady_clock::now();
  std::error_code unreachable;
  while (!fs::is_directory(medium.folder(), unreachable) &&
         std::chrono::steady_clock::now() - back < std::chrono::seconds(90)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("the folder was back %.2f s after the server\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
  ASSERT_EQ(run_in(medium.folder()).exit_status, 0);
  EXPECT_EQ(files_in(served).count("DIZUR1.LCK"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shares, FrozenShare,
                         ::testing::Values(MediumKind::sshfs, MediumKind::smbnetfs),
                         [](const ::testing::TestParamInfo<MediumKind>& info) {
                           return std::string(testing::name_of(info.param));
                         });

}  // namespace
}  // namespace cid

// The random differential: the same random node folders through the Linux build and CIDFILTR.EXE
// under DOSBox, in one session; every folder must come out byte for byte the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dos/dosbox_session.h"

namespace cid::testing {
namespace {

constexpr int folder_count = 320;

// Caller lines from the pieces that steer the rewrite, with stray bytes, line ends and SUB among
// them, now and then long enough to cross several 128-byte blocks.
std::string random_line(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"RUN ",      "CALL C:\\BBS\\NODE.BAT 1 ",
                                                  "_DATE_=",   "0612",
                                                  "_NMBR_=",   " ",
                                                  "  ",        "P",
                                                  "O",         "p",
                                                  "ANONYMOUS", " N/A",
                                                  "N/A",       "_",
                                                  "_Z_=9",     "5551234567",
                                                  "\x1A",      "\r",
                                                  "\n",        "\r\n",
                                                  "\t",        "OUT",
                                                  "PRIVATE"};
  std::string line;
  const int count = std::uniform_int_distribution<int>(0, 12)(random);
  for (int index = 0; index < count; ++index) {
    const int kind = std::uniform_int_distribution<int>(0, 20)(random);
    if (kind == 0) {
      line += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    } else if (kind == 1) {
      line += std::string(std::uniform_int_distribution<int>(60, 400)(random), 'X');
    } else {
      line += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
  }
  return line;
}

template <class T>
const T& pick(std::mt19937& random, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

DosRun random_run(std::mt19937& random, int number) {
  static const std::vector<std::optional<std::string>> tasks = {"1", "1",          "2", "A", "a",
                                                                "",  std::nullopt, "?", "*"};
  static const std::vector<std::string> tails = {"", "", " S", " s", "  S", " S X", " x"};
  DosRun run{.folder = numbered_folder('R', number),
             .task = pick(random, tasks),
             .tail = pick(random, tails)};
  // The files are laid out for the names the run will use, mostly.
  const bool single_node = run.tail == " S" || run.tail == " s" || run.tail == "  S";
  const std::string node = single_node ? "" : run.task.value_or("");
  const std::string stem = node == "?" || node == "*" ? "DIZUR1" : "DIZUR" + node;
  std::bernoulli_distribution often(0.8);
  if (often(random)) run.files[stem + ".BAT"] = random_line(random) + "\r\n" + random_line(random);
  if (often(random)) run.files[stem + ".BAK"] = random_line(random) + "\r\n";
  if (!often(random)) run.files["DIZUR9.BAT"] = "ANOTHER NODE\r\n";
  // A fifth of the runs on DOS 2, whose refusals give the call's own code.
  if (!often(random)) run.before = "VER SET 2 11";
  return run;
}

TEST(DosDifferential, RandomFoldersComeOutAsOnLinux) {
  if (!dosbox_installed()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<DosRun> runs;
  for (int number = 1; number <= folder_count; ++number) runs.push_back(random_run(random, number));
  const std::vector<DosOutcome> outcomes = run_under_dosbox(runs);
  ASSERT_EQ(outcomes.size(), runs.size());
  int differing = 0;
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const DosOutcome linux_run = run_on_linux(runs[index]);
    if (outcomes[index].files == linux_run.files && !outcomes[index].nonzero_exit) continue;
    ++differing;
    ADD_FAILURE() << "folder " << runs[index].folder << " (TASK "
                  << runs[index].task.value_or("unset") << ", tail \"" << runs[index].tail
                  << "\") differs from the Linux build";
  }
  EXPECT_EQ(differing, 0) << "of " << runs.size() << " folders";
}

}  // namespace
}  // namespace cid::testing

// CIDFILTR.EXE under DOSBox: one session runs the whole table, each case in its own folder of drive
// C:, and every folder is checked after DOSBox has ended, against what the case asks and against
// the Linux build on the same files.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "dos/dosbox_session.h"
#include "filter/testing/program_notes.h"
#include "filter/testing/worked_examples.h"
#include "testing/whole_files.h"

namespace cid::testing {
namespace {

const std::string previous_batch =
    "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _NMBR_= 5551234567 _Z_\r\n";
const std::string old_backup = "OLD BACKUP\r\n";
const std::string rewritten = "CALL C:\\BBS\\NODE.BAT 1 5551234567 \r\n";

// What else a case's outcome is held against.
enum class Compared {
  // The Linux build, and the runtime in memory with the DOS program's three blocks of text storage.
  with_linux,
  // The runtime with three blocks alone: the Linux build, with memory to spare, gets further.
  beyond_dos_memory,
  // Nothing: a refusal, a read-only medium or DOS's own names, which nothing else shows.
  not_compared,
};

struct Case {
  DosRun run;
  // What must be there after the run, file by file; the folder holds nothing else.
  std::map<std::string, std::string> expected_files{};
  // What it prints; none for what the Linux build prints, as DOS says it (as_on_dos).
  std::optional<std::string> expected_output = "";
  Compared compared = Compared::with_linux;
};

std::map<std::string, std::string> node(const std::string& batch) {
  return {{"DIZUR1.BAT", batch}, {"DIZUR1.BAK", old_backup}};
}

// A first line of the longest length: `end` after as many X as it takes.
std::string long_line(const std::string& end) {
  return std::string(16366 - end.size(), 'X') + end + "\r\n";
}

// A first line of the longest length made of copies of `piece`, cut to fit.
std::string repeated(const std::string& piece) {
  std::string line;
  while (line.size() < 16366) line += piece;
  return line.substr(0, 16366) + "\r\n";
}

// Shell commands that fill the environment with `count` entries of 100 characters each.
std::string environment_of(int count) {
  std::string commands;
  for (int entry = 0; entry < count; ++entry) {
    if (entry > 0) commands += "\r\n";
    commands += "SET FILL" + std::to_string(entry) + "=" + std::string(100, 'F');
  }
  return commands;
}

std::vector<Case> table() {
  std::vector<Case> cases;
  int number = 0;
  for (const WorkedExample& example : worked_examples) {
    const std::string batch = blanks(example.caller_line) + "\r\nCALL NEXT.BAT\r\n";
    cases.push_back(
        {{.folder = numbered_folder('W', ++number), .files = node(batch), .task = "1"},
         {{"DIZUR1.BAT", blanks(example.output_line) + "\r\n"}, {"DIZUR1.BAK", batch}}});
  }
  const std::string longest(16366, 'L');
  const std::string block_edge = std::string(127, 'E') + "\r\nNEXT\r\n";  // CR at 127, LF at 128
  const std::string edge_after = std::string(128, 'F') + "\r\nNEXT\r\n";  // CR first in block 2
  cases.insert(
      cases.end(),
      {
          {{.folder = "FIRST", .files = {{"DIZUR1.BAT", previous_batch}}, .task = "1"},
           {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}}},
          // With no batch file, the backup holds the last content: it stays, and the new batch
          // file is made from its first line.
          {{.folder = "NOBATCH", .files = {{"DIZUR1.BAK", old_backup}}, .task = "1"},
           {{"DIZUR1.BAT", "OLD BACKUP PRIVATE\r\n"}, {"DIZUR1.BAK", old_backup}}},
          {{.folder = "TAILS",
            .files = {{"DIZUR.BAT", previous_batch}, {"DIZUR1.BAT", previous_batch}},
            .task = "1",
            .tail = " S"},
           {{"DIZUR.BAT", rewritten},
            {"DIZUR.BAK", previous_batch},
            {"DIZUR1.BAT", previous_batch}}},
          {{.folder = "TAILLOW",
            .files = {{"DIZUR.BAT", previous_batch}},
            .task = "1",
            .tail = "   s"},
           {{"DIZUR.BAT", rewritten}, {"DIZUR.BAK", previous_batch}}},
          {{.folder = "TAILSX", .files = node(previous_batch), .task = "1", .tail = " S X"},
           {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}}},
          // DOS cannot hold an empty variable: SET TASK= removes it.
          {{.folder = "NOTASK", .files = {{"DIZUR.BAT", previous_batch}}},
           {{"DIZUR.BAT", rewritten}, {"DIZUR.BAK", previous_batch}}},
          {{.folder = "WILD",
            .files = {{"DIZUR1.BAK", old_backup}, {"DIZUR2.BAK", old_backup}},
            .task = "?"},
           {{"DIZUR1.BAK", old_backup}, {"DIZUR2.BAK", old_backup}}},
          {{.folder = "LONGEST", .files = {{"DIZUR1.BAT", longest + "\r\n"}}, .task = "1"}, {}},
          // Longest lines that make long texts of many fields at once: those that need a fourth
          // block of text storage fail the statement that asks for it with 7 under DOS.
          {.run = {.folder = "LONGDATE",
                   .files = {{"DIZUR1.BAT", long_line("_DATE_=0612 _NMBR_= 246 _Z_")}},
                   .task = "1"},
           .compared = Compared::beyond_dos_memory},
          {{.folder = "LONGTAG",
            .files = {{"DIZUR1.BAT", "RUN _DATE_=1 _NMBR_= " + long_line("")}},
            .task = "1"},
           {}},
          {{.folder = "LONGANON", .files = {{"DIZUR1.BAT", repeated("ANONYMOUS ")}}, .task = "1"},
           {}},
          // " N/A" is dropped over line_head itself, which takes no further block.
          {{.folder = "LONGNA", .files = {{"DIZUR1.BAT", repeated(" N/A")}}, .task = "1"}, {}},
          {{.folder = "LONGPAIR", .files = {{"DIZUR1.BAT", repeated("  ")}}, .task = "1"}, {}},
          {{.folder = "PAST", .files = {{"DIZUR1.BAT", longest + "P\r\n"}}, .task = "1"},
           {{"DIZUR1.BAT", " PRIVATE\r\n"}, {"DIZUR1.BAK", longest + "P\r\n"}}},
          {{.folder = "SUB",
            .files = {{"DIZUR1.BAT", "RUN _DATE_=0612 _NMBR_= 246\x1A_Z_\r\n"}},
            .task = "1"},
           {{"DIZUR1.BAT", "RUN 246\r\n"},
            {"DIZUR1.BAK", "RUN _DATE_=0612 _NMBR_= 246\x1A_Z_\r\n"}}},
          {{.folder = "EDGE", .files = {{"DIZUR1.BAT", block_edge}}, .task = "1"},
           {{"DIZUR1.BAT", std::string(127, 'E') + " PRIVATE\r\n"}, {"DIZUR1.BAK", block_edge}}},
          {{.folder = "EDGE2", .files = {{"DIZUR1.BAT", edge_after}}, .task = "1"},
           {{"DIZUR1.BAT", std::string(128, 'F') + " PRIVATE\r\n"}, {"DIZUR1.BAK", edge_after}}},
          // A medium nothing can be written to: the old backup cannot go, so the batch file is
          // kept.
          {{.folder = "RDONLY",
            .files = node(previous_batch),
            .task = "1",
            .read_only_medium = true},
           node(previous_batch),
           "",
           Compared::not_compared},
          // The call log: the run's line appended to the log that is there, its time from DOS's
          // clock.
          {{.folder = "LOG",
            .files = {{"DIZUR1.BAT", previous_batch}, {"CALLS.LOG", "{\"an\": \"earlier run\"}\n"}},
            .task = "1",
            .call_log = true}},
          // A lock folder that no run renews is claimed once it has stood for the stale time, and
          // the run acts and gives it back, as on Linux and Windows.
          {.run = {.folder = "STALE",
                   .files = {{"DIZUR1.BAT", previous_batch}, {"DIZUR1.LCK/CLAIM", ""}},
                   .task = "1"},
           .expected_files = {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}},
           .compared = Compared::not_compared},
          // One that holds a file that no run wrote cannot be claimed: the run waits out its 5
          // seconds and changes nothing.
          {.run = {.folder = "HELD",
                   .files = {{"DIZUR1.BAT", previous_batch}, {"DIZUR1.LCK/CLAIM", "NOTES\r\n"}},
                   .task = "1"},
           .expected_files = {{"DIZUR1.BAT", previous_batch}, {"DIZUR1.LCK/CLAIM", "NOTES\r\n"}},
           .compared = Compared::not_compared},
          // DIZUR1234.BAT would be cut to node 123's DIZUR123.BAT: the run leaves that node alone.
          {.run = {.folder = "EIGHT",
                   .files = {{"DIZUR123.BAT", previous_batch}, {"DIZUR123.BAK", old_backup}},
                   .task = "1234"},
           .expected_files = {{"DIZUR123.BAT", previous_batch}, {"DIZUR123.BAK", old_backup}},
           .compared = Compared::not_compared},
          // DIZUR\CON.BAK is the console in any folder: it is never read, which would wait for the
          // keyboard, nor written. Its lock's name, CON.LCK, is the console too: DOS makes no
          // folder under it, but DOSBox does, and then cannot delete it.
          {.run = {.folder = "DEVICE",
                   .files = {{"DIZUR/KEEP.TXT", old_backup}, {"DIZUR1.BAT", previous_batch}},
                   .task = "\\CON"},
           .expected_files = {{"DIZUR/CON.LCK/", ""},
                              {"DIZUR/KEEP.TXT", old_backup},
                              {"DIZUR1.BAT", previous_batch}},
           .compared = Compared::not_compared},
          // A folder under the batch file's name and one under the backup's are left as they are.
          {{.folder = "FOLDERS",
            .files = {{"DIZUR1.BAT/KEEP.TXT", old_backup},
                      {"DIZUR2.BAK/KEEP.TXT", old_backup},
                      {"DIZUR2.BAT", previous_batch}},
            .task = "1"}},
          {{.folder = "FOLDERS2",
            .files = {{"DIZUR2.BAK/KEEP.TXT", old_backup}, {"DIZUR2.BAT", previous_batch}},
            .task = "2"}},
          // Names another writer spelt in small letters, which DOS folds as it reads them.
          {{.folder = "LOWER",
            .files = {{"dizur1.bat", previous_batch}, {"dizur1.bak", old_backup}},
            .task = "1"},
           {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}}},
          // The answers to a query, with DOS's line ends.
          {.run = {.folder = "HELP", .files = node(previous_batch), .task = "1", .tail = " --help"},
           .expected_files = node(previous_batch),
           .expected_output = std::nullopt},
          {.run = {.folder = "VERSION", .files = node(previous_batch), .tail = " --version"},
           .expected_files = node(previous_batch),
           .expected_output = std::nullopt},
          // DOS 2 keeps no extended error code: the failures of a first run come from the calls.
          {{.folder = "DOS2", .files = node(previous_batch), .task = "1", .before = "VER SET 2 11"},
           {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}}},
          {{.folder = "DOS2NEW",
            .files = {{"DIZUR1.BAT", previous_batch}},
            .task = "1",
            .before = "VER SET 2 11"},
           {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}}},
          // The start-up refusals that DOSBox can show: a DOS older than 2.0, and too little memory
          // (LOADFIX takes 560 KB of the 632 KB free and prints a line before and after).
          {{.folder = "NODOS2",
            .files = node(previous_batch),
            .task = "1",
            .before = "VER SET 1 0"},
           node(previous_batch),
           "No DOS 2.0+",
           Compared::not_compared},
          {{.folder = "TOOBIG",
            .files = node(previous_batch),
            .task = "1",
            .wrapper = "LOADFIX -560"},
           node(previous_batch),
           "560 kb allocated.\r\nProgram too big560 kb freed.\r\n",
           Compared::not_compared},
          {{.folder = "ROOMY",
            .files = node(previous_batch),
            .task = "1",
            .wrapper = "LOADFIX -500"},
           {{"DIZUR1.BAT", rewritten}, {"DIZUR1.BAK", previous_batch}},
           "500 kb allocated.\r\n500 kb freed.\r\n"},
          // Last, as it leaves the environment full: a kilobyte of it leaves room for the three
          // blocks
          // of text storage that the longest line needs.
          {{.folder = "BIGENV",
            .files = {{"DIZUR1.BAT", longest + "\r\n"}},
            .task = "1",
            .before = environment_of(10)}},
      });
  return cases;
}

std::string shown(const std::map<std::string, std::string>& files) {
  std::string listing;
  for (const auto& [name, bytes] : files) {
    listing += name + " (" + std::to_string(bytes.size()) +
               " bytes): " + std::string(bytes, 0, std::min<std::size_t>(bytes.size(), 80)) + "\n";
  }
  return listing;
}

// The files with the time of each line of a call log blanked: the runs compared ran at other times.
std::map<std::string, std::string> without_times(std::map<std::string, std::string> files) {
  if (auto log = files.find("CALLS.LOG"); log != files.end()) {
    log->second =
        std::regex_replace(log->second, std::regex(R"("time": "[^"]*")"), R"("time": "")");
  }
  return files;
}

std::string with_cr_lf(const std::string& text) {
  return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// What the Linux build prints, as the DOS program says it: its help names the program CIDFILTR and
// README.TXT and CIDFILTR.TXT beside it, the README and the manual of the DOS zip.
std::string as_on_dos(const std::string& linux_output) {
  std::string output =
      std::regex_replace(linux_output, std::regex("^Usage: cidfilter "), "Usage: CIDFILTR ");
  output = std::regex_replace(output,
                              std::regex("cidfilter-explain shows what a run will do\\. See "
                                         "cidfilter\\(1\\)\\.\n"),
                              "See README.TXT and the manual CIDFILTR.TXT, beside this program.\n");
  return with_cr_lf(output);
}

// Today's date as DOS's clock gives it: DOSBox keeps the host's local time.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::array<char, 16> date{};
  std::strftime(date.data(), date.size(), "%Y-%m-%d", std::localtime(&now));
  return date.data();
}

// The job's notes, which only the explain tool words its reports from, take no room in the
// program's 64 KiB data segment.
TEST(DosProgram, HoldsNoneOfTheJobsNotes) {
  testing::expect_note_texts(testing::contents(CIDFILTR_EXE), false);
}

TEST(DosProgram, RunsTheTableUnderDosBoxAsOnLinux) {
  if (!dosbox_installed()) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  const std::vector<Case> cases = table();
  std::vector<DosRun> runs;
  runs.reserve(cases.size());
  for (const Case& each : cases) runs.push_back(each.run);
  const std::string day_before = today();
  const std::vector<DosOutcome> outcomes = run_under_dosbox(runs);
  const std::string day_after = today();
  ASSERT_EQ(outcomes.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& each = cases[index];
    DosOutcome dos = outcomes[index];
    SCOPED_TRACE("case " + each.run.folder);
    EXPECT_FALSE(dos.nonzero_exit);
    if (each.expected_output) {
      EXPECT_EQ(dos.standard_output, *each.expected_output);
    }
    if (!each.expected_files.empty()) {
      EXPECT_EQ(dos.files, each.expected_files) << shown(dos.files);
    }
    // Whatever the run did, the previous batch file is whole in the batch file or the backup.
    if (const auto batch = each.run.files.find("DIZUR1.BAT"); batch != each.run.files.end()) {
      EXPECT_TRUE(dos.files["DIZUR1.BAT"] == batch->second ||
                  dos.files["DIZUR1.BAK"] == batch->second)
          << shown(dos.files);
    }
    if (each.run.call_log) {
      const std::string& log = dos.files["CALLS.LOG"];
      const std::string earlier = "{\"an\": \"earlier run\"}\n{\"time\": \"";
      EXPECT_TRUE(log.starts_with(earlier + day_before + "T") ||
                  log.starts_with(earlier + day_after + "T"))
          << log;
      // DOS keeps the local time and knows no zone: the time has no "Z".
      EXPECT_TRUE(
          std::regex_search(log, std::regex(R"(\n\{"time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", )")))
          << log;
      EXPECT_NE(log.find("\"output_line\": \"CALL C:\\\\BBS\\\\NODE.BAT 1 5551234567 \""),
                std::string::npos)
          << log;
    }
    if (each.compared == Compared::not_compared) continue;
    dos.files = without_times(std::move(dos.files));
    // The runtime with the DOS program's memory does what the DOS program did, and so does the
    // Linux build where memory does not part them.
    DosOutcome three_blocks = run_with_dos_memory(each.run);
    three_blocks.files = without_times(std::move(three_blocks.files));
    EXPECT_EQ(dos.files, three_blocks.files) << "DOS:\n"
                                             << shown(dos.files) << "In memory:\n"
                                             << shown(three_blocks.files);
    DosOutcome linux_run = run_on_linux(each.run);
    linux_run.files = without_times(std::move(linux_run.files));
    if (each.compared == Compared::beyond_dos_memory) {
      EXPECT_NE(dos.files, linux_run.files) << "the Linux build got no further";
    } else {
      if (!each.expected_output) {
        EXPECT_EQ(dos.standard_output, as_on_dos(linux_run.standard_output));
      }
      EXPECT_EQ(dos.files, linux_run.files) << "DOS:\n"
                                            << shown(dos.files) << "Linux:\n"
                                            << shown(linux_run.files);
    }
  }
}

}  // namespace
}  // namespace cid::testing

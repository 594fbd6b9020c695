// The whole job in memory: what each folder state, node name and command tail leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "filter/testing/node_files.h"
#include "filter/testing/run_in_memory.h"
#include "testing/fault_injecting_platform.h"

namespace cid {
namespace {

using testing::Failures;
using testing::FaultInjectingPlatform;
using testing::files_of;
using testing::MemoryPlatform;
using testing::old_backup;
using testing::previous_batch;
using testing::rewritten;
using testing::run_in_memory;

const std::string private_line = " PRIVATE\r\n";
const std::string old_backup_rewritten = "OLD 999 \r\n";

// A folder in which no file can be deleted, created, written or given a new name, as for a user
// without write permission on it; files can be read.
class UnchangeableFolder : public MemoryPlatform {
 public:
  // False while the test lays out its files. A row's prepare step sets it after they are written,
  // so it affects the run alone.
  bool refuse_changes = false;

 protected:
  OsOutcome do_create_file(std::string_view name, FileHandle& handle) override {
    return refuse_changes ? os_code::access_denied : MemoryPlatform::do_create_file(name, handle);
  }
  OsOutcome do_open_file(std::string_view name, AccessMode mode, FileHandle& handle) override {
    if (refuse_changes && mode == AccessMode::write_only) return os_code::access_denied;
    return MemoryPlatform::do_open_file(name, mode, handle);
  }
  OsOutcome do_delete_file(std::string_view name) override {
    if (const OsOutcome missing = exists(name); !missing.ok()) return missing;
    return refuse_changes ? os_code::access_denied : MemoryPlatform::do_delete_file(name);
  }
  OsOutcome do_rename_file(std::string_view old_name, std::string_view new_name) override {
    if (const OsOutcome missing = exists(old_name); !missing.ok()) return missing;
    return refuse_changes ? os_code::access_denied
                          : MemoryPlatform::do_rename_file(old_name, new_name);
  }
};

TEST(Job, GivesTheWorkedOutcomes) {
  const struct {
    const char* situation;
    const char* batch;   // content of DIZUR1.BAT before, or null
    const char* backup;  // content of DIZUR1.BAK before, or null
    void (*prepare)(UnchangeableFolder&);
    Failures failures;
    std::string files_after;
  } outcomes[] = {
      {"batch file and old backup",
       previous_batch.c_str(),
       old_backup.c_str(),
       nullptr,
       {},
       "DIZUR1.BAK=" + previous_batch + "\nDIZUR1.BAT=" + rewritten + "\n"},
      {"batch file, no backup yet",
       previous_batch.c_str(),
       nullptr,
       nullptr,
       {{8, 53}},
       "DIZUR1.BAK=" + previous_batch + "\nDIZUR1.BAT=" + rewritten + "\n"},
      // A run stopped after its rename leaves the last batch content in the backup alone: it is
      // kept, and the new batch file is made from its first line.
      {"old backup, no batch file",
       nullptr,
       old_backup.c_str(),
       nullptr,
       {{8, 58}, {9, 58}},
       "DIZUR1.BAK=" + old_backup + "\nDIZUR1.BAT=" + old_backup_rewritten + "\n"},
      {"neither file",
       nullptr,
       nullptr,
       nullptr,
       {{8, 53}, {9, 53}, {10, 53}, {11, 52}},
       "DIZUR1.BAT=" + private_line + "\n"},
      {"empty batch file and old backup",
       "",
       old_backup.c_str(),
       nullptr,
       {{8, 58}, {9, 58}},
       "DIZUR1.BAK=" + old_backup + "\nDIZUR1.BAT=" + old_backup_rewritten + "\n"},
      {"empty batch file, no backup",
       "",
       nullptr,
       nullptr,
       {{8, 53}, {11, 62}},
       "DIZUR1.BAK=\nDIZUR1.BAT=" + private_line + "\n"},
      // The batch file that did not become the backup is kept as it is.
      {"a backup that cannot be deleted",
       previous_batch.c_str(),
       old_backup.c_str(),
       [](UnchangeableFolder& medium) { medium.make_read_only("DIZUR1.BAK"); },
       {{8, 75}, {9, 58}, {37, 75}, {38, 52}},
       "DIZUR1.BAK=" + old_backup + "\nDIZUR1.BAT=" + previous_batch + "\n"},
      {"a folder under the backup name",
       previous_batch.c_str(),
       nullptr,
       [](UnchangeableFolder& medium) {
         medium.make_folder("DIZUR1.BAK");
         medium.write("DIZUR1.BAK/KEEP", "x");
       },
       {{8, 53}, {9, 58}, {10, 75}, {11, 52}, {37, 75}, {38, 52}},
       "DIZUR1.BAK/\nDIZUR1.BAK/KEEP=x\nDIZUR1.BAT=" + previous_batch + "\n"},
      {"a folder where nothing can change, both files",
       previous_batch.c_str(),
       old_backup.c_str(),
       [](UnchangeableFolder& medium) { medium.refuse_changes = true; },
       {{8, 75}, {9, 58}, {37, 75}, {38, 52}},
       "DIZUR1.BAK=" + old_backup + "\nDIZUR1.BAT=" + previous_batch + "\n"},
      {"a folder where nothing can change, no files",
       nullptr,
       nullptr,
       [](UnchangeableFolder& medium) { medium.refuse_changes = true; },
       {{8, 53}, {9, 53}, {10, 53}, {11, 52}, {37, 75}, {38, 52}},
       ""},
  };
  for (const auto& outcome : outcomes) {
    SCOPED_TRACE(outcome.situation);
    UnchangeableFolder medium;
    if (outcome.batch != nullptr) medium.write("DIZUR1.BAT", outcome.batch);
    if (outcome.backup != nullptr) medium.write("DIZUR1.BAK", outcome.backup);
    if (outcome.prepare != nullptr) outcome.prepare(medium);
    const testing::MemoryRun run = run_in_memory(medium, {"TASK=1"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.display + run.standard_output, "");
    EXPECT_EQ(run.failures, outcome.failures);
    EXPECT_EQ(files_of(medium), outcome.files_after);
    EXPECT_EQ(medium.open_handles(), 0u);
  }
}

// Statement 10 opens the backup with blocks of 128 bytes, and statement 11 reads no further than
// the block that holds the line's end: a 300-byte first line takes three reads of 128, whatever
// follows it.
// A backup whose first line could not be read (a read that fails, or one that ends the file before
// the size the run saw) is no empty line: no batch file is made from it, and it goes back under
// the batch file's name, unless an empty batch file stands there. A new batch file that did not get
// the whole line is removed, and the next run makes it from the backup.
TEST(Job, MakesNoBatchFileOfABackupItCouldNotReadAndRemovesOneItCouldNotWrite) {
  enum class Fault { reads_end_at_once, reads_fail, writes_fail };
  const struct {
    const char* situation;
    const char* batch;
    const char* backup;
    Fault fault;
    Failures failures;
    std::string files_after;
  } cases[] = {
      {"every read ends at once",
       previous_batch.c_str(),
       old_backup.c_str(),
       Fault::reads_end_at_once,
       {{11, 57}, {37, 57}, {38, 52}},
       "DIZUR1.BAT=" + previous_batch + "\n"},
      {"every read fails",
       previous_batch.c_str(),
       old_backup.c_str(),
       Fault::reads_fail,
       {{10, 71}, {11, 52}, {37, 57}, {38, 52}},
       "DIZUR1.BAT=" + previous_batch + "\n"},
      {"every read fails, no batch file",
       nullptr,
       previous_batch.c_str(),
       Fault::reads_fail,
       {{8, 58}, {9, 58}, {10, 71}, {11, 52}, {37, 57}, {38, 52}},
       "DIZUR1.BAT=" + previous_batch + "\n"},
      {"every read fails, an empty batch file",
       "",
       previous_batch.c_str(),
       Fault::reads_fail,
       {{8, 58}, {9, 58}, {10, 71}, {11, 52}, {37, 58}, {38, 52}},
       "DIZUR1.BAK=" + previous_batch + "\nDIZUR1.BAT=\n"},
      {"every write fails",
       previous_batch.c_str(),
       old_backup.c_str(),
       Fault::writes_fail,
       {{38, 70}},
       "DIZUR1.BAK=" + previous_batch + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    MemoryPlatform medium;
    if (c.batch != nullptr) medium.write("DIZUR1.BAT", c.batch);
    if (c.backup != nullptr) medium.write("DIZUR1.BAK", c.backup);
    FaultInjectingPlatform platform(medium);
    if (c.fault == Fault::reads_fail)
      platform.fail_every(PlatformCall::read_file, os_code::drive_not_ready);
    if (c.fault == Fault::writes_fail)
      platform.fail_every(PlatformCall::write_file, os_code::write_protected);
    if (c.fault == Fault::reads_end_at_once) {
      for (std::size_t n = 1; n <= 40; ++n) platform.read_nothing_on(n);
    }
    const testing::MemoryRun run = run_in_memory(platform, {"TASK=1"});
    EXPECT_EQ(run.display + run.standard_output, "");
    EXPECT_EQ(run.failures, c.failures);
    EXPECT_EQ(files_of(medium), c.files_after);
    EXPECT_EQ(medium.open_handles(), 0u);
    // Once the medium reads and writes again, the next run makes the batch file from the content
    // that was kept.
    static_cast<void>(run_in_memory(medium, {"TASK=1"}));
    EXPECT_EQ(medium.read("DIZUR1.BAK"), previous_batch);
    EXPECT_EQ(medium.read("DIZUR1.BAT"), rewritten);
  }
}

TEST(Job, ReadsTheBackupInBlocksOf128Bytes) {
  MemoryPlatform medium;
  const std::string first_line = "RUN _DATE_=1224 _NMBR_= 5550001 _" + std::string(266, 'x');
  medium.write("DIZUR1.BAT", first_line + "\r\n" + std::string(2000, 'y') + "\r\n");
  FaultInjectingPlatform platform(medium);
  const testing::MemoryRun run = run_in_memory(platform, {"TASK=1"});
  EXPECT_EQ(run.failures, (Failures{{8, 53}}));
  EXPECT_EQ(platform.calls_of(PlatformCall::read_file), 3u);
  EXPECT_EQ(platform.bytes_read(), 3u * 128);
  EXPECT_EQ(medium.read("DIZUR1.BAT"), "RUN 5550001 \r\n");
}

// A suffix that would make a pattern, lead out of the folder or make a name too long to be taken
// whole fails every step that uses the names as a bad name, and no file changes.
TEST(Job, ChangesNoFileWhenTaskMakesABadName) {
  const std::string long_leaf(250, 'y');
  // The names' first 255 or 256 characters would name the file of 250 "y"s.
  for (const std::string& task : std::vector<std::string>{"*", "?", "1*", "a/../../x", "/../../x",
                                                          "a/b/../1", "/" + long_leaf}) {
    SCOPED_TRACE(task);
    MemoryPlatform medium;
    medium.write("DIZUR1.BAT", previous_batch);
    medium.write("DIZUR1.BAK", old_backup);
    medium.write("DIZUR2.BAK", old_backup);
    medium.make_folder("DIZUR");
    medium.make_folder("DIZURa");
    medium.make_folder("DIZURa/b");
    medium.write("DIZUR/" + long_leaf, "not a node's file");
    medium.write("DIZURa/1.BAT", previous_batch);
    const std::string before = files_of(medium);
    const testing::MemoryRun run = run_in_memory(medium, {"TASK=" + task});
    EXPECT_EQ(files_of(medium), before);
    EXPECT_EQ(run.failures, (Failures{{8, 64}, {9, 64}, {10, 64}, {11, 52}, {37, 64}, {38, 52}}));
  }
}

// Statement 0: a tail that asks about the filter is answered, and no platform call is made, not
// even for the call log.
TEST(Job, AnswersQueriesWithoutTouchingAFile) {
  const struct {
    const char* tail;
    // Compares the beginning alone, so the help text and the later parts of the version can change
    // freely.
    const char* answer_starts;
  } queries[] = {{"--help", "Usage: cidfilter"}, {"-h", "Usage: cidfilter"},
                 {"/?", "Usage: cidfilter"},     {"  --help", "Usage: cidfilter"},
                 {"--version", "cidfilter 1"},   {" -V", "cidfilter 1"}};
  for (const auto& query : queries) {
    SCOPED_TRACE(query.tail);
    MemoryPlatform medium;
    medium.write("DIZUR1.BAT", previous_batch);
    const std::string before = files_of(medium);
    // Wraps the medium to count the calls that reach it, which also catches reads that leave the
    // files unchanged.
    FaultInjectingPlatform platform(medium);
    const testing::MemoryRun run =
        run_in_memory(platform, {"TASK=1", "CIDFILTER_LOG=calls.log"}, query.tail);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.standard_output.starts_with(query.answer_starts)) << run.standard_output;
    EXPECT_TRUE(run.standard_output.ends_with("\n"));
    EXPECT_EQ(run.display, "");
    EXPECT_EQ(platform.calls(), 0u);
    EXPECT_EQ(files_of(medium), before);
  }
}

// The tail is upper-cased and compared whole with "S". Leading blanks do not count, but a trailing
// blank or a leading tab does, so "S " keeps the node suffix and works on DIZUR7.BAT. "--help x"
// and "-v" match no query and run as ordinary jobs.
TEST(Job, NamesTheFilesByTaskAndTheCommandTail) {
  const struct {
    const char* tail;
    const char* batch_name;
  } tails[] = {{"S", "DIZUR.BAT"},    {"s", "DIZUR.BAT"},         {"  s", "DIZUR.BAT"},
               {"", "DIZUR7.BAT"},    {"S ", "DIZUR7.BAT"},       {"SS", "DIZUR7.BAT"},
               {"\tS", "DIZUR7.BAT"}, {"--help x", "DIZUR7.BAT"}, {"-v", "DIZUR7.BAT"}};
  for (const auto& tail : tails) {
    SCOPED_TRACE(std::string("'") + tail.tail + "'");
    MemoryPlatform medium;
    medium.write("DIZUR.BAT", previous_batch);
    medium.write("DIZUR7.BAT", previous_batch);
    const testing::MemoryRun run = run_in_memory(medium, {"TASK=7"}, tail.tail);
    EXPECT_EQ(run.display + run.standard_output, "");
    EXPECT_EQ(medium.read(tail.batch_name), rewritten);
    // The std::string makes this a comparison of text; two const char* would compare addresses.
    const std::string other = tail.batch_name == std::string("DIZUR.BAT") ? "DIZUR7" : "DIZUR";
    EXPECT_EQ(medium.read(other + ".BAT"), previous_batch);
    EXPECT_EQ(medium.read(other + ".BAK"), std::nullopt);
  }
}

// With two names that differ only in case, neither may be rotated or rewritten, and no backup may
// appear.
TEST(Job, KeepsBothSpellingsOfTheBatchFile) {
  MemoryPlatform medium;
  medium.write("DIZUR1.BAT", previous_batch);
  medium.write("dizur1.bat", "CALL NODE 1 _DATE_=1222 _NMBR_= 42\r\n");
  const std::string before = files_of(medium);
  const testing::MemoryRun run = run_in_memory(medium, {"TASK=1"});
  EXPECT_EQ(run.display, "");
  EXPECT_EQ(files_of(medium), before);
}

// An answering program that writes the batch file in lower case: run 1 makes the backup, and the
// new batch file keeps the spelling, so the program's next line lands in the file run 2 rotates.
TEST(Job, KeepsTheSpellingAnAnsweringProgramGaveTheBatchFile) {
  MemoryPlatform medium;
  medium.write("dizur1.bat", previous_batch);
  run_in_memory(medium, {"TASK=1"});
  EXPECT_EQ(files_of(medium), "DIZUR1.BAK=" + previous_batch + "\ndizur1.bat=" + rewritten + "\n");

  const std::string second_call = "CALL NODE 1 _DATE_=1223 _NMBR_= 5550002 _\r\n";
  medium.write("dizur1.bat", second_call);
  run_in_memory(medium, {"TASK=1"});
  // Run 2 replaces the first backup with the second call. The new line keeps "CALL NODE 1 " from
  // in front of _DATE_= and adds the number; the last \n comes from the listing, not the file.
  EXPECT_EQ(files_of(medium),
            "DIZUR1.BAK=" + second_call + "\ndizur1.bat=CALL NODE 1 5550002 \r\n\n");
}

}  // namespace
}  // namespace cid

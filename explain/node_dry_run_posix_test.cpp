// The dry run of a node folder against the real run, end to end with both built programs: for each
// folder state a user can make, cidfilter-explain --node predicts the batch file, the backup and
// the names the folder ends with, cidfilter then does exactly that, and the dry run itself leaves
// the folder as it was, to the names, contents, modes and times.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "explain/test_json.h"
#include "filter/testing/node_files.h"
#include "filter/testing/worked_examples.h"
#include "runtime/name_pattern.h"
#include "testing/run_program.h"
#include "testing/scratch_folder.h"
#include "testing/scratch_medium.h"

namespace cid::explain {
namespace {

using cid::testing::Json;
using cid::testing::JsonReader;

// Put in front of a program's command line to run it as user and group 65534 with no supplementary
// groups. Root bypasses file permission bits, so the mode cases would prove nothing without it;
// the last "--" ends setpriv's own options.
const std::vector<std::string> unprivileged = {"setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", "--"};

// What a folder holds, as far as a run could change it: every entry's name, kind, mode, time of
// last change and content.
std::string snapshot(const std::string& folder) {
  std::set<std::string> lines;
  DIR* const listing = opendir(folder.c_str());
  if (listing == nullptr) return "unlistable";
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder;
    path += '/';
    path += name;
    struct stat status;
    lstat(path.c_str(), &status);
    std::ostringstream line;
    line << name << " mode " << std::oct << status.st_mode << std::dec << " mtime "
         << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
    if (S_ISREG(status.st_mode)) {
      std::ifstream file(path, std::ios::binary);
      line << " content " << std::string(std::istreambuf_iterator<char>(file), {});
    }
    lines.insert(line.str());
  }
  closedir(listing);
  // The folder itself, whose time changes with any entry made in it, also for a moment.
  struct stat status;
  stat(folder.c_str(), &status);
  std::ostringstream itself;
  itself << ". mode " << std::oct << status.st_mode << std::dec << " mtime "
         << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
  lines.insert(itself.str());
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  DIR* const listing = opendir(folder.c_str());
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(listing);
  return names;
}

// The content of the one regular file under `name`, letter case aside; null for none, and for one
// without a read bit when `readable_only` (a file the unprivileged user's dry run reads).
Json actual_content(const std::string& folder, const std::string& name, bool readable_only) {
  std::vector<std::string> spellings;
  for (const std::string& entry : names_in(folder)) {
    if (same_name_ignoring_case(entry, name)) spellings.push_back(entry);
  }
  Json content;
  if (spellings.size() != 1) return content;
  const std::string path = folder + "/" + spellings.front();
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return content;
  // Files of the unprivileged user's run belong to it; one without a read bit stays unread.
  if (readable_only && (status.st_mode & S_IRUSR) == 0) return content;
  std::ifstream file(path, std::ios::binary);
  content.kind = Json::Kind::text;
  content.text.assign(std::istreambuf_iterator<char>(file), {});
  return content;
}

// The names the folder holds once the predicted steps are made.
std::set<std::string> names_after(std::set<std::string> names, const Json& steps) {
  // Replays the steps in order on a copy of the starting names. Writes, truncations and appends
  // change no name and are passed over.
  for (const Json& step : steps.items) {
    const std::string& kind = step["step"].text;
    if (kind == "delete") names.erase(step["name"].text);
    if (kind == "rename") {
      names.erase(step["name"].text);
      names.insert(step["new_name"].text);
    }
    if (kind == "create") names.insert(step["name"].text);
  }
  return names;
}

// The quotes keep a file whose content is the word null apart from no file at all.
std::string shown(const Json& content) {
  return content.is_null() ? "null" : "\"" + content.text + "\"";
}

// The failures of a run, "statement:error_number" each, in order.
std::string failures_of(const Json& failed) {
  std::string all;
  for (const Json& failure : failed.items) {
    all += std::to_string(failure["statement"].number) + ":" +
           std::to_string(failure["error_number"].number) + " ";
  }
  return all;
}

// Writes a file in the current directory, which is the node folder on a medium of its own.
void put(const char* name, const std::string& content) {
  std::ofstream(name, std::ios::binary) << content;
}

struct FolderState {
  std::string what;
  std::function<void(testing::ScratchFolder&)> make;
  std::vector<std::string> environment = {"TASK=1"};
  std::vector<std::string> tail = {};
  bool as_unprivileged = false;
  std::optional<mode_t> folder_mode = std::nullopt;  // the node folder's, once it is made
  // A tmpfs of these options as the node folder, which `make` fills as the current directory.
  std::string medium = {};
  bool medium_full = false;       // what room is left is taken before the runs
  bool medium_read_only = false;  // mounted again read-only before the runs
  // The largest file, in bytes, that both runs may write (prlimit --fsize), and the failures the
  // run meets, which its call log, over the limit itself, cannot tell.
  std::optional<int> file_size_limit = std::nullopt;
  std::string failures_under_limit = {};
  std::string verdict = {};  // what the report's verdict says, where the case names it
};

class NodeDryRun : public ::testing::Test {
 protected:
  // Predicts, checks that the prediction changed nothing, runs the filter and compares.
  void check(const FolderState& state) {
    SCOPED_TRACE(state.what);
    testing::ScratchFolder logs;  // the call log's, outside the node folder, open to every user
    chmod(logs.path().c_str(), 0777);
    const std::string log = logs.path() + "/calls.log";
    testing::ScratchFolder folder;
    std::optional<testing::ScratchMedium> medium;
    if (!state.medium.empty()) {
      medium.emplace(folder, state.medium);
      ASSERT_EQ(medium->refusal(), "") << "mounting a tmpfs";
    }
    const std::string node = medium ? medium->path().string() : folder.path();
    state.make(folder);
    if (state.medium_full) fill_medium();
    if (state.medium_read_only) {
      ASSERT_TRUE(medium->make_read_only());
    }
    std::vector<std::string> run_as =
        state.as_unprivileged ? unprivileged : std::vector<std::string>{};
    if (state.file_size_limit) {
      for (const std::string& part :
           {std::string("prlimit"), "--fsize=" + std::to_string(*state.file_size_limit),
            std::string("--")}) {
        run_as.push_back(part);
      }
    }
    if (state.as_unprivileged) chmod(node.c_str(), 0777);
    if (state.folder_mode) chmod(node.c_str(), *state.folder_mode);
    const std::string before = snapshot(node);
    const std::set<std::string> names_before = names_in(node);

    std::vector<std::string> arguments = {"--json", "--node", node, "--"};
    arguments.insert(arguments.end(), state.tail.begin(), state.tail.end());
    const testing::ProgramRun predicted =
        testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                              .arguments = arguments,
                              .environment = state.environment,
                              .run_as = run_as});
    ASSERT_EQ(predicted.exit_status, 0) << predicted.standard_error;
    EXPECT_EQ(snapshot(node), before) << "the dry run changed the folder";
    const Json prediction = JsonReader::parse(predicted.standard_output);
    if (!state.verdict.empty()) EXPECT_EQ(prediction["verdict"].text, state.verdict);

    std::vector<std::string> logged = state.environment;
    logged.push_back("CIDFILTER_LOG=" + log);
    const testing::ProgramRun real = testing::run_program({.program = CIDFILTER_EXECUTABLE,
                                                           .arguments = state.tail,
                                                           .environment = logged,
                                                           .run_as = run_as,
                                                           .folder = node});
    ASSERT_EQ(real.exit_status, 0);
    // The statements that fail, and how: the real run's call log tells them. A run that answers a
    // query keeps no log.
    const bool query = !state.tail.empty() && state.tail.front().starts_with("--");
    std::string logged_line;
    std::getline(std::ifstream(log), logged_line);
    if (state.file_size_limit) {
      EXPECT_EQ(failures_of(prediction["failed"]), state.failures_under_limit)
          << predicted.standard_output;
    } else if (!query) {
      ASSERT_FALSE(logged_line.empty()) << "the real run kept no call log";
      EXPECT_EQ(failures_of(prediction["failed"]),
                failures_of(JsonReader::parse(logged_line)["failed"]))
          << predicted.standard_output;
    }
    // The dry run knows what the new batch file holds, also when it takes a mode without a read
    // bit from the batch file it replaces; the backup, and a backup put back under the batch
    // file's name, it can only read.
    for (const std::string file : {"batch_file", "backup"}) {
      const Json& predicted_file = prediction[file];
      const bool readable_only =
          state.as_unprivileged && (file == "backup" || predicted_file["after"].is_null());
      EXPECT_EQ(shown(predicted_file["after"]),
                shown(actual_content(node, predicted_file["name"].text, readable_only)))
          << file << " " << predicted_file["name"].text;
    }
    EXPECT_EQ(names_after(names_before, prediction["steps"]), names_in(node))
        << predicted.standard_output;
  }

  // Takes every block the current directory's medium has left, in a file of a folder of its own.
  static void fill_medium() {
    ASSERT_EQ(mkdir("FULL", 0755), 0);
    const int fd = ::open("FULL/FILLER", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    static constexpr std::array<char, 4096> block{};
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::fsync(fd);
    ::close(fd);
  }
};

void write_mode(testing::ScratchFolder& folder, const char* name, const std::string& content,
                mode_t mode) {
  // The mode is set after the content is written, and by chmod, so that the umask has no part in
  // it.
  folder.write(name, content);
  chmod(name, mode);
}

// A caller's number of 1,100 digits: the new batch file's line is longer than 1,024 bytes.
const std::string long_caller_line =
    "CALL NODE 1 _DATE_=1222 _NMBR_= " + std::string(1100, '5') + " _NAME_= SMITH";

TEST_F(NodeDryRun, PredictsWhatTheFilterDoesToEachFolderStateAndChangesNothing) {
  using testing::old_backup;
  using testing::previous_batch;
  const FolderState states[] = {
      {"batch file and backup",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         f.write("DIZUR1.BAK", old_backup);
       }},
      {"no backup", [](auto& f) { f.write("DIZUR1.BAT", previous_batch); }},
      {"no batch file", [](auto& f) { f.write("DIZUR1.BAK", old_backup); }},
      {"neither file", [](auto&) {}},
      {"an empty batch file", [](auto& f) { f.write("DIZUR1.BAT", ""); }},
      {"an empty batch file beside the backup",
       [](auto& f) {
         f.write("DIZUR1.BAT", "");
         f.write("DIZUR1.BAK", previous_batch);
       }},
      {"a folder under the batch file's name",
       [](auto& f) {
         mkdir("DIZUR1.BAT", 0755);
         f.write("DIZUR1.BAK", old_backup);
       }},
      {"a folder under the backup's name",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         mkdir("DIZUR1.BAK", 0755);
         f.write("DIZUR1.BAK/KEEP", "x");
       }},
      {"a FIFO under the batch file's name", [](auto&) { mkfifo("DIZUR1.BAT", 0644); }},
      {"a FIFO under the backup's name",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         mkfifo("DIZUR1.BAK", 0644);
       }},
      {"a link under the batch file's name",
       [](auto& f) {
         f.write("TARGET", previous_batch);
         ASSERT_EQ(symlink("TARGET", "DIZUR1.BAT"), 0);
         f.write("DIZUR1.BAK", old_backup);
       }},
      {"a link under the backup's name",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         f.write("TARGET", old_backup);
         ASSERT_EQ(symlink("TARGET", "DIZUR1.BAK"), 0);
       }},
      {"a link to nothing under the batch file's name",
       [](auto&) { ASSERT_EQ(symlink("MISSING", "DIZUR1.BAT"), 0); }},
      {"a second name of another file under the batch file's name",
       [](auto& f) {
         f.write("TARGET", previous_batch);
         ASSERT_EQ(link("TARGET", "DIZUR1.BAT"), 0);
         f.write("DIZUR1.BAK", old_backup);
       }},
      {"two spellings of the batch file",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         f.write("dizur1.bat", "OTHER _DATE_=1 _NMBR_= 2\r\n");
       }},
      {"two spellings of the backup",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         f.write("DIZUR1.BAK", old_backup);
         f.write("Dizur1.Bak", old_backup);
       }},
      {"the files in lower case",
       [](auto& f) {
         f.write("dizur1.bat", previous_batch);
         f.write("dizur1.bak", old_backup);
       }},
      {"a wildcard suffix",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         f.write("DIZUR2.BAK", old_backup);
       },
       {"TASK=*"}},
      {"a suffix with a \"..\" folder",
       [](auto& f) {
         mkdir("DIZUR", 0755);
         f.write("DIZUR1.BAT", previous_batch);
         f.write("x.BAT", previous_batch);
         f.write("x.BAK", old_backup);
       },
       {"TASK=/../x"}},
      {"a suffix too long to be taken whole",
       [](auto& f) {
         mkdir("DIZUR", 0755);
         f.write("DIZUR/" + std::string(250, 'y'), "not a node's file");
       },
       {"TASK=/" + std::string(250, 'y')}},
      {"the single node's names",
       [](auto& f) { f.write("DIZUR.BAT", previous_batch); },
       {"TASK=1"},
       {"s"}},
      {"a tail that asks for help",
       [](auto& f) { f.write("DIZUR1.BAT", previous_batch); },
       {"TASK=1"},
       {"--help"}},
      {"a read-only batch file, unprivileged",
       [](auto& f) { write_mode(f, "DIZUR1.BAT", previous_batch, 0444); },
       {"TASK=1"},
       {},
       true},
      {"an unreadable batch file, unprivileged",
       [](auto& f) {
         write_mode(f, "DIZUR1.BAT", previous_batch, 0200);
         f.write("DIZUR1.BAK", old_backup);
       },
       {"TASK=1"},
       {},
       true},
      {"a read-only backup, unprivileged",
       [](auto& f) {
         f.write("DIZUR1.BAT", previous_batch);
         write_mode(f, "DIZUR1.BAK", old_backup, 0444);
       },
       {"TASK=1"},
       {},
       true},
      {.what = "a read-only folder",
       .make =
           [](auto& f) {
             f.write("DIZUR1.BAT", previous_batch);
             f.write("DIZUR1.BAK", old_backup);
           },
       .folder_mode = 0555},
      {.what = "an unwritable folder, unprivileged",
       .make =
           [](auto& f) {
             f.write("DIZUR1.BAT", previous_batch);
             f.write("DIZUR1.BAK", old_backup);
           },
       .as_unprivileged = true,
       .folder_mode = 0555},
      {.what = "a folder every user writes in, with the sticky bit, unprivileged",
       .make =
           [](auto& f) {
             f.write("DIZUR1.BAT", previous_batch);
             f.write("DIZUR1.BAK", old_backup);
           },
       .as_unprivileged = true,
       .folder_mode = 01777},
      {.what = "a full medium",
       .make = [](auto&) { put("DIZUR1.BAT", previous_batch); },
       .medium = "size=64k",
       .medium_full = true},
      {.what = "a caller line longer than the file size limit",
       .make = [](auto& f) { f.write("DIZUR1.BAT", long_caller_line + "\r\nBBS.EXE\r\n"); },
       .file_size_limit = 1024,
       .failures_under_limit = "8:53 38:61 ",
       .verdict = "node 1 gets: no new batch file (statement 38 fails: disk full)"},
      {.what = "a file size limit that the line fits and its end does not",
       .make = [](auto& f) { f.write("DIZUR1.BAT", previous_batch); },
       .file_size_limit = 21,
       .failures_under_limit = "8:53 38:61 "},
      {.what = "a file size limit that the whole new batch file fits",
       .make = [](auto& f) { f.write("DIZUR1.BAT", previous_batch); },
       .file_size_limit = 22,
       .failures_under_limit = "8:53 "},
      {.what = "a read-only mount",
       .make =
           [](auto&) {
             put("DIZUR1.BAT", previous_batch);
             put("DIZUR1.BAK", old_backup);
           },
       .medium = "size=64k",
       .medium_read_only = true},
  };
  if (geteuid() != 0) GTEST_SKIP() << "the unprivileged cases need root to drop privileges";
  for (const FolderState& state : states) check(state);
}

TEST_F(NodeDryRun, PredictsTheWorkedOutcomesOfTheRewrite) {
  for (const cid::testing::WorkedExample& example : cid::testing::worked_examples) {
    const std::string line = cid::testing::blanks(example.caller_line);
    // The example is the first line and NEXT a second one, so the comparison also covers what
    // follows the example's line.
    check({"batch line " + line,
           [line](auto& f) { f.write("DIZUR7.BAT", line + "\r\nNEXT\r\n"); },
           {"TASK=7"}});
  }
}

}  // namespace
}  // namespace cid::explain

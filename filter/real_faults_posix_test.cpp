// Runs the built cidfilter where real file systems refuse it: a full medium, a read-only medium,
// refusals to an unprivileged user, a folder or a symbolic link where a file is expected. Each run
// must end with status 0 and print nothing, leave the previous batch file whole, and change
// nothing but the node's two files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "filter/testing/node_files.h"
#include "filter/testing/run_filter.h"
#include "testing/run_program.h"
#include "testing/scratch_folder.h"
#include "testing/scratch_medium.h"
#include "testing/whole_files.h"

namespace cid {
namespace {

using testing::old_backup;
using testing::previous_batch;
using testing::rewritten;

namespace fs = std::filesystem;
using testing::contents;
using testing::write_file;

using testing::ProgramRun;
using testing::run_program;
using testing::ScratchFolder;
using testing::ScratchMedium;

const std::string private_line = " PRIVATE\r\n";
const char* const batch_name = "DIZUR1.BAT";
const char* const backup_name = "DIZUR1.BAK";

const std::vector<std::string> as_nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups", "--"};

// What stands under a path, without following a link: "absent", "link to T", "folder", or
// "file" and its bytes.
std::string entry_at(const fs::path& path) {
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  switch (status.type()) {
    case fs::file_type::not_found:
      return "absent";
    case fs::file_type::symlink:
      return "link to " + fs::read_symlink(path).string();
    case fs::file_type::directory:
      return "folder";
    default:
      return "file " + contents(path);
  }
}

// Every entry under `root` but the node's two files (and what lies in them), with its kind,
// bytes, link target, owner and permissions.
std::map<std::string, std::string> everything_else(const fs::path& root, const fs::path& node) {
  std::map<std::string, std::string> entries;
  const fs::path batch = node / batch_name;
  const fs::path backup = node / backup_name;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    if (path == batch || path == backup) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat status {};
    ::lstat(path.c_str(), &status);
    entries[fs::relative(path, root).string()] =
        entry_at(path) + " mode " + std::to_string(status.st_mode) + " owner " +
        std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid);
  }
  return entries;
}

class RealFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root: mounts file systems and drops to an unprivileged user";
    }
  }

  // Runs the filter in the current directory and checks what every run must show: status 0,
  // nothing printed, and an end.
  void run(const std::vector<std::string>& run_as = {}) {
    const ProgramRun ended = run_program({.program = CIDFILTER_EXECUTABLE,
                                          .environment = {"TASK=1"},
                                          .run_as = run_as,
                                          .timeout_seconds = 20});
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.standard_output, "");
    EXPECT_EQ(ended.standard_error, "");
  }

  ScratchFolder folder;
  fs::path root{folder.path()};
};

// The batch file is created but its line finds no room, and is removed; or it cannot even be
// created. Either way the backup keeps the previous content through every run on the full medium,
// and once there is room again the next run makes the batch file from it.
TEST_F(RealFaults, FullMediumKeepsThePreviousBatchFileInTheBackup) {
  const struct {
    const char* what;
    const char* options;
    bool fill_with_files;  // every inode taken, else every block
  } cases[] = {
      {"no room for data", "size=64k", false},
      {"no file left", "size=1m,nr_inodes=16", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchMedium medium(folder, c.options);
    if (!medium.refusal().empty()) GTEST_SKIP() << "cannot mount a tmpfs: " << medium.refusal();
    write_file(batch_name, previous_batch);
    if (c.fill_with_files) {
      for (int n = 0; std::ofstream("FILE" + std::to_string(n)); ++n) {
      }
    } else {
      std::ofstream filler("FILLER", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    const auto before = everything_else(root, medium.path());

    for (int run_number = 1; run_number <= 3; ++run_number) {
      SCOPED_TRACE("run " + std::to_string(run_number));
      run();
      EXPECT_EQ(entry_at(backup_name), "file " + previous_batch);
      EXPECT_EQ(entry_at(batch_name), "absent");
      EXPECT_EQ(everything_else(root, medium.path()), before);
    }
    std::error_code ignored;
    fs::remove("FILLER", ignored);
    for (const char* file : {"FILE0", "FILE1", "FILE2"}) fs::remove(file, ignored);
    run();
    EXPECT_EQ(entry_at(backup_name), "file " + previous_batch);
    EXPECT_EQ(entry_at(batch_name), "file " + rewritten);
  }
}

TEST_F(RealFaults, ReadOnlyMediumChangesNothing) {
  for (const bool with_old_backup : {true, false}) {
    SCOPED_TRACE(with_old_backup ? "old backup present" : "no backup yet");
    ScratchMedium medium(folder, "size=64k");
    if (!medium.refusal().empty()) GTEST_SKIP() << "cannot mount a tmpfs: " << medium.refusal();
    write_file(batch_name, previous_batch);
    if (with_old_backup) write_file(backup_name, old_backup);
    ASSERT_TRUE(medium.make_read_only());
    const auto before = everything_else(root, medium.path());

    run();
    EXPECT_EQ(entry_at(batch_name), "file " + previous_batch);
    EXPECT_EQ(entry_at(backup_name), with_old_backup ? "file " + old_backup : "absent");
    EXPECT_EQ(everything_else(root, medium.path()), before);
  }
}

// The user may rename and create in the folder, but not read root's batch file: its first line
// is not read, so no batch file is made from it, and it goes back under its name, whole, run
// after run.
TEST_F(RealFaults, BatchFileTheUserCannotReadStaysWhole) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
  write_file(batch_name, previous_batch);
  ASSERT_EQ(::chmod(batch_name, 0600), 0);
  write_file(backup_name, old_backup);
  const auto before = everything_else(root, root);

  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    run(as_nobody);
    EXPECT_EQ(entry_at(batch_name), "file " + previous_batch);
    EXPECT_EQ(entry_at(backup_name), "absent");
    EXPECT_EQ(everything_else(root, root), before);
  }
}

// A folder under the batch file's name is no batch content: beside a backup, which then holds the
// last content, both stay as they are; with no backup, the folder becomes the backup whole.
TEST_F(RealFaults, FolderUnderTheBatchNameStaysBesideABackupAndElseBecomesTheBackup) {
  for (const bool with_old_backup : {true, false}) {
    SCOPED_TRACE(with_old_backup ? "old backup present" : "no backup yet");
    fs::remove_all(batch_name);
    fs::remove_all(backup_name);
    fs::create_directory(batch_name);
    write_file(fs::path(batch_name) / "KEEP", "x");
    if (with_old_backup) write_file(backup_name, old_backup);
    const auto before = everything_else(root, root);

    run();
    const fs::path folder_now = with_old_backup ? batch_name : backup_name;
    EXPECT_EQ(entry_at(folder_now), "folder");
    EXPECT_EQ(entry_at(folder_now / "KEEP"), "file x");
    EXPECT_EQ(entry_at(with_old_backup ? backup_name : batch_name),
              "file " + (with_old_backup ? old_backup : private_line));
    EXPECT_EQ(everything_else(root, root), before);
  }
}

// A suffix that leads out of the node folder, or makes a name too long to be taken whole, changes
// no file anywhere: not the files it would reach outside, not the file its cut name would name,
// and not the single node's files, which a suffix too long to be held at all would leave.
TEST_F(RealFaults, ASuffixThatLeavesTheFolderOrIsTooLongChangesNothing) {
  const std::string long_leaf(250, 'y');
  const std::string tasks[] = {"a/../../x", "/../../x", "/" + long_leaf, std::string(20000, 'y')};
  const fs::path node = root / "NODE";
  for (const std::string& task : tasks) {
    SCOPED_TRACE(task.substr(0, 20));
    fs::remove_all(node);
    fs::create_directory(node);
    fs::create_directory(node / "DIZUR");
    fs::create_directory(node / "DIZURa");
    write_file(node / "DIZUR" / long_leaf, "not a node's file");
    write_file(root / "x.BAT", previous_batch);
    write_file(root / "x.BAK", old_backup);
    write_file(node / batch_name, previous_batch);
    write_file(node / backup_name, old_backup);
    write_file(node / "DIZUR.BAT", previous_batch);
    write_file(node / "DIZUR.BAK", old_backup);
    const auto before = everything_else(root, fs::path("none"));

    const ProgramRun ended = run_program({.program = CIDFILTER_EXECUTABLE,
                                          .environment = {"TASK=" + task},
                                          .folder = node.string(),
                                          .timeout_seconds = 20});
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.standard_output + ended.standard_error, "");
    EXPECT_EQ(everything_else(root, fs::path("none")), before);
  }
}

// The mode, owner and group of what stands under a path, as "0600 65534:65534"; "" for nothing.
std::string access_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  return std::string(mode) + " " + std::to_string(status.st_uid) + ":" +
         std::to_string(status.st_gid);
}

// Whether `user` (setpriv's prefix) may do `test` ("cat", "printf x >>") to a file.
bool may(const std::vector<std::string>& user, const std::string& test, const fs::path& path) {
  return run_program({.program = "/bin/sh",
                      .built_here = false,
                      .arguments = {"-c", test + " \"$0\" >/dev/null 2>&1", path.string()},
                      .environment = {"PATH=/usr/bin:/bin"},
                      .run_as = user})
             .exit_status == 0;
}

// The answering software's user owns the node folder and its batch file, which other users may
// only list; the run is root's, or that user's own. The new batch file takes the mode, owner and
// group of the batch file it replaces, as an edit in place does, so that it stays as private as
// it was and the answering software can write it next time; the backup keeps its own.
TEST_F(RealFaults, TheNewBatchFileTakesTheModeAndOwnerOfTheOneItReplaces) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  const std::vector<std::string> reader = {"setpriv", "--reuid=65533", "--regid=65533",
                                           "--clear-groups", "--"};
  const struct {
    const char* what;
    const char* batch;  // the batch file's access before the run; "" for none
    bool run_as_user;   // run by the answering software's user instead of root
    const char* batch_after;
    bool reader_may_read;
  } cases[] = {
      {"a private batch file", "0600 65534:65534", false, "0600 65534:65534", false},
      {"a batch file its group reads", "0640 65534:65534", false, "0640 65534:65534", false},
      {"a batch file wider than the mask", "0666 65534:65534", false, "0666 65534:65534", true},
      // Only the mask applies, as to any new file.
      {"no batch file yet", "", false, "0644 0:0", true},
      // The user may not give the file to root: it keeps the mode and becomes the user's.
      {"root's batch file in the user's folder, the user's run", "0644 0:0", true,
       "0644 65534:65534", true},
  };
  const mode_t mask = ::umask(022);
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);  // the other users reach the node folder
  const fs::path node = root / "NODE";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(node);
    fs::create_directory(node);
    ASSERT_EQ(::chmod(node.c_str(), 0755), 0);
    ASSERT_EQ(::chown(node.c_str(), 65534, 65534), 0);
    write_file(node / backup_name, old_backup);
    ASSERT_EQ(::chown((node / backup_name).c_str(), 65534, 65534), 0);
    std::string batch_access = c.batch;
    if (!batch_access.empty()) {
      write_file(node / batch_name, previous_batch);
      ASSERT_EQ(
          ::chmod((node / batch_name).c_str(), std::stoi(batch_access.substr(0, 4), nullptr, 8)),
          0);
      const uid_t owner = static_cast<uid_t>(std::stoi(batch_access.substr(5)));
      ASSERT_EQ(::chown((node / batch_name).c_str(), owner, owner), 0);
      batch_access = access_of(node / batch_name);
    }

    const ProgramRun ended =
        run_program({.program = CIDFILTER_EXECUTABLE,
                     .environment = {"TASK=1"},
                     .run_as = c.run_as_user ? as_nobody : std::vector<std::string>{},
                     .folder = node.string(),
                     .timeout_seconds = 20});
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.standard_output + ended.standard_error, "");
    EXPECT_EQ(access_of(node / batch_name), c.batch_after);
    if (!batch_access.empty()) {
      EXPECT_EQ(access_of(node / backup_name), batch_access) << "the backup keeps its own";
    }
    EXPECT_EQ(may(reader, "cat", node / batch_name), c.reader_may_read);
    if (std::string_view(c.batch_after).ends_with("65534:65534")) {
      EXPECT_TRUE(may(as_nobody, "printf x >>", node / batch_name))
          << "the answering software writes its next batch file";
    }
  }
  ::umask(mask);
}

// The answering software's user plants links in the node folder of a run as root: a link stays
// where it is as it is, and nothing of what it leads to is read, written, logged or published.
TEST_F(RealFaults, SymbolicLinksUnderTheNodesNamesStayAndNothingBehindThemIsRead) {
  const std::string secret = "root:$6$SECRET$HASH:19000:0:99999:7:::\n";
  const struct {
    const char* what;
    std::string batch;   // the link's target; "" for a file with the previous batch content
    std::string backup;  // the link's target; "" for a file with the old backup
    std::string batch_after;
    std::string backup_after;
  } cases[] = {
      // No batch file stands beside the old backup, which holds the last batch content: it is
      // kept, and the link does not become the backup.
      {"the batch file is a link", "../SECRET", "", "link to ../SECRET", "file " + old_backup},
      {"the batch file is a link by a whole path", (root / "SECRET").string(), "",
       "link to " + (root / "SECRET").string(), "file " + old_backup},
      {"the backup is a link", "", "../SECRET", "file " + previous_batch, "link to ../SECRET"},
      {"both are links", "../SECRET", "../SECRET", "link to ../SECRET", "link to ../SECRET"},
      {"the batch file is a link to nothing", "../MISSING", "", "link to ../MISSING",
       "file " + old_backup},
      {"the batch file is a link to a folder", "../OUTSIDE", "", "link to ../OUTSIDE",
       "file " + old_backup},
      {"the backup is a link to a folder", "", "../OUTSIDE", "file " + previous_batch,
       "link to ../OUTSIDE"},
  };
  const fs::path node = root / "NODE";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(node);
    fs::remove_all(root / "OUTSIDE");
    fs::remove(root / "calls.log");
    fs::create_directory(node);
    fs::create_directory(root / "OUTSIDE");
    write_file(root / "OUTSIDE" / "KEEP", secret);
    write_file(root / "SECRET", secret);
    ASSERT_EQ(::chmod((root / "SECRET").c_str(), 0600), 0);
    ASSERT_EQ(::chown(node.c_str(), 65534, 65534), 0);
    if (c.batch.empty()) write_file(node / batch_name, previous_batch);
    if (!c.batch.empty()) fs::create_symlink(c.batch, node / batch_name);
    if (c.backup.empty()) write_file(node / backup_name, old_backup);
    if (!c.backup.empty()) fs::create_symlink(c.backup, node / backup_name);
    const auto before = everything_else(root, node);

    const ProgramRun ended = run_program({.program = CIDFILTER_EXECUTABLE,
                                          .environment = {"TASK=1", "CIDFILTER_LOG=../calls.log"},
                                          .folder = node.string(),
                                          .timeout_seconds = 20});
    EXPECT_EQ(ended.exit_status, 0);
    EXPECT_EQ(ended.standard_output + ended.standard_error, "");
    EXPECT_EQ(entry_at(node / batch_name), c.batch_after);
    EXPECT_EQ(entry_at(node / backup_name), c.backup_after);
    auto after = everything_else(root, node);
    const std::string log = after.count("calls.log") ? contents(root / "calls.log") : "";
    EXPECT_NE(log, "") << "the run is logged";
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
    after.erase("calls.log");
    EXPECT_EQ(after, before);
  }
}

// The log holds every caller's number: a run as root makes it for root alone whatever the mask,
// and never writes it through a link, a planted one to a system file included.
TEST_F(RealFaults, TheCallLogIsItsOwnersAndNeverWrittenThroughALink) {
  const struct {
    const char* what;
    const char* log_link;  // the link under the log's name, or null for no entry
    std::string log_after;
  } cases[] = {
      {"a new log", nullptr, "file"},
      {"a link to a file", "OUTSIDE/TARGET", "link to OUTSIDE/TARGET"},
      {"a link to nothing", "OUTSIDE/NEW", "link to OUTSIDE/NEW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "OUTSIDE");
    fs::remove(root / "calls.log");
    fs::create_directory(root / "OUTSIDE");
    write_file(root / "OUTSIDE" / "TARGET", "keep\n");
    write_file(batch_name, previous_batch);
    if (c.log_link != nullptr) fs::create_symlink(c.log_link, root / "calls.log");
    const mode_t previous_mask = ::umask(022);
    const ProgramRun ended = run_program(
        {.program = CIDFILTER_EXECUTABLE, .environment = {"TASK=1", "CIDFILTER_LOG=calls.log"}});
    ::umask(previous_mask);
    testing::expect_silent_end(ended);
    EXPECT_EQ(entry_at(root / "calls.log").substr(0, c.log_after.size()), c.log_after);
    EXPECT_EQ(contents(root / "OUTSIDE" / "TARGET"), "keep\n");
    EXPECT_FALSE(fs::exists(root / "OUTSIDE" / "NEW"));
    struct stat status {};
    if (c.log_link == nullptr && ::stat((root / "calls.log").c_str(), &status) == 0) {
      EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
  }
}

// Another user acts on the log as the issue's recipes do: one who may only read it holds a shared
// lock on it for the whole run, which keeps no line out; one who plants a log open to all in a
// folder that every user may write gets no caller's number, and the run goes on and rotates.
TEST_F(RealFaults, AnotherUserNeitherKeepsLinesOutOfTheCallLogNorPlantsOneToReadThem) {
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  const struct {
    const char* what;
    mode_t folder_mode;
    uid_t log_owner;
    mode_t log_mode;
    bool reader_locks;
    bool logged;
  } cases[] = {
      {"a reader's shared lock on the log", 0755, 0, 0644, true, true},
      {"a log another user put in a folder anyone may write", 0777, 65534, 0666, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path node = root / "NODE";
    fs::remove_all(node);
    fs::create_directory(node);
    write_file(node / batch_name, previous_batch);
    write_file(node / "calls.log", "");
    ASSERT_EQ(::chown((node / "calls.log").c_str(), c.log_owner, c.log_owner), 0);
    ASSERT_EQ(::chmod((node / "calls.log").c_str(), c.log_mode), 0);
    ASSERT_EQ(::chmod(node.c_str(), c.folder_mode), 0);
    pid_t reader = -1;
    if (c.reader_locks) {
      int said[2];
      ASSERT_EQ(::pipe(said), 0);
      reader = ::fork();
      ASSERT_GE(reader, 0);
      if (reader == 0) {
        // A group of its own, so that its end takes the lock's holder, flock's child, along.
        ::setpgid(0, 0);
        ::dup2(said[1], 1);
        ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                "flock", "-s", (node / "calls.log").c_str(), "sh", "-c", "echo held; exec sleep 30",
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(said[1]);
      char line[8] = {};
      const ssize_t length = ::read(said[0], line, sizeof line - 1);
      ::close(said[0]);
      EXPECT_EQ(std::string(line, length > 0 ? length : 0), "held\n") << "the reader took no lock";
    }
    const ProgramRun ended = run_program({.program = CIDFILTER_EXECUTABLE,
                                          .environment = {"TASK=1", "CIDFILTER_LOG=calls.log"},
                                          .folder = node.string()});
    if (reader > 0) {
      ::kill(-reader, SIGKILL);
      ::waitpid(reader, nullptr, 0);
    }
    testing::expect_silent_end(ended);
    EXPECT_EQ(contents(node / batch_name), rewritten) << "the run did not go on";
    const std::string log = contents(node / "calls.log");
    EXPECT_EQ(log.find("5551234") != std::string::npos, c.logged) << log;
  }
}

// Takes every block of the medium: the filler grows until the medium refuses it.
void fill_medium(const fs::path& filler) {
  std::ofstream file(filler, std::ios::binary);
  const std::string block(4096, 'f');
  while (file.write(block.data(), block.size()) && file.flush()) {
  }
}

// The log's lines, each checked to be one whole JSON object by jq, which reads the log as a user
// would; "" lines where the log does not end in a line end or jq reads fewer values than lines.
std::vector<std::string> whole_lines_of(const fs::path& log) {
  const std::string bytes = contents(log);
  EXPECT_TRUE(bytes.empty() || bytes.ends_with('\n')) << "a part of a line at the end: " << bytes;
  std::vector<std::string> lines;
  std::istringstream split(bytes);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  const ProgramRun read =
      run_program({.program = "jq", .built_here = false, .arguments = {"-c", ".node_suffix", log}});
  EXPECT_EQ(read.exit_status, 0) << read.standard_error << bytes;
  EXPECT_EQ(std::count(read.standard_output.begin(), read.standard_output.end(), '\n'),
            static_cast<long>(lines.size()))
      << bytes;
  return lines;
}

class FullCallLog : public RealFaults {
 protected:
  void SetUp() override {
    RealFaults::SetUp();
    if (IsSkipped()) return;
    if (::access("/usr/bin/jq", X_OK) != 0) GTEST_SKIP() << "needs jq to read the log";
  }

  // Runs node 1 in the current directory with its line logged to `log`.
  void run_logging(const fs::path& log) {
    testing::expect_silent_end(
        run_program({.program = CIDFILTER_EXECUTABLE,
                     .environment = {"TASK=1", "CIDFILTER_LOG=" + log.string()}}));
  }
};

// The line that finds no room is left out whole, and the next one that finds room follows the
// last whole line instead of being glued to a part of one.
TEST_F(FullCallLog, FullMediumLeavesNoPartOfALine) {
  ScratchMedium medium(folder, "size=64k");
  if (!medium.refusal().empty()) GTEST_SKIP() << "cannot mount a tmpfs: " << medium.refusal();
  fs::current_path(root);
  const fs::path log = medium.path() / "calls.log";
  // A first line that leaves its block of the medium less room than a record needs.
  const std::string first_line = R"({"note": ")" + std::string(4000, 'n') + "\"}\n";
  write_file(log, first_line);
  fill_medium(medium.path() / "FILLER");
  write_file(batch_name, previous_batch);

  run_logging(log);
  EXPECT_EQ(contents(log), first_line);
  EXPECT_EQ(entry_at(batch_name), "file " + rewritten);

  fs::remove(medium.path() / "FILLER");
  run_logging(log);
  const std::vector<std::string> lines = whole_lines_of(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with(R"({"time": )")) << lines[1];
}

// Runs of many nodes, each in a folder of its own, append at once to one log on a medium that
// has room for a few of their lines only, round after round as a little room comes free: every
// line in the log is whole, and each run's line is there once at most.
TEST_F(FullCallLog, RunsAtOnceOnANearlyFullMediumNeverCutEachOthersLines) {
  ScratchMedium medium(folder, "size=128k");
  if (!medium.refusal().empty()) GTEST_SKIP() << "cannot mount a tmpfs: " << medium.refusal();
  fs::current_path(root);
  const fs::path log = medium.path() / "calls.log";
  const fs::path filler = medium.path() / "FILLER";
  write_file(log, "");
  fill_medium(filler);
  constexpr int nodes = 24;
  for (int node = 1; node <= nodes; ++node) {
    const fs::path node_folder = root / ("NODE" + std::to_string(node));
    fs::create_directory(node_folder);
    write_file(node_folder / ("DIZUR" + std::to_string(node) + ".BAT"), previous_batch);
  }
  std::size_t lines_before = 0;
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A block comes free for the log: room for about a dozen lines.
    fs::resize_file(filler, fs::file_size(filler) - 4096);
    std::vector<ProgramRun> runs(nodes);
    std::vector<std::thread> starts;
    for (int node = 1; node <= nodes; ++node) {
      starts.emplace_back([&runs, &log, this, node] {
        runs[node - 1] = run_program(
            {.program = CIDFILTER_EXECUTABLE,
             .environment = {"TASK=" + std::to_string(node), "CIDFILTER_LOG=" + log.string()},
             .folder = (root / ("NODE" + std::to_string(node))).string()});
      });
    }
    for (std::thread& start : starts) start.join();
    for (const ProgramRun& run : runs) testing::expect_silent_end(run);

    const std::vector<std::string> lines = whole_lines_of(log);
    // Some lines found room and some did not.
    EXPECT_GT(lines.size(), lines_before);
    EXPECT_LT(lines.size(), lines_before + nodes);
    std::vector<std::string> this_round(lines.begin() + static_cast<long>(lines_before),
                                        lines.end());
    std::sort(this_round.begin(), this_round.end());
    EXPECT_EQ(std::adjacent_find(this_round.begin(), this_round.end()), this_round.end())
        << contents(log);
    lines_before = lines.size();
  }
}

}  // namespace
}  // namespace cid

// The system's append sink on a scratch folder: records whole and in order, the log's mode, what it
// refuses to write through, the lock between appenders, and a record the medium took only part of.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/append_sink_system.h"
#include "testing/scratch_folder.h"
#include "testing/whole_files.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/reader_lock_posix.h"
#endif

namespace cid {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using testing::ScratchFolder;
using testing::write_file;

class AppendSinkTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  SystemAppendSink sink;
};

TEST_F(AppendSinkTest, AppendsEachRecordWholeAfterTheLast) {
  EXPECT_TRUE(sink.append_whole("CALLS.LOG", "{\"one\": 1}\n"));
  EXPECT_TRUE(sink.append_whole("CALLS.LOG", "{\"two\": 2}\n"));
  EXPECT_EQ(contents("CALLS.LOG"), "{\"one\": 1}\n{\"two\": 2}\n");
  // An existing log keeps what it holds.
  write_file("OTHER.LOG", "kept\n");
  EXPECT_TRUE(sink.append_whole("OTHER.LOG", "new\n"));
  EXPECT_EQ(contents("OTHER.LOG"), "kept\nnew\n");
}

// Nothing is written into a folder or a missing one, and nothing is left behind.
TEST_F(AppendSinkTest, RefusesAFolderAndAMissingFolder) {
  fs::create_directory("LOGS");
  for (const char* name : {"LOGS", "MISSING/CALLS.LOG", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sink.append_whole(name, "record\n"));
  }
  EXPECT_EQ(folder.listing(), "LOGS/\n");
}

#ifndef _WIN32

// The lock of the byte that stands for the whole log, or a read lock of the whole file.
struct flock log_lock(short type, bool whole_file = false) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = whole_file ? 0 : off_t{AppendSink::lock_byte};
  lock.l_len = whole_file ? 0 : 1;
  return lock;
}

// Holds the log's lock as another appender would, from a descriptor of its own: a lock of the
// open file, which a lock of this process's does not share.
class LockHolder {
 public:
  explicit LockHolder(const char* name) : fd_(::open(name, O_WRONLY | O_APPEND | O_CLOEXEC)) {
    struct flock lock = log_lock(F_WRLCK);
    EXPECT_EQ(::fcntl(fd_, F_OFD_SETLKW, &lock), 0);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

#else

// Holds the log's lock as another appender would, from a handle of its own; or shared, as a
// reader may.
class LockHolder {
 public:
  explicit LockHolder(const char* name, bool shared = false)
      : file_(::CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    OVERLAPPED place = lock_place();
    EXPECT_TRUE(::LockFileEx(file_, shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place));
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void release() {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  // The byte whose lock stands for the whole log.
  static OVERLAPPED lock_place() {
    OVERLAPPED place{};
    place.Offset = AppendSink::lock_byte;
    return place;
  }
  HANDLE file_;
};

#endif

TEST_F(AppendSinkTest, WaitsForAnotherAppenderAndGivesUpOnALockHeldForLong) {
  write_file("CALLS.LOG", "first\n");
  {
    LockHolder other("CALLS.LOG");
    EXPECT_FALSE(sink.append_whole("CALLS.LOG", "refused\n"));
    // A reader of the log is never kept out by the lock.
    EXPECT_EQ(contents("CALLS.LOG"), "first\n");
    std::thread letting_go([&other] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      other.release();
    });
    EXPECT_TRUE(sink.append_whole("CALLS.LOG", "second\n"));
    letting_go.join();
  }
  EXPECT_EQ(contents("CALLS.LOG"), "first\nsecond\n");
}

// A second name of another file, planted under the log's name, is no log: the file it names is
// never written.
TEST_F(AppendSinkTest, NeverWritesIntoAFileThatALinkGivesTheLogsName) {
  fs::create_directory("OUTSIDE");
  write_file("OUTSIDE/TARGET", "keep\n");
  fs::create_hard_link("OUTSIDE/TARGET", "CALLS.LOG");
  EXPECT_FALSE(sink.append_whole("CALLS.LOG", "record\n"));
  EXPECT_EQ(contents("OUTSIDE/TARGET"), "keep\n");
}

#ifndef _WIN32

TEST_F(AppendSinkTest, CreatesTheLogForItsOwnerAloneAndKeepsAnExistingLogsMode) {
  const mode_t previous_mask = ::umask(022);
  EXPECT_TRUE(sink.append_whole("NEW.LOG", "record\n"));
  write_file("SHARED.LOG", "");
  ASSERT_EQ(::chmod("SHARED.LOG", 0644), 0);
  EXPECT_TRUE(sink.append_whole("SHARED.LOG", "record\n"));
  ::umask(previous_mask);
  struct stat status {};
  ASSERT_EQ(::stat("NEW.LOG", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat("SHARED.LOG", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

// A link is never followed, to a file or to none; a pipe, with or without a reader, is never
// written and never waited on.
TEST_F(AppendSinkTest, NeverWritesThroughALinkOrIntoAPipe) {
  fs::create_directory("OUTSIDE");
  write_file("OUTSIDE/TARGET", "keep\n");
  fs::create_symlink("OUTSIDE/TARGET", "LINK.LOG");
  fs::create_symlink("OUTSIDE/NEW", "DANGLING.LOG");
  ASSERT_EQ(::mkfifo("PIPE.LOG", 0600), 0);
  ASSERT_EQ(::mkfifo("READ.LOG", 0600), 0);
  const int reader = ::open("READ.LOG", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string before = folder.listing();
  for (const char* name : {"LINK.LOG", "DANGLING.LOG", "PIPE.LOG", "READ.LOG"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sink.append_whole(name, "record\n"));
  }
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0);
  ::close(reader);
  EXPECT_EQ(folder.listing(), before);
  EXPECT_EQ(contents("OUTSIDE/TARGET"), "keep\n");
  EXPECT_FALSE(fs::exists("OUTSIDE/NEW"));
}

// Another user, who may only read the log, takes the locks a reader can: a shared flock, and a
// read lock over the whole file. Neither keeps a record out.
TEST_F(AppendSinkTest, AReaderOfTheLogKeepsNoRecordOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a reader as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  ASSERT_EQ(::chmod(".", 0755), 0);
  write_file("CALLS.LOG", "first\n");
  ASSERT_EQ(::chmod("CALLS.LOG", 0644), 0);
  const struct {
    const char* what;
    testing::ReaderLock (*lock)(const std::string& path);
  } cases[] = {
      {"a shared flock", testing::ReaderLock::shared_flock},
      {"a read lock over the whole file", testing::ReaderLock::whole_file_read_lock},
  };
  std::string expected = "first\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ReaderLock reader = c.lock("CALLS.LOG");
    EXPECT_TRUE(reader.held()) << "the reader took no lock";
    EXPECT_TRUE(sink.append_whole("CALLS.LOG", std::string(c.what) + "\n"));
    expected += std::string(c.what) + "\n";
  }
  EXPECT_EQ(contents("CALLS.LOG"), expected);
}

// In a folder any user may write, a log of another user's may have been put there to read every
// caller's number: it gets no record. The run's own user's log and root's get theirs, and so does
// another user's in a folder that only its group may write, the group's own.
TEST_F(AppendSinkTest, InAFolderAnyoneMayWriteALogOfAnotherUsersGetsNoRecord) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a log to another user";
  constexpr uid_t other_user = 65534;
  const struct {
    const char* what;
    mode_t folder_mode;
    uid_t owner;
    bool written;
  } cases[] = {
      {"another user's in a folder anyone may write", 0777, other_user, false},
      {"another user's in a folder anyone may write but only owners delete from", 01777, other_user,
       false},
      {"root's in a folder anyone may write", 0777, 0, true},
      {"another user's in a folder its group may write", 02775, other_user, true},
      {"another user's in a folder only root may write", 0755, other_user, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory("LOGS");
    write_file("LOGS/CALLS.LOG", "");
    ASSERT_EQ(::chown("LOGS/CALLS.LOG", c.owner, c.owner), 0);
    ASSERT_EQ(::chmod("LOGS/CALLS.LOG", 0666), 0);
    ASSERT_EQ(::chmod("LOGS", c.folder_mode), 0);
    EXPECT_EQ(sink.append_whole("LOGS/CALLS.LOG", "record\n"), c.written);
    EXPECT_EQ(contents("LOGS/CALLS.LOG"), c.written ? "record\n" : "");
    fs::remove_all("LOGS");
  }
}

// A record that meets the limit on file size is cut back to where it began, and the next one that
// fits follows the last whole record.
TEST_F(AppendSinkTest, CutsBackARecordTheFileTookOnlyPartOf) {
  write_file("CALLS.LOG", "first\n");
  const std::string long_record = std::string(100, 'x') + "\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = 20, .rlim_max = 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    SystemAppendSink in_child;
    ::_exit(in_child.append_whole("CALLS.LOG", long_record) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the record was reported whole; 2: no limit set";
  EXPECT_EQ(contents("CALLS.LOG"), "first\n");
  EXPECT_TRUE(sink.append_whole("CALLS.LOG", "second\n"));
  EXPECT_EQ(contents("CALLS.LOG"), "first\nsecond\n");
}

// A small tmpfs on a folder of the scratch folder, unmounted at the end.
class SmallMedium {
 public:
  explicit SmallMedium(const fs::path& path) : path_(path) {
    fs::create_directory(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallMedium() {
    if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallMedium(const SmallMedium&) = delete;
  SmallMedium& operator=(const SmallMedium&) = delete;
  bool mounted() const noexcept { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Appenders in processes of their own fill a log on a medium with room for a part of their
// records, with the lock theirs, and again with a reader's read lock over the whole log, which they
// append without. Every record an appender was told is whole stands whole in the log, and nothing
// else does: no appender cut back into another's record.
TEST_F(AppendSinkTest, AppendersAtOnceOnANearlyFullMediumKeepEveryRecordTheyWereToldIsWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  for (const bool reader_locks : {false, true}) {
    SCOPED_TRACE(reader_locks ? "a reader's lock held" : "no reader");
    const std::string medium_folder = reader_locks ? "MEDIUM2" : "MEDIUM";
    SmallMedium medium(fs::path(folder.path()) / medium_folder);
    if (!medium.mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
    const std::string log = medium_folder + "/CALLS.LOG";
    write_file(log, "");
    // A lock of this process's, which its children appending do not share.
    const int reader = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct flock read_lock = log_lock(F_RDLCK, true);
    if (reader_locks) {
      ASSERT_EQ(::fcntl(reader, F_SETLK, &read_lock), 0);
    }
    {
      std::ofstream filler(medium_folder + "/FILLER", std::ios::binary);
      const std::string block(4096, 'f');
      while (filler.write(block.data(), block.size()) && filler.flush()) {
      }
    }
    // Room for a block and a half of records.
    const std::string filler = medium_folder + "/FILLER";
    fs::resize_file(filler, fs::file_size(filler) - 6144);
    constexpr int appenders = 16;
    constexpr int records_each = 24;
    std::vector<pid_t> children;
    for (int appender = 0; appender < appenders; ++appender) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        SystemAppendSink own;
        std::string kept;
        for (int number = 0; number < records_each; ++number) {
          const std::string record = "{\"appender\": " + std::to_string(appender) +
                                     ", \"record\": " + std::to_string(number) + ", \"pad\": \"" +
                                     std::string(120, 'p') + "\"}\n";
          if (own.append_whole(log, record)) kept += record;
        }
        std::ofstream(medium_folder + "KEPT" + std::to_string(appender), std::ios::binary) << kept;
        ::_exit(0);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    const auto lines_of = [](const std::string& bytes) {
      std::vector<std::string> lines;
      std::istringstream split(bytes);
      for (std::string line; std::getline(split, line);) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      return lines;
    };
    std::string told_whole;
    for (int appender = 0; appender < appenders; ++appender) {
      told_whole += contents(medium_folder + "KEPT" + std::to_string(appender));
    }
    const std::string in_log = contents(log);
    EXPECT_TRUE(in_log.ends_with('\n')) << in_log;
    EXPECT_EQ(lines_of(in_log), lines_of(told_whole));
    // The medium took some records and refused others.
    EXPECT_GT(lines_of(in_log).size(), 0u);
    EXPECT_LT(lines_of(in_log).size(), std::size_t{appenders * records_each});
    ::close(reader);
  }
}

#else

// A reader's shared lock of the byte that stands for the log keeps no record out: the record is
// appended beside it, after what the log held.
TEST_F(AppendSinkTest, AReadersSharedLockKeepsNoRecordOut) {
  write_file("CALLS.LOG", "first\n");
  {
    LockHolder reader("CALLS.LOG", true);
    EXPECT_TRUE(sink.append_whole("CALLS.LOG", "second\n"));
    EXPECT_TRUE(sink.append_whole("CALLS.LOG", "third\n"));
  }
  EXPECT_EQ(contents("CALLS.LOG"), "first\nsecond\nthird\n");
}

TEST_F(AppendSinkTest, NeverWritesIntoADevice) {
  EXPECT_FALSE(sink.append_whole("NUL", "record\n"));
  EXPECT_EQ(folder.listing(), "");
}

#endif

}  // namespace
}  // namespace cid

// The POSIX layer's own behaviour, beyond the contract every platform keeps: the codes that real
// failures come back as, special files and links, the no-replace rename on media without it, the
// node turns, and the calls it saves.
#include "platform/posix/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/node_lock.h"
#include "testing/platform_calls.h"
#include "testing/scratch_folder.h"

namespace cid {
namespace {

namespace fs = std::filesystem;
using testing::content_of;
using testing::create_with;
using testing::ScratchFolder;

// Runs `body` in a child process and gives the code it returns, or -1 when the child did not end
// by itself within `seconds` (it is killed then) or ended otherwise.
int in_child(const std::function<int()>& body, int seconds = 10) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr double turn_wait_seconds = PosixPlatform::turn_times.wait_ms / 1000.0;

// Drops the process to an unprivileged user, for whom permissions count.
bool become_nobody() { return ::setgid(65534) == 0 && ::setuid(65534) == 0; }

// A file system mounted on a folder of the scratch folder, unmounted at the end.
class Mount {
 public:
  Mount(const std::string& folder, const std::vector<std::string>& command) : folder_(folder) {
    fs::create_directory(folder_);
    std::string line;
    for (const std::string& word : command) line += "'" + word + "' ";
    mounted_ = std::system((line + folder_ + " >/dev/null 2>&1").c_str()) == 0;
  }
  ~Mount() {
    if (mounted_ && ::umount2(folder_.c_str(), 0) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const noexcept { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

std::vector<std::string> tmpfs(const std::string& options) {
  return {"mount", "-t", "tmpfs", "-o", options, "tmpfs"};
}

class PosixFiles : public ::testing::Test {
 protected:
  ScratchFolder folder;
  std::unique_ptr<PosixPlatform> owned = std::make_unique<PosixPlatform>();
  PosixPlatform& platform = *owned;

  OsOutcome open(std::string_view name, AccessMode mode) {
    return testing::open_code(platform, name, mode);
  }
  OsOutcome create(std::string_view name) { return testing::create_code(platform, name); }
};

// Each reason the system gives, met for real, comes back as the home platform's code.
TEST_F(PosixFiles, GivesTheHomePlatformsCodeForWhatRealCallsMeet) {
  const bool root = ::geteuid() == 0;
  folder.write("FILE.TXT", "x");
  ASSERT_EQ(::mkdir("Sub", 0755), 0);
  ASSERT_EQ(::mkdir("Locked", 0755), 0);
  folder.write("Locked/SECRET.TXT", "s");
  ASSERT_EQ(::chmod("Locked/SECRET.TXT", 0600), 0);
  ASSERT_EQ(::chmod("Locked", 0755), 0);
  ASSERT_EQ(::symlink("LOOP.TXT", "LOOP.TXT"), 0);
  Mount read_only("RO", tmpfs("size=64k,ro"));
  Mount full("FULL", tmpfs("size=64k,nr_inodes=8"));
  for (int n = 0; full.mounted() && std::ofstream("FULL/F" + std::to_string(n)); ++n) {
  }
  const std::string long_name(300, 'n');

  const struct {
    const char* what;
    bool needs_root;  // a mount, or dropping to an unprivileged user
    std::function<OsOutcome(PosixPlatform&)> call;
    OsCode code;
  } cases[] = {
      {"ENOENT", false, [](PosixPlatform& p) { return p.rename_file("MISSING.TXT", "NEW.TXT"); },
       os_code::file_not_found},
      {"ENOTDIR", false, [](PosixPlatform& p) { return p.exists("FILE.TXT/INNER.TXT"); },
       os_code::path_not_found},
      {"ENAMETOOLONG", false,
       [&](PosixPlatform& p) {
         FileHandle h;
         return p.create_file(long_name, h);
       },
       os_code::path_not_found},
      {"EISDIR", false,
       [](PosixPlatform& p) {
         FileHandle h;
         return p.open_file("SUB", AccessMode::write_only, h);
       },
       os_code::access_denied},
      {"ELOOP", false,
       [](PosixPlatform& p) {
         FileHandle h;
         return p.open_file("loop.txt", AccessMode::read_only, h);
       },
       os_code::access_denied},
      {"EINVAL: a folder into itself", false,
       [](PosixPlatform& p) { return p.rename_file("SUB", "sub/INNER"); },
       os_code::invalid_function},
      {"EACCES: reading", true,
       [](PosixPlatform& p) {
         if (!become_nobody()) return OsOutcome(OsCode{99});
         FileHandle h;
         return p.open_file("locked/secret.txt", AccessMode::read_only, h);
       },
       os_code::access_denied},
      {"EACCES: making an entry", true,
       [](PosixPlatform& p) {
         if (!become_nobody()) return OsOutcome(OsCode{99});
         FileHandle h;
         return p.create_file("LOCKED/NEW.TXT", h);
       },
       os_code::access_denied},
      {"EROFS", true,
       [](PosixPlatform& p) {
         FileHandle h;
         return p.create_file("RO/NEW.TXT", h);
       },
       os_code::write_protected},
      {"ENOSPC outside a write", true,
       [](PosixPlatform& p) {
         FileHandle h;
         return p.create_file("FULL/NEW.TXT", h);
       },
       os_code::access_denied},
      {"EXDEV", true, [](PosixPlatform& p) { return p.rename_file("file.txt", "full/FILE.TXT"); },
       os_code::not_same_device},
      {"EBUSY: a mount point", true, [](PosixPlatform& p) { return p.rename_file("FULL", "F2"); },
       os_code::sharing_violation},
      {"EMFILE", false,
       [](PosixPlatform& p) {
         const rlimit few{3, 3};
         if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return OsOutcome(OsCode{99});
         FileHandle h;
         return p.open_file("FILE.TXT", AccessMode::read_only, h);
       },
       os_code::too_many_open_files},
  };
  // The sanitizers' runtime needs descriptors of its own, so a limit of three starves it.
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool limits_descriptors = false;
#else
  constexpr bool limits_descriptors = true;
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!limits_descriptors && std::string_view(c.what) == "EMFILE") {
      std::printf("skipped under the sanitizers: %s\n", c.what);
      continue;
    }
    if (c.needs_root && (!root || !read_only.mounted() || !full.mounted())) {
      std::printf("skipped (needs root and tmpfs mounts): %s\n", c.what);
      continue;
    }
    // In a child of its own, so that dropped privileges and limits go with it; a fresh platform
    // makes every call from the start.
    const int code = in_child([&] {
      PosixPlatform fresh;
      return static_cast<int>(c.call(fresh).code());
    });
    EXPECT_EQ(code, static_cast<int>(c.code));
  }
  EXPECT_EQ(folder.read("FILE.TXT"), "x");
  EXPECT_TRUE(folder.exists("Sub")) << "folders stay";
}

TEST_F(PosixFiles, WritesThatMeetAFullMediumOrTheSizeLimitEndShort) {
  // The size limit: with SIGXFSZ ignored, as the process host does, the write ends short.
  const int limited = in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit five{5, 5};
    if (::setrlimit(RLIMIT_FSIZE, &five) != 0) return 99;
    PosixPlatform platform;
    FileHandle handle = 0;
    if (platform.create_file("OUT.TXT", handle) != os_code::success) return 98;
    std::size_t transferred = 0;
    const OsOutcome code = platform.write_file(handle, std::string_view("abcdefgh"), transferred);
    const OsOutcome again = platform.write_file(handle, std::string_view("i"), transferred);
    return code == os_code::success && again == os_code::success ? static_cast<int>(transferred)
                                                                 : 97;
  });
  EXPECT_EQ(limited, 0) << "the second write, past the limit, writes nothing";
  EXPECT_EQ(folder.read("OUT.TXT"), "abcde");

  if (::geteuid() != 0) GTEST_SKIP() << "a full medium needs root to mount a tmpfs";
  Mount full("FULL", tmpfs("size=8k"));
  ASSERT_TRUE(full.mounted());
  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("FULL/BIG.TXT", handle), os_code::success);
  const std::string bytes(64 * 1024, 'b');
  std::size_t transferred = 0;
  EXPECT_EQ(platform.write_file(handle, bytes, transferred), os_code::success);
  EXPECT_GT(transferred, 0u);
  EXPECT_LT(transferred, bytes.size());
  EXPECT_EQ(platform.close_file(handle), os_code::success);
}

// Once a folder has been looked at, its files are reached through its descriptor: a link that takes
// the folder's name afterwards leads nothing anywhere else.
TEST_F(PosixFiles, AFolderSwappedForALinkAfterTheLookIsNotFollowed) {
  ASSERT_EQ(::mkdir("OUTSIDE", 0755), 0);
  folder.write("OUTSIDE/DIZUR1.BAT", "outside batch");
  folder.write("OUTSIDE/DIZUR1.BAK", "outside backup");
  ASSERT_EQ(::mkdir("NODE", 0755), 0);
  folder.write("NODE/DIZUR1.BAT", "batch");
  ASSERT_EQ(platform.exists("NODE/DIZUR1.BAT"), os_code::success);
  ASSERT_EQ(::rename("NODE", "MOVED"), 0);
  ASSERT_EQ(::symlink("OUTSIDE", "NODE"), 0);

  EXPECT_EQ(content_of(platform, "NODE/DIZUR1.BAT"), "batch");
  EXPECT_EQ(platform.rename_file("NODE/DIZUR1.BAT", "NODE/DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(create_with(platform, "NODE/DIZUR1.BAT", "new"), os_code::success);
  EXPECT_EQ(platform.delete_file("NODE/DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(folder.read("MOVED/DIZUR1.BAT"), "new");
  EXPECT_FALSE(folder.exists("MOVED/DIZUR1.BAK"));
  EXPECT_EQ(folder.read("OUTSIDE/DIZUR1.BAT"), "outside batch");
  EXPECT_EQ(folder.read("OUTSIDE/DIZUR1.BAK"), "outside backup");
}

// A file made under the name of one renamed away takes its mode, and as root its owner and group;
// the renamed file keeps its own, and a file made under a name that no file left takes the mask.
// In a folder whose new files take its group (set-group-ID), as root a group other than the
// process's, the file made is given back the group of the one that left.
TEST_F(PosixFiles, AFileMadeUnderTheNameOfOneRenamedAwayTakesItsModeAndOwner) {
  const mode_t mask = ::umask(022);
  const bool root = ::geteuid() == 0;
  ASSERT_EQ(::mkdir("SHARED", 0775), 0);
  if (root) {
    ASSERT_EQ(::chown("SHARED", 0, 65534), 0);
  }
  ASSERT_EQ(::chmod("SHARED", 02775), 0);
  const struct {
    const char* base;
    mode_t mode;
    bool given_away;  // to another user, as root can
  } cases[] = {
      {"PRIVATE", 0600, false},     // narrower than the mask
      {"WIDE", 0664, false},        // wider than the mask lets a new file be
      {"READONLY", 0444, false},    // no one may write it
      {"OTHERS", 0640, true},       // another user's
      {"SHARED/OWN", 0644, false},  // made in SHARED with SHARED's group
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string batch = std::string(c.base) + ".BAT";
    const std::string backup = std::string(c.base) + ".BAK";
    folder.write(batch, "old");
    ASSERT_EQ(::chmod(batch.c_str(), c.mode), 0);
    const uid_t owner = c.given_away && root ? 65534 : ::geteuid();
    const gid_t group = c.given_away && root ? 65534 : ::getegid();
    ASSERT_EQ(::chown(batch.c_str(), owner, group), 0);

    ASSERT_EQ(platform.rename_file(batch, backup), os_code::success);
    ASSERT_EQ(create_with(platform, batch, "new"), os_code::success);
    for (const std::string& name : {batch, backup}) {
      struct stat status {};
      ASSERT_EQ(::stat(name.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, c.mode) << name;
      EXPECT_EQ(status.st_uid, owner) << name;
      EXPECT_EQ(status.st_gid, group) << name;
    }
    EXPECT_EQ(folder.read(batch), "new");
  }
  ASSERT_EQ(create_with(platform, "FRESH.BAT", "new"), os_code::success);
  struct stat status {};
  ASSERT_EQ(::stat("FRESH.BAT", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  ::umask(mask);
}

// A pipe, a socket or a device under a name is refused at once and left as it is; a call that
// blocked would never end, so each runs in a child that has 5 seconds.
TEST_F(PosixFiles, RefusesSpecialFilesAndFoldersWithoutBlocking) {
  ASSERT_EQ(::mkfifo("PIPE.BAT", 0644), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "SOCKET.BAT");
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink("/dev/null", "DEVICE.BAT"), 0);
  ASSERT_EQ(::symlink("PIPE.BAT", "TOPIPE.BAT"), 0);
  ASSERT_EQ(::mkdir("FOLDER.BAT", 0755), 0);
  const std::string before = folder.listing();

  for (const char* name : {"pipe.bat", "socket.bat", "device.bat", "topipe.bat", "folder.bat"}) {
    SCOPED_TRACE(name);
    const int refusals = in_child(
        [&] {
          PosixPlatform platform;
          int refused = 0;
          FileHandle handle = 0;
          refused +=
              platform.open_file(name, AccessMode::read_only, handle) == os_code::access_denied;
          refused +=
              platform.open_file(name, AccessMode::write_only, handle) == os_code::access_denied;
          refused += platform.create_file(name, handle) == os_code::access_denied;
          refused += testing::found(platform, name, SearchScope::ordinary_files) == "code 2";
          return refused;
        },
        5);
    EXPECT_EQ(refusals, 4);
  }
  EXPECT_EQ(platform.delete_file("FOLDER.BAT"), os_code::access_denied);
  platform.end_turns();
  EXPECT_EQ(folder.listing(), before);
  ::close(socket);
}

// A link under a name, or among its folders, is left where it is: nothing is read, written,
// renamed or deleted through it or as it, also when the pass saw a file there before the link took
// its place.
TEST_F(PosixFiles, LeavesSymbolicLinksWhereTheyAreAndNeverGoesThroughThem) {
  ASSERT_EQ(::mkdir("OUTSIDE", 0755), 0);
  folder.write("OUTSIDE/TARGET.TXT", "keep");
  ASSERT_EQ(::symlink("OUTSIDE/TARGET.TXT", "LINK.TXT"), 0);
  ASSERT_EQ(::symlink("OUTSIDE/NEW.TXT", "DANGLING.TXT"), 0);
  ASSERT_EQ(::symlink("OUTSIDE", "LINKED"), 0);
  const std::string before = folder.listing();

  for (const char* name : {"link.txt", "DANGLING.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, AccessMode::read_only), os_code::access_denied);
    EXPECT_EQ(open(name, AccessMode::write_only), os_code::access_denied);
    EXPECT_EQ(create(name), os_code::access_denied);
    EXPECT_EQ(platform.delete_file(name), os_code::access_denied);
    EXPECT_EQ(platform.rename_file(name, "MOVED.TXT"), os_code::access_denied);
    EXPECT_EQ(platform.exists(name), os_code::success);
    EXPECT_EQ(testing::found(platform, name, SearchScope::ordinary_files), "code 2");
  }
  for (const char* name : {"linked/TARGET.TXT", "LINKED/NEW.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, AccessMode::read_only), os_code::path_not_found);
    EXPECT_EQ(create(name), os_code::path_not_found);
    EXPECT_EQ(platform.delete_file(name), os_code::path_not_found);
    EXPECT_EQ(platform.rename_file(name, "MOVED.TXT"), os_code::path_not_found);
  }
  platform.end_turns();
  EXPECT_EQ(folder.listing(), before);
  EXPECT_EQ(folder.read("OUTSIDE/TARGET.TXT"), "keep");
  EXPECT_FALSE(folder.exists("OUTSIDE/NEW.TXT"));

  // The pass saw a file; a link takes its place before the open.
  folder.write("SWAPPED.TXT", "first");
  ASSERT_EQ(platform.exists("SWAPPED.TXT"), os_code::success);
  ASSERT_EQ(::unlink("SWAPPED.TXT"), 0);
  ASSERT_EQ(::symlink("OUTSIDE/TARGET.TXT", "SWAPPED.TXT"), 0);
  EXPECT_EQ(open("SWAPPED.TXT", AccessMode::read_only), os_code::access_denied);
  EXPECT_EQ(open("SWAPPED.TXT", AccessMode::write_only), os_code::access_denied);
  EXPECT_EQ(folder.read("OUTSIDE/TARGET.TXT"), "keep");
}

TEST_F(PosixFiles, TakesBackslashAndColonAsNameCharacters) {
  for (const char c : {'\\', ':'}) EXPECT_FALSE(platform.is_folder_separator(c)) << c;
  EXPECT_TRUE(platform.is_folder_separator('/'));
  for (const char* name : {"DIZURN\\1.BAT", "DIZURN:1.BAT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(create_with(platform, name, "batch"), os_code::success);
    std::string backup = name;
    backup.back() = 'K';
    EXPECT_EQ(platform.rename_file(name, backup), os_code::success);
    EXPECT_EQ(create_with(platform, name, "again"), os_code::success);
    EXPECT_EQ(platform.delete_file(backup), os_code::success);
    EXPECT_EQ(content_of(platform, name), "again");
  }
  EXPECT_EQ(testing::found(platform, "dizurn?1.bat", SearchScope::ordinary_files),
            "DIZURN:1.BAT\nDIZURN\\1.BAT\n");
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "DIZURN:1.BAT\nDIZURN\\1.BAT\n");
}

TEST_F(PosixFiles, KeepsPositionAndSizeExactWhenItSkipsCalls) {
  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("OUT.TXT", handle), os_code::success);
  std::size_t transferred = 0;
  ASSERT_EQ(platform.set_position(handle, 0), os_code::success);
  ASSERT_EQ(platform.truncate_file(handle), os_code::success);
  ASSERT_EQ(platform.write_file(handle, std::string_view("abcdef"), transferred), os_code::success);
  EXPECT_EQ(transferred, 6u);
  ASSERT_EQ(platform.set_position(handle, 2), os_code::success);
  ASSERT_EQ(platform.write_file(handle, std::string_view("X"), transferred), os_code::success);
  ASSERT_EQ(platform.truncate_file(handle), os_code::success);  // cuts "def" at position 3
  ASSERT_EQ(platform.write_file(handle, std::string_view("YZ"), transferred), os_code::success);
  ASSERT_EQ(platform.truncate_file(handle), os_code::success);  // nothing after the end
  ASSERT_EQ(platform.close_file(handle), os_code::success);
  EXPECT_EQ(folder.read("OUT.TXT"), "abXYZ");

  ASSERT_EQ(platform.open_file("OUT.TXT", AccessMode::read_only, handle), os_code::success);
  char buffer[3];
  ASSERT_EQ(platform.read_file(handle, buffer, transferred), os_code::success);
  ASSERT_EQ(platform.set_position(handle, 1), os_code::success);
  ASSERT_EQ(platform.read_file(handle, std::span(buffer, 2), transferred), os_code::success);
  EXPECT_EQ(std::string(buffer, transferred), "bX");
  ASSERT_EQ(platform.set_position(handle, 5), os_code::success);
  ASSERT_EQ(platform.read_file(handle, buffer, transferred), os_code::success);
  EXPECT_EQ(transferred, 0u);
  ASSERT_EQ(platform.close_file(handle), os_code::success);

  // A file that existed is cut at the position it was opened at.
  ASSERT_EQ(platform.open_file("OUT.TXT", AccessMode::write_only, handle), os_code::success);
  ASSERT_EQ(platform.set_position(handle, 0), os_code::success);
  ASSERT_EQ(platform.truncate_file(handle), os_code::success);
  ASSERT_EQ(platform.close_file(handle), os_code::success);
  EXPECT_EQ(folder.read("OUT.TXT"), "");
}

TEST_F(PosixFiles, RefusesHandlesItDidNotGiveOutAndHoldsAFewFilesAtOnce) {
  int descriptors[2];
  ASSERT_EQ(::pipe(descriptors), 0);
  char buffer[1];
  std::size_t transferred = 0;
  for (const FileHandle foreign : {FileHandle{descriptors[0]}, FileHandle{-1}}) {
    EXPECT_EQ(platform.read_file(foreign, buffer, transferred), os_code::invalid_handle);
    EXPECT_EQ(platform.set_position(foreign, 0), os_code::invalid_handle);
    EXPECT_EQ(platform.close_file(foreign), os_code::invalid_handle);
  }
  EXPECT_NE(::fcntl(descriptors[0], F_GETFD), -1) << "a descriptor it did not open stays open";
  ::close(descriptors[0]);
  ::close(descriptors[1]);

  std::vector<FileHandle> handles(PosixPlatform::max_open_files);
  for (std::size_t n = 0; n < handles.size(); ++n) {
    std::string name = "F";
    name += std::to_string(n);
    ASSERT_EQ(platform.create_file(name, handles[n]), os_code::success);
  }
  FileHandle one_more = 0;
  EXPECT_EQ(platform.create_file("F.MORE", one_more), os_code::too_many_open_files);
  for (const FileHandle handle : handles) EXPECT_EQ(platform.close_file(handle), os_code::success);
  EXPECT_EQ(platform.write_file(handles[0], std::string_view("x"), transferred),
            os_code::invalid_handle);
  EXPECT_EQ(platform.close_file(handles[0]), os_code::invalid_handle);
}

// What another process does behind the platform's back: the new name it makes is still never
// replaced, and an entry it makes under a name the platform is about to create is opened.
TEST_F(PosixFiles, NeverReplacesWhatAnotherProcessMadeMeanwhile) {
  folder.write("A.TXT", "a");
  ASSERT_EQ(platform.exists("A.TXT"), os_code::success);  // the folder is passed
  folder.write("B.TXT", "made meanwhile");
  EXPECT_EQ(platform.rename_file("A.TXT", "B.TXT"), os_code::access_denied);
  EXPECT_EQ(folder.read("B.TXT"), "made meanwhile");
  EXPECT_EQ(folder.read("A.TXT"), "a");
}

// Another process plants an entry after the platform has looked the folder over, so that what the
// platform keeps of its names is stale: the call that follows must find out through the system
// call itself, refuse, and change nothing, neither in the folder nor outside it.
TEST_F(PosixFiles, RefusesWhatIsPlantedBehindItsBackAfterTheLookup) {
  ASSERT_EQ(::mkdir("OUTSIDE", 0755), 0);
  const fs::path node_folder = fs::path(folder.path()) / "NODE";
  // Each entry of the node folder with what it holds: a link's target, a file's content.
  const auto node_state = [&] {
    std::string state;
    for (const fs::directory_entry& entry : fs::directory_iterator(node_folder)) {
      state += entry.path().filename().string() + " ";
      if (entry.is_symlink()) {
        state += "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        state += "(folder)";
      } else if (entry.is_fifo()) {
        state += "(pipe)";
      } else {
        state += folder.read("NODE/" + entry.path().filename().string());
      }
      state += "\n";
    }
    return state;
  };
  const auto link_outside = [](const char* name) {
    ASSERT_EQ(::symlink("../OUTSIDE/TARGET.TXT", name), 0);
  };
  // A pipe under the batch file's name, and its reader, who must get nothing of what is written.
  int pipe_reader = -1;
  const auto pipe_with_a_reader = [&pipe_reader] {
    ASSERT_EQ(::unlink("DIZUR1.BAT"), 0);
    ASSERT_EQ(::mkfifo("DIZUR1.BAT", 0666), 0);
    pipe_reader = ::open("DIZUR1.BAT", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(pipe_reader, 0);
  };
  const auto write_the_batch_file = [](PosixPlatform& p) {
    return testing::create_with(p, "DIZUR1.BAT", "written");
  };
  const struct {
    const char* what;
    std::function<void()> before;  // in the node folder, before the lookup
    std::function<void()> plant;   // behind the platform's back, after it
    std::function<OsOutcome(PosixPlatform&)> call;
  } cases[] = {
      {"create over a link", [] {}, [&] { link_outside("DIZUR1.BAT"); },
       [](PosixPlatform& p) { return testing::create_code(p, "DIZUR1.BAT"); }},
      {"open for writing a file replaced by a link",
       [&] { folder.write("NODE/DIZUR1.BAT", "batch"); },
       [&] {
         ASSERT_EQ(::unlink("DIZUR1.BAT"), 0);
         link_outside("DIZUR1.BAT");
       },
       [](PosixPlatform& p) {
         return testing::open_code(p, "DIZUR1.BAT", AccessMode::write_only);
       }},
      {"write a file replaced by a pipe with a reader",
       [&] { folder.write("NODE/DIZUR1.BAT", "batch"); }, pipe_with_a_reader, write_the_batch_file},
      {"write a file replaced by a second name of another",
       [&] { folder.write("NODE/DIZUR1.BAT", "batch"); },
       [] {
         ASSERT_EQ(::unlink("DIZUR1.BAT"), 0);
         ASSERT_EQ(::link("../OUTSIDE/TARGET.TXT", "DIZUR1.BAT"), 0);
       },
       write_the_batch_file},
      {"rename onto a file made meanwhile", [&] { folder.write("NODE/DIZUR1.BAT", "batch"); },
       [&] { folder.write("NODE/DIZUR1.BAK", "made meanwhile"); },
       [](PosixPlatform& p) { return p.rename_file("DIZUR1.BAT", "DIZUR1.BAK"); }},
      {"rename onto a link made meanwhile", [&] { folder.write("NODE/DIZUR1.BAT", "batch"); },
       [&] { link_outside("DIZUR1.BAK"); },
       [](PosixPlatform& p) { return p.rename_file("DIZUR1.BAT", "DIZUR1.BAK"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("OUTSIDE/TARGET.TXT", "keep");
    ASSERT_EQ(::mkdir("NODE", 0755), 0);
    c.before();
    ASSERT_EQ(::chdir("NODE"), 0);
    {
      PosixPlatform node;
      // The lookup keeps every name of the node's base, the planted one's absence too.
      ASSERT_TRUE(node.exists("DIZUR1.BAT") == os_code::success ||
                  node.exists("DIZUR1.BAT") == os_code::file_not_found);
      c.plant();
      const std::string planted = node_state();
      EXPECT_EQ(c.call(node), os_code::access_denied);
      EXPECT_EQ(node_state(), planted);
    }
    if (pipe_reader >= 0) {
      char got = 0;
      EXPECT_LE(::read(pipe_reader, &got, 1), 0) << "the pipe's reader got what was written";
      ::close(pipe_reader);
      pipe_reader = -1;
    }
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_EQ(folder.read("OUTSIDE/TARGET.TXT"), "keep");
    fs::remove_all(node_folder);
  }
}

// One folder reached under several paths is one folder to the platform: its own turn never makes
// it wait, and what it keeps of the names follows changes made under any of the paths.
TEST_F(PosixFiles, ReachesOneFolderUnderEveryPathWithoutWaitingForItsOwnTurn) {
  folder.write("A.TXT", "a");
  ASSERT_EQ(platform.exists("A.TXT"), os_code::success);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform.rename_file("./a.txt", folder.path() + "/B.TXT"), os_code::success);
  EXPECT_EQ(platform.rename_file("b.txt", "./C.TXT"), os_code::success);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            turn_wait_seconds)
      << "it waited for its own turn";
  EXPECT_EQ(platform.exists("A.TXT"), os_code::file_not_found);
  EXPECT_EQ(platform.exists(folder.path() + "/b.txt"), os_code::file_not_found);
  EXPECT_EQ(content_of(platform, "c.txt"), "a");
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "C.TXT\n");
}

// A medium with neither the kernel's no-replace rename nor hard links: a FAT image through FUSE.
TEST(PosixFatMedium, RenamesWithoutReplacingWhereTheMediumHasNoLinks) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs root and /dev/fuse to mount a FAT image";
  }
  ScratchFolder folder;
  if (std::system("mkfs.vfat -C IMAGE 1024 >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs mkfs.vfat (Debian package dosfstools)";
  }
  {
    Mount fat("FAT", {"fusefat", "-o", "rw+", "IMAGE"});
    if (!fat.mounted()) GTEST_SKIP() << "needs fusefat (Debian package fusefat)";
    PosixPlatform platform;
    ASSERT_EQ(create_with(platform, "FAT/DIZUR1.BAT", "batch"), os_code::success);
    ASSERT_EQ(create_with(platform, "FAT/DIZUR1.BAK", "backup"), os_code::success);
    const struct {
      const char* old_name;
      const char* new_name;
      OsCode code;
    } refused[] = {
        {"FAT/DIZUR1.BAT", "FAT/DIZUR1.BAK", os_code::access_denied},
        {"FAT/DIZUR1.BAT", "fat/dizur1.bak", os_code::access_denied},
        {"FAT/dizur1.bat", "FAT/DIZUR1.BAT", os_code::access_denied},
        {"FAT/MISSING", "FAT/NEW", os_code::file_not_found},
    };
    for (const auto& c : refused) {
      EXPECT_EQ(platform.rename_file(c.old_name, c.new_name), c.code)
          << c.old_name << " to " << c.new_name;
    }
    EXPECT_EQ(content_of(platform, "FAT/DIZUR1.BAK"), "backup");
    EXPECT_EQ(platform.delete_file("fat/dizur1.bak"), os_code::success);
    EXPECT_EQ(platform.rename_file("fat/dizur1.bat", "FAT/DIZUR1.BAK"), os_code::success);
    EXPECT_EQ(content_of(platform, "FAT/DIZUR1.BAK"), "batch");
    EXPECT_EQ(platform.exists("FAT/DIZUR1.BAT"), os_code::file_not_found);
  }
}

// What befalls the node's lock folder in `folder` while `run` runs, as the kernel tells watchers:
// "made X", "X renamed to Y", "deleted X", one a line.
std::string lock_folder_events(const std::string& folder, const std::function<void()>& run) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 ||
      ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVE | IN_DELETE) < 0) {
    return "no watch";
  }
  run();
  alignas(inotify_event) char buffer[4096];
  std::string events;
  for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < length;) {
      const auto* const event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if (name.starts_with("DIZUR1.LC")) {
        if ((event->mask & IN_CREATE) != 0) events += "made " + name + "\n";
        if ((event->mask & IN_MOVED_FROM) != 0) events += name + " renamed to ";
        if ((event->mask & IN_MOVED_TO) != 0) events += name + "\n";
        if ((event->mask & IN_DELETE) != 0) events += "deleted " + name + "\n";
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return events;
}

// Where the kernel makes the rename that replaces nothing, the lock folder is deleted where it
// stands. Where it does not, on FUSE media and shares, it is renamed to the name given back first,
// so that no client of a share sees the turn's name half deleted.
TEST(PosixLockFolder, IsRenamedBeforeItsDeleteWhereTheKernelDoesNotDecideNames) {
  if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs root and /dev/fuse to mount the media";
  }
  ScratchFolder folder;
  const struct {
    const char* what;
    const char* make_image;  // "" for none
    std::vector<std::string> mount;
    const char* events;
  } media[] = {
      {"tmpfs", "", tmpfs("size=1m"), "made DIZUR1.LCK\ndeleted DIZUR1.LCK\n"},
      {"FAT through fusefat",
       "mkfs.vfat -C IMAGE 1024",
       {"fusefat", "-o", "rw+", "IMAGE"},
       "made DIZUR1.LCK\nDIZUR1.LCK renamed to DIZUR1.LC~\ndeleted DIZUR1.LC~\n"},
  };
  for (const auto& medium : media) {
    SCOPED_TRACE(medium.what);
    std::remove("IMAGE");
    if (*medium.make_image != '\0' &&
        std::system((std::string(medium.make_image) + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << "needs mkfs.vfat (Debian package dosfstools)";
    }
    Mount mounted("MEDIUM", medium.mount);
    if (!mounted.mounted()) {
      GTEST_SKIP() << "cannot mount it (Debian package fusefat)";
    }
    PosixPlatform run;
    ASSERT_EQ(create_with(run, "MEDIUM/DIZUR1.BAT", "batch"), os_code::success);
    run.end_turns();
    EXPECT_EQ(lock_folder_events("MEDIUM",
                                 [&] {
                                   EXPECT_EQ(
                                       run.rename_file("MEDIUM/DIZUR1.BAT", "MEDIUM/DIZUR1.BAK"),
                                       os_code::success);
                                   run.end_turns();
                                 }),
              medium.events);
  }
}

// In a folder that other users may write, a file renamed by the run is read as that file: another
// one that takes its new name just after the rename, as such a user can put there (a file of
// root's in the folder, or a second name of one elsewhere), is refused, and nothing of it is read.
TEST_F(PosixFiles, AFileRenamedInIsReadOnlyAsThatFile) {
  ASSERT_EQ(::mkdir("NODE", 0700), 0);
  ASSERT_EQ(::chmod("NODE", 0777), 0);  // any user may change it
  const struct {
    const char* what;
    std::function<void()> put_in_place;
    OsCode opened;
  } cases[] = {
      {"the file renamed there", [] {}, os_code::success},
      {"another file renamed over it",
       [] { ASSERT_EQ(::rename("NODE/SECRET", "NODE/DIZUR1.BAK"), 0); }, os_code::access_denied},
      {"a second name of another file",
       [] {
         ASSERT_EQ(::unlink("NODE/DIZUR1.BAK"), 0);
         ASSERT_EQ(::link("NODE/SECRET", "NODE/DIZUR1.BAK"), 0);
       },
       os_code::access_denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("NODE/DIZUR1.BAT", "batch");
    folder.write("NODE/SECRET", "secret");
    PosixPlatform run;
    ASSERT_EQ(run.rename_file("NODE/DIZUR1.BAT", "NODE/DIZUR1.BAK"), os_code::success);
    c.put_in_place();
    FileHandle handle = 0;
    EXPECT_EQ(run.open_file("NODE/DIZUR1.BAK", AccessMode::read_only, handle), c.opened);
    if (c.opened == os_code::success) {
      EXPECT_EQ(run.close_file(handle), os_code::success);
    }
    ::unlink("NODE/DIZUR1.BAK");
    ::unlink("NODE/SECRET");
  }
}

// A file with a second name, such as a link planted under the batch file's name to a file
// elsewhere, is another file's name: it is never renamed, so that the run never reads that file as
// its backup.
TEST_F(PosixFiles, AFileWithASecondNameIsNeverRenamed) {
  folder.write("TARGET", "target");
  ASSERT_EQ(::link("TARGET", "DIZUR1.BAT"), 0);
  EXPECT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::access_denied);
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\nTARGET\n");
}

class PosixNodeTurns : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Two platforms of one process take turns as two runs do. A node's names in any spelling share one
// turn; another node's names are not held up by it. A lock that keeps changing, as under
// runs that follow each other, is never taken for stale, and past the wait the run changes
// nothing.
TEST_F(PosixNodeTurns, ASecondRunOfANodeWaitsAndPastTheWaitChangesNothing) {
  folder.write("DIZUR1.BAT", "batch");
  folder.write("DIZUR2.BAT", "other node");
  PosixPlatform first;
  ASSERT_EQ(first.exists("DIZUR1.BAT"), os_code::success);
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\nDIZUR1.LCK/\nDIZUR2.BAT\n");
  std::atomic<bool> done{false};
  std::thread renewing([&] {
    for (int n = 0; !done; ++n) {
      folder.write("DIZUR1.LCK/CLAIM", std::string(n % 7, 'x'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  PosixPlatform other_node;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(other_node.rename_file("DIZUR2.BAT", "DIZUR2.BAK"), os_code::success);
  EXPECT_LT(seconds_since(start), 1.0) << "another node waited";
  other_node.end_turns();
  PosixPlatform second;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.rename_file("dizur1.bat", "DIZUR1.BAK"), os_code::lock_violation);
  EXPECT_GE(seconds_since(start), turn_wait_seconds - 0.1) << "it waited for the turn";
  // Every later call on the node's names fails without waiting again.
  start = std::chrono::steady_clock::now();
  FileHandle handle = 0;
  EXPECT_EQ(second.create_file("DIZUR1.NEW", handle), os_code::lock_violation);
  EXPECT_EQ(second.delete_file("DIZUR1.BAT"), os_code::lock_violation);
  EXPECT_EQ(testing::found(second, "DIZUR1.BAT", SearchScope::any_entry), "code 33");
  EXPECT_LT(seconds_since(start), 1.0);
  done = true;
  renewing.join();
  second.end_turns();
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\nDIZUR1.LCK/\nDIZUR2.BAK\n");
}

// A run that keeps acting renews its turn as it goes, and keeps it for as long as it acts: a
// waiting run never takes it for stale.
TEST_F(PosixNodeTurns, ARunThatKeepsActingKeepsItsTurn) {
  folder.write("DIZUR1.BAT", "batch");
  PosixPlatform first;
  ASSERT_EQ(first.exists("DIZUR1.BAT"), os_code::success);
  std::thread acting([&] {
    const auto start = std::chrono::steady_clock::now();
    while (seconds_since(start) < turn_wait_seconds + 1) {
      EXPECT_EQ(first.exists("DIZUR1.BAT"), os_code::success);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  PosixPlatform second;
  EXPECT_EQ(second.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::lock_violation);
  acting.join();
  EXPECT_EQ(first.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::success);
}

// A run stopped in its turn acts no more once a waiting run has taken the turn over, which it does
// when the lock has stood unchanged long enough.
TEST_F(PosixNodeTurns, AStoppedRunsTurnIsTakenOverAndItActsNoMore) {
  folder.write("DIZUR1.BAT", "batch");
  PosixPlatform first;
  ASSERT_EQ(first.exists("DIZUR1.BAT"), os_code::success);
  PosixPlatform second;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::success);
  EXPECT_GE(seconds_since(start), PosixPlatform::turn_times.stale_after_ms / 1000.0 - 0.1);
  EXPECT_EQ(first.rename_file("DIZUR1.BAK", "DIZUR1.BAT"), os_code::lock_violation);
  first.end_turns();
  second.end_turns();
  EXPECT_EQ(folder.listing(), "DIZUR1.BAK\n");
}

// The first renames the file while the second waits: the second sees the folder as it is once it
// has the turn, and goes on.
TEST_F(PosixNodeTurns, ASecondRunGoesOnOnceTheFirstGivesItsTurnBack) {
  folder.write("DIZUR1.BAT", "batch");
  auto first = std::make_unique<PosixPlatform>();
  ASSERT_EQ(first->exists("DIZUR1.BAT"), os_code::success);
  std::thread lets_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(first->rename_file("dizur1.bat", "DIZUR1.BAK"), os_code::success);
    first.reset();
  });
  PosixPlatform second;
  EXPECT_EQ(second.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::file_not_found);
  lets_go.join();
  EXPECT_EQ(second.exists("dizur1.bak"), os_code::success);
  EXPECT_EQ(content_of(second, "DIZUR1.BAK"), "batch");
}

// A lock that a killed run left, with the claim it had written, stays unchanged, and is taken over.
// Runs that find it stale together never hold the turn at once: each holds it for a while and
// notes when. The last gives it back, claim file and all.
TEST_F(PosixNodeTurns, AStaleTurnIsTakenOverByOneRunAtATime) {
  folder.write("DIZUR1.BAT", "batch");
  ASSERT_EQ(::mkdir("DIZUR1.LCK", 0755), 0);
  folder.write("DIZUR1.LCK/CLAIM", "0000002a00000000000000000000beef");
  using Clock = std::chrono::steady_clock;
  struct Held {
    OsCode code = os_code::general_failure;
    Clock::time_point from, to;
  };
  std::vector<Held> held(3);
  std::vector<std::thread> runs;
  runs.reserve(held.size());
  const auto start = Clock::now();
  for (Held& run : held) {
    runs.emplace_back([&run] {
      PosixPlatform platform;
      run.code = platform.exists("DIZUR1.BAT").code();
      run.from = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      run.to = Clock::now();
    });
  }
  for (std::thread& run : runs) run.join();
  int had_it = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].code != os_code::success) continue;
    ++had_it;
    EXPECT_GE(std::chrono::duration<double>(held[i].from - start).count(),
              PosixPlatform::turn_times.stale_after_ms / 1000.0 - 0.1)
        << "taken over before it was stale";
    for (std::size_t j = 0; j < i; ++j) {
      if (held[j].code != os_code::success) continue;
      EXPECT_TRUE(held[i].to <= held[j].from || held[j].to <= held[i].from)
          << "runs " << i << " and " << j << " held the turn at once";
    }
  }
  EXPECT_GE(had_it, 1) << "nobody took the stale turn over";
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\n");
}

// A dry run only looks: it takes no turn, so it neither waits for a run nor holds one up.
TEST_F(PosixNodeTurns, APlatformThatTakesNoTurnsNeverWaits) {
  folder.write("DIZUR1.BAT", "batch");
  PosixPlatform run;
  ASSERT_EQ(run.exists("DIZUR1.BAT"), os_code::success);
  PosixPlatform looking(NodeTurns::not_taken);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(content_of(looking, "dizur1.bat"), "batch");
  EXPECT_LT(seconds_since(start), 1.0) << "a dry run waited for a turn";
  run.end_turns();
  EXPECT_EQ(folder.listing(), "DIZUR1.BAT\n");
}

// Only a folder is a lock: a link planted under the lock's name, symbolic or hard, is never
// followed, and neither it nor a file there is taken for a turn that will end. The run changes
// nothing, at once.
TEST_F(PosixNodeTurns, WhatIsNoLockFolderUnderTheLocksNameIsLeftAndRefused) {
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a symbolic link to a folder", [] { ASSERT_EQ(::symlink("TARGET", "DIZUR1.LCK"), 0); }},
      {"a hard link to a file", [] { ASSERT_EQ(::link("KEPT", "DIZUR1.LCK"), 0); }},
      {"a file", [&] { folder.write("DIZUR1.LCK", ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::mkdir("TARGET", 0755), 0);
    folder.write("KEPT", "kept");
    folder.write("DIZUR1.BAT", "batch");
    c.plant();
    {
      PosixPlatform platform;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::lock_violation);
      EXPECT_LT(seconds_since(start), 1.0);
    }
    EXPECT_EQ(folder.listing(), "DIZUR1.BAT\nDIZUR1.LCK\nKEPT\nTARGET/\n");
    EXPECT_TRUE(fs::is_empty("TARGET")) << "the link was followed";
    EXPECT_EQ(folder.read("KEPT"), "kept");
    for (const char* name : {"DIZUR1.LCK", "KEPT", "TARGET"}) fs::remove(name);
  }
}

// A turn given back leaves neither the lock folder nor the name it is given back under, deleted
// in place or renamed first, with a claim in it or not, and also where a killed run left a claimed
// lock folder under the name given back.
TEST_F(PosixNodeTurns, AGivenBackTurnLeavesNoLockFolder) {
  for (const bool in_place : {true, false}) {
    for (const bool claimed : {false, true}) {
      for (const bool left_over : {false, true}) {
        SCOPED_TRACE(std::string(in_place ? "in place" : "renamed first") +
                     (claimed ? ", claimed" : "") + (left_over ? ", one left over" : ""));
        if (left_over) {
          ASSERT_EQ(::mkdir("DIZUR1.LC~", 0755), 0);
          folder.write("DIZUR1.LC~/CLAIM", std::string(TurnClaim::length, 'k'));
        }
        PosixNodeLock lock;
        ASSERT_TRUE(lock.name(-1, "DIZUR1.LCK"));
        ASSERT_EQ(lock.make(), NodeLock::Made::made);
        LockLook look;
        ASSERT_EQ(lock.look(look), NodeLock::Seen::present);
        if (claimed) {
          ASSERT_TRUE(lock.write_claim(look, lock.new_claim()));
        }
        lock.delete_in_place(in_place);
        lock.remove();
        EXPECT_EQ(folder.listing(), left_over && in_place ? "DIZUR1.LC~/\n" : "");
        fs::remove_all("DIZUR1.LC~");
      }
    }
  }
}

// As root, the lock folder is given to the folder's owner, who may put something else under its
// name between its making and that change: a folder of root's with files in it, or a file of
// root's. Only the lock folder the run made, an empty folder of root's, changes owner.
TEST_F(PosixNodeTurns, OnlyTheLockFolderTheRunMadeIsGivenAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  constexpr uid_t other_user = 65534;
  const struct {
    const char* what;
    std::function<void()> put_in_place;
    bool given;
  } cases[] = {
      {"the lock folder as made", [] {}, true},
      {"a folder of root's with a file in it",
       [&] {
         ASSERT_EQ(::rmdir("DIZUR1.LCK"), 0);
         ASSERT_EQ(::mkdir("DIZUR1.LCK", 0755), 0);
         folder.write("DIZUR1.LCK/FILE", "root's own");
       },
       false},
      {"a file of root's renamed to it",
       [] {
         ASSERT_EQ(::rmdir("DIZUR1.LCK"), 0);
         ASSERT_EQ(::rename("TARGET", "DIZUR1.LCK"), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("TARGET", "root's own");
    PosixNodeLock lock;
    ASSERT_TRUE(lock.name(-1, "DIZUR1.LCK"));
    ASSERT_EQ(lock.make(), NodeLock::Made::made);
    c.put_in_place();
    lock.give_owner(other_user, other_user);
    struct stat status;
    ASSERT_EQ(::stat("DIZUR1.LCK", &status), 0);
    EXPECT_EQ(status.st_uid, c.given ? other_user : 0);
    fs::remove_all("DIZUR1.LCK");
    fs::remove("TARGET");
  }
}

// As root, a claim file is given the lock folder's owner, so that the folder's owner may claim the
// turn again; a file of another length, such as a log of root's that the owner put there, is not
// a claim file and stays root's. What a claim writes over is the same on every system
// (node_lock_contract_test.cpp).
TEST_F(PosixNodeTurns, AClaimFileTakesTheLockFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const struct {
    const char* what;
    std::string content;
    bool claimed;
  } cases[] = {
      {"an empty claim file", "", true},
      {"another run's claim", std::string(TurnClaim::length, '0'), true},
      {"a log of root's", "{\"node_suffix\": \"1\", \"caller_line\": \"RUN _NMBR_= 5551234\"}\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PosixNodeLock lock;
    ASSERT_TRUE(lock.name(-1, "DIZUR1.LCK"));
    ASSERT_EQ(lock.make(), NodeLock::Made::made);
    folder.write("DIZUR1.LCK/CLAIM", c.content);
    ASSERT_EQ(::chmod("DIZUR1.LCK/CLAIM", 0600), 0);
    ASSERT_EQ(::chown("DIZUR1.LCK", 65534, 65534), 0);  // given to the folder's owner
    LockLook look;
    ASSERT_EQ(lock.look(look), NodeLock::Seen::present);
    EXPECT_EQ(lock.write_claim(look, lock.new_claim()), c.claimed);
    struct stat status;
    ASSERT_EQ(::stat("DIZUR1.LCK/CLAIM", &status), 0);
    EXPECT_EQ(status.st_uid, c.claimed ? 65534u : 0u);
    fs::remove_all("DIZUR1.LCK");
  }
}

// A run under a mask that takes its own access away (0777) leaves its lock folder, and the claim
// file in it, closed even to its own user. The next run of that user, which a killed run's lock
// folder would keep waiting for ever, gives them back the owner's access, takes the turn over
// within the wait, and gives it back whole.
TEST_F(PosixNodeTurns, ALockLeftClosedToItsOwnUserIsTakenOverByItsNextRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user for whom permissions count";
  constexpr uid_t user = 65534;
  const struct {
    const char* what;
    mode_t lock_mode;
    const char* claim;  // nullptr for no claim file
  } cases[] = {
      {"a lock folder of mode 000", 0, nullptr},
      {"an empty claim file of mode 000", 0700, ""},
      {"a claimed lock folder and its claim file, both of mode 000", 0,
       "0123456789abcdef0123456789abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct stat status;
    ASSERT_EQ(::mkdir("NODE", 0755), 0);
    folder.write("NODE/DIZUR1.BAT", "batch");
    ASSERT_EQ(::mkdir("NODE/DIZUR1.LCK", 0700), 0);
    if (c.claim != nullptr) {
      folder.write("NODE/DIZUR1.LCK/CLAIM", c.claim);
      ASSERT_EQ(::chmod("NODE/DIZUR1.LCK/CLAIM", 0), 0);
    }
    ASSERT_EQ(::chmod("NODE/DIZUR1.LCK", c.lock_mode), 0);
    for (const char* name :
         {"NODE", "NODE/DIZUR1.BAT", "NODE/DIZUR1.LCK", "NODE/DIZUR1.LCK/CLAIM"}) {
      if (::lstat(name, &status) == 0) {
        ASSERT_EQ(::lchown(name, user, user), 0);
      }
    }
    const int renamed = in_child([&] {
      if (::chdir("NODE") != 0 || !become_nobody()) return 2;
      PosixPlatform run;
      const bool done = run.rename_file("DIZUR1.BAT", "DIZUR1.BAK") == os_code::success;
      run.end_turns();
      return done ? 0 : 1;
    });
    EXPECT_EQ(renamed, 0) << "the run was kept out of its own lock";
    std::string left;
    for (const fs::directory_entry& entry : fs::directory_iterator("NODE")) {
      left += entry.path().filename().string() + "\n";
    }
    EXPECT_EQ(left, "DIZUR1.BAK\n");
    fs::remove_all("NODE");
  }
}

}  // namespace
}  // namespace cid

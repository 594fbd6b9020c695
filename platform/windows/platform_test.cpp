// What only the Windows layer has: Win32's reasons as the home platform's codes, file attributes,
// the system's sharing modes and the wait for a file another program holds, devices and pipes
// under a name, a node's turns between runs, and the process host. What every platform keeps is in
// platform_contract_test.cpp.
#include "platform/windows/platform.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/held_files.h"
#include "platform/windows/node_lock.h"
#include "platform/windows/process_host.h"
#include "testing/platform_calls.h"
#include "testing/scratch_folder.h"

namespace cid {
namespace {

using testing::ScratchFolder;

TEST(OsCodeFromWin32, KeepsTheHomeCodesAndNoCodeAbove33PassesForOne) {
  EXPECT_EQ(os_code_from_win32(ERROR_SHARING_VIOLATION), os_code::sharing_violation);
  // Win32 gave 14 a meaning the home platform left reserved.
  EXPECT_EQ(os_code_from_win32(ERROR_OUTOFMEMORY), os_code::insufficient_memory);
  EXPECT_EQ(os_code_from_win32(ERROR_NOT_SUPPORTED), OsCode{ERROR_NOT_SUPPORTED});
  EXPECT_EQ(os_code_from_win32(0x10000), OsCode{std::numeric_limits<std::uint16_t>::max()});
}

class WindowsFiles : public ::testing::Test {
 protected:
  ScratchFolder folder;
  WindowsPlatform platform;

  OsOutcome open_and_close(std::string_view name, AccessMode mode) {
    FileHandle handle = 0;
    const OsOutcome code = platform.open_file(name, mode, handle);
    if (code == os_code::success) {
      EXPECT_EQ(platform.close_file(handle), os_code::success);
    }
    return code;
  }

  OsOutcome create_and_close(std::string_view name) {
    FileHandle handle = 0;
    const OsOutcome code = platform.create_file(name, handle);
    if (code == os_code::success) {
      EXPECT_EQ(platform.close_file(handle), os_code::success);
    }
    return code;
  }

  std::string found(std::string_view pattern, SearchScope scope) {
    return testing::found(platform, pattern, scope);
  }

  static void set_attributes(const char* name, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesA(name, attributes)) << name;
  }
};

TEST_F(WindowsFiles, AFailingCallGivesTheHomePlatformsReason) {
  folder.write("READONLY.TXT", "read only");
  set_attributes("READONLY.TXT", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(::CreateDirectoryA("DIR", nullptr));

  // Wine run by root lets a read-only file be written, so only its deletion is tried here.
  const struct {
    const char* what;
    std::function<OsOutcome()> call;
    OsCode code;
  } cases[] = {
      {"open a missing file", [&] { return open_and_close("MISSING.TXT", AccessMode::read_only); },
       os_code::file_not_found},
      {"open in a missing folder",
       [&] { return open_and_close("NOPE\\A.TXT", AccessMode::read_only); },
       os_code::path_not_found},
      {"create in a missing folder", [&] { return create_and_close("NOPE/A.TXT"); },
       os_code::path_not_found},
      {"a name the system cannot take", [&] { return create_and_close("A<B>.TXT"); },
       os_code::path_not_found},
      {"a name too long", [&] { return create_and_close(std::string(300, 'L')); },
       os_code::path_not_found},
      {"delete a read-only file", [&] { return platform.delete_file("READONLY.TXT"); },
       os_code::access_denied},
      {"open a folder", [&] { return open_and_close("DIR", AccessMode::read_only); },
       os_code::access_denied},
      {"create over a folder", [&] { return create_and_close("dir"); }, os_code::access_denied},
      {"delete a folder", [&] { return platform.delete_file("DIR"); }, os_code::access_denied},
      {"delete a missing file", [&] { return platform.delete_file("MISSING.TXT"); },
       os_code::file_not_found},
      {"a missing name", [&] { return platform.exists("MISSING.TXT"); }, os_code::file_not_found},
      {"a name in a missing folder", [&] { return platform.exists("NOPE\\A.TXT"); },
       os_code::path_not_found},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "DIR/\nREADONLY.TXT\n");
  EXPECT_EQ(folder.read("READONLY.TXT"), "read only");
}

// A handle of the test's own, as another program holds a file: opened with the sharing given, and
// closed after `release_after` (never, when empty) or when the holder goes.
class FileHolder {
 public:
  FileHolder(const char* name, DWORD sharing,
             std::optional<std::chrono::milliseconds> release_after)
      : file_(::CreateFileA(name, GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << name;
    if (release_after) {
      releaser_ = std::thread([this, wait = *release_after] {
        std::this_thread::sleep_for(wait);
        release();
      });
    }
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  ~FileHolder() {
    if (releaser_.joinable()) releaser_.join();
    release();
  }

 private:
  void release() {
    const HANDLE file = file_.exchange(INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }

  std::atomic<HANDLE> file_;
  std::thread releaser_;
};

// A file that another program holds for a moment is waited for: a call that meets it while it is
// held, and that is released 200 ms later, does its work. One that stays held fails as the system
// refused it, and the file stays as it was.
TEST_F(WindowsFiles, WaitsForAFileThatAnotherProgramHoldsForAMoment) {
  constexpr DWORD no_sharing = 0;
  constexpr DWORD all_but_deletion = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const struct {
    const char* what;
    DWORD sharing;
    std::function<OsOutcome()> call;
    const char* listing_after;  // when the call did its work
  } cases[] = {
      {"read", no_sharing, [&] { return open_and_close("HELD.TXT", AccessMode::read_only); },
       "HELD.TXT\n"},
      {"write", FILE_SHARE_READ, [&] { return open_and_close("held.txt", AccessMode::write_only); },
       "HELD.TXT\n"},
      {"create", FILE_SHARE_READ, [&] { return create_and_close("HELD.TXT"); }, "HELD.TXT\n"},
      {"delete", all_but_deletion, [&] { return platform.delete_file("HELD.TXT"); }, ""},
      {"rename", all_but_deletion, [&] { return platform.rename_file("HELD.TXT", "NEW.TXT"); },
       "NEW.TXT\n"},
  };
  for (const auto& c : cases) {
    for (const bool released : {true, false}) {
      SCOPED_TRACE(std::string(c.what) +
                   (released ? ", released after 200 ms" : ", never released"));
      folder.write("HELD.TXT", "held");
      {
        const FileHolder holder(
            "HELD.TXT", c.sharing,
            released ? std::optional(std::chrono::milliseconds(200)) : std::nullopt);
        EXPECT_EQ(c.call(), released ? os_code::success : os_code::sharing_violation);
      }
      platform.end_turns();
      EXPECT_EQ(folder.listing(), released ? c.listing_after : "HELD.TXT\n");
      if (!released) {
        EXPECT_EQ(folder.read("HELD.TXT"), "held");
      }
      for (const char* name : {"HELD.TXT", "NEW.TXT"}) ::DeleteFileA(name);
    }
  }
}

// A file deleted while another program still has it open keeps its name and refuses every open
// until that program closes it, which the system reports as access denied; only the status of
// the system's core tells it from a right the user lacks. Wine drops such a file's name at once,
// so each call here fails as the system's calls fail on that status.
TEST(HeldFiles, WaitsForAFileBeingDeletedOrHeldButNotForARefusal) {
  const struct {
    const char* what;
    NTSTATUS status;
    bool waited_for;
  } cases[] = {
      {"held without the sharing asked for", static_cast<NTSTATUS>(0xC0000043), true},
      {"a locked range", static_cast<NTSTATUS>(0xC0000054), true},
      {"deleted while open", static_cast<NTSTATUS>(0xC0000056), true},
      {"a right the user lacks", static_cast<NTSTATUS>(0xC0000022), false},
      {"a read-only file", static_cast<NTSTATUS>(0xC0000121), false},
      {"a folder", static_cast<NTSTATUS>(0xC00000BA), false},
      {"a missing file", static_cast<NTSTATUS>(0xC0000034), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DWORD error = ::RtlNtStatusToDosError(c.status);
    const auto released = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int tries = 0;
    const bool done = HeldFileWait().retrying([&] {
      ++tries;
      if (std::chrono::steady_clock::now() >= released) return true;
      ::SetLastError(::RtlNtStatusToDosError(c.status));
      return false;
    });
    EXPECT_EQ(done, c.waited_for);
    if (c.waited_for) {
      EXPECT_GT(tries, 1);
    } else {
      EXPECT_EQ(tries, 1);
      EXPECT_EQ(::GetLastError(), error) << "the call's own reason";
    }
  }
  // One that never ends being deleted is given up, with its reason, and the next system call of
  // the same platform call finds the whole wait spent: it is tried once.
  const auto being_deleted = [](int& tries) {
    return [&tries] {
      ++tries;
      ::SetLastError(::RtlNtStatusToDosError(static_cast<NTSTATUS>(0xC0000056)));
      return false;
    };
  };
  HeldFileWait wait;
  int first_tries = 0;
  EXPECT_FALSE(wait.retrying(being_deleted(first_tries)));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_GT(first_tries, 1);
  int second_tries = 0;
  EXPECT_FALSE(wait.retrying(being_deleted(second_tries)));
  EXPECT_EQ(second_tries, 1);
}

TEST_F(WindowsFiles, OpensInTheHomePlatformsDefaultSharing) {
  folder.write("A.TXT", "a");
  FileHandle handle = 0;
  ASSERT_EQ(platform.open_file("A.TXT", AccessMode::read_only, handle), os_code::success);
  // Others may read and write the file meanwhile, but neither delete nor rename it.
  const HANDLE other =
      ::CreateFileA("A.TXT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  EXPECT_FALSE(::DeleteFileA("A.TXT"));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(::MoveFileA("A.TXT", "B.TXT"));
  EXPECT_EQ(platform.close_file(handle), os_code::success);
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "A.TXT\n");
}

TEST_F(WindowsFiles, RefusesDevicesAndPipesWithoutWaitingOnThem) {
  const std::string pipe_name =
      "\\\\.\\pipe\\cidfilter-test-" + std::to_string(::GetCurrentProcessId());
  // Pipes that no one ever writes to: reading one would wait for ever. Each open takes one.
  std::vector<HANDLE> pipes;
  for (int i = 0; i < 3; ++i) {
    pipes.push_back(::CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                       PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr));
    ASSERT_NE(pipes.back(), INVALID_HANDLE_VALUE);
  }
  for (const std::string& name : {std::string("NUL"), std::string("nul"), pipe_name}) {
    EXPECT_EQ(open_and_close(name, AccessMode::read_only), os_code::access_denied) << name;
    EXPECT_EQ(open_and_close(name, AccessMode::write_only), os_code::access_denied) << name;
    EXPECT_EQ(create_and_close(name), os_code::access_denied) << name;
  }
  for (const HANDLE pipe : pipes) ::CloseHandle(pipe);
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "");
}

TEST_F(WindowsFiles, GivesOutNoMoreHandlesThanItKeepsAndRefusesOthers) {
  std::vector<FileHandle> handles(WindowsPlatform::max_open_files);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const char name[] = {'F', static_cast<char>('0' + i), '\0'};
    ASSERT_EQ(platform.create_file(name, handles[i]), os_code::success);
  }
  FileHandle one_more = 0;
  EXPECT_EQ(platform.create_file("MORE", one_more), os_code::too_many_open_files);
  EXPECT_FALSE(folder.exists("MORE"));

  char buffer[1];
  std::size_t transferred = 0;
  const auto foreign = reinterpret_cast<FileHandle>(::GetCurrentProcess());
  EXPECT_EQ(platform.read_file(foreign, buffer, transferred), os_code::invalid_handle);
  EXPECT_EQ(platform.close_file(foreign), os_code::invalid_handle);
  const FileHandle closed = handles.back();
  ASSERT_EQ(platform.close_file(closed), os_code::success);
  EXPECT_EQ(platform.write_file(closed, std::string_view("x"), transferred),
            os_code::invalid_handle);
  EXPECT_EQ(platform.set_position(closed, 0), os_code::invalid_handle);
  EXPECT_EQ(platform.truncate_file(closed), os_code::invalid_handle);
  EXPECT_EQ(platform.close_file(closed), os_code::invalid_handle);
  // The freed slot takes a file again.
  EXPECT_EQ(create_and_close("MORE"), os_code::success);
  for (std::size_t i = 0; i + 1 < handles.size(); ++i) {
    EXPECT_EQ(platform.close_file(handles[i]), os_code::success);
  }
}

TEST_F(WindowsFiles, SearchesMatchNamesAsOnEveryPlatformAndSkipHiddenAndSystemFiles) {
  for (const char* name : {"A.TXT", "HIDDEN.TXT", "SYSTEM.TXT", "README", "LONGER.TEXT"}) {
    folder.write(name, "");
  }
  set_attributes("HIDDEN.TXT", FILE_ATTRIBUTE_HIDDEN);
  set_attributes("SYSTEM.TXT", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(::CreateDirectoryA("DIR.TXT", nullptr));

  const auto ordinary = SearchScope::ordinary_files;
  const auto any = SearchScope::any_entry;
  const struct {
    const char* pattern;
    SearchScope scope;
    const char* names;
  } cases[] = {
      {"*.TXT", ordinary, "A.TXT\n"},
      {"*.txt", any, "A.TXT\nDIR.TXT\nHIDDEN.TXT\nSYSTEM.TXT\n"},
      {"HIDDEN.TXT", ordinary, "code 2"},
      {"hidden.txt", any, "HIDDEN.TXT\n"},
      // The system's own matching would give every name for "*" and LONGER.TEXT for "*.TEX?".
      {"*", any, "README\n"},
      {"*.TEX", any, "code 2"},
      {"*.*", ordinary, "A.TXT\nLONGER.TEXT\nREADME\n"},
  };
  for (const auto& c : cases) {
    platform.end_turns();  // a name's search took its turn, whose lock folder "*" would show
    EXPECT_EQ(found(c.pattern, c.scope), c.names)
        << c.pattern << (c.scope == ordinary ? " (ordinary files)" : " (any entry)");
  }
}

TEST_F(WindowsFiles, RenamesNoEntryOntoItselfInAnotherSpelling) {
  folder.write("A.TXT", "a");
  EXPECT_EQ(platform.rename_file("A.TXT", "a.txt"), os_code::access_denied);
  EXPECT_EQ(platform.rename_file("a.txt", "B.TXT"), os_code::success);
  platform.end_turns();
  EXPECT_EQ(folder.listing(), "B.TXT\n");
}

// Each other run is another thread.
template <class Call>
auto in_another_thread(Call call) {
  decltype(call()) result{};
  std::thread([&] { result = call(); }).join();
  return result;
}

struct TimedCode {
  OsCode code = os_code::success;
  double seconds = 0;
};

TimedCode timed(const std::function<OsOutcome()>& call) {
  const auto start = std::chrono::steady_clock::now();
  const OsCode code = call().code();
  return {code, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// A node's names, in any spelling and under any path to their folder, share one turn, which
// another node's names do not wait for. A lock folder that keeps changing, as under runs that
// follow each other, is waited for once; one left unchanged is taken over.
TEST_F(WindowsFiles, ANodesNamesAreTouchedByOnePlatformAtATime) {
  ASSERT_TRUE(::CreateDirectoryA("SUB", nullptr));
  folder.write("SUB\\DIZUR1.BAT", "a");
  folder.write("SUB\\DIZUR2.BAT", "b");
  std::string same_folder_otherwise = folder.path() + "/sub/";
  ::CharLowerBuffA(same_folder_otherwise.data(), static_cast<DWORD>(same_folder_otherwise.size()));

  auto holder = std::make_unique<WindowsPlatform>();
  ASSERT_EQ(holder->exists("SUB\\DIZUR1.BAT"), os_code::success);
  EXPECT_TRUE(folder.exists("SUB\\DIZUR1.LCK"));
  std::atomic<bool> renewing{true};
  std::thread renewer([&] {
    for (int n = 0; renewing; ++n) {
      folder.write("SUB\\DIZUR1.LCK\\CLAIM", std::string(n % 5, 'x'));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto refused = in_another_thread([&] {
    WindowsPlatform other;
    FileHandle handle = 0;
    return std::vector<TimedCode>{
        timed([&] { return other.exists(same_folder_otherwise + "dizur1.bat"); }),
        timed([&] { return other.create_file("SUB/DIZUR1.NEW", handle); }),
        timed([&] { return other.exists("SUB\\DIZUR2.BAT"); }),  // another node
    };
  });
  renewing = false;
  renewer.join();
  EXPECT_EQ(refused[0].code, os_code::lock_violation);
  EXPECT_GE(refused[0].seconds, 4.5) << "waits for the turn";
  EXPECT_EQ(refused[1].code, os_code::lock_violation);
  EXPECT_LT(refused[1].seconds, 1.0) << "waits once, not for every call";
  EXPECT_EQ(refused[2].code, os_code::success);
  EXPECT_LT(refused[2].seconds, 1.0) << "another node waited";
  EXPECT_FALSE(folder.exists("SUB\\DIZUR1.NEW"));

  holder.reset();  // its lock folder was claimed by the renewer: left as it is
  ASSERT_TRUE(::DeleteFileA("SUB\\DIZUR1.LCK\\CLAIM"));
  ASSERT_TRUE(::RemoveDirectoryA("SUB\\DIZUR1.LCK"));
  const TimedCode after_release = in_another_thread([] {
    WindowsPlatform next;
    return timed([&] { return next.exists("SUB\\DIZUR1.BAT"); });
  });
  EXPECT_EQ(after_release.code, os_code::success);
  EXPECT_LT(after_release.seconds, 1.0);
  EXPECT_FALSE(folder.exists("SUB\\DIZUR1.LCK")) << "given back";

  // A run that ended without giving its turn back, as a killed one does, leaves it to the next.
  ASSERT_TRUE(::CreateDirectoryA("SUB\\DIZUR1.LCK", nullptr));
  const TimedCode after_kill = in_another_thread([] {
    WindowsPlatform next;
    return timed([&] { return next.exists("SUB\\DIZUR1.BAT"); });
  });
  EXPECT_EQ(after_kill.code, os_code::success) << "the stale turn was taken over, within the wait";
  EXPECT_FALSE(folder.exists("SUB\\DIZUR1.LCK"));
}

// A second name of another file, planted under the lock folder's name, is no turn left by a killed
// run: the file it names stays as it was, and the run changes nothing, at once.
TEST_F(WindowsFiles, AHardLinkUnderTheLocksNameIsNeverClaimed) {
  folder.write("TARGET", "kept");
  folder.write("DIZUR1.BAT", "batch");
  ASSERT_TRUE(::CreateHardLinkA("DIZUR1.LCK", "TARGET", nullptr));
  const TimedCode renamed = timed([&] { return platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"); });
  EXPECT_EQ(renamed.code, os_code::lock_violation);
  EXPECT_LT(renamed.seconds, 1.0);
  EXPECT_EQ(folder.read("TARGET"), "kept");
  EXPECT_TRUE(folder.exists("DIZUR1.BAT"));
  EXPECT_FALSE(folder.exists("DIZUR1.BAK"));
}

// A file with a second name, such as a link planted under the batch file's name to a file
// elsewhere, is another file's name: it is never renamed, so that the run never reads that file as
// its backup.
TEST_F(WindowsFiles, AFileWithASecondNameIsNeverRenamed) {
  folder.write("TARGET", "target");
  ASSERT_TRUE(::CreateHardLinkA("DIZUR1.BAT", "TARGET", nullptr));
  EXPECT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::access_denied);
  EXPECT_TRUE(folder.exists("DIZUR1.BAT"));
  EXPECT_FALSE(folder.exists("DIZUR1.BAK"));
}

// Nor is it written: opened for writing, or made again under its name, it is refused, and the file
// it names keeps what it holds.
TEST_F(WindowsFiles, AFileWithASecondNameIsNeverWritten) {
  folder.write("TARGET", "target");
  ASSERT_TRUE(::CreateHardLinkA("DIZUR1.BAT", "TARGET", nullptr));
  EXPECT_EQ(testing::open_code(platform, "DIZUR1.BAT", AccessMode::write_only),
            os_code::access_denied);
  EXPECT_EQ(testing::create_with(platform, "DIZUR1.BAT", "written"), os_code::access_denied);
  EXPECT_EQ(folder.read("TARGET"), "target");
}

TEST(CommandTailOf, IsTheRawTextAfterTheProgramName) {
  const std::string long_tail = " " + std::string(200, 'x');
  const struct {
    std::string command_line;
    std::string tail;
  } cases[] = {
      {"cidfilter", ""},
      {"cidfilter S", " S"},
      {"cidfilter\tS ", "\tS "},
      {"\"C:\\NODE 1\\cidfilter.exe\"   s", "   s"},
      {"\"C:\\cidfilter.exe\"S", "S"},
      {"\"C:\\NODE 1\\cidfilter.exe S", ""},  // no closing quote: all of it is the name
      {"cidfilter \"S\"", " \"S\""},
      {"cidfilter" + long_tail, long_tail.substr(0, 127)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command_tail_of(c.command_line), c.tail) << c.command_line;
  }
}

TEST(WindowsProcessHost, GivesTheEnvironmentEntriesInAnyOrderAndNothingPastTheLast) {
  ASSERT_TRUE(::SetEnvironmentVariableA("CIDFILTER_HOST_TEST", "a b=c"));
  WindowsProcessHost host(0, nullptr);
  std::vector<std::string> in_order;
  while (const auto entry = host.environment_entry(in_order.size())) in_order.emplace_back(*entry);
  EXPECT_NE(std::find(in_order.begin(), in_order.end(), "CIDFILTER_HOST_TEST=a b=c"),
            in_order.end());
  EXPECT_FALSE(host.environment_entry(in_order.size() + 5).has_value());
  for (std::size_t index = in_order.size(); index-- > 0;) {
    const auto entry = host.environment_entry(index);
    ASSERT_TRUE(entry.has_value()) << index;
    EXPECT_EQ(*entry, in_order[index]) << index;
  }
  ::SetEnvironmentVariableA("CIDFILTER_HOST_TEST", nullptr);
}

TEST(WindowsProcessHost, WithoutAConsoleShowsTheMessageOnStandardError) {
  const HANDLE console =
      ::CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    ::CloseHandle(console);
    GTEST_SKIP() << "the tests run on a console, where the message goes instead";
  }
  EXPECT_EXIT(
      {
        WindowsProcessHost host(0, nullptr);
        host.write_display("Error 241 at pgm-ctr: 7");
        host.exit_process(3);
      },
      ::testing::ExitedWithCode(3), "^Error 241 at pgm-ctr: 7\n$");
}

}  // namespace
}  // namespace cid

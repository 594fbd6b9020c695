#include "support/platform_windows.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/process_host.h"
#include "support/testing/platform_calls.h"
#include "support/testing/scratch_folder.h"

namespace cid {
namespace {

using testing::ScratchFolder;

TEST(OsCodeFromWin32, PassesTheHomeCodesAndMapsTheOthersThatMatter) {
  for (unsigned long code = 0; code <= 33; ++code) {
    if (code == 14) continue;
    EXPECT_EQ(os_code_from_win32(code), code);
  }
  const struct {
    unsigned long error;
    OsCode code;
  } table[] = {
      {ERROR_OUTOFMEMORY, 8},
      {ERROR_FILE_EXISTS, 5},
      {ERROR_ALREADY_EXISTS, 5},
      {ERROR_DISK_FULL, 5},
      {ERROR_HANDLE_DISK_FULL, 5},
      {ERROR_INVALID_NAME, 3},
      {ERROR_BAD_PATHNAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_DIRECTORY, 3},
      {ERROR_BAD_NETPATH, 3},
      {ERROR_NETNAME_DELETED, 21},
      {ERROR_INVALID_PARAMETER, 1},
      {ERROR_IO_DEVICE, 31},
      {ERROR_CANT_ACCESS_FILE, 5},
      {ERROR_USER_MAPPED_FILE, 32},
      {ERROR_NO_SYSTEM_RESOURCES, 8},
      // Any other code stays above 33, where the translation gives a file access error.
      {ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
      {0x10000, std::numeric_limits<OsCode>::max()},
  };
  for (const auto& row : table) {
    EXPECT_EQ(os_code_from_win32(row.error), row.code) << "Win32 code " << row.error;
  }
}

TEST(CommandTailOf, IsTheRawTextAfterTheProgramName) {
  // 201 characters, of which the tail keeps 127: the blank and 126 times x.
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
  // The name ends at a blank, a tab or its closing quote, and the tail starts right there with its
  // separators kept.
  for (const auto& c : cases) {
    EXPECT_EQ(command_tail_of(c.command_line), c.tail) << c.command_line;
  }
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
        system_process_host().write_display("Error 241 at pgm-ctr: 7");
        system_process_host().exit_process(3);
      },
      ::testing::ExitedWithCode(3), "^Error 241 at pgm-ctr: 7\n$");
}

class WindowsFiles : public ::testing::Test {
 protected:
  ScratchFolder folder;
  Platform& platform = system_platform();

  OsCode open_and_close(std::string_view name, AccessMode mode) {
    FileHandle handle = 0;
    const OsCode code = platform.open_file(name, mode, handle);
    if (code == os_code::success) platform.close_file(handle);
    return code;
  }

  OsCode create_with(std::string_view name, std::string_view content) {
    return testing::create_with(platform, name, content);
  }

  // Names come back one to a line, a failure as "code N". The qualification is needed: a plain
  // found in here would be this method calling itself.
  std::string found(std::string_view pattern, SearchScope scope) {
    return testing::found(platform, pattern, scope);
  }

  // A failed ASSERT leaves just this helper, not the test that called it, so the test goes on
  // after the failure is recorded.
  static void set_attributes(const char* name, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesA(name, attributes)) << name;
  }
};

TEST_F(WindowsFiles, FindsOrdinaryFilesOnlyUnlessAskedForEveryEntry) {
  for (const char* name : {"A.TXT", "HIDDEN.TXT", "SYSTEM.TXT", "README"}) folder.write(name, "");
  set_attributes("HIDDEN.TXT", FILE_ATTRIBUTE_HIDDEN);
  set_attributes("SYSTEM.TXT", FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(::CreateDirectoryA("DIR.TXT", nullptr));
  ASSERT_TRUE(::CreateDirectoryA("EMPTY", nullptr));

  const auto ordinary = SearchScope::ordinary_files;
  const auto any = SearchScope::any_entry;
  const struct {
    const char* pattern;
    SearchScope scope;
    const char* names;
  } cases[] = {
      {"*.TXT", ordinary, "A.TXT\n"},
      {"*.txt", any, "A.TXT\nDIR.TXT\nHIDDEN.TXT\nSYSTEM.TXT\n"},
      {"?.TXT", ordinary, "A.TXT\n"},
      {"a.txt", ordinary, "A.TXT\n"},
      {"HIDDEN.TXT", ordinary, "code 2"},
      {"DIR.TXT", ordinary, "code 2"},
      {"dir.txt", any, "DIR.TXT\n"},
      {"*.NONE", any, "code 2"},
      // "." and ".." of a folder are not its entries.
      {"EMPTY\\*.*", any, "code 2"},
      {"NOPE\\*.*", any, "code 3"},
      {"NOPE/A.TXT", any, "code 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.pattern, c.scope), c.names)
        << c.pattern << (c.scope == ordinary ? " (ordinary files)" : " (any entry)");
  }
}

TEST_F(WindowsFiles, NamesReachTheSameFileInAnyLetterCase) {
  folder.write("Mixed.Txt", "old content");
  EXPECT_EQ(create_with("MIXED.TXT", "new"), os_code::success);
  EXPECT_EQ(folder.listing(), "Mixed.Txt\n");  // emptied under its own spelling
  EXPECT_EQ(folder.read("Mixed.Txt"), "new");
  EXPECT_EQ(open_and_close("mixed.TXT", AccessMode::read_only), os_code::success);
  EXPECT_EQ(platform.delete_file("mIXED.tXT"), os_code::success);
  EXPECT_EQ(folder.listing(), "");
}

TEST_F(WindowsFiles, RenamesWithoutEverReplacing) {
  folder.write("A.TXT", "a");
  folder.write("B.TXT", "b");
  const struct {
    const char* what;
    const char* old_name;
    const char* new_name;
    OsCode code;
  } cases[] = {
      {"the new name exists", "A.TXT", "B.TXT", os_code::access_denied},
      {"the new name exists in another case", "A.TXT", "b.txt", os_code::access_denied},
      {"the old name is missing", "MISSING.TXT", "NEW.TXT", os_code::file_not_found},
      {"the old name is missing, the new one exists", "MISSING.TXT", "B.TXT",
       os_code::file_not_found},
      {"into a missing folder", "A.TXT", "NOPE\\A.TXT", os_code::path_not_found},
  };
  const std::string before = folder.listing();
  for (const auto& c : cases) {
    EXPECT_EQ(platform.rename_file(c.old_name, c.new_name), c.code) << c.what;
    EXPECT_EQ(folder.listing(), before) << c.what;
  }
  EXPECT_EQ(folder.read("B.TXT"), "b");
  EXPECT_EQ(platform.rename_file("a.txt", "C.TXT"), os_code::success);
  EXPECT_EQ(folder.listing(), "B.TXT\nC.TXT\n");
}

TEST_F(WindowsFiles, ARefusedFileGivesTheReasonOfTheHomePlatform) {
  folder.write("LOCKED.TXT", "locked");
  folder.write("READONLY.TXT", "read only");
  set_attributes("READONLY.TXT", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(::CreateDirectoryA("DIR", nullptr));
  // Held open without sharing, as another program may hold a file.
  const HANDLE held = ::CreateFileA("LOCKED.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // Wine run by root lets a read-only file be written, so only its deletion is tried here.
  const struct {
    const char* what;
    std::function<OsCode()> call;
    OsCode code;
  } cases[] = {
      {"read a held file", [&] { return open_and_close("LOCKED.TXT", AccessMode::read_only); },
       os_code::sharing_violation},
      {"write a held file", [&] { return open_and_close("locked.txt", AccessMode::write_only); },
       os_code::sharing_violation},
      {"delete a held file", [&] { return platform.delete_file("LOCKED.TXT"); },
       os_code::sharing_violation},
      {"rename a held file", [&] { return platform.rename_file("LOCKED.TXT", "NEW.TXT"); },
       os_code::sharing_violation},
      {"delete a read-only file", [&] { return platform.delete_file("READONLY.TXT"); },
       os_code::access_denied},
      {"open a folder", [&] { return open_and_close("DIR", AccessMode::read_only); },
       os_code::access_denied},
      {"delete a folder", [&] { return platform.delete_file("DIR"); }, os_code::access_denied},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  ::CloseHandle(held);
  EXPECT_EQ(folder.read("LOCKED.TXT"), "locked");
  EXPECT_EQ(folder.read("READONLY.TXT"), "read only");
  EXPECT_EQ(open_and_close("READONLY.TXT", AccessMode::read_only), os_code::success);
}

TEST_F(WindowsFiles, RefusesHandlesItDidNotGiveOut) {
  char buffer[1];
  std::size_t transferred = 0;
  const auto foreign = reinterpret_cast<FileHandle>(::GetCurrentProcess());
  EXPECT_EQ(platform.read_file(foreign, buffer, transferred), os_code::invalid_handle);
  EXPECT_EQ(platform.close_file(foreign), os_code::invalid_handle);

  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("A.TXT", handle), os_code::success);
  ASSERT_EQ(platform.close_file(handle), os_code::success);
  EXPECT_EQ(platform.write_file(handle, std::string_view("x"), transferred),
            os_code::invalid_handle);
  EXPECT_EQ(platform.set_position(handle, 0), os_code::invalid_handle);
  EXPECT_EQ(platform.truncate_file(handle), os_code::invalid_handle);
  EXPECT_EQ(platform.close_file(handle), os_code::invalid_handle);
}

}  // namespace
}  // namespace cid

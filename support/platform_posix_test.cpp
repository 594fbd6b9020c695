#include "support/platform_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/testing/platform_calls.h"
#include "support/testing/scratch_folder.h"

namespace cid {
namespace {

using testing::ScratchFolder;

TEST(OsCodeFromErrno, GivesTheHomePlatformsCodeForEachReason) {
  const struct {
    int error;
    OsCode code;
  } table[] = {
      {ENOENT, 2},  {ENOTDIR, 3},    {ENAMETOOLONG, 3}, {EMFILE, 4},     {ENFILE, 4}, {EACCES, 5},
      {EPERM, 5},   {EISDIR, 5},     {EEXIST, 5},       {ELOOP, 5},      {ENOSPC, 5}, {EDQUOT, 5},
      {EMLINK, 5},  {EBADF, 6},      {ENOMEM, 8},       {EXDEV, 17},     {EROFS, 19}, {ENODEV, 20},
      {ENXIO, 21},  {ETIMEDOUT, 21}, {ESPIPE, 25},      {EIO, 31},       {EBUSY, 32}, {ETXTBSY, 32},
      {EAGAIN, 33}, {EINVAL, 1},     {EPROTO, 31},      {EOVERFLOW, 31},
  };
  for (const auto& row : table) {
    EXPECT_EQ(os_code_from_errno(row.error), row.code) << "errno " << row.error;
  }
}

class PosixFiles : public ::testing::Test {
 protected:
  ScratchFolder folder;
  Platform& platform = system_platform();

  // The whole content of a file, read through the platform; empty when it cannot be opened.
  std::string read_through_platform(std::string_view name, OsCode* code = nullptr) {
    FileHandle handle = 0;
    const OsCode opened = platform.open_file(name, AccessMode::read_only, handle);
    if (code != nullptr) *code = opened;
    if (opened != os_code::success) return "";
    std::string content;
    char buffer[64];
    std::size_t transferred = 0;
    while (platform.read_file(handle, buffer, transferred) == os_code::success && transferred > 0) {
      content.append(buffer, transferred);
    }
    platform.close_file(handle);
    return content;
  }

  OsCode create_with(std::string_view name, std::string_view content) {
    return testing::create_with(platform, name, content);
  }

  std::string found(std::string_view pattern, SearchScope scope) {
    return testing::found(platform, pattern, scope);
  }
};

TEST_F(PosixFiles, FindsAnExistingNameInAnyLetterCaseTheExactSpellingFirst) {
  folder.write("Mixed.Txt", "mixed");
  folder.write("TWIN.TXT", "upper");
  folder.write("twin.txt", "lower");
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  folder.write("Sub/Inner.txt", "inner");

  EXPECT_EQ(read_through_platform("MIXED.TXT"), "mixed");
  EXPECT_EQ(read_through_platform("TWIN.TXT"), "upper");
  EXPECT_EQ(read_through_platform("twin.txt"), "lower");
  EXPECT_EQ(read_through_platform("SUB/INNER.TXT"), "inner");
  EXPECT_EQ(read_through_platform("./sub/inner.TXT"), "inner");

  OsCode code = 0;
  read_through_platform("MISSING.TXT", &code);
  EXPECT_EQ(code, os_code::file_not_found);
  read_through_platform("SUB/MISSING.TXT", &code);
  EXPECT_EQ(code, os_code::file_not_found);
  read_through_platform("NOPE/INNER.TXT", &code);
  EXPECT_EQ(code, os_code::path_not_found);
  read_through_platform("MIXED.TXT/INNER.TXT", &code);
  EXPECT_EQ(code, os_code::path_not_found);
}

TEST_F(PosixFiles, CreatesUnderTheGivenNameOrEmptiesTheFileThatMatchesItInAnotherCase) {
  folder.write("dizur1.bat", "old content");
  ASSERT_EQ(mkdir("Sub", 0755), 0);

  EXPECT_EQ(create_with("DIZUR1.BAT", "new"), os_code::success);
  EXPECT_EQ(create_with("SUB/New.Txt", "made"), os_code::success);
  EXPECT_EQ(folder.listing(), "Sub/\ndizur1.bat\n");
  EXPECT_EQ(folder.read("dizur1.bat"), "new");
  EXPECT_EQ(folder.read("Sub/New.Txt"), "made");
  EXPECT_EQ(create_with("NOPE/NEW.TXT", ""), os_code::path_not_found);
}

TEST_F(PosixFiles, RefusesToWriteThroughALinkOrIntoAFolder) {
  folder.write("TARGET.TXT", "keep");
  ASSERT_EQ(symlink("TARGET.TXT", "LINK.TXT"), 0);
  ASSERT_EQ(mkdir("FOLDER", 0755), 0);

  FileHandle handle = 0;
  EXPECT_EQ(platform.open_file("LINK.TXT", AccessMode::write_only, handle), os_code::access_denied);
  EXPECT_EQ(platform.create_file("LINK.TXT", handle), os_code::access_denied);
  EXPECT_EQ(platform.create_file("FOLDER", handle), os_code::access_denied);
  EXPECT_EQ(folder.read("TARGET.TXT"), "keep");
  EXPECT_EQ(read_through_platform("LINK.TXT"), "keep");  // reading may follow the link

  // A folder opens for reading, but its first read is refused.
  ASSERT_EQ(platform.open_file("FOLDER", AccessMode::read_only, handle), os_code::success);
  char buffer[8];
  std::size_t transferred = 1;
  EXPECT_EQ(platform.read_file(handle, buffer, transferred), os_code::access_denied);
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(platform.close_file(handle), os_code::success);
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

TEST_F(PosixFiles, RefusesHandlesItDidNotGiveOut) {
  int descriptors[2];
  ASSERT_EQ(pipe(descriptors), 0);
  char buffer[1];
  std::size_t transferred = 0;
  for (const FileHandle foreign : {FileHandle{descriptors[0]}, FileHandle{-1}}) {
    EXPECT_EQ(platform.read_file(foreign, buffer, transferred), os_code::invalid_handle);
    EXPECT_EQ(platform.set_position(foreign, 0), os_code::invalid_handle);
    EXPECT_EQ(platform.close_file(foreign), os_code::invalid_handle);
  }
  EXPECT_NE(fcntl(descriptors[0], F_GETFD), -1) << "a descriptor it did not open stays open";
  close(descriptors[0]);
  close(descriptors[1]);

  FileHandle handle = 0;
  ASSERT_EQ(platform.create_file("A.TXT", handle), os_code::success);
  ASSERT_EQ(platform.close_file(handle), os_code::success);
  EXPECT_EQ(platform.write_file(handle, std::string_view("x"), transferred),
            os_code::invalid_handle);
  EXPECT_EQ(platform.truncate_file(handle), os_code::invalid_handle);
  EXPECT_EQ(platform.close_file(handle), os_code::invalid_handle);
}

TEST_F(PosixFiles, RenamesWithoutEverReplacing) {
  const struct {
    const char* what;
    const char* old_name;
    const char* new_name;
    OsCode code;
  } cases[] = {
      {"the new name exists", "A.TXT", "B.TXT", os_code::access_denied},
      {"the new name exists in another case", "A.TXT", "b.txt", os_code::access_denied},
      {"a name onto itself in another case", "A.TXT", "a.txt", os_code::access_denied},
      {"the old name is missing", "MISSING.TXT", "NEW.TXT", os_code::file_not_found},
      {"the old name is missing, the new one exists", "MISSING.TXT", "B.TXT",
       os_code::file_not_found},
      {"the old name's folder is missing", "NOPE/A.TXT", "NEW.TXT", os_code::path_not_found},
      {"into a missing folder", "A.TXT", "NOPE/A.TXT", os_code::path_not_found},
      {"into a folder that is a file", "A.TXT", "B.TXT/A.TXT", os_code::path_not_found},
  };
  folder.write("A.TXT", "a");
  folder.write("B.TXT", "b");
  const std::string before = folder.listing();
  for (const auto& c : cases) {
    EXPECT_EQ(platform.rename_file(c.old_name, c.new_name), c.code) << c.what;
    EXPECT_EQ(folder.listing(), before) << c.what;
  }
  EXPECT_EQ(folder.read("B.TXT"), "b");
}

TEST_F(PosixFiles, RenamesFilesAndFoldersInAnyLetterCase) {
  folder.write("dizur1.bat", "batch");
  ASSERT_EQ(mkdir("Sub", 0755), 0);

  EXPECT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(platform.rename_file("sub", "Folder"), os_code::success);
  EXPECT_EQ(platform.rename_file("dizur1.bak", "FOLDER/Moved.bak"), os_code::success);
  EXPECT_EQ(folder.listing(), "Folder/\n");
  EXPECT_EQ(folder.read("Folder/Moved.bak"), "batch");
  EXPECT_EQ(platform.rename_file("folder/moved.BAK", "Back.bak"), os_code::success);
  EXPECT_EQ(folder.listing(), "Back.bak\nFolder/\n");
}

TEST_F(PosixFiles, FindsNamesByPatternAndScope) {
  folder.write("A.TXT", "");
  folder.write("b.txt", "");
  folder.write("README", "");
  folder.write(".hidden.txt", "");
  ASSERT_EQ(mkdir("DIR.TXT", 0755), 0);
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  folder.write("Sub/Inner.txt", "");
  ASSERT_EQ(symlink("A.TXT", "LINK.TXT"), 0);
  ASSERT_EQ(symlink("MISSING", "DEAD.TXT"), 0);

  const auto ordinary = SearchScope::ordinary_files;
  const auto any = SearchScope::any_entry;
  const struct {
    const char* pattern;
    SearchScope scope;
    const char* names;
  } cases[] = {
      {"*.TXT", ordinary, "A.TXT\nLINK.TXT\nb.txt\n"},
      {"*.txt", any, ".hidden.txt\nA.TXT\nDEAD.TXT\nDIR.TXT\nLINK.TXT\nb.txt\n"},
      {"*.*", any, ".hidden.txt\nA.TXT\nDEAD.TXT\nDIR.TXT\nLINK.TXT\nREADME\nSub\nb.txt\n"},
      {"*", ordinary, "README\n"},
      {"?.TXT", ordinary, "A.TXT\nb.txt\n"},
      {"*.NONE", any, "code 2"},
      {"SUB/*.*", ordinary, "Inner.txt\n"},
      {"NOPE/*.*", any, "code 3"},
      // A name without wildcards is looked at, not searched for.
      {"a.txt", ordinary, "A.TXT\n"},
      {"B.TXT", ordinary, "b.txt\n"},
      {"link.txt", ordinary, "LINK.TXT\n"},
      {"DEAD.TXT", ordinary, "code 2"},
      {"DEAD.TXT", any, "DEAD.TXT\n"},
      {"DIR.TXT", ordinary, "code 2"},
      {"dir.txt", any, "DIR.TXT\n"},
      {".hidden.txt", ordinary, "code 2"},
      {".HIDDEN.TXT", any, ".hidden.txt\n"},
      {"sub/inner.TXT", ordinary, "Inner.txt\n"},
      {"MISSING.TXT", any, "code 2"},
      {"NOPE/A.TXT", any, "code 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.pattern, c.scope), c.names)
        << c.pattern << (c.scope == ordinary ? " (ordinary files)" : " (any entry)");
  }
}

TEST_F(PosixFiles, DeletesFilesInAnyLetterCaseButNoFolders) {
  folder.write("Old.Bak", "");
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  folder.write("Sub/Inner.txt", "");

  EXPECT_EQ(platform.delete_file("OLD.BAK"), os_code::success);
  EXPECT_EQ(platform.delete_file("OLD.BAK"), os_code::file_not_found);
  EXPECT_EQ(platform.delete_file("SUB/INNER.TXT"), os_code::success);
  EXPECT_EQ(platform.delete_file("NOPE/INNER.TXT"), os_code::path_not_found);
  EXPECT_EQ(platform.delete_file("sub"), os_code::access_denied);
  EXPECT_EQ(folder.listing(), "Sub/\n");
}

// The platform keeps the current folder's names once it has listed them; every change it makes
// must show in what it then finds, exactly as in the folder itself.
TEST_F(PosixFiles, KeepsTheNamesItKnowsExactThroughItsOwnChanges) {
  folder.write("A.TXT", "a");
  const auto platform_view = [&] {
    std::string view = found("*.*", SearchScope::any_entry);
    return view == "code 2" ? "" : view;
  };
  OsCode code = 0;
  read_through_platform("a.txt", &code);  // lists the folder
  ASSERT_EQ(code, os_code::success);

  const struct {
    const char* what;
    std::function<OsCode()> change;
  } steps[] = {
      {"create", [&] { return create_with("New.Txt", "n"); }},
      {"create over another case", [&] { return create_with("NEW.TXT", "N"); }},
      {"rename", [&] { return platform.rename_file("a.txt", "Renamed.Txt"); }},
      {"delete", [&] { return platform.delete_file("NEW.TXT"); }},
      {"make a folder's file", [&] { return create_with("./Sub.Txt", "s"); }},
      {"rename through a folder part", [&] { return platform.rename_file("./SUB.TXT", "Moved"); }},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(step.change(), os_code::success) << step.what;
    EXPECT_EQ(platform_view(), folder.listing()) << step.what;
  }
  EXPECT_EQ(read_through_platform("RENAMED.TXT"), "a");
  EXPECT_EQ(read_through_platform("moved"), "s");
  read_through_platform("A.TXT", &code);
  EXPECT_EQ(code, os_code::file_not_found);
  read_through_platform("new.txt", &code);
  EXPECT_EQ(code, os_code::file_not_found);
}

}  // namespace
}  // namespace cid

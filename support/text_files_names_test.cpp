#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/text.h"
#include "support/text_files.h"
#include "support/text_files_fixture.h"

namespace cid {
namespace {

using testing::error_raised_by;
using testing::PlatformCall;

class NamesTest : public testing::TextFilesTest {
 protected:
  void make_folder(const std::string& name) const {
    std::filesystem::create_directory(std::filesystem::path(folder.path()) / name);
  }
};

using DeleteFileTest = NamesTest;
using RenameFileTest = NamesTest;

TEST_F(DeleteFileTest, DeletesEveryOrdinaryFileThatMatches) {
  folder.write("A.TXT", "a");
  folder.write("B.TXT", "b");
  folder.write("C.DAT", "c");
  make_folder("D.TXT");
  files.delete_file(Text("*.TXT"));
  EXPECT_EQ(folder.listing(), "C.DAT\nD.TXT/\n");
  EXPECT_EQ(platform.log().front().name, "*.TXT");
}

TEST_F(DeleteFileTest, DeletesInTheFolderTheNameGives) {
  make_folder("SUB");
  folder.write("SUB/A.TXT", "a");
  folder.write("SUB/B.DAT", "b");
  folder.write("A.TXT", "top");
  files.delete_file(Text("SUB/*.TXT"));
  EXPECT_FALSE(folder.exists("SUB/A.TXT"));
  EXPECT_TRUE(folder.exists("SUB/B.DAT"));
  EXPECT_TRUE(folder.exists("A.TXT"));
  EXPECT_EQ(platform.log()[1].name, "SUB/A.TXT");

  // A bare folder stands for every file in it.
  files.delete_file(Text("SUB/"));
  EXPECT_EQ(platform.log()[platform.calls() - 3].name, "SUB/*.*");
  EXPECT_EQ(folder.listing(), "A.TXT\nSUB/\n");
  EXPECT_FALSE(folder.exists("SUB/B.DAT"));
}

TEST_F(DeleteFileTest, AppendsThePatternAfterADriveOrBackslashAndCutsTheNameAt256) {
#ifdef _WIN32
  // There is no drive X: and no folder X: the system answers that the path is not there.
  constexpr int nothing_there = 76;
#else
  constexpr int nothing_there = 53;
#endif
  for (const char* name : {"X:", "X\\"}) {
    EXPECT_EQ(error_raised_by([&] { files.delete_file(Text(name)); }), nothing_there);
    EXPECT_EQ(platform.log().back().name, std::string(name) + "*.*");
  }
  const std::string long_name(300, 'L');
  EXPECT_NE(error_raised_by([&] { files.delete_file(Text(long_name)); }), 0);
  EXPECT_EQ(platform.log().back().name, long_name.substr(0, 256));
}

TEST_F(DeleteFileTest, RefusesAnEmptyNameAndFindsNothingWithoutAMatch) {
  EXPECT_EQ(error_raised_by([&] { files.delete_file(Text()); }), 5);
  EXPECT_EQ(platform.calls(), 0u);
  folder.write("A.TXT", "a");
  EXPECT_EQ(error_raised_by([&] { files.delete_file(Text("B.TXT")); }), 53);
  EXPECT_EQ(error_raised_by([&] { files.delete_file(Text("NOPE/*.*")); }), 76);
  EXPECT_EQ(folder.listing(), "A.TXT\n");
}

TEST_F(DeleteFileTest, AFailureKeepsTheDeletionsMadeBeforeIt) {
  const struct {
    const char* what;
    std::size_t failing_call;  // find_first, delete, find_next, delete, ...
    int error_number;
    std::size_t files_deleted;
  } cases[] = {
      {"search fails", 1, 57, 0},
      {"first deletion fails", 2, 57, 0},
      {"next search fails", 3, 57, 1},
      {"second deletion fails", 4, 57, 1},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.what);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) folder.write(name, "x");
    platform.fail_call(platform.calls() + failing.failing_call, os_code::general_failure);
    EXPECT_EQ(error_raised_by([&] { files.delete_file(Text("?.TXT")); }), failing.error_number);
    std::size_t left = 0;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) left += folder.exists(name) ? 1 : 0;
    EXPECT_EQ(left, 3 - failing.files_deleted);
  }
}

TEST_F(RenameFileTest, GivesAFileOrAFolderItsNewNameWithTheCaseKept) {
  folder.write("OLD.TXT", "content");
  make_folder("DIR");
  files.rename_file(Text("OLD.TXT"), Text("new.txt"));
  files.rename_file(Text("DIR"), Text("Dir2"));
  EXPECT_EQ(folder.listing(), "Dir2/\nnew.txt\n");
  EXPECT_EQ(folder.read("new.txt"), "content");
  EXPECT_EQ(platform.calls(), 2u);
}

TEST_F(RenameFileTest, ChecksBothNamesBeforeAskingThePlatform) {
  folder.write("OLD.TXT", "x");
  const std::string longest(127, 'N');
  const std::string too_long(128, 'N');
  const struct {
    std::string old_name;
    std::string new_name;
  } refused[] = {
      {"OLD.TXT", too_long},
      {too_long, "NEW.TXT"},
      {"OLD.TXT", "N*.TXT"},
      {"O?D.TXT", "NEW.TXT"},
      {"OLD.TXT", std::string(300, 'N')},
  };
  for (const auto& names : refused) {
    SCOPED_TRACE(names.old_name + " -> " + names.new_name);
    EXPECT_EQ(
        error_raised_by([&] { files.rename_file(Text(names.old_name), Text(names.new_name)); }),
        64);
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(folder.listing(), "OLD.TXT\n");

  files.rename_file(Text("OLD.TXT"), Text(longest));
  EXPECT_EQ(folder.listing(), longest + "\n");
}

TEST_F(RenameFileTest, AFailedRenameChangesNothing) {
  folder.write("OLD.TXT", "old");
  folder.write("TAKEN.TXT", "taken");
  const std::string listing_before = folder.listing();
  const struct {
    const char* old_name;
    const char* new_name;
    std::optional<OsCode> injected;
    int error_number;
  } cases[] = {
      {"OLD.TXT", "TAKEN.TXT", std::nullopt, 58},
      {"OLD.TXT", "taken.txt", std::nullopt, 58},
      {"MISSING.TXT", "NEW.TXT", std::nullopt, 53},
      {"OLD.TXT", "NOPE/NEW.TXT", std::nullopt, 76},
      {"OLD.TXT", "NEW.TXT", os_code::not_same_device, 74},
      {"OLD.TXT", "NEW.TXT", os_code::sharing_violation, 70},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(::testing::Message() << failing.old_name << " -> " << failing.new_name);
    if (failing.injected) platform.fail_call(next_call(), *failing.injected);
    EXPECT_EQ(
        error_raised_by([&] { files.rename_file(Text(failing.old_name), Text(failing.new_name)); }),
        failing.error_number);
    EXPECT_EQ(folder.listing(), listing_before);
  }
  EXPECT_EQ(folder.read("TAKEN.TXT"), "taken");
  EXPECT_EQ(calls_of(PlatformCall::rename_file), platform.calls());
}

}  // namespace
}  // namespace cid

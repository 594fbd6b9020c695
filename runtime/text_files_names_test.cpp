#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/text_files.h"
#include "testing/text_files_fixture.h"

namespace cid {
namespace {

using DeleteFileTest = testing::TextFilesTest;
using RenameFileTest = testing::TextFilesTest;
using EntryExistsTest = testing::TextFilesTest;
using ParentFolderTest = testing::TextFilesTest;

TEST_F(DeleteFileTest, DeletesEveryOrdinaryFileThatMatches) {
  medium.write("A.TXT", "a");
  medium.write("B.TXT", "b");
  medium.write("C.DAT", "c");
  medium.make_folder("D.TXT");
  medium.make_special("E.TXT");
  EXPECT_TRUE(files.delete_file("*.TXT").ok());
  EXPECT_EQ(medium.listing(), "C.DAT\nD.TXT/\nE.TXT|\n");
  EXPECT_EQ(platform.log().front().name, "*.TXT");
}

TEST_F(DeleteFileTest, DeletesInTheFolderTheNameGives) {
  medium.make_folder("SUB");
  medium.write("SUB/A.TXT", "a");
  medium.write("SUB/B.DAT", "b");
  medium.write("A.TXT", "top");
  EXPECT_TRUE(files.delete_file("SUB/*.TXT").ok());
  EXPECT_EQ(medium.listing(), "A.TXT\nSUB/\nSUB/B.DAT\n");
  EXPECT_EQ(platform.log()[1].name, "SUB/A.TXT");

  // A bare folder stands for every file in it.
  EXPECT_TRUE(files.delete_file("SUB/").ok());
  EXPECT_EQ(platform.log()[platform.calls() - 3].name, "SUB/*.*");
  EXPECT_EQ(medium.listing(), "A.TXT\nSUB/\n");
}

TEST_F(DeleteFileTest, SplitsOnlyAtThePlatformsSeparatorsAndRefusesANameLongerThan256) {
  // On this medium only "/" separates: "\" and ":" are name characters.
  medium.write("DIZURN\\1.BAK", "x");
  medium.write("N:1.BAK", "x");
  EXPECT_TRUE(files.delete_file("DIZURN\\1.BAK").ok());
  EXPECT_TRUE(files.delete_file("n:1.bak").ok());
  EXPECT_EQ(medium.listing(), "");
  for (const char* name : {"X:", "X\\"}) {
    EXPECT_EQ(files.delete_file(name).error_number(), 53);
    EXPECT_EQ(platform.log().back().name, name);
  }
  // Its first 256 characters would name another file.
  const std::string longest(256, 'L');
  medium.write(longest, "x");
  const std::size_t calls = platform.calls();
  EXPECT_EQ(files.delete_file(longest + "L").error_number(), 64);
  EXPECT_EQ(platform.calls(), calls);
  EXPECT_TRUE(files.delete_file(longest).ok());
  EXPECT_EQ(medium.listing(), "");
}

// Only a folder part that is exactly "..", between the platform's separators, leads out of a
// folder.
TEST_F(ParentFolderTest, IsAFolderPartThatIsExactlyTwoDots) {
  for (const char* name : {"../X", "A/../X", "A/B/../../X", "./../X"}) {
    EXPECT_TRUE(files.has_parent_folder(name)) << name;
  }
  for (const char* name : {"X", "..X", "A../X", "A/..B/X", "A/.../X", "A/./X", "..\\X"}) {
    EXPECT_FALSE(files.has_parent_folder(name)) << name;
  }
}

TEST_F(DeleteFileTest, RefusesAnEmptyNameAndFindsNothingWithoutAMatch) {
  EXPECT_EQ(files.delete_file("").error_number(), 5);
  EXPECT_EQ(platform.calls(), 0u);
  medium.write("A.TXT", "a");
  EXPECT_EQ(files.delete_file("B.TXT").error_number(), 53);
  EXPECT_EQ(files.delete_file("NOPE/*.*").error_number(), 76);
  EXPECT_EQ(medium.listing(), "A.TXT\n");
}

TEST_F(DeleteFileTest, AFailureKeepsTheDeletionsMadeBeforeIt) {
  const struct {
    const char* what;
    std::size_t failing_call;  // find_first, delete, find_next, delete, ...
    std::size_t files_deleted;
  } cases[] = {
      {"search fails", 1, 0},
      {"first deletion fails", 2, 0},
      {"next search fails", 3, 1},
      {"second deletion fails", 4, 1},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.what);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) medium.write(name, "x");
    platform.fail_call(platform.calls() + failing.failing_call, os_code::general_failure);
    EXPECT_EQ(files.delete_file("?.TXT").error_number(), 57);
    std::size_t left = 0;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) left += medium.read(name) ? 1 : 0;
    EXPECT_EQ(left, 3 - failing.files_deleted);
  }
}

TEST_F(RenameFileTest, GivesAFileOrAFolderItsNewNameWithTheCaseKept) {
  medium.write("OLD.TXT", "content");
  medium.make_folder("DIR");
  EXPECT_TRUE(files.rename_file("OLD.TXT", "new.txt").ok());
  EXPECT_TRUE(files.rename_file("DIR", "Dir2").ok());
  EXPECT_EQ(medium.listing(), "Dir2/\nnew.txt\n");
  EXPECT_EQ(medium.read("new.txt"), "content");
  EXPECT_EQ(platform.calls(), 2u);
}

TEST_F(RenameFileTest, ChecksBothNamesBeforeAskingThePlatform) {
  medium.write("OLD.TXT", "x");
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
    EXPECT_EQ(files.rename_file(names.old_name, names.new_name).error_number(), 64);
  }
  EXPECT_EQ(platform.calls(), 0u);
  EXPECT_EQ(medium.listing(), "OLD.TXT\n");

  EXPECT_TRUE(files.rename_file("OLD.TXT", longest).ok());
  EXPECT_EQ(medium.listing(), longest + "\n");
}

TEST_F(RenameFileTest, AFailedRenameChangesNothing) {
  medium.write("OLD.TXT", "old");
  medium.write("TAKEN.TXT", "taken");
  const std::string listing_before = medium.listing();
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
    EXPECT_EQ(files.rename_file(failing.old_name, failing.new_name).error_number(),
              failing.error_number);
    EXPECT_EQ(medium.listing(), listing_before);
  }
  EXPECT_EQ(medium.read("TAKEN.TXT"), "taken");
  EXPECT_EQ(platform.calls_of(PlatformCall::rename_file), platform.calls());
}

TEST_F(EntryExistsTest, SeesAnEntryOfAnyKindUnderTheNameOpenOutputWouldOpen) {
  medium.write("FILE.TXT", "x");
  medium.make_folder("SUB");
  medium.make_special("PIPE");
  const struct {
    const char* name;
    std::optional<bool> exists;  // nothing: the error below
    int error_number;
  } cases[] = {
      {"file.txt", true, 0},  {"SUB", true, 0},         {"PIPE", true, 0},
      {"NEW.TXT", false, 0},  {"NOPE/X.TXT", false, 0}, {"F*.TXT", std::nullopt, 64},
      {"", std::nullopt, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<bool> found = files.entry_exists(c.name);
    EXPECT_EQ(found.error_number(), c.error_number);
    if (c.exists) {
      EXPECT_EQ(*found, *c.exists);
    }
  }
  platform.fail_call(next_call(), os_code::general_failure);
  EXPECT_EQ(files.entry_exists("FILE.TXT").error_number(), 57);
  EXPECT_EQ(medium.open_handles(), 0u);
}

}  // namespace
}  // namespace cid

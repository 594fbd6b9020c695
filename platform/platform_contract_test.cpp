// The contract of platform.h, kept alike by every platform: the one in memory that the job's tests
// run over, and each system's own on a scratch folder of the disk.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/overlay/overlay_platform.h"
#include "platform/platform.h"
#include "testing/memory_platform.h"
#include "testing/platform_calls.h"
#include "testing/scratch_folder.h"
#ifndef _WIN32
#include "platform/posix/platform.h"
#endif
#ifdef _WIN32
#include "platform/windows/platform.h"
#endif

namespace cid {
namespace {

namespace fs = std::filesystem;
using testing::content_of;
using testing::create_with;

// A platform and its medium, which a test sets up and looks at from outside the platform. Paths
// are exact spellings with "/" between folders.
class Medium {
 public:
  virtual ~Medium() = default;
  virtual Platform& platform() = 0;
  virtual void write(std::string_view path, std::string_view content) = 0;
  virtual void make_folder(std::string_view path) = 0;
  // A pipe or the like; false when the medium has none.
  virtual bool make_special(std::string_view path) = 0;
  // A symbolic link to `target`; false when the medium has none.
  virtual bool make_link(std::string_view path, std::string_view target) = 0;
  // Every entry, sorted by path, one a line: a folder ends in "/", a special file in "|", a link
  // in "@".
  virtual std::string listing() = 0;
  // Whether what the platform shows is read through another platform that its changes never reach.
  virtual bool reads_through_another_platform() const { return false; }
};

class InMemory final : public Medium {
 public:
  Platform& platform() override { return memory_; }
  void write(std::string_view path, std::string_view content) override {
    memory_.write(path, content);
  }
  void make_folder(std::string_view path) override { memory_.make_folder(path); }
  bool make_special(std::string_view path) override {
    memory_.make_special(path);
    return true;
  }
  bool make_link(std::string_view path, std::string_view) override {
    memory_.make_link(path);
    return true;
  }
  std::string listing() override { return memory_.listing(); }

 private:
  testing::MemoryPlatform memory_;
};

// The dry run's copy-on-write view over a medium in memory: the medium is set up below it, and
// what the view shows is listed through the view's own searches, since nothing below changes.
class Overlaid final : public Medium {
 public:
  Platform& platform() override { return overlay_; }
  void write(std::string_view path, std::string_view content) override {
    below_.write(path, content);
  }
  void make_folder(std::string_view path) override { below_.make_folder(path); }
  bool make_special(std::string_view path) override {
    below_.make_special(path);
    return true;
  }
  bool make_link(std::string_view path, std::string_view) override {
    below_.make_link(path);
    return true;
  }
  bool reads_through_another_platform() const override { return true; }
  std::string listing() override {
    std::vector<std::string> entries;
    list_into("", entries);
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string& entry : entries) all += entry + '\n';
    return all;
  }

 private:
  // A link is what the search says is one; a name is a folder when a search in it finds its
  // entries or none (2), not a path that is not there (3); a file when it is an ordinary file;
  // else a special file.
  void list_into(const std::string& folder, std::vector<std::string>& entries) {
    std::vector<std::pair<std::string, bool>> names;
    FileSearch search;
    for (OsOutcome found = overlay_.find_first(folder + "*.*", SearchScope::any_entry, search);
         found.ok(); found = overlay_.find_next(search)) {
      names.emplace_back(folder + std::string(search.name()), search.found_link);
    }
    overlay_.end_search(search);
    for (const auto& [path, link] : names) {
      if (link) {
        entries.push_back(path + "@");
      } else if (testing::found(overlay_, path + "/*.*", SearchScope::any_entry) != "code 3") {
        entries.push_back(path + "/");
        list_into(path + "/", entries);
      } else if (testing::found(overlay_, path, SearchScope::ordinary_files).starts_with("code ")) {
        entries.push_back(path + "|");
      } else {
        entries.push_back(path);
      }
    }
  }

  testing::MemoryPlatform below_;
  OverlayPlatform overlay_{below_};
};

// A system's platform over a scratch folder, which is the current directory while it lives.
template <class SystemPlatform>
class OnDisk final : public Medium {
 public:
  Platform& platform() override { return platform_; }
  void write(std::string_view path, std::string_view content) override {
    folder_.write(path, content);
  }
  void make_folder(std::string_view path) override { fs::create_directory(fs::path(path)); }
  bool make_special([[maybe_unused]] std::string_view path) override {
#ifdef _WIN32
    return false;
#else
    return ::mkfifo(std::string(path).c_str(), 0644) == 0;
#endif
  }
  bool make_link(std::string_view path, std::string_view target) override {
    std::error_code error;
    fs::create_symlink(fs::path(target), fs::path(path), error);
    return !error;
  }
  // The medium as a run leaves it, once its turns are given back.
  std::string listing() override {
    platform_.end_turns();
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
      std::string path = entry.path().lexically_relative(".").generic_string();
      const fs::file_type type = entry.symlink_status().type();
      if (type == fs::file_type::directory) path += '/';
      if (type == fs::file_type::symlink) path += '@';
      if (type != fs::file_type::directory && type != fs::file_type::regular &&
          type != fs::file_type::symlink) {
        path += '|';
      }
      entries.push_back(std::move(path));
    }
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string& entry : entries) all += entry + '\n';
    return all;
  }

 private:
  testing::ScratchFolder folder_;  // made before the platform, removed after it
  SystemPlatform platform_;
};

struct PlatformKind {
  const char* name;
  std::function<std::unique_ptr<Medium>()> make;
};

// Test listings name the platform rather than dump its bytes.
void PrintTo(const PlatformKind& kind, std::ostream* os) { *os << kind.name; }

template <class SystemPlatform>
std::unique_ptr<Medium> on_disk() {
  return std::make_unique<OnDisk<SystemPlatform>>();
}

// Every platform there is, one a line.
const PlatformKind platform_kinds[] = {
    {"MemoryPlatform", [] { return std::make_unique<InMemory>(); }},
    {"OverlayPlatform", [] { return std::make_unique<Overlaid>(); }},
#ifndef _WIN32
    {"PosixPlatform", on_disk<PosixPlatform>},
#endif
#ifdef _WIN32
    {"WindowsPlatform", on_disk<WindowsPlatform>},
#endif
};

class PlatformContract : public ::testing::TestWithParam<PlatformKind> {
 protected:
  std::unique_ptr<Medium> medium = GetParam().make();
  Platform& platform = medium->platform();

  std::string found(std::string_view pattern, SearchScope scope = SearchScope::any_entry) {
    return testing::found(platform, pattern, scope);
  }
  OsOutcome open(std::string_view name, AccessMode mode) {
    return testing::open_code(platform, name, mode);
  }
  OsOutcome create(std::string_view name) { return testing::create_code(platform, name); }
  // Two entries whose names differ in letter case alone; false where the medium folds them.
  bool write_two_spellings(std::string_view one, std::string_view other) {
    medium->write(one, "first");
    medium->write(other, "second");
    return medium->listing().find(std::string(other) + "\n") != std::string::npos &&
           medium->listing().find(std::string(one) + "\n") != std::string::npos;
  }
};

TEST_P(PlatformContract, ResolvesNamesLetterCaseAside) {
  medium->write("dizur1.bat", "batch");
  medium->make_folder("Sub");
  medium->write("Sub/Inner.Txt", "inner");

  for (const char* name : {"dizur1.bat", "DIZUR1.BAT", "Dizur1.Bat"}) {
    EXPECT_EQ(content_of(platform, name), "batch") << name;
    EXPECT_EQ(platform.exists(name), os_code::success) << name;
  }
  EXPECT_EQ(content_of(platform, "SUB/INNER.TXT"), "inner");
  EXPECT_EQ(content_of(platform, "sub/inner.txt"), "inner");
  EXPECT_EQ(found("DIZUR1.BAT"), "dizur1.bat\n");
  EXPECT_EQ(found("sub/INNER.txt"), "Inner.Txt\n");

  // Writing reaches the same file, and nothing is made beside it.
  EXPECT_EQ(create_with(platform, "DIZUR1.BAT", "new batch"), os_code::success);
  EXPECT_EQ(create_with(platform, "sub/INNER.TXT", "new inner"), os_code::success);
  EXPECT_EQ(medium->listing(), "Sub/\nSub/Inner.Txt\ndizur1.bat\n");
  EXPECT_EQ(content_of(platform, "dizur1.bat"), "new batch");
  EXPECT_EQ(content_of(platform, "Sub/Inner.Txt"), "new inner");

  EXPECT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(platform.delete_file("SUB/INNER.TXT"), os_code::success);
  EXPECT_EQ(medium->listing(), "DIZUR1.BAK\nSub/\n");
}

TEST_P(PlatformContract, RefusesAmbiguousNamesButDeletesOneExactSpelling) {
  if (!write_two_spellings("DIZUR1.BAT", "dizur1.bat")) {
    GTEST_SKIP() << "the medium holds one spelling of a name only";
  }
  medium->write("DIZUR1.BAK", "backup");
  const std::string before = medium->listing();

  for (const char* name : {"DIZUR1.BAT", "dizur1.bat", "Dizur1.Bat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, AccessMode::read_only), os_code::access_denied);
    EXPECT_EQ(open(name, AccessMode::write_only), os_code::access_denied);
    EXPECT_EQ(create(name), os_code::access_denied);
    EXPECT_EQ(platform.rename_file(name, "NEW.BAT"), os_code::access_denied);
    EXPECT_EQ(platform.rename_file("DIZUR1.BAK", name), os_code::access_denied);
    EXPECT_EQ(platform.exists(name), os_code::success);
    EXPECT_EQ(found(name), "DIZUR1.BAT\ndizur1.bat\n");
  }
  EXPECT_EQ(platform.delete_file("Dizur1.Bat"), os_code::access_denied);
  EXPECT_EQ(medium->listing(), before);

  EXPECT_EQ(platform.delete_file("DIZUR1.BAT"), os_code::success);
  EXPECT_EQ(medium->listing(), "DIZUR1.BAK\ndizur1.bat\n");
  // A view that reads through a platform below it reaches the one spelling left only once the
  // other has left that platform too: until then the platform below refuses the name as ambiguous.
  EXPECT_EQ(content_of(platform, "DIZUR1.BAT"),
            medium->reads_through_another_platform() ? "code 5" : "second")
      << "the one spelling left";
}

// The answering program writes dizur1.bat; a run renames it and makes the batch file again, which
// must be dizur1.bat again, or the program's next write would make a second spelling.
TEST_P(PlatformContract, KeepsTheSpellingOfANameThatLeftForTheEntryMadeUnderIt) {
  medium->write("dizur1.bat", "caller 1");
  medium->write("Dizur1.Bak", "old");

  EXPECT_EQ(platform.delete_file("DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.BAK"), os_code::success);
  EXPECT_EQ(create_with(platform, "DIZUR1.BAT", "rewritten"), os_code::success);
  EXPECT_EQ(medium->listing(), "Dizur1.Bak\ndizur1.bat\n");
  EXPECT_EQ(content_of(platform, "dizur1.bat"), "rewritten");
  EXPECT_EQ(content_of(platform, "Dizur1.Bak"), "caller 1");

  // The same through a second round, as the next run's platform would do it.
  EXPECT_EQ(platform.delete_file("dizur1.BAK"), os_code::success);
  EXPECT_EQ(platform.rename_file("Dizur1.BAT", "DIZUR1.bak"), os_code::success);
  EXPECT_EQ(create(("DIZUR1.BAT")), os_code::success);
  EXPECT_EQ(medium->listing(), "Dizur1.Bak\ndizur1.bat\n");
}

TEST_P(PlatformContract, MatchesPatternsAlike) {
  for (const char* name : {"A.TXT", "b.txt", "README", "AB.TXT", "DIZUR1.BAT", "DIZUR1.BAK"}) {
    medium->write(name, "");
  }
  medium->make_folder("DIR.TXT");
  medium->make_folder("Sub");
  medium->write("Sub/Inner.txt", "");
  const bool special = medium->make_special("PIPE.TXT");

  const auto ordinary = SearchScope::ordinary_files;
  const auto any = SearchScope::any_entry;
  const struct {
    const char* pattern;
    SearchScope scope;
    std::string names;
  } cases[] = {
      {"*.TXT", ordinary, "A.TXT\nAB.TXT\nb.txt\n"},
      {"*.txt", any,
       std::string("A.TXT\nAB.TXT\nDIR.TXT\n") + (special ? "PIPE.TXT\n" : "") + "b.txt\n"},
      {"*", ordinary, "README\n"},
      {"*.*", ordinary, "A.TXT\nAB.TXT\nDIZUR1.BAK\nDIZUR1.BAT\nREADME\nb.txt\n"},
      {"?.TXT", ordinary, "A.TXT\nb.txt\n"},
      {"??.txt", ordinary, "A.TXT\nAB.TXT\nb.txt\n"},
      {"dizur?.ba?", ordinary, "DIZUR1.BAK\nDIZUR1.BAT\n"},
      {"DIZUR1.*", any, "DIZUR1.BAK\nDIZUR1.BAT\n"},
      {"*.NONE", any, "code 2"},
      {"SUB/*.*", ordinary, "Inner.txt\n"},
      {"sub/?????.TXT", any, "Inner.txt\n"},
      {"NOPE/*.*", any, "code 3"},
      {"dir.txt", ordinary, "code 2"},
      {"dir.txt", any, "DIR.TXT\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.pattern, c.scope), c.names)
        << c.pattern << (c.scope == ordinary ? " (ordinary files)" : " (any entry)");
  }
}

TEST_P(PlatformContract, RefusesFoldersAndSpecialFilesAsAccessDenied) {
  medium->make_folder("DIZUR1.BAT");
  medium->write("DIZUR1.BAT/KEEP", "x");
  const bool special = medium->make_special("DIZUR1.BAK");
  const std::string before = medium->listing();

  for (const char* name : {"dizur1.bat", "dizur1.bak"}) {
    if (!special && std::string_view(name) == "dizur1.bak") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, AccessMode::read_only), os_code::access_denied);
    EXPECT_EQ(open(name, AccessMode::write_only), os_code::access_denied);
    EXPECT_EQ(create(name), os_code::access_denied);
    EXPECT_EQ(platform.delete_file(name), os_code::access_denied);
    EXPECT_EQ(platform.exists(name), os_code::success);
    EXPECT_EQ(found(name, SearchScope::ordinary_files), "code 2");
  }
  EXPECT_EQ(medium->listing(), before);

  // An entry of any kind takes a new name, with all it holds.
  EXPECT_EQ(platform.rename_file("dizur1.bat", "DIZUR1.OLD"), os_code::success);
  EXPECT_EQ(content_of(platform, "dizur1.old/keep"), "x");
}

// The size of a file, letter case aside, also of one the platform wrote or renamed itself; an
// entry of another kind is no file, and a name that nothing stands under is not found.
TEST_P(PlatformContract, TellsAFilesSizeAndWhetherAnEntryIsAFile) {
  medium->write("DIZUR1.BAT", "CALL N\r\n");
  medium->write("EMPTY.BAT", "");
  medium->make_folder("DIZUR1.BAK");
  const bool special = medium->make_special("PIPE.BAT");
  const bool link = medium->make_link("LINK.BAT", "DIZUR1.BAT");
  const auto size_of = [&](std::string_view name) {
    FileSize found{.regular = true, .size = 99};
    const OsOutcome outcome = platform.file_size(name, found);
    if (!outcome.ok()) return "code " + std::to_string(static_cast<int>(outcome.code()));
    return found.regular ? std::to_string(found.size) : std::string("no file");
  };
  EXPECT_EQ(size_of("dizur1.bat"), "8");
  EXPECT_EQ(size_of("EMPTY.BAT"), "0");
  EXPECT_EQ(size_of("DIZUR1.BAK"), "no file");
  if (special) {
    EXPECT_EQ(size_of("PIPE.BAT"), "no file");
  }
  if (link) {
    EXPECT_EQ(size_of("LINK.BAT"), "no file");
  }
  EXPECT_EQ(size_of("NONE.BAT"), "code 2");

  ASSERT_EQ(platform.rename_file("DIZUR1.BAT", "DIZUR1.OLD"), os_code::success);
  EXPECT_EQ(size_of("DIZUR1.BAT"), "code 2");
  EXPECT_EQ(size_of("DIZUR1.OLD"), "8");
  ASSERT_EQ(create_with(platform, "DIZUR1.BAT", "LONGER LINE\r\n"), os_code::success);
  EXPECT_EQ(size_of("DIZUR1.BAT"), "13");
}

// A link stays where it is as it is, whatever it leads to: none of its names is opened, deleted or
// renamed, nor is anything reached through it; it is there all the same.
TEST_P(PlatformContract, LeavesLinksWhereTheyAreAsTheyAre) {
  medium->write("TARGET.TXT", "target");
  medium->make_folder("Sub");
  if (!medium->make_link("DIZUR1.BAT", "TARGET.TXT") || !medium->make_link("DIZUR1.BAK", "NONE") ||
      !medium->make_link("LINKED", "Sub")) {
    GTEST_SKIP() << "the medium takes no symbolic links";
  }
  const std::string before = medium->listing();

  for (const char* name : {"dizur1.bat", "DIZUR1.BAK"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open(name, AccessMode::read_only), os_code::access_denied);
    EXPECT_EQ(open(name, AccessMode::write_only), os_code::access_denied);
    EXPECT_EQ(create(name), os_code::access_denied);
    EXPECT_EQ(platform.delete_file(name), os_code::access_denied);
    EXPECT_EQ(platform.rename_file(name, "MOVED.TXT"), os_code::access_denied);
    EXPECT_EQ(platform.exists(name), os_code::success);
    EXPECT_EQ(found(name, SearchScope::ordinary_files), "code 2");
    FileSearch search;
    ASSERT_EQ(platform.find_first(name, SearchScope::any_entry, search), os_code::success);
    EXPECT_TRUE(search.found_link);
    platform.end_search(search);
  }
  EXPECT_EQ(platform.rename_file("LINKED", "MOVED"), os_code::access_denied);
  EXPECT_EQ(create("LINKED/NEW.TXT"), os_code::path_not_found);
  platform.end_turns();  // the calls took their names' turns, whose lock folders "*.*" would show
  EXPECT_EQ(found("*.*", SearchScope::ordinary_files), "TARGET.TXT\n");
  EXPECT_EQ(medium->listing(), before);
  EXPECT_EQ(content_of(platform, "TARGET.TXT"), "target");
}

TEST_P(PlatformContract, NeverReplacesOnRename) {
  medium->write("A.TXT", "a");
  medium->write("B.TXT", "b");
  medium->make_folder("DIR");
  const bool special = medium->make_special("PIPE");
  const struct {
    const char* what;
    const char* old_name;
    const char* new_name;
    OsCode code;
  } cases[] = {
      {"the new name exists", "A.TXT", "B.TXT", os_code::access_denied},
      {"the new name exists in another case", "A.TXT", "b.txt", os_code::access_denied},
      {"a name onto itself", "A.TXT", "A.TXT", os_code::access_denied},
      {"a name onto itself in another case", "A.TXT", "a.txt", os_code::access_denied},
      {"onto a folder", "A.TXT", "dir", os_code::access_denied},
      {"a folder onto a file", "DIR", "A.TXT", os_code::access_denied},
      {"onto a special file", "A.TXT", special ? "pipe" : "B.TXT", os_code::access_denied},
      {"the old name is missing", "MISSING.TXT", "NEW.TXT", os_code::file_not_found},
      {"the old name is missing, the new one exists", "MISSING.TXT", "B.TXT",
       os_code::file_not_found},
      {"the old name's folder is missing", "NOPE/A.TXT", "NEW.TXT", os_code::path_not_found},
      {"into a missing folder", "A.TXT", "NOPE/A.TXT", os_code::path_not_found},
      {"into a folder that is a file", "A.TXT", "B.TXT/A.TXT", os_code::path_not_found},
  };
  const std::string before = medium->listing();
  for (const auto& c : cases) {
    EXPECT_EQ(platform.rename_file(c.old_name, c.new_name), c.code) << c.what;
    EXPECT_EQ(medium->listing(), before) << c.what;
  }
  EXPECT_EQ(content_of(platform, "B.TXT"), "b");
  EXPECT_EQ(platform.rename_file("a.txt", "dir/Moved.Txt"), os_code::success);
  EXPECT_EQ(content_of(platform, "DIR/MOVED.TXT"), "a");
}

TEST_P(PlatformContract, FailsAlike) {
  medium->write("FILE.TXT", "x");
  medium->make_folder("Sub");
  const struct {
    const char* what;
    std::function<OsOutcome(Platform&)> call;
    OsCode code;
  } cases[] = {
      {"open a missing file",
       [](Platform& p) {
         FileHandle h;
         return p.open_file("MISSING.TXT", AccessMode::read_only, h);
       },
       os_code::file_not_found},
      {"open in a missing folder",
       [](Platform& p) {
         FileHandle h;
         return p.open_file("NOPE/FILE.TXT", AccessMode::write_only, h);
       },
       os_code::path_not_found},
      {"open through a file",
       [](Platform& p) {
         FileHandle h;
         return p.open_file("FILE.TXT/FILE.TXT", AccessMode::read_only, h);
       },
       os_code::path_not_found},
      {"create in a missing folder",
       [](Platform& p) {
         FileHandle h;
         return p.create_file("NOPE/NEW.TXT", h);
       },
       os_code::path_not_found},
      {"create a folder's name",
       [](Platform& p) {
         FileHandle h;
         return p.create_file("SUB", h);
       },
       os_code::access_denied},
      {"delete a missing file", [](Platform& p) { return p.delete_file("sub/MISSING.TXT"); },
       os_code::file_not_found},
      {"delete in a missing folder", [](Platform& p) { return p.delete_file("NOPE/FILE.TXT"); },
       os_code::path_not_found},
      {"delete a folder", [](Platform& p) { return p.delete_file("sub"); }, os_code::access_denied},
      {"exists: a missing file", [](Platform& p) { return p.exists("MISSING.TXT"); },
       os_code::file_not_found},
      {"exists: a missing folder", [](Platform& p) { return p.exists("NOPE/FILE.TXT"); },
       os_code::path_not_found},
      {"exists: a folder", [](Platform& p) { return p.exists("SUB"); }, os_code::success},
      {"find a missing name",
       [](Platform& p) {
         FileSearch s;
         return p.find_first("MISSING.TXT", SearchScope::any_entry, s);
       },
       os_code::file_not_found},
      {"find in a missing folder",
       [](Platform& p) {
         FileSearch s;
         return p.find_first("NOPE/*.*", SearchScope::any_entry, s);
       },
       os_code::path_not_found},
  };
  const std::string before = medium->listing();
  for (const auto& c : cases) EXPECT_EQ(c.call(platform), c.code) << c.what;
  EXPECT_EQ(medium->listing(), before);
}

// Whatever the platform keeps of a folder's names must follow its own changes: after each, every
// entry is found under its spelling and in any other, and nothing else is.
TEST_P(PlatformContract, KeepsWhatItFindsExactThroughItsOwnChanges) {
  medium->write("A.TXT", "a");
  medium->write("B.OLD", "b");
  medium->write("DIZUR1.BAT", "batch");
  const struct {
    const char* what;
    std::function<OsOutcome()> change;
  } steps[] = {
      {"create", [&] { return create_with(platform, "New.Txt", "n"); }},
      {"create over another spelling", [&] { return create_with(platform, "NEW.TXT", "N"); }},
      {"rename to another base", [&] { return platform.rename_file("a.txt", "B.TXT"); }},
      {"rename back", [&] { return platform.rename_file("b.txt", "A.TXT"); }},
      {"delete", [&] { return platform.delete_file("NEW.TXT"); }},
      {"rotate", [&] { return platform.rename_file("DIZUR1.BAT", "dizur1.bak"); }},
      {"make again", [&] { return create_with(platform, "DIZUR1.BAT", "new batch"); }},
      {"rename once more", [&] { return platform.rename_file("b.old", "Moved"); }},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(step.change(), os_code::success) << step.what;
    SCOPED_TRACE(step.what);
    const std::string listing = medium->listing();
    EXPECT_EQ(found("*.*"), listing);
    for (std::string_view rest = listing; !rest.empty();) {
      const std::string name(rest.substr(0, rest.find('\n')));
      rest.remove_prefix(name.size() + 1);
      std::string other = name;
      for (char& c : other) {
        if (std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
      }
      EXPECT_EQ(found(other), name + "\n") << other;
      EXPECT_EQ(platform.exists(other), os_code::success) << other;
    }
  }
  for (const char* gone : {"B.TXT", "NEW.TXT", "B.OLD", "New.Txt"}) {
    EXPECT_EQ(platform.exists(gone), os_code::file_not_found) << gone;
  }
  EXPECT_EQ(content_of(platform, "a.txt"), "a");
  EXPECT_EQ(content_of(platform, "DIZUR1.BAK"), "batch");
  EXPECT_EQ(content_of(platform, "moved"), "b");
}

// A look goes to the medium afresh, past what the platform kept of the folder's names, and tells
// apart what stood under a name at two moments: another content, another entry; a rename keeps
// the entry.
TEST_P(PlatformContract, LooksAtWhatStandsUnderANameAfreshAndTellsItsChanges) {
  medium->write("dizur1.bat", "batch");
  medium->write("Keep.Txt", "kept");
  medium->make_folder("Sub");
  EntryLook first;
  ASSERT_EQ(platform.look_at("DIZUR1.BAT", first), os_code::success);
  EXPECT_EQ(first.kind, EntryKind::file);
  EXPECT_EQ(first.size, 5U);
  EntryLook again;
  ASSERT_EQ(platform.look_at("dizur1.bat", again), os_code::success);
  EXPECT_EQ(again, first);
  EntryLook folder;
  ASSERT_EQ(platform.look_at("SUB", folder), os_code::success);
  EXPECT_EQ(folder.kind, EntryKind::folder);
  EntryLook none;
  EXPECT_EQ(platform.look_at("DIZUR1.BAK", none), os_code::file_not_found);
  EXPECT_EQ(platform.look_at("NONE/DIZUR1.BAK", none), os_code::path_not_found);

  // The platform has kept the names of the node's base; a file made beside them from outside is
  // seen all the same.
  EXPECT_EQ(content_of(platform, "DIZUR1.BAT"), "batch");
  medium->write("DIZUR1.BAK", "backup");
  EntryLook backup;
  ASSERT_EQ(platform.look_at("dizur1.bak", backup), os_code::success);
  EXPECT_EQ(backup.size, 6U);
  medium->write("dizur1.bat", "batch file");
  ASSERT_EQ(platform.look_at("DIZUR1.BAT", again), os_code::success);
  EXPECT_NE(again, first);

  EntryLook kept;
  ASSERT_EQ(platform.look_at("KEEP.TXT", kept), os_code::success);
  ASSERT_EQ(platform.rename_file("keep.txt", "MOVED.TXT"), os_code::success);
  EntryLook moved;
  ASSERT_EQ(platform.look_at("moved.txt", moved), os_code::success);
  EXPECT_EQ(moved.device, kept.device);
  EXPECT_EQ(moved.number, kept.number);
  EXPECT_EQ(platform.look_at("KEEP.TXT", none), os_code::file_not_found);
}

INSTANTIATE_TEST_SUITE_P(EveryPlatform, PlatformContract, ::testing::ValuesIn(platform_kinds),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace cid

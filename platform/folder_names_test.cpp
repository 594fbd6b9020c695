#include "platform/folder_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cid {
namespace {

// A pass for `name` over a folder that holds `entries`, all regular files.
FolderNames passed_over(std::string_view name, const std::vector<std::string>& entries) {
  FolderNames names;
  names.begin_pass(name);
  for (const std::string& entry : entries) names.note_entry(entry, EntryKind::file);
  return names;
}

// "none NAME", "one NAME" or "several": what the folder holds under a name, and the spelling.
std::string described(const NameMatch& match) {
  switch (match.matches) {
    case Matches::none:
      return "none " + std::string(match.spelling);
    case Matches::one:
      return "one " + std::string(match.spelling);
    case Matches::several:
      return "several";
  }
  return "?";
}

// A name resolved among entries told in order: "entry X" is there, "found X" is one the system
// found under the name by its own rule, "left X" is a spelling that left. Beside the match, what
// each was to it: "F" the first match, "FE" the first and spelt exactly as asked, "E" another exact
// one, "L" the spelling that left that a new entry takes, "-" nothing.
TEST(NameMatcher, ResolvesANameAmongTheEntriesToldInOrder) {
  const struct {
    const char* what;
    const char* name;
    std::vector<std::string> told;
    const char* match;
    const char* marks;
  } cases[] = {
      {"another spelling",
       "DIZUR1.BAT",
       {"entry DIZUR1.BAK", "entry dizur1.bat"},
       "one dizur1.bat",
       "- F"},
      {"the exact spelling among several",
       "DIZUR1.BAT",
       {"entry dizur1.bat", "entry DIZUR1.BAT", "entry Dizur1.Bat"},
       "several",
       "F E -"},
      // A short name, or letters the system folds that this rule does not, reach the entry there.
      {"found by the system's rule",
       "DIZUR~1.BAT",
       {"found dizur1long.bat"},
       "one dizur1long.bat",
       "F"},
      {"found beside an entry",
       "DIZUR1.BAT",
       {"found DIZUR1.BAT", "entry dizur1.bat"},
       "several",
       "FE -"},
      {"the first spelling that left",
       "DIZUR1.BAT",
       {"left DIZUR1.BAK", "left dizur1.bat", "left Dizur1.Bat"},
       "none dizur1.bat",
       "- L -"},
      // An entry there comes first, told before the spelling that left or after it.
      {"an entry after a left spelling",
       "DIZUR1.BAT",
       {"left dizur1.bat", "entry Dizur1.Bat"},
       "one Dizur1.Bat",
       "L F"},
      {"an entry before a left spelling",
       "DIZUR1.BAT",
       {"entry Dizur1.Bat", "left dizur1.bat"},
       "one Dizur1.Bat",
       "F L"},
      {"nothing of the name",
       "DIZUR1.BAT",
       {"entry DIZUR2.BAT", "left DIZUR1.BA"},
       "none DIZUR1.BAT",
       "- -"},
  };
  for (const auto& c : cases) {
    NameMatcher matcher(c.name);
    std::string marks;
    for (const std::string& told : c.told) {
      const std::size_t blank = told.find(' ');
      const std::string_view how = std::string_view(told).substr(0, blank);
      const std::string_view spelling = std::string_view(told).substr(blank + 1);
      std::string mark;
      if (how == "left") {
        if (matcher.note_left(spelling, std::nullopt)) mark += 'L';
      } else {
        const NameMatcher::Told was = how == "found"
                                          ? matcher.note_found(spelling, EntryKind::file)
                                          : matcher.note_entry(spelling, EntryKind::file);
        if (was.first) mark += 'F';
        if (was.exact) mark += 'E';
      }
      if (mark.empty()) mark += '-';
      if (!marks.empty()) marks += ' ';
      marks += mark;
    }
    EXPECT_EQ(described(matcher.match()), c.match) << c.what;
    EXPECT_EQ(marks, c.marks) << c.what;
    EXPECT_EQ(matcher.exact(), marks.find('E') != std::string::npos) << c.what;
  }
}

TEST(FolderNames, MatchesANameLetterCaseAside) {
  const struct {
    const char* what;
    std::vector<std::string> entries;
    const char* name;
    const char* match;
  } cases[] = {
      {"exact spelling", {"DIZUR1.BAT", "DIZUR1.BAK"}, "DIZUR1.BAT", "one DIZUR1.BAT"},
      {"one other spelling", {"dizur1.bat"}, "DIZUR1.BAT", "one dizur1.bat"},
      {"mixed spelling", {"Dizur1.Bat"}, "dIZUR1.bAT", "one Dizur1.Bat"},
      {"missing: made as asked", {"DIZUR1.BAK"}, "dizur1.Bat", "none dizur1.Bat"},
      {"two spellings", {"DIZUR1.BAT", "dizur1.bat"}, "Dizur1.bat", "several"},
      // Even the exact spelling is ambiguous for open and rename; only a deletion picks it.
      {"two spellings, one exact", {"DIZUR1.BAT", "dizur1.bat"}, "DIZUR1.BAT", "several"},
      {"no base", {".BAT", ".bat"}, ".Bat", "several"},
      {"no extension", {"dizur1"}, "DIZUR1", "one dizur1"},
      // Letters outside ASCII are told apart as bytes.
      {"other bytes", {"\xc3\xa9.BAT"}, "\xc3\x89.BAT", "none \xc3\x89.BAT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(described(passed_over(c.name, c.entries).match(c.name)), c.match) << c.what;
  }
}

TEST(FolderNames, TellsTheKindOfTheEntryItMatched) {
  FolderNames names;
  names.begin_pass("DIZUR1.BAT");
  names.note_entry("dizur1.bat", EntryKind::special);
  names.note_entry("DIZUR1.BAK", EntryKind::folder);
  EXPECT_EQ(names.match("DIZUR1.BAT").kind, EntryKind::special);
  EXPECT_EQ(names.match("dizur1.bak").kind, EntryKind::folder);
  EXPECT_EQ(names.kind_of("DIZUR1.BAK"), EntryKind::folder);
  EXPECT_EQ(names.kind_of("dizur1.bak"), EntryKind::unknown) << "kind_of takes exact spellings";
}

// Run 1 renames the answering program's dizur1.bat to DIZUR1.BAK and makes the batch file again;
// the new one must be dizur1.bat, so that the program's next write reaches it and run 2 rotates
// exactly that file.
TEST(FolderNames, ANameMadeAgainKeepsTheSpellingThatLeft) {
  FolderNames names = passed_over("DIZUR1.BAT", {"dizur1.bat"});
  ASSERT_EQ(described(names.match("DIZUR1.BAT")), "one dizur1.bat");
  const NameMatch backup = names.match("DIZUR1.BAK");
  ASSERT_EQ(described(backup), "none DIZUR1.BAK");

  // The rename, which keeps the file's access for the one made under its name.
  names.note_removed("dizur1.bat", FileAccess{.mode = 0600, .owner = 65534, .group = 100});
  names.note_created(backup.spelling, EntryKind::file);
  const NameMatch batch = names.match("DIZUR1.BAT");
  EXPECT_EQ(described(batch), "none dizur1.bat");
  ASSERT_TRUE(batch.left_access.has_value());
  EXPECT_EQ(batch.left_access->mode, 0600u);
  EXPECT_EQ(batch.left_access->owner, 65534u);
  EXPECT_EQ(batch.left_access->group, 100u);
  EXPECT_FALSE(names.match("DIZUR1.BAK").left_access.has_value());
  EXPECT_EQ(described(names.match("dizur1.bak")), "one DIZUR1.BAK");

  // The new batch file, made under the spelling the match gave (a view of the kept name).
  names.note_created(batch.spelling, EntryKind::file);
  EXPECT_EQ(described(names.match("DIZUR1.BAT")), "one dizur1.bat");
  names.note_removed("dizur1.bat");
  EXPECT_FALSE(names.match("DIZUR1.BAT").left_access.has_value())
      << "a file that left without its access given leaves none";
  names.note_created("dizur1.bat", EntryKind::file);
  EXPECT_TRUE(names.holds_exactly("dizur1.bat"));
  EXPECT_FALSE(names.holds_exactly("DIZUR1.BAT"));

  // Run 2 sees the same folder afresh and rotates the same file.
  FolderNames run_2 = passed_over("DIZUR1.BAT", {"DIZUR1.BAK", "dizur1.bat"});
  EXPECT_EQ(described(run_2.match("DIZUR1.BAT")), "one dizur1.bat");
  EXPECT_EQ(described(run_2.match("DIZUR1.BAK")), "one DIZUR1.BAK");
}

// Where the system resolves the names itself, only the spellings that left are kept, the latest of
// each name, and no pass is made.
TEST(FolderNames, KeepsTheSpellingsThatLeftWithoutAPass) {
  FolderNames left;
  left.note_left("dizur1.bat");
  left.note_left("Dizur1.Bak");
  left.note_left("DIZUR1.BAK");
  EXPECT_EQ(described(left.match("DIZUR1.BAT")), "none dizur1.bat");
  EXPECT_EQ(described(left.match("dizur1.bak")), "none DIZUR1.BAK");
  EXPECT_EQ(described(left.match("DIZUR2.BAT")), "none DIZUR2.BAT");
  EXPECT_EQ(described(left.match(std::string(300, 'x'))), "none " + std::string(300, 'x'));
}

TEST(FolderNames, FollowsTheRunsOwnChanges) {
  FolderNames names = passed_over("DIZUR1.BAT", {"DIZUR1.BAT", "dizur1.bat", "DIZUR1.BAK"});
  ASSERT_EQ(described(names.match("DIZUR1.BAT")), "several");

  // A deletion of one spelling leaves the other as the only match.
  names.note_removed("DIZUR1.BAT");
  EXPECT_EQ(described(names.match("DIZUR1.BAT")), "one dizur1.bat");
  EXPECT_FALSE(names.holds_exactly("DIZUR1.BAT"));

  // A present spelling comes first over one that left.
  names.note_removed("dizur1.bat");
  EXPECT_EQ(described(names.match("Dizur1.Bat")), "none DIZUR1.BAT");
  names.note_created("Dizur1.Bat", EntryKind::file);
  EXPECT_EQ(described(names.match("DIZUR1.BAT")), "one Dizur1.Bat");

  // A second entry made beside one that is there makes the name ambiguous.
  names.note_created("DIZUR1.bak", EntryKind::file);
  EXPECT_EQ(described(names.match("DIZUR1.BAK")), "several");

  // Names of another base are not the pass's to keep.
  names.note_created("OTHER.BAT", EntryKind::file);
  EXPECT_FALSE(names.answers_for("OTHER.BAT"));
  EXPECT_FALSE(names.holds_exactly("OTHER.BAT"));
}

TEST(FolderNames, KeepsOnlyTheEntriesThatShareTheBase) {
  FolderNames names =
      passed_over("DIZUR1.BAT", {"DIZUR2.BAT", "dizur1.txt", "DIZUR1", "dizur1.bat.old",
                                 "XDIZUR1.BAT", "DIZUR1.BAT", "dizur11.bat"});
  for (const char* name : {"DIZUR1.BAT", "DIZUR1.BAK", "DIZUR1.TXT", "dizur1"}) {
    EXPECT_TRUE(names.answers_for(name)) << name;
  }
  for (const char* name : {"DIZUR2.BAT", "dizur1.bat.old", "dizur11.bat", "OTHER", "DIZUR1.X.Y"}) {
    EXPECT_FALSE(names.answers_for(name)) << name;
  }
  std::vector<std::string> kept;
  std::size_t cursor = 0;
  std::string_view spelling;
  EntryKind kind = EntryKind::unknown;
  for (const char* name : {"dizur1.TXT", "Dizur1", "dizur1.bat"}) {
    cursor = 0;
    while (names.next_match(name, cursor, spelling, kind)) kept.emplace_back(spelling);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"dizur1.txt", "DIZUR1", "DIZUR1.BAT"}));

  // A new pass forgets what the last one kept.
  names.begin_pass("DIZUR2.BAT");
  EXPECT_FALSE(names.answers_for("DIZUR1.BAT"));
  EXPECT_EQ(described(names.match("DIZUR1.BAT")), "none DIZUR1.BAT");
}

TEST(FolderNames, GivesEverySpellingOfANameOneByOne) {
  const FolderNames names = passed_over("A.TXT", {"a.txt", "A.TXT", "A.BAK", "a.Txt"});
  std::vector<std::string> spellings;
  std::size_t cursor = 0;
  std::string_view spelling;
  EntryKind kind = EntryKind::unknown;
  while (names.next_match("A.txt", cursor, spelling, kind)) spellings.emplace_back(spelling);
  EXPECT_EQ(spellings, (std::vector<std::string>{"a.txt", "A.TXT", "a.Txt"}));
  EXPECT_FALSE(names.next_match("A.txt", cursor, spelling, kind)) << "stays at the end";
}

TEST(FolderNames, MoreEntriesOfOneBaseThanFitMakeEveryNameOfItAmbiguous) {
  for (const std::size_t count : {FolderNames::capacity, FolderNames::capacity + 1}) {
    std::vector<std::string> entries;
    for (std::size_t n = 0; n < count; ++n) entries.push_back("DIZUR1." + std::to_string(n));
    FolderNames names = passed_over("DIZUR1.BAT", entries);
    const bool overflowed = count > FolderNames::capacity;
    SCOPED_TRACE(std::to_string(count) + " entries");
    EXPECT_EQ(described(names.match("DIZUR1.0")), overflowed ? "several" : "one DIZUR1.0");
    EXPECT_EQ(described(names.match("DIZUR1.BAT")), overflowed ? "several" : "none DIZUR1.BAT");
    // Names of the base stay answered for, so that no call goes around the refusal.
    EXPECT_TRUE(names.answers_for("DIZUR1.BAK"));
  }
}

TEST(FolderNames, ABaseLongerThanAnyEntryAnswersForNoName) {
  const std::string long_base(FolderNames::longest_name + 1, 'x');
  FolderNames names = passed_over(long_base + ".BAT", {"DIZUR1.BAT"});
  EXPECT_FALSE(names.answers_for(long_base + ".BAT"));
  EXPECT_FALSE(names.answers_for("DIZUR1.BAT"));
  // An entry name at the longest a folder takes is kept whole.
  const std::string longest = std::string(FolderNames::longest_name - 4, 'y') + ".BAT";
  names = passed_over(longest, {longest});
  EXPECT_EQ(described(names.match(longest)), "one " + longest);
}

}  // namespace
}  // namespace cid

#include "runtime/name_pattern.h"

#include <gtest/gtest.h>

namespace cid {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(NamePattern, MatchesBaseAndExtensionSeparately) {
  const PatternCase cases[] = {
      {"*.*", "DIZUR1.BAT", true},
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"*", "README", true},
      {"*", "DIZUR1.BAT", false},  // no "." in the pattern: names without extension only
      {"DIZUR1.BAK", "dizur1.bak", true},
      {"DIZUR1.BAK", "DIZUR1.BAT", false},
      {"DIZUR1.BAK", "DIZUR1.BAKX", false},
      {"DIZUR*.BA?", "DIZUR17.BAK", true},
      {"DIZUR*.BA?", "DIZUR.BA", true},  // "?" matches nothing at the end of its field
      {"DIZUR*.BA?", "DIZUR.BAKK", false},
      {"*.B", "A.BAT", false},
      {"A*Z.TXT", "ABC.TXT", true},  // what follows "*" in its field is not looked at
      {"A??", "A", true},
      {"A??", "ABC", true},
      {"A??", "ABCD", false},
      {"A?C", "A", false},  // after the name's field has ended only "?" and "*" can follow
      {"A?C", "AxC", true},
      {"*", "README.", false},
      {"README", "README.", false},
      {"*.", "README", true},
      {"*.", "README.", true},
      {"*.", "A.B", false},
      {"A.*", "a", true},
      {"ARCHIVE.TAR.*", "archive.tar.gz", true},  // split at the last "."
      {"*.GZ", "archive.tar.gz", true},
      {"*.TAR", "archive.tar.gz", false},
      {"\xE4*.*", "\xC4.TXT", false},  // only ASCII letters are folded
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(matches_name_pattern(c.pattern, c.name), c.matches)
        << '"' << c.pattern << "\" against \"" << c.name << '"';
  }
}

TEST(NamePattern, ComparesNamesWithoutRegardToAsciiLetterCase) {
  EXPECT_TRUE(same_name_ignoring_case("Dizur1.Bat", "DIZUR1.BAT"));
  EXPECT_TRUE(same_name_ignoring_case("", ""));
  EXPECT_FALSE(same_name_ignoring_case("DIZUR1.BAT", "DIZUR1.BA"));
  EXPECT_FALSE(same_name_ignoring_case("[", "{"));  // 0x5B and 0x7B differ by the case bit only
  EXPECT_FALSE(same_name_ignoring_case("\xE4", "\xC4"));
  // Names longer than a machine word, which differ in case in their first bytes or only at the end.
  EXPECT_TRUE(same_name_ignoring_case("node_0001.bat", "NODE_0001.BAT"));
  EXPECT_TRUE(same_name_ignoring_case("NODE_0001.BAT", "NODE_0001.bat"));
  EXPECT_FALSE(same_name_ignoring_case("NODE_0001.BAT", "NODE_0001.BAK"));
  EXPECT_FALSE(same_name_ignoring_case("LONGNAME@.BAT", "longname`.bat"));
}

}  // namespace
}  // namespace cid

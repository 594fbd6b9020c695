// The DOS zip: the program as built, a README for a node's batch setup, the filter's manual as
// ASCII text and the licence, all under 8.3 names at the top of the zip, the texts with CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "testing/run_program.h"
#include "testing/scratch_folder.h"
#include "testing/whole_files.h"

namespace cid::testing {
namespace {

namespace fs = std::filesystem;

bool every_line_ends_with_cr_lf(const std::string& text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return text.ends_with("\r\n");
}

TEST(DosZip, HoldsTheProgramAReadmeForANodesSetupTheManualAndTheLicence) {
  const ScratchFolder scratch;
  const ProgramRun unpacked = run_program({.program = CMAKE_COMMAND,
                                           .arguments = {"-E", "tar", "xf", CIDFILTER_DOS_ZIP},
                                           .folder = scratch.path()});
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.standard_error;
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"CIDFILTR.EXE", "CIDFILTR.TXT", "LICENSE.TXT", "README.TXT"}));
  EXPECT_EQ(scratch.read("CIDFILTR.EXE"), contents(CIDFILTR_EXE));

  const std::string readme = scratch.read("README.TXT");
  EXPECT_TRUE(every_line_ends_with_cr_lf(readme));
  for (const char* setup_line : {"SET TASK=1", "CIDFILTR", "CALL DIZUR1.BAT"}) {
    EXPECT_NE(readme.find("\r\n  " + std::string(setup_line) + "\r\n"), std::string::npos)
        << "README.TXT does not show " << setup_line;
  }
  EXPECT_EQ(readme.find("@VERSION@"), std::string::npos);

  // The manual as the DOS console shows it: ASCII, no overstrikes or escapes, lines of 80 columns
  // at most.
  const std::string manual = scratch.read("CIDFILTR.TXT");
  EXPECT_TRUE(every_line_ends_with_cr_lf(manual));
  EXPECT_TRUE(manual.starts_with("CIDFILTER(1)")) << manual.substr(0, 80);
  EXPECT_NE(manual.find("\r\nNAME\r\n"), std::string::npos);
  EXPECT_NE(manual.find("\r\nENVIRONMENT\r\n"), std::string::npos);
  EXPECT_TRUE(std::ranges::all_of(manual, [](char byte) {
    return byte == '\r' || byte == '\n' || (byte >= ' ' && byte <= '~');
  })) << "CIDFILTR.TXT holds a byte that is neither printable ASCII nor a line end";
  std::istringstream manual_lines(manual);
  for (std::string line; std::getline(manual_lines, line);) {
    EXPECT_LE(line.size(), 81U) << line;  // 80 columns and the CR
  }

  const std::string licence = scratch.read("LICENSE.TXT");
  EXPECT_TRUE(every_line_ends_with_cr_lf(licence));
  std::string licence_with_lf = licence;
  std::erase(licence_with_lf, '\r');
  EXPECT_EQ(licence_with_lf, contents(fs::path(CIDFILTER_SOURCE_DIR) / "LICENSE"));
}

}  // namespace
}  // namespace cid::testing

#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cid::testing {

// One run of CIDFILTR.EXE in a folder of its own on drive C:.
struct DosRun {
  std::string folder{};  // an 8.3 name
  // The folder's files before the run, by 8.3 names, "/" between folder and file.
  std::map<std::string, std::string> files{};
  std::optional<std::string> task{};  // TASK, or none set
  std::string tail{};                 // what follows the program's name: " S"
  std::string before{};               // a shell command run first, undone after when it is VER SET
  std::string wrapper{};              // a command that runs the program: "LOADFIX -560"
  // The folder is drive D:, mounted read-only (as a CD-ROM): nothing on it can be written.
  bool read_only_medium = false;
  // CIDFILTER_LOG names CALLS.LOG in the folder, so that the run appends its line there.
  bool call_log = false;
};

// What a run left: its folder's files and empty folders (names in capitals), what it wrote to
// standard output, and whether DOS saw an exit status other than 0.
struct DosOutcome {
  std::map<std::string, std::string> files;
  std::string standard_output;
  bool nonzero_exit = false;
};

// A folder name for the run numbered so: R12.
std::string numbered_folder(char letter, int number);

// The blocks of text storage that the DOS program's heap holds (dos/cidfiltr.ld).
inline constexpr std::size_t dos_text_blocks = 3;

// Whether Debian's dosbox is installed; the tests that need it skip without it.
bool dosbox_installed();

// Runs every run in one headless DOSBox session, each in its folder, and reads back each folder
// after DOSBox has ended.
std::vector<DosOutcome> run_under_dosbox(const std::vector<DosRun>& runs);

// The same run through the Linux build of the filter, in a scratch folder: the files it leaves,
// names in capitals, and its standard output.
DosOutcome run_on_linux(const DosRun& run);

// The same run of the job in memory, with text storage held to the three blocks that the DOS
// program's heap holds: the files it leaves, names in capitals, and its standard output.
DosOutcome run_with_dos_memory(const DosRun& run);

}  // namespace cid::testing

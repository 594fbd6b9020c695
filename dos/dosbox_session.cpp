#include "dos/dosbox_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "filter/testing/run_in_memory.h"
#include "testing/run_program.h"
#include "testing/scratch_folder_removal.h"
#include "testing/test_memory.h"
#include "testing/whole_files.h"

namespace cid::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* dosbox = "/usr/bin/dosbox";

std::string capitals(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// A folder under the system's scratch space, removed with what it holds at the end.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "cidfilter-dos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "cannot make a scratch folder";
  }
  ~TemporaryFolder() { remove_tree(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void lay_out(const fs::path& folder, const DosRun& run) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : run.files) {
    fs::create_directories((folder / name).parent_path());
    write_file(folder / name, bytes);
  }
}

// The files under the folder, by their paths in it ("DIZUR/KEEP.TXT"), and its empty folders, each
// as a path ending in "/" that holds nothing.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_directory() && fs::is_empty(entry.path())) {
      files[capitals(fs::relative(entry.path(), folder).generic_string()) + "/"] = "";
    }
    if (!entry.is_regular_file()) continue;
    files[capitals(fs::relative(entry.path(), folder).generic_string())] = contents(entry.path());
  }
  return files;
}

// The session's batch file: each run in its folder, its standard output and a note of a nonzero
// exit status in C:\OUT, named after the folder; EXIT at the end, or DOSBox would wait.
std::string session_batch(const std::vector<DosRun>& runs, const fs::path& drive) {
  std::ostringstream batch;
  batch << "@ECHO OFF\r\n";
  for (const DosRun& run : runs) {
    if (run.read_only_medium) {
      batch << "MOUNT D " << (drive / run.folder).string() << " -t cdrom > NUL\r\nD:\r\n";
    } else {
      batch << "CD \\" << run.folder << "\r\n";
    }
    batch << "SET TASK=" << run.task.value_or("") << "\r\n";
    batch << "SET CIDFILTER_LOG=" << (run.call_log ? "CALLS.LOG" : "") << "\r\n";
    if (!run.before.empty()) batch << run.before << "\r\n";
    batch << (run.wrapper.empty() ? "" : run.wrapper + " ") << "C:\\CIDFILTR.EXE" << run.tail
          << "> C:\\OUT\\" << run.folder << ".OUT\r\n";
    batch << "IF ERRORLEVEL 1 ECHO nonzero> C:\\OUT\\" << run.folder << ".ERR\r\n";
    if (run.before.starts_with("VER SET")) batch << "VER SET 5 0\r\n";
    if (run.read_only_medium) batch << "C:\r\nMOUNT -u D > NUL\r\n";
  }
  batch << "CD \\\r\nEXIT\r\n";
  return batch.str();
}

}  // namespace

std::string numbered_folder(char letter, int number) {
  std::array<char, 12> name{};
  std::snprintf(name.data(), name.size(), "%c%d", letter, number);
  return name.data();
}

bool dosbox_installed() { return fs::exists(dosbox); }

std::vector<DosOutcome> run_under_dosbox(const std::vector<DosRun>& runs) {
  TemporaryFolder scratch;
  const fs::path drive = scratch.path() / "c";
  fs::create_directories(drive / "OUT");
  fs::copy_file(CIDFILTR_EXE, drive / "CIDFILTR.EXE");
  for (const DosRun& run : runs) lay_out(drive / run.folder, run);
  write_file(drive / "RUN.BAT", session_batch(runs, drive));
  // A machine as plain as DOS gets: conventional memory only, no sound, as fast as the host goes.
  write_file(scratch.path() / "dosbox.conf",
             "[cpu]\ncycles=max\n[dosbox]\nmemsize=16\n[dos]\nxms=false\nems=false\numb=false\n"
             "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n");
  ProgramInvocation invocation{
      .program = dosbox,
      .arguments = {"-conf", (scratch.path() / "dosbox.conf").string(), "-c",
                    "mount c " + drive.string(), "-c", "c:", "-c", "CALL RUN.BAT"},
      .environment = {"HOME=" + scratch.path().string(), "SDL_VIDEODRIVER=dummy",
                      "SDL_AUDIODRIVER=dummy"},
      .timeout_seconds = 120,
  };
  const ProgramRun session = run_program(invocation);
  EXPECT_EQ(session.exit_status, 0) << session.standard_output << session.standard_error;
  EXPECT_FALSE(session.timed_out);

  // A run that did not reach its folder would have worked in the root.
  for (const fs::directory_entry& entry : fs::directory_iterator(drive)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(entry.is_directory() || name == "CIDFILTR.EXE" || name == "RUN.BAT")
        << "a run left " << name << " in the root of drive C:";
  }

  std::vector<DosOutcome> outcomes;
  for (const DosRun& run : runs) {
    DosOutcome outcome;
    outcome.files = files_of(drive / run.folder);
    outcome.standard_output = contents(drive / "OUT" / (run.folder + ".OUT"));
    outcome.nonzero_exit = contents(drive / "OUT" / (run.folder + ".ERR")).starts_with("nonzero");
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

DosOutcome run_on_linux(const DosRun& run) {
  TemporaryFolder scratch;
  lay_out(scratch.path(), run);
  ProgramInvocation invocation{.program = CIDFILTER_EXECUTABLE, .folder = scratch.path().string()};
  std::istringstream words(run.tail);
  for (std::string word; words >> word;) invocation.arguments.push_back(word);
  if (run.task && !run.task->empty()) invocation.environment.push_back("TASK=" + *run.task);
  if (run.call_log) invocation.environment.push_back("CIDFILTER_LOG=CALLS.LOG");
  const ProgramRun ran = run_program(invocation);
  DosOutcome outcome;
  outcome.files = files_of(scratch.path());
  outcome.standard_output = ran.standard_output;
  outcome.nonzero_exit = ran.exit_status != 0;
  return outcome;
}

DosOutcome run_with_dos_memory(const DosRun& run) {
  MemoryPlatform medium;
  std::set<std::string> folders;
  for (const auto& [name, bytes] : run.files) {
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      if (folders.insert(name.substr(0, slash)).second) medium.make_folder(name.substr(0, slash));
    }
    medium.write(name, bytes);
  }
  std::vector<std::string> environment;
  if (run.task && !run.task->empty()) environment.push_back("TASK=" + *run.task);
  if (run.call_log) environment.push_back("CIDFILTER_LOG=CALLS.LOG");
  TestMemory memory(dos_text_blocks);
  StringStorage storage(memory);
  MemoryAppendSink call_log;
  const MemoryRun ran = run_in_memory(medium, call_log, environment, run.tail, &storage);
  DosOutcome outcome;
  std::istringstream listing(medium.listing());
  for (std::string name; std::getline(listing, name);) {
    if (const std::optional<std::string> bytes = medium.read(name))
      outcome.files[capitals(name)] = *bytes;
  }
  // The sink keeps the records apart from the medium; on a disk they follow what the log held.
  if (const std::optional<std::string> appended = call_log.read("CALLS.LOG")) {
    outcome.files["CALLS.LOG"] += *appended;
  }
  outcome.standard_output = ran.standard_output;
  outcome.nonzero_exit = ran.exit_status != 0;
  return outcome;
}

}  // namespace cid::testing

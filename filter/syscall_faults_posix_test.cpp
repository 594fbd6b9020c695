// Runs the built cidfilter under strace: once to list the system calls of a run, then once for
// each of those calls, which fails there with an error a file call can meet, or where the process
// is killed; the calls on the node's lock folder among them. Two runs without a fault follow each,
// as the next sessions of the node would. After every run the last whole content of the batch file
// must be in the backup or in the batch file, and a run that was not killed ends as every run does:
// status 0, nothing printed. A run killed in its turn, or one whose lock folder could not be
// deleted, leaves the lock folder: the next run takes the turn over.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "filter/testing/content_chain.h"
#include "filter/testing/node_files.h"
#include "testing/run_program.h"
#include "testing/whole_files.h"

namespace cid {
namespace {

namespace fs = std::filesystem;
using testing::contents;

using testing::old_backup;
using testing::previous_batch;
constexpr std::string_view node_file_stem = "DIZUR1.";

// strace from the search path, to see the program's own system calls; "" where it cannot, and
// `why_not` says why.
std::string strace_of_the_program(std::string& why_not) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
  why_not =
      "the sanitizers' runtime makes system calls of its own between the program's; the release "
      "build runs this";
  return "";
#elif defined(CIDFILTER_PROGRAM_EMULATOR)
  why_not = "under qemu-user, strace sees the emulator's system calls, not the program's";
  return "";
#else
  const char* const search_path = std::getenv("PATH");
  std::string_view folders = search_path != nullptr ? search_path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    std::string candidate = std::string(folders.substr(0, colon)) + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
  }
  why_not = "needs strace (Debian package strace)";
  return "";
#endif
}

// What the node folder holds before the run: a steady node, a node's first run, and the two that a
// run stopped after its rename leaves, where the backup alone holds the previous batch content.
struct Situation {
  const char* what;
  std::optional<std::string> batch;
  std::optional<std::string> backup;
};

const Situation situations[] = {
    {"batch file and old backup", previous_batch, old_backup},
    {"first run", previous_batch, std::nullopt},
    {"no batch file beside the backup", std::nullopt, previous_batch},
    {"empty batch file beside the backup", "", previous_batch},
};

// The node folder of one run, and beside it strace's log and whatever the run printed.
class RunFolder {
 public:
  explicit RunFolder(const Situation& situation) {
    std::string name_template = (fs::temp_directory_path() / "cidfilter-strace-XXXXXX").string();
    if (::mkdtemp(name_template.data()) == nullptr) std::abort();
    root = name_template;
    node = root / "node";
    fs::create_directory(node);
    if (situation.batch) std::ofstream(node / "DIZUR1.BAT", std::ios::binary) << *situation.batch;
    if (situation.backup) std::ofstream(node / "DIZUR1.BAK", std::ios::binary) << *situation.backup;
  }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  fs::path root;
  fs::path node;
  fs::path log() const { return root / "strace.log"; }
};

struct Ended {
  bool exited = false;  // false when a signal ended it
  int status = -1;
  std::string printed;  // standard output and standard error together
};

// Runs the program under strace in the node folder, with TASK=1 as the whole environment and no
// terminal, so that even the fatal message shows in what was printed. strace's own account goes to
// its log.
Ended run_traced(const std::string& strace, const RunFolder& folder,
                 const std::vector<std::string>& strace_options) {
  std::vector<std::string> run_as = {strace, "-f", "-qq", "-o", folder.log().string()};
  run_as.insert(run_as.end(), strace_options.begin(), strace_options.end());
  const testing::ProgramRun run = testing::run_program({.program = CIDFILTER_EXECUTABLE,
                                                        .environment = {"TASK=1"},
                                                        .run_as = run_as,
                                                        .folder = folder.node.string(),
                                                        .timeout_seconds = 30});
  return {.exited = run.exit_status != -1,
          .status = run.exit_status,
          .printed = run.standard_output + run.standard_error};
}

// One system call of the run: its name and its number among the calls of that name.
struct Call {
  std::string name;
  int ordinal;
};

// Calls that are not faulted:
// - everything before the first call that names one of the node's files: process start-up. A
//   failed execve means the program never ran (and strace reports that itself); a failure in the
//   loader's or the C runtime's start-up calls (brk, arch_prctl, set_tid_address, openat of a
//   shared library, mmap, mprotect, readlink of /proc/self/exe...) ends the process before main,
//   with the loader's message or a crash, before any file is touched.
// - the runtime's own calls, which no file error can come from: the sanitizer runtime of an
//   instrumented build maps memory for its allocator and asks for its signal stack (mmap, munmap,
//   madvise, sigaltstack), and the C runtime wakes the waiters of a lock (futex) when an exception
//   is first thrown. Each ends the process when such a call fails; none of them is file work, so
//   a kill there leaves the files as a kill at the next file call does. The release build makes
//   none of them after start-up.
const std::set<std::string> runtime_calls = {"mmap",     "munmap",      "madvise",
                                             "mprotect", "sigaltstack", "futex"};

// The calls of the run that strace logged, from the first file operation on.
std::vector<Call> calls_from_first_file_operation(const std::string& log) {
  std::vector<Call> calls;
  std::map<std::string, int> seen;
  bool started = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // "PID name(arguments) = result"; signals, exits and resumed calls are no new calls.
    const std::size_t name_start = line.find_first_not_of(' ', line.find(' '));
    const std::size_t name_end = line.find('(', name_start);
    if (name_start == std::string::npos || name_end == std::string::npos) continue;
    const std::string name = line.substr(name_start, name_end - name_start);
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    const int ordinal = ++seen[name];
    started = started || line.find(node_file_stem) != std::string::npos;
    if (started && runtime_calls.count(name) == 0) calls.push_back({name, ordinal});
  }
  return calls;
}

struct Fault {
  const char* what;
  const char* injection;
  bool kills;
};

const Fault faults[] = {
    {"ENOENT", "error=ENOENT", false}, {"EACCES", "error=EACCES", false},
    {"EROFS", "error=EROFS", false},   {"ENOSPC", "error=ENOSPC", false},
    {"EIO", "error=EIO", false},       {"killed", "signal=SIGKILL", true},
};

struct Case {
  const Situation* situation;
  Call call;
  const Fault* fault;
};

// How a run ended and the node folder's files after it (name: content, "/" for a folder).
struct RunLeft {
  Ended ended;
  std::map<std::string, std::string> files;
};
constexpr int runs_after_the_fault = 2;

// What the run with the fault left, and each of the runs after it.
struct Outcome {
  RunLeft faulted;
  std::vector<RunLeft> after{};
};

constexpr const char* lock_file = "DIZUR1.LCK";
constexpr const char* given_back_lock = "DIZUR1.LC~";

std::map<std::string, std::string> files_of(const RunFolder& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.node)) {
    files[entry.path().filename().string()] = entry.is_directory() ? "/" : contents(entry.path());
  }
  return files;
}

// The next session's run, without strace.
Ended run_plainly(const RunFolder& folder) {
  const testing::ProgramRun run = testing::run_program({.program = CIDFILTER_EXECUTABLE,
                                                        .environment = {"TASK=1"},
                                                        .folder = folder.node.string(),
                                                        .timeout_seconds = 30});
  return {.exited = run.exit_status != -1,
          .status = run.exit_status,
          .printed = run.standard_output + run.standard_error};
}

// Calls work(0) to work(count - 1), on as many threads as the machine has cores.
template <class Work>
void side_by_side(std::size_t count, Work work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  const unsigned worker_count = std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
  for (unsigned w = 0; w < worker_count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < count;) work(i);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

Outcome run_case(const std::string& strace, const Case& c) {
  RunFolder folder(*c.situation);
  const std::string injection = "inject=" + c.call.name + ":" + c.fault->injection +
                                ":when=" + std::to_string(c.call.ordinal);
  Outcome outcome{.faulted = {run_traced(strace, folder, {"-e", injection}), files_of(folder)}};
  for (int run = 0; run < runs_after_the_fault; ++run) {
    Ended ended = run_plainly(folder);
    outcome.after.push_back({std::move(ended), files_of(folder)});
  }
  return outcome;
}

std::optional<std::string> file_in(const std::map<std::string, std::string>& files,
                                   const char* name) {
  const auto found = files.find(name);
  if (found == files.end() || found->second == "/") return std::nullopt;
  return found->second;
}

// The latest content of the chain from the previous batch file that the files hold; -1 for none.
int latest_held(const testing::ContentChain& chain,
                const std::map<std::string, std::string>& files) {
  return chain.latest_held(file_in(files, "DIZUR1.BAT"), file_in(files, "DIZUR1.BAK"));
}

TEST(SyscallFaults, KeepThePreviousBatchFileAtEveryCallOfARun) {
  std::string why_not;
  const std::string strace = strace_of_the_program(why_not);
  if (strace.empty()) GTEST_SKIP() << why_not;

  const testing::ContentChain chain(previous_batch, runs_after_the_fault + 1);
  std::vector<Case> cases;
  std::map<const Situation*, std::map<std::string, std::string>> clean_files;
  for (const Situation& situation : situations) {
    RunFolder listing(situation);
    const Ended clean = run_traced(strace, listing, {});
    ASSERT_TRUE(clean.exited && clean.status == 0 && clean.printed.empty())
        << situation.what << ": the run under strace failed: " << clean.printed;
    clean_files[&situation] = files_of(listing);
    const std::vector<Call> calls = calls_from_first_file_operation(contents(listing.log()));
    ASSERT_GT(calls.size(), 5u) << situation.what << ": " << contents(listing.log());
    for (const Call& call : calls) {
      for (const Fault& fault : faults) cases.push_back({&situation, call, &fault});
    }
  }

  // Each run takes a few milliseconds of work and much more of waiting on strace: side by side.
  std::vector<Outcome> outcomes(cases.size());
  side_by_side(cases.size(), [&](std::size_t i) { outcomes[i] = run_case(strace, cases[i]); });

  std::size_t runs_that_changed_the_outcome = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Outcome& outcome = outcomes[i];
    SCOPED_TRACE(std::string(c.situation->what) + ": " + c.fault->what + " at " + c.call.name +
                 " #" + std::to_string(c.call.ordinal));
    const RunLeft& faulted = outcome.faulted;
    int held = latest_held(chain, faulted.files);
    EXPECT_GE(held, 0) << "the previous batch content is lost";
    // A lock folder that is given back is renamed first where the kernel does not decide the
    // names (a run that renames nothing does not know that it does): a kill or a failed call
    // there leaves it under either name.
    const bool may_leave_the_lock =
        c.fault->kills || c.call.name == "unlinkat" || c.call.name == "renameat";
    for (const auto& [name, content] : faulted.files) {
      EXPECT_TRUE(name == "DIZUR1.BAK" || name == "DIZUR1.BAT" ||
                  ((name == lock_file || name == given_back_lock) && may_leave_the_lock))
          << "left behind: " << name;
    }
    if (!c.fault->kills) {
      EXPECT_TRUE(faulted.ended.exited);
      EXPECT_EQ(faulted.ended.status, 0);
      EXPECT_EQ(faulted.ended.printed, "");
    }
    for (std::size_t run = 0; run < outcome.after.size(); ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1) + " after the fault");
      const RunLeft& after = outcome.after[run];
      EXPECT_TRUE(after.ended.exited && after.ended.status == 0 && after.ended.printed.empty())
          << after.ended.printed;
      EXPECT_EQ(after.files.count(lock_file), 0u) << "the turn was not taken over";
      const int now_held = latest_held(chain, after.files);
      EXPECT_GE(now_held, held) << "the last whole batch content is lost";
      held = now_held;
    }
    if (faulted.files != clean_files[c.situation]) ++runs_that_changed_the_outcome;
  }
  // The faults reached the program: otherwise every run above proves nothing.
  EXPECT_GT(runs_that_changed_the_outcome, 0u);
  std::printf(
      "%zu runs with a fault or a kill at one of the system calls; %zu changed the files' "
      "outcome\n",
      cases.size(), runs_that_changed_the_outcome);
}

// The process number that strace's log gives a process that a signal stopped; 0 until it is.
pid_t stopped_process(const RunFolder& folder) {
  std::istringstream lines(contents(folder.log()));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) return std::stoi(line);
  }
  return 0;
}

// A run stopped in its turn, just after one of its system calls, stays stopped until another run
// of the node has taken the stale turn over and ended, then goes on. Past its stop it makes at most
// the one call it had decided on before it, which may delete the fresh backup of the run that took
// over, and no call more; neither that call nor the runs after lose the last whole content.
TEST(SyscallFaults, ARunStoppedInItsTurnAndTakenOverLosesNoContent) {
  std::string why_not;
  const std::string strace = strace_of_the_program(why_not);
  if (strace.empty()) GTEST_SKIP() << why_not;
  const testing::ContentChain chain(previous_batch, runs_after_the_fault + 2);
  struct StopCase {
    const Situation* situation;
    Call call;
  };
  std::vector<StopCase> cases;
  for (const Situation* situation : {&situations[0], &situations[2]}) {
    RunFolder listing(*situation);
    ASSERT_EQ(run_traced(strace, listing, {}).status, 0);
    for (const Call& call : calls_from_first_file_operation(contents(listing.log()))) {
      if (call.name != "exit_group") cases.push_back({situation, call});
    }
  }

  struct StopOutcome {
    bool stopped = false;
    Ended stopped_run;
    RunLeft taken_over;
    RunLeft gone_on;
    std::vector<RunLeft> after;
  };
  std::vector<StopOutcome> outcomes(cases.size());
  side_by_side(cases.size(), [&](std::size_t i) {
    const StopCase& c = cases[i];
    StopOutcome& outcome = outcomes[i];
    RunFolder folder(*c.situation);
    const std::string injection =
        "inject=" + c.call.name + ":signal=SIGSTOP:when=" + std::to_string(c.call.ordinal);
    std::thread stopped([&] {
      outcome.stopped_run = run_traced(strace, folder, {"-e", injection});
    });
    pid_t process = 0;
    for (int wait = 0; wait < 2000 && (process = stopped_process(folder)) == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.stopped = process != 0;
    Ended taking_over = run_plainly(folder);
    outcome.taken_over = {std::move(taking_over), files_of(folder)};
    if (process != 0) ::kill(process, SIGCONT);
    stopped.join();
    outcome.gone_on = {outcome.stopped_run, files_of(folder)};
    for (int run = 0; run < runs_after_the_fault; ++run) {
      Ended ended = run_plainly(folder);
      outcome.after.push_back({std::move(ended), files_of(folder)});
    }
  });

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const StopCase& c = cases[i];
    const StopOutcome& outcome = outcomes[i];
    SCOPED_TRACE(std::string(c.situation->what) + ": stopped after " + c.call.name + " #" +
                 std::to_string(c.call.ordinal));
    ASSERT_TRUE(outcome.stopped) << "the run was never stopped";
    int held = 0;
    const std::pair<const char*, const RunLeft*> runs[] = {
        {"the run that took over", &outcome.taken_over},
        {"the stopped run", &outcome.gone_on},
        {"the next run", &outcome.after[0]},
        {"the run after", &outcome.after[1]}};
    for (const auto& [what, left] : runs) {
      SCOPED_TRACE(what);
      EXPECT_TRUE(left->ended.exited && left->ended.status == 0 && left->ended.printed.empty())
          << left->ended.printed;
      const int now_held = latest_held(chain, left->files);
      EXPECT_GE(now_held, held) << "the last whole batch content is lost";
      held = now_held;
    }
    EXPECT_EQ(outcome.after.back().files.count(lock_file), 0u);
  }
}

// A hangup of the line, and the keys that the line's terminal turns into signals (^C, ^\, ^Z),
// reach the run as signals from the caller's side, as do the ends of the software that started it.
// One that comes as the new batch file is made, when the batch file has just become the backup,
// neither ends nor stops the run: it ends as every run does, with the files of a run that met none.
TEST(SyscallFaults, ASignalFromTheLineNeverStopsARunMidway) {
  std::string why_not;
  const std::string strace = strace_of_the_program(why_not);
  if (strace.empty()) GTEST_SKIP() << why_not;
  RunFolder listing(situations[0]);
  ASSERT_EQ(run_traced(strace, listing, {}).status, 0);
  const std::map<std::string, std::string> clean_files = files_of(listing);
  const std::string log = contents(listing.log());
  const std::size_t creation = log.find("\"DIZUR1.BAT\", O_WRONLY|O_CREAT");
  ASSERT_NE(creation, std::string::npos) << log;
  const std::string before_creation = log.substr(0, creation);
  std::size_t openat_ordinal = 0;
  for (std::size_t at = 0; (at = before_creation.find(" openat(", at)) != std::string::npos; ++at) {
    ++openat_ordinal;
  }
  for (const char* signal : {"SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGPIPE", "SIGTSTP"}) {
    SCOPED_TRACE(signal);
    RunFolder folder(situations[0]);
    const Ended ended = run_traced(strace, folder,
                                   {"-e", "inject=openat:signal=" + std::string(signal) +
                                              ":when=" + std::to_string(openat_ordinal)});
    EXPECT_TRUE(ended.exited && ended.status == 0) << ended.printed;
    EXPECT_EQ(files_of(folder), clean_files);
  }
}

// A steady run, with the batch file and an old backup there, makes at most 33 system calls from
// start-up to exit: among them the two that give the new batch file the old one's mode and owner
// (a look at the old one, and one at the new one, which shows that it has them already), the two
// of the node's turn (its lock folder made and removed) and, as root, the look at the folder's
// owner for the lock folder.
TEST(SyscallFaults, ASteadyRunMakesAtMost33SystemCalls) {
  std::string why_not;
  const std::string strace = strace_of_the_program(why_not);
  if (strace.empty()) GTEST_SKIP() << why_not;
  RunFolder folder(situations[0]);
  const Ended ended = run_traced(strace, folder, {});
  ASSERT_TRUE(ended.exited && ended.status == 0 && ended.printed.empty()) << ended.printed;
  const std::string log = contents(folder.log());
  const auto calls = std::count(log.begin(), log.end(), '\n');
  EXPECT_LE(calls, 33) << log;
  EXPECT_EQ(contents(folder.node / "DIZUR1.BAK"), previous_batch);
}

}  // namespace
}  // namespace cid

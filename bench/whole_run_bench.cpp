// The whole-process cost of cidfilter beside the floor program, in one run: a steady run, a run
// whose statements fail and the longest line, each over many rounds in which the floor and
// cidfilter alternate on the same set-up, so that machine drift cancels in the median of the
// per-round ratios. Then the shell and awk script, the system calls of a steady run, peak
// resident memory, a folder of 100,000 other files, bursts of nodes started at once, and the size
// of the program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the node's folder holds before a run.
struct Setup {
  const char* name;
  std::string batch;
  std::string backup;  // none when empty
};

const std::string typical_line =
    "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _TIME_=1012 _NMBR_= 5551234567 _NAME_= SMITH JOHN";
const std::string second_line = "C:\\BBS\\BBS.EXE /N1\r\n";
const std::string old_backup = "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1221 _NMBR_= 5550000 _Z_=1\r\n";

// The longest line a text holds: the caller's fields, then the name field padded with words and
// blank pairs up to 16366 characters, so that every search of the rewrite crosses the whole line.
std::string longest_line() {
  std::string line = typical_line;
  const std::string filler = " SMITH  JOHN";
  while (line.size() + filler.size() <= 16366) line += filler;
  line.append(16366 - line.size(), 'X');
  return line;
}

// The longest line dense with the bytes that open the rewrite's patterns: every third byte is the
// "_" of "_DATE_=" and every other one a blank of "  ", and neither pattern occurs before the end.
std::string longest_line_of_pattern_bytes() {
  std::string line = "RUN ";
  for (int unit = 0; unit < 5448; ++unit) line += " _X";
  return line + "_DATE_=1 _NMBR_= 5";
}

std::vector<Setup> setups() {
  return {
      {"steady run", typical_line + "\r\n" + second_line, old_backup},
      // Statement 8 finds no backup to delete (53) and statement 23 no tag after "_NMBR_=" (5).
      {"failing statements",
       "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _TIME_=1012 _NMBR_=\r\n" + second_line, ""},
      {"longest line", longest_line() + "\r\n" + second_line, old_backup},
      {"longest line, ' _X'", longest_line_of_pattern_bytes() + "\r\n" + second_line, old_backup},
  };
}

void fail(const std::string& what) {
  std::fprintf(stderr, "whole_run_bench: %s\n", what.c_str());
  std::exit(1);
}

// Writes the file and syncs it, so that no write-back of the set-up falls into a timed run.
void write_synced(const fs::path& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      fsync(fd) != 0 || close(fd) != 0) {
    fail("cannot write " + path.string());
  }
}

void sync_folder(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0 || close(fd) != 0) fail("cannot sync " + folder.string());
}

void prepare(const fs::path& folder, const Setup& setup) {
  write_synced(folder / "DIZUR1.BAT", setup.batch);
  if (setup.backup.empty()) {
    fs::remove(folder / "DIZUR1.BAK");
  } else {
    write_synced(folder / "DIZUR1.BAK", setup.backup);
  }
  sync_folder(folder);
}

struct Program {
  const char* name;
  std::vector<std::string> argv;
};

std::vector<char*> argv_of(const Program& program) {
  std::vector<char*> argv;
  for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Starts the program in `folder` with TASK=1 and waits for it; the time covers the whole process.
double run_once(const Program& program, const fs::path& folder) {
  std::vector<char*> argv = argv_of(program);
  char task[] = "TASK=1";
  char path[] = "PATH=/usr/bin:/bin";
  char* envp[] = {task, path, nullptr};
  // posix_spawn starts the child without copying this process, so the start costs what the
  // program itself costs.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp) != 0) {
    fail(std::string("cannot start ") + program.name);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(std::string(program.name) + " failed");
  return std::chrono::duration<double>(end - start).count();
}

// Peak resident memory of one run in KiB: the program's high-water mark (VmHWM), read when it is
// about to exit, so that neither this process nor the fork before the program starts counts.
long peak_memory_kib(const Program& program, const fs::path& folder) {
  std::vector<char*> argv = argv_of(program);
  char task[] = "TASK=1";
  char* envp[] = {task, nullptr};
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || chdir(folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);  // stopped right after the program started
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  long peak = -1;
  for (int signal = 0;;) {
    ptrace(PTRACE_CONT, child, nullptr, signal);
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    signal = 0;
    if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
      std::ifstream in("/proc/" + std::to_string(child) + "/status");
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
      }
    } else if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
      signal = WSTOPSIG(status);  // the program's own signals go on to it
    }
  }
  return peak;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Comparison {
  double time_a;
  double time_b;
  double ratio;  // median of the per-round time(a) / time(b)
};

// Runs `a` and `b` alternately for `rounds` rounds, each on a fresh set-up.
Comparison compare(const Program& a, const Program& b, const Setup& setup, int rounds,
                   const fs::path& folder) {
  std::vector<double> ratios, times_a, times_b;
  for (int round = 0; round < rounds; ++round) {
    prepare(folder, setup);
    const double ta = run_once(a, folder);
    prepare(folder, setup);
    const double tb = run_once(b, folder);
    ratios.push_back(ta / tb);
    times_a.push_back(ta);
    times_b.push_back(tb);
  }
  return {median(times_a), median(times_b), median(ratios)};
}

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

// strace's log of one run in `folder`, restricted to `calls` when given; empty when strace fails.
std::vector<std::string> strace_log(const Program& program, const fs::path& folder,
                                    const std::string& calls = "") {
  const fs::path log =
      fs::temp_directory_path() / ("cidfilter-bench-" + std::to_string(getpid()) + ".strace");
  const std::string filter = calls.empty() ? "" : " -e trace=" + calls;
  const std::string command = "cd '" + folder.string() + "' && env -i TASK=1 strace -f -qq" +
                              filter + " -o '" + log.string() + "' " + program.argv.back() +
                              " >/dev/null 2>&1";
  std::vector<std::string> lines;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find("+++") == std::string::npos && line.find("resumed>") == std::string::npos) {
        lines.push_back(line);
      }
    }
  }
  fs::remove(log);
  return lines;
}

// The passes over folders in a log of openat, lseek and getdents64: a read of a descriptor right
// after it was opened or moved back to its start begins a pass.
struct FolderReads {
  int getdents_calls = 0;
  int passes = 0;
};

FolderReads folder_reads(const std::vector<std::string>& log) {
  static const std::regex opened(R"(^(?:\d+ +)?openat\(.*= (\d+)$)");
  static const std::regex rewound(R"(^(?:\d+ +)?lseek\((\d+), 0, SEEK_SET\))");
  static const std::regex listed(R"(^(?:\d+ +)?getdents64\((\d+),)");
  std::map<int, bool> at_start;
  FolderReads reads;
  for (const std::string& line : log) {
    std::smatch match;
    if (std::regex_search(line, match, opened) || std::regex_search(line, match, rewound)) {
      at_start[std::stoi(match[1])] = true;
    } else if (std::regex_search(line, match, listed)) {
      ++reads.getdents_calls;
      bool& fresh = at_start[std::stoi(match[1])];
      if (fresh) ++reads.passes;
      fresh = false;
    }
  }
  return reads;
}

void print_comparisons(const char* heading, const char* goal, const Program& floor_program,
                       const Program& cidfilter, int rounds, const fs::path& folder) {
  std::printf("%s, median of %d alternating rounds\n", heading, rounds);
  std::printf("  %-20s %10s %12s %9s\n", "", "floor", "cidfilter", "ratio");
  for (const Setup& setup : setups()) {
    const Comparison c = compare(cidfilter, floor_program, setup, rounds, folder);
    std::printf("  %-20s %7.1f us %9.1f us %7.3f x   %s\n", setup.name, c.time_b * 1e6,
                c.time_a * 1e6, c.ratio, goal);
  }
}

void print_script_comparison(const Program& script, const Program& cidfilter, int rounds,
                             const fs::path& folder) {
  const Comparison c = compare(script, cidfilter, setups()[0], rounds, folder);
  std::printf("shell and awk script, steady run, median of %d alternating rounds\n", rounds);
  std::printf("  shell+awk  %8.1f us   cidfilter is %.2f x faster\n", c.time_a * 1e6, c.ratio);
}

void print_system_calls(const Program& floor_program, const Program& cidfilter,
                        const fs::path& folder) {
  std::printf("system calls of a steady run (strace, execve to exit)\n");
  for (const Program* program : {&floor_program, &cidfilter}) {
    prepare(folder, setups()[0]);
    const std::size_t calls = strace_log(*program, folder).size();
    std::printf("  %-10s %4zu%s\n", program->name, calls,
                program == &cidfilter ? "   (goal: at most 33)" : "");
  }
}

void print_peak_memory(const std::vector<const Program*>& programs, const fs::path& folder) {
  std::printf("peak resident memory\n");
  for (const Setup& setup : setups()) {
    std::printf("  %-20s", setup.name);
    for (const Program* program : programs) {
      prepare(folder, setup);
      std::printf("  %s %5ld KiB", program->name, peak_memory_kib(*program, folder));
    }
    std::printf("\n");
  }
}

// A folder that holds 100,000 other files besides the node's two.
void print_large_folder(const Program& floor_program, const Program& cidfilter,
                        const fs::path& top) {
  constexpr int other_files = 100000;
  const fs::path folder = top / "large";
  fs::create_directories(folder);
  for (int n = 0; n < other_files; ++n) {
    const std::string name = "node" + std::to_string(n) + ".log";
    const int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || close(fd) != 0) fail("cannot fill the large folder");
  }
  std::printf("a folder with %d other files, steady run\n", other_files);
  for (const Program* program : {&floor_program, &cidfilter}) {
    prepare(folder, setups()[0]);
    const long peak = peak_memory_kib(*program, folder);
    std::printf("  %-10s peak %5ld KiB%s", program->name, peak,
                program == &cidfilter ? " (goal: at most 1024)" : "              ");
    if (have_strace()) {
      prepare(folder, setups()[0]);
      const FolderReads reads =
          folder_reads(strace_log(*program, folder, "openat,lseek,getdents64"));
      std::printf("   passes over the folder %d (getdents64 calls %d)", reads.passes,
                  reads.getdents_calls);
    }
    std::printf("\n");
  }
  fs::remove_all(folder);
}

// Many nodes started at once, each with its own TASK, every one in `folders[node]`: the time from
// the first start to the last exit.
double run_burst(const Program& program, const std::vector<fs::path>& folders) {
  std::vector<char*> argv = argv_of(program);
  std::vector<std::string> tasks;
  for (std::size_t node = 1; node <= folders.size(); ++node) {
    tasks.push_back("TASK=" + std::to_string(node));
  }
  char path[] = "PATH=/usr/bin:/bin";
  std::vector<pid_t> children;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t node = 0; node < folders.size(); ++node) {
    char* envp[] = {tasks[node].data(), path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folders[node].c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp) != 0) {
      fail(std::string("cannot start ") + program.name);
    }
    posix_spawn_file_actions_destroy(&actions);
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(std::string(program.name) + " failed");
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void prepare_burst(const std::vector<fs::path>& folders) {
  for (std::size_t node = 1; node <= folders.size(); ++node) {
    const fs::path& folder = folders[node - 1];
    const std::string stem = "DIZUR" + std::to_string(node);
    write_synced(folder / (stem + ".BAT"), setups()[0].batch);
    write_synced(folder / (stem + ".BAK"), old_backup);
  }
  for (const fs::path& folder : folders) sync_folder(folder);
}

// The folders of `nodes` nodes: all in one folder, or each in a folder of its own.
std::vector<fs::path> burst_folders(const fs::path& top, int nodes, bool one_folder) {
  std::vector<fs::path> folders;
  for (int node = 1; node <= nodes; ++node) {
    folders.push_back(one_folder ? top / "one" : top / "own" / std::to_string(node));
    fs::create_directories(folders.back());
  }
  return folders;
}

// 50 and 250 nodes started at once, in one folder and each in a folder of its own. Every round runs
// all four, cidfilter and the floor in one folder and in their own, so that the machine's drift
// cancels in the per-round ratios, of cidfilter to the floor and of one folder to their own. Nodes
// take turns of their own, so one folder should cost cidfilter little more than separate ones.
void print_bursts(const Program& floor_program, const Program& cidfilter, const fs::path& top,
                  int rounds) {
  std::printf(
      "nodes started at once, median of %d alternating rounds (start of the first to end "
      "of the last)\n",
      rounds);
  std::printf("  %-28s %10s %12s %9s\n", "", "floor", "cidfilter", "ratio");
  for (const int nodes : {50, 250}) {
    const std::vector<fs::path> in_one = burst_folders(top / "burst", nodes, true);
    const std::vector<fs::path> in_own = burst_folders(top / "burst", nodes, false);
    // [one folder][cidfilter]: the times of each round.
    std::vector<double> times[2][2];
    std::vector<double> ratios[2], floor_one_to_own, cidfilter_one_to_own;
    for (int round = 0; round < rounds; ++round) {
      double t[2][2];
      for (const bool one_folder : {true, false}) {
        for (const bool is_cidfilter : {true, false}) {
          const std::vector<fs::path>& folders = one_folder ? in_one : in_own;
          prepare_burst(folders);
          t[one_folder][is_cidfilter] =
              run_burst(is_cidfilter ? cidfilter : floor_program, folders);
          times[one_folder][is_cidfilter].push_back(t[one_folder][is_cidfilter]);
        }
        ratios[one_folder].push_back(t[one_folder][true] / t[one_folder][false]);
      }
      floor_one_to_own.push_back(t[true][false] / t[false][false]);
      cidfilter_one_to_own.push_back(t[true][true] / t[false][true]);
    }
    for (const bool one_folder : {true, false}) {
      const std::string name =
          std::to_string(nodes) + (one_folder ? " nodes, one folder" : " nodes, own folders");
      std::printf("  %-28s %7.2f ms %9.2f ms %7.3f x\n", name.c_str(),
                  median(times[one_folder][false]) * 1e3, median(times[one_folder][true]) * 1e3,
                  median(ratios[one_folder]));
    }
    std::printf("  %-28s %8.3f x %10.3f x             (goal: cidfilter at most 1.2)\n",
                (std::to_string(nodes) + " nodes, one folder / own").c_str(),
                median(floor_one_to_own), median(cidfilter_one_to_own));
    fs::remove_all(top / "burst");
  }
}

void print_program_size() {
  struct stat status {};
  if (stat(CIDFILTER_EXECUTABLE, &status) != 0) fail("cannot find cidfilter");
  std::printf("size of the cidfilter program\n");
  std::printf("  now %lld bytes; before failures became values, 914536 bytes (static release)\n",
              static_cast<long long>(status.st_size));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  const fs::path top = fs::temp_directory_path() / ("cidfilter-bench-" + std::to_string(getpid()));
  const fs::path folder = top / "node";
  fs::create_directories(folder);

  const Program floor_program{"floor", {FLOOR_EXECUTABLE}};
  const Program floor_with_turn{"floor with the turn", {FLOOR_EXECUTABLE, "--turn"}};
  const Program cidfilter{"cidfilter", {CIDFILTER_EXECUTABLE}};
  const Program script{"shell+awk", {"/bin/sh", SHELL_SCRIPT}};

  print_comparisons("whole run beside the floor", "(goal: at most 1.10)", floor_program, cidfilter,
                    rounds, folder);
  // The node's turn is I/O of the medium's, dearer on some disks than the rest of the run: beside
  // a floor that takes it too, the ratio is the program's own cost.
  print_comparisons("whole run beside the floor that also makes and removes the lock folder",
                    "(the program's own cost)", floor_with_turn, cidfilter, rounds, folder);
  print_script_comparison(script, cidfilter, std::max(1, rounds / 4), folder);
  if (have_strace()) {
    print_system_calls(floor_program, cidfilter, folder);
  } else {
    std::printf("system calls: strace is not installed, not counted\n");
  }
  print_peak_memory({&floor_program, &cidfilter}, folder);
  print_large_folder(floor_program, cidfilter, top);
  print_bursts(floor_program, cidfilter, top, std::max(5, rounds / 20));
  print_program_size();
  fs::remove_all(top);
}

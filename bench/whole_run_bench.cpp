// The whole-process cost of one steady-state run (batch file and old backup present, a typical
// caller line), side by side: the floor program, cidfilter and the shell and awk script alternate
// over many rounds, and the median of the per-round ratios is printed, so machine drift cancels.
// Also prints the system calls of one run (counted by strace) and each program's peak memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const batch =
    "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1222 _TIME_=1012 _NMBR_= 5551234567 _NAME_= SMITH JOHN\r\n"
    "C:\\BBS\\BBS.EXE /N1\r\n";
const char* const old_backup = "CALL C:\\BBS\\NODE.BAT 1 _DATE_=1221 _NMBR_= 5550000 _Z_=1\r\n";

struct Program {
  const char* name;
  std::vector<std::string> argv;
};

void write_file(const std::filesystem::path& path, const char* bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void prepare(const std::filesystem::path& folder) {
  write_file(folder / "DIZUR1.BAT", batch);
  write_file(folder / "DIZUR1.BAK", old_backup);
}

// Starts the program in `folder` with TASK=1 and waits for it; the time covers the whole process.
double run_once(const Program& program, const std::filesystem::path& folder) {
  std::vector<char*> argv;
  for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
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
    std::fprintf(stderr, "cannot start %s\n", program.name);
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", program.name);
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

// Peak resident memory of one run in KiB. A forked child (unlike a spawned one, which shares this
// process's memory until it starts the program) is charged only its own pages.
long peak_memory_kib(const Program& program, const std::filesystem::path& folder) {
  prepare(folder);
  std::vector<char*> argv;
  for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char task[] = "TASK=1";
  char* envp[] = {task, nullptr};
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `a` and `b` alternately for `rounds` rounds and gives the median of time(a) / time(b).
double median_ratio(const Program& a, const Program& b, int rounds,
                    const std::filesystem::path& folder, double& median_a, double& median_b) {
  std::vector<double> ratios, times_a, times_b;
  for (int round = 0; round < rounds; ++round) {
    prepare(folder);
    const double ta = run_once(a, folder);
    prepare(folder);
    const double tb = run_once(b, folder);
    ratios.push_back(ta / tb);
    times_a.push_back(ta);
    times_b.push_back(tb);
  }
  median_a = median(times_a);
  median_b = median(times_b);
  return median(ratios);
}

// System calls of one run, from strace's log of it (execve to exit_group).
int count_system_calls(const Program& program, const std::filesystem::path& folder) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  prepare(folder);
  const std::filesystem::path log = folder / "strace.log";
  const std::string command = "cd '" + folder.string() + "' && env -i TASK=1 strace -f -qq -o '" +
                              log.string() + "' " + program.argv.back() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  std::ifstream in(log);
  int calls = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("+++") == std::string::npos && line.find("resumed>") == std::string::npos) {
      ++calls;
    }
  }
  std::filesystem::remove(log);
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cidfilter-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  const Program floor_program{"floor", {FLOOR_EXECUTABLE}};
  const Program cidfilter{"cidfilter", {CIDFILTER_EXECUTABLE}};
  const Program script{"shell+awk", {"/bin/sh", SHELL_SCRIPT}};

  double floor_time, cidfilter_time, script_time, cidfilter_time_2;
  const double against_floor =
      median_ratio(cidfilter, floor_program, rounds, folder, cidfilter_time, floor_time);
  const double script_against =
      median_ratio(script, cidfilter, rounds / 4, folder, script_time, cidfilter_time_2);

  std::printf("whole run, median of %d alternating rounds\n", rounds);
  std::printf("  floor      %8.1f us\n", floor_time * 1e6);
  std::printf("  cidfilter  %8.1f us   %.3f x the floor (goal: at most 1.10)\n",
              cidfilter_time * 1e6, against_floor);
  std::printf("  shell+awk  %8.1f us   cidfilter is %.2f x faster (goal: at least 5)\n",
              script_time * 1e6, script_against);

  std::printf("system calls of one run (strace)\n");
  std::printf("  floor      %d\n", count_system_calls(floor_program, folder));
  std::printf("  cidfilter  %d (goal: at most the floor's plus 5)\n",
              count_system_calls(cidfilter, folder));

  std::printf("peak resident memory\n");
  for (const Program* program : {&floor_program, &cidfilter, &script}) {
    std::printf("  %-10s %6ld KiB\n", program->name, peak_memory_kib(*program, folder));
  }
  std::filesystem::remove_all(folder);
}

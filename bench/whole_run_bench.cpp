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

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

// strace's log of one run in `folder`, restricted to `calls` when given; empty when strace fails.
std::vector<std::string> strace_log(const Program& program, const fs::path& folder,
                                    const std::string& calls = "") {
  const fs::path log =
      fs::temp_directory_path() / ("cidfilter-bench-" + std::to_string(getpid()) + ".strace");
  const std::string filter = calls.empty() ? "" : " -e trace=" + calls;
  std::string arguments;
  for (const std::string& argument : program.argv) arguments += " '" + argument + "'";
  const std::string command = "cd '" + folder.string() + "' && env -i TASK=1 strace -f -qq" +
                              filter + " -o '" + log.string() + "'" + arguments +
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

// A medium the figures are measured on: a folder of its own there, or why it is left out.
struct Medium {
  std::string name;
  fs::path folder;
  std::string skipped;  // why the medium is left out; empty when it is measured
};

constexpr int label_width = 46;
constexpr int cell_width = 14;

// A table's heading: the media side by side.
void print_media_heading(const std::vector<Medium>& media) {
  std::printf("  %-*s", label_width, "");
  for (const Medium& medium : media) std::printf("%*s", cell_width, medium.name.c_str());
  std::printf("\n");
}

// One row of a table: `cell` gives the figure of each medium that is measured.
template <class Cell>
void print_row(const std::string& label, const std::vector<Medium>& media, Cell&& cell,
               const char* note = "") {
  std::printf("  %-*s", label_width, label.c_str());
  for (std::size_t at = 0; at < media.size(); ++at) {
    std::printf("%*s", cell_width, media[at].skipped.empty() ? cell(at).c_str() : "-");
  }
  std::printf("%s%s\n", *note ? "   " : "", note);
}

std::string figure(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct Programs {
  Program floor;
  Program floor_with_turn;
  Program cidfilter;
  Program script;
};

// The times of one set-up on one medium: the floor, the floor with the turn and cidfilter, which
// alternate in every round, in an order that turns from round to round, each on a fresh set-up.
struct Comparison {
  double floor = 0;
  double floor_with_turn = 0;
  double cidfilter = 0;
  double to_floor = 0;            // median of the per-round cidfilter / floor
  double to_floor_with_turn = 0;  // median of the per-round cidfilter / floor with the turn
};

Comparison compare(const Programs& programs, const Setup& setup, int rounds,
                   const fs::path& folder) {
  const Program* const order[] = {&programs.floor, &programs.floor_with_turn, &programs.cidfilter};
  std::vector<double> times[3], to_floor, to_floor_with_turn;
  for (int round = 0; round < rounds; ++round) {
    double t[3];
    for (int step = 0; step < 3; ++step) {
      const int which = (round + step) % 3;
      prepare(folder, setup);
      t[which] = run_once(*order[which], folder);
      times[which].push_back(t[which]);
    }
    to_floor.push_back(t[2] / t[0]);
    to_floor_with_turn.push_back(t[2] / t[1]);
  }
  return {median(times[0]), median(times[1]), median(times[2]), median(to_floor),
          median(to_floor_with_turn)};
}

void print_comparisons(const Programs& programs, const std::vector<Medium>& media, int rounds) {
  std::printf(
      "whole run, median of %d rounds in which the floor, the floor with the turn (its lock "
      "folder made and removed) and cidfilter alternate\n",
      rounds);
  print_media_heading(media);
  for (const Setup& setup : setups()) {
    std::vector<Comparison> found(media.size());
    for (std::size_t at = 0; at < media.size(); ++at) {
      if (media[at].skipped.empty()) found[at] = compare(programs, setup, rounds, media[at].folder);
    }
    print_row(std::string(setup.name) + ": floor", media,
              [&](std::size_t at) { return figure("%.1f us", found[at].floor * 1e6); });
    print_row("  floor with the turn", media,
              [&](std::size_t at) { return figure("%.1f us", found[at].floor_with_turn * 1e6); });
    print_row("  cidfilter", media,
              [&](std::size_t at) { return figure("%.1f us", found[at].cidfilter * 1e6); });
    print_row(
        "  cidfilter / floor", media,
        [&](std::size_t at) { return figure("%.3f x", found[at].to_floor); },
        "(goal: at most 1.10 on tmpfs and the journaled image)");
    print_row(
        "  cidfilter / floor with the turn", media,
        [&](std::size_t at) { return figure("%.3f x", found[at].to_floor_with_turn); },
        "(goal: at most 1.05)");
  }
}

void print_script_comparison(const Programs& programs, const std::vector<Medium>& media,
                             int rounds) {
  std::printf("shell and awk script, steady run, median of %d alternating rounds\n", rounds);
  print_media_heading(media);
  std::vector<double> script_time(media.size()), faster(media.size());
  for (std::size_t at = 0; at < media.size(); ++at) {
    if (!media[at].skipped.empty()) continue;
    std::vector<double> times, ratios;
    for (int round = 0; round < rounds; ++round) {
      prepare(media[at].folder, setups()[0]);
      const double script = run_once(programs.script, media[at].folder);
      prepare(media[at].folder, setups()[0]);
      const double cidfilter = run_once(programs.cidfilter, media[at].folder);
      times.push_back(script);
      ratios.push_back(script / cidfilter);
    }
    script_time[at] = median(times);
    faster[at] = median(ratios);
  }
  print_row("shell+awk", media,
            [&](std::size_t at) { return figure("%.1f us", script_time[at] * 1e6); });
  print_row("cidfilter is faster by", media,
            [&](std::size_t at) { return figure("%.2f x", faster[at]); });
}

void print_system_calls(const Programs& programs, const std::vector<Medium>& media) {
  std::printf("system calls of a steady run (strace, execve to exit)\n");
  print_media_heading(media);
  for (const Program* program : {&programs.floor, &programs.floor_with_turn, &programs.cidfilter}) {
    print_row(
        program->name, media,
        [&](std::size_t at) {
          prepare(media[at].folder, setups()[0]);
          return std::to_string(strace_log(*program, media[at].folder).size());
        },
        program == &programs.cidfilter ? "(goal: at most 33)" : "");
  }
}

void print_peak_memory(const Programs& programs, const std::vector<Medium>& media) {
  std::printf("peak resident memory\n");
  print_media_heading(media);
  for (const Setup& setup : setups()) {
    for (const Program* program : {&programs.floor, &programs.cidfilter}) {
      const std::string label = program == &programs.floor ? std::string(setup.name) + ": floor"
                                                           : std::string("  cidfilter");
      print_row(label, media, [&](std::size_t at) {
        prepare(media[at].folder, setup);
        return std::to_string(peak_memory_kib(*program, media[at].folder)) + " KiB";
      });
    }
  }
}

// A folder that holds 100,000 other files besides the node's two.
void print_large_folder(const Programs& programs, const std::vector<Medium>& media) {
  constexpr int other_files = 100000;
  std::vector<fs::path> folders(media.size());
  for (std::size_t at = 0; at < media.size(); ++at) {
    if (!media[at].skipped.empty()) continue;
    folders[at] = media[at].folder / "large";
    fs::create_directories(folders[at]);
    for (int n = 0; n < other_files; ++n) {
      const std::string name = "node" + std::to_string(n) + ".log";
      const int fd = open((folders[at] / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || close(fd) != 0) fail("cannot fill the large folder");
    }
  }
  std::printf("a folder with %d other files, steady run\n", other_files);
  print_media_heading(media);
  for (const Program* program : {&programs.floor, &programs.cidfilter}) {
    print_row(
        std::string(program->name) + ": peak", media,
        [&](std::size_t at) {
          prepare(folders[at], setups()[0]);
          return std::to_string(peak_memory_kib(*program, folders[at])) + " KiB";
        },
        program == &programs.cidfilter ? "(goal: at most 1024, as in a folder of two)" : "");
    if (!have_strace()) continue;
    print_row("  passes over the folder (getdents64 calls)", media, [&](std::size_t at) {
      prepare(folders[at], setups()[0]);
      const FolderReads reads =
          folder_reads(strace_log(*program, folders[at], "openat,lseek,getdents64"));
      return std::to_string(reads.passes) + " (" + std::to_string(reads.getdents_calls) + ")";
    });
  }
  for (const fs::path& folder : folders) {
    if (!folder.empty()) fs::remove_all(folder);
  }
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

// The bursts of `nodes` nodes on one medium: the times of the floor, the floor with the turn and
// cidfilter, all in one folder and each node in a folder of its own, and the medians of the
// per-round ratios.
struct Burst {
  double times[2][3] = {};            // [in one folder][floor, floor with the turn, cidfilter]
  double to_floor_with_turn[2] = {};  // [in one folder] cidfilter / floor with the turn
  double one_to_own[3] = {};          // [program] one folder / their own
};

// Every round runs all six, each program in one folder and in their own, so that the machine's
// drift cancels in the per-round ratios, of cidfilter to the floor and of one folder to their own.
Burst measure_burst(const Programs& programs, const fs::path& top, int nodes, int rounds) {
  const Program* const order[] = {&programs.floor, &programs.floor_with_turn, &programs.cidfilter};
  const std::vector<fs::path> in_own = burst_folders(top / "burst", nodes, false);
  const std::vector<fs::path> in_one = burst_folders(top / "burst", nodes, true);
  std::vector<double> times[2][3], to_turn[2], one_to_own[3];
  for (int round = 0; round < rounds; ++round) {
    double t[2][3];
    for (int step = 0; step < 6; ++step) {
      const int which = (round + step) % 3;
      const bool one_folder = (step + round) / 3 % 2 == 1;
      const std::vector<fs::path>& folders = one_folder ? in_one : in_own;
      prepare_burst(folders);
      t[one_folder][which] = run_burst(*order[which], folders);
      times[one_folder][which].push_back(t[one_folder][which]);
    }
    for (const bool one_folder : {false, true}) {
      to_turn[one_folder].push_back(t[one_folder][2] / t[one_folder][1]);
    }
    for (int which = 0; which < 3; ++which) one_to_own[which].push_back(t[1][which] / t[0][which]);
  }
  fs::remove_all(top / "burst");
  Burst burst;
  for (const bool one_folder : {false, true}) {
    for (int which = 0; which < 3; ++which) {
      burst.times[one_folder][which] = median(times[one_folder][which]);
    }
    burst.to_floor_with_turn[one_folder] = median(to_turn[one_folder]);
  }
  for (int which = 0; which < 3; ++which) burst.one_to_own[which] = median(one_to_own[which]);
  return burst;
}

// 50 and 250 nodes started at once, in one folder and each in a folder of its own. Nodes take
// turns of their own, so one folder should cost cidfilter little more than separate ones.
void print_bursts(const Programs& programs, const std::vector<Medium>& media, int rounds) {
  std::printf(
      "nodes started at once, median of %d alternating rounds (start of the first to end of the "
      "last)\n",
      rounds);
  print_media_heading(media);
  const char* const names[] = {"floor", "floor with the turn", "cidfilter"};
  for (const int nodes : {50, 250}) {
    std::vector<Burst> found(media.size());
    for (std::size_t at = 0; at < media.size(); ++at) {
      if (media[at].skipped.empty()) {
        found[at] = measure_burst(programs, media[at].folder, nodes, rounds);
      }
    }
    for (const bool one_folder : {true, false}) {
      const std::string where =
          std::to_string(nodes) + (one_folder ? " nodes, one folder: " : " nodes, own folders: ");
      for (int which = 0; which < 3; ++which) {
        print_row((which == 0 ? where : "  ") + names[which], media, [&](std::size_t at) {
          return figure("%.2f ms", found[at].times[one_folder][which] * 1e3);
        });
      }
      print_row("  cidfilter / floor with the turn", media, [&](std::size_t at) {
        return figure("%.3f x", found[at].to_floor_with_turn[one_folder]);
      });
    }
    for (int which = 0; which < 3; ++which) {
      print_row(
          (which == 0 ? std::to_string(nodes) + " nodes, one folder / own: " : "  ") + names[which],
          media, [&](std::size_t at) { return figure("%.3f x", found[at].one_to_own[which]); },
          which == 2 && nodes == 50 ? "(goal: at most 1.2 on tmpfs and the journaled image)" : "");
    }
  }
}
void print_program_size() {
  struct stat status {};
  if (stat(CIDFILTER_EXECUTABLE, &status) != 0) fail("cannot find cidfilter");
  std::printf("size of the cidfilter program\n");
  std::printf("  now %lld bytes; before failures became values, 914536 bytes (static release)\n",
              static_cast<long long>(status.st_size));
}

// The media from the command line: "name=folder", or "name=!why" for one that is left out.
std::vector<Medium> media_of(int argc, char** argv, const fs::path& top) {
  std::vector<Medium> media;
  for (int at = 2; at < argc; ++at) {
    const std::string given = argv[at];
    const std::size_t equals = given.find('=');
    if (equals == std::string::npos) fail("a medium is name=folder or name=!why: " + given);
    Medium medium{given.substr(0, equals), given.substr(equals + 1), ""};
    if (medium.folder.string().starts_with("!")) {
      medium.skipped = medium.folder.string().substr(1);
      medium.folder.clear();
    } else {
      medium.folder /= "cidfilter-bench-" + std::to_string(getpid());
    }
    media.push_back(medium);
  }
  if (media.empty()) media.push_back({"temp folder", top, ""});
  return media;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 400;
  const fs::path top = fs::temp_directory_path() / ("cidfilter-bench-" + std::to_string(getpid()));
  const std::vector<Medium> media = media_of(argc, argv, top);
  for (const Medium& medium : media) {
    if (medium.skipped.empty()) {
      fs::create_directories(medium.folder);
    } else {
      std::printf("%s: left out, %s\n", medium.name.c_str(), medium.skipped.c_str());
    }
  }

  const Programs programs{{"floor", {FLOOR_EXECUTABLE}},
                          {"floor with the turn", {FLOOR_EXECUTABLE, "--turn"}},
                          {"cidfilter", {CIDFILTER_EXECUTABLE}},
                          {"shell+awk", {"/bin/sh", SHELL_SCRIPT}}};

  // The node's turn is I/O of the medium's, dearer on some media than the rest of the run: beside
  // a floor that takes it too, the ratio is the program's own cost.
  print_comparisons(programs, media, rounds);
  print_script_comparison(programs, media, std::max(1, rounds / 4));
  if (have_strace()) {
    print_system_calls(programs, media);
  } else {
    std::printf("system calls: strace is not installed, not counted\n");
  }
  print_peak_memory(programs, media);
  print_large_folder(programs, media);
  print_bursts(programs, media, std::max(5, rounds / 20));
  print_program_size();
  for (const Medium& medium : media) {
    if (medium.skipped.empty()) fs::remove_all(medium.folder);
  }
}

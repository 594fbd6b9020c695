#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "testing/run_program.h"

namespace cid::testing {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> all;
  all.reserve(strings.size() + 1);
  for (std::string& s : strings) all.push_back(s.data());
  all.push_back(nullptr);
  return all;
}

// Feeds standard input and gathers the two outputs until the program closes them, or kills it when
// its time is up.
void exchange(pid_t child, int in_fd, int out_fd, int err_fd, const std::string& input,
              int timeout_seconds, ProgramRun& run) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
  std::string* sinks[2] = {&run.standard_output, &run.standard_error};
  std::size_t fed = 0;
  if (input.empty() && fds[2].fd >= 0) {
    close(fds[2].fd);
    fds[2].fd = -1;
  }
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      run.timed_out = true;
      break;
    }
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(fds[2].fd, input.data() + fed, input.size() - fed);
      if (put > 0) fed += static_cast<std::size_t>(put);
      if (put <= 0 || fed == input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
}

// Copies `from` to a new file `to` of mode 0755 in a child process of its own: a process that other
// threads fork meanwhile must not inherit the copy open for writing, or its exec would fail with
// "Text file busy". Only system calls run in the child.
bool copy_program(const std::string& from, const std::string& to) {
  const pid_t child = fork();
  if (child == 0) {
    const int source = open(from.c_str(), O_RDONLY);
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    if (source < 0 || target < 0 || fchmod(target, 0755) != 0) _exit(1);
    char buffer[65536];
    for (ssize_t got; (got = read(source, buffer, sizeof buffer)) != 0;) {
      if (got < 0 || write(target, buffer, static_cast<std::size_t>(got)) != got) _exit(1);
    }
    _exit(close(target) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A copy of a program in a folder of its own that every user may enter, for a run under a prefix
// command that may be another user's: the tree's own folders may be closed to that user, as in a
// clone under /root or a home of mode 0700. Removed when it goes.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program) {
    std::string name_template =
        (std::filesystem::temp_directory_path() / "cidfilter-program-XXXXXX").string();
    if (mkdtemp(name_template.data()) == nullptr || chmod(name_template.c_str(), 0755) != 0) {
      std::abort();
    }
    folder_ = name_template;
    path_ = folder_ + "/" + std::filesystem::path(program).filename().string();
    if (!copy_program(program, path_)) std::abort();
  }
  ~ReachableCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;

  const std::string& path() const noexcept { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace

ProgramRun run_program(const ProgramInvocation& invocation) {
  std::optional<ReachableCopy> copy;
  if (invocation.built_here && !invocation.run_as.empty()) copy.emplace(invocation.program);
  std::vector<std::string> argv = invocation.run_as;
#ifdef CIDFILTER_PROGRAM_EMULATOR
  if (invocation.built_here) argv.push_back(CIDFILTER_PROGRAM_EMULATOR);
#endif
  argv.push_back(copy ? copy->path() : invocation.program);
  argv.insert(argv.end(), invocation.arguments.begin(), invocation.arguments.end());
  std::vector<std::string> envp = invocation.environment;
  std::vector<char*> argv_pointers = pointers(argv);
  std::vector<char*> envp_pointers = pointers(envp);

  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    std::abort();
  }
  // A program that stops reading its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    if (invocation.close_standard_streams) {
      close(0);
      close(1);
      close(2);
    } else {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
    }
    // A new session has no controlling terminal, so the display falls back to standard error.
    setsid();
    if (!invocation.folder.empty() && chdir(invocation.folder.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execvpe(argv_pointers[0], argv_pointers.data(), envp_pointers.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramRun run;
  exchange(child, in_pipe[1], out_pipe[0], err_pipe[0], invocation.standard_input,
           invocation.timeout_seconds, run);
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace cid::testing

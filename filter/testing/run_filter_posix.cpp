/*
 * Starts the program as a child process and collects its output and exit status. The argument and
 * environment arrays are built before the fork, so the child only sets up its descriptors and
 * executes. The parent reads both pipes to their end, then reaps the child.
 */
#include "filter/testing/run_filter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace cid::testing {

namespace {
// The result points into `strings`, which must outlive it unchanged; the closing null ends the
// list for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> all;
  for (std::string& s : strings) all.push_back(s.data());
  all.push_back(nullptr);
  return all;
}

// Waits on both pipes together: reading one to its end first could hang with the child blocked on
// the other, full one.
void drain(int out_fd, int err_fd, FilterRun& run) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run.standard_output, &run.standard_error};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}
}  // namespace

FilterRun run_filter(const FilterInvocation& invocation) {
  std::vector<std::string> argv = invocation.run_as;
  argv.push_back(CIDFILTER_EXECUTABLE);
  argv.insert(argv.end(), invocation.arguments.begin(), invocation.arguments.end());
  std::vector<std::string> envp = invocation.environment;
  std::vector<char*> argv_pointers = pointers(argv);
  std::vector<char*> envp_pointers = pointers(envp);

  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    if (invocation.close_standard_streams) {
      close(0);
      close(1);
      close(2);
    } else {
      const int null_input = open("/dev/null", O_RDONLY);
      dup2(null_input, 0);
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
    }
    // A new session has no controlling terminal, so the display falls back to standard error.
    setsid();
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    execvpe(argv_pointers[0], argv_pointers.data(), envp_pointers.data());
    _exit(127);
  }
  // While the parent holds a write end, read never reports end of file and drain would not return.
  close(out_pipe[1]);
  close(err_pipe[1]);
  FilterRun run;
  drain(out_pipe[0], err_pipe[0], run);
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal gives -1; 127 can mean that execvpe failed.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace cid::testing

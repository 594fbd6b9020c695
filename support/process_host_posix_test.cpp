#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/process_host.h"

extern char** environ;

namespace cid {
namespace {

TEST(PosixProcessHost, FormsTheCommandTailFromTheArguments) {
  const std::string long_argument(200, 'x');
  const struct {
    std::vector<std::string> arguments;
    std::string tail;
  } cases[] = {
      {{"cidfilter"}, ""},
      {{"cidfilter", "s"}, "s"},
      {{"cidfilter", "S", "two words", ""}, "S two words "},
      {{"cidfilter", "a", long_argument}, "a " + long_argument.substr(0, 125)},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const std::string& argument : c.arguments)
      argv.push_back(const_cast<char*>(argument.data()));
    set_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(system_process_host().command_tail(), c.tail);
  }
  set_command_line(0, nullptr);
}

TEST(PosixProcessHost, GivesTheEnvironmentInItsOrder) {
  std::vector<std::string_view> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  const auto environment = system_process_host().environment();
  EXPECT_EQ(std::vector<std::string_view>(environment.begin(), environment.end()), expected);
}

struct ChildEnd {
  int status = -1;
  std::string output;  // what reached the descriptor the test watched
};

// Runs `body` in a child process of its own session, with no controlling terminal, its standard
// output and error on a pipe, and collects what reaches `watched` (read in the parent) until the
// child ends.
ChildEnd run_in_new_session(int watched, const std::function<void()>& body) {
  int output[2];
  EXPECT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    close(output[0]);
    body();
    _exit(99);  // the body was to end the process itself
  }
  close(output[1]);
  ChildEnd end;
  const int from = watched < 0 ? output[0] : watched;
  char buffer[256];
  for (ssize_t length; (length = read(from, buffer, sizeof buffer)) > 0;) {
    end.output.append(buffer, static_cast<std::size_t>(length));
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (watched >= 0) {
    // What the child may also have written to its standard streams.
    for (ssize_t length; (length = read(output[0], buffer, sizeof buffer)) > 0;) {
      end.output += "[stream] ";
      end.output.append(buffer, static_cast<std::size_t>(length));
    }
  }
  close(output[0]);
  return end;
}

TEST(PosixProcessHost, WithoutATerminalShowsTheMessageOnStandardError) {
  const ChildEnd end = run_in_new_session(-1, [] {
    close(STDOUT_FILENO);  // anything meant for standard output would be lost, not shown
    system_process_host().write_display("Error 241 at pgm-ctr: 7");
    system_process_host().exit_process(3);
  });
  EXPECT_EQ(end.output, "Error 241 at pgm-ctr: 7\n");
  EXPECT_EQ(end.status, 3);
}

TEST(PosixProcessHost, OnTheTerminalSetsTheWindowAndColourAndStartsANewLine) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
    GTEST_SKIP() << "no pseudo-terminal can be made here";
  }
  const std::string terminal_name = ptsname(terminal);
  const ChildEnd end = run_in_new_session(terminal, [&] {
    // Opened in a new session, the terminal becomes the controlling one.
    const int controlling = open(terminal_name.c_str(), O_RDWR);
    termios settings;
    tcgetattr(controlling, &settings);
    cfmakeraw(&settings);  // the bytes pass unchanged
    tcsetattr(controlling, TCSANOW, &settings);
    system_process_host().write_display("Error 19");
    system_process_host().exit_process(0);
  });
  close(terminal);
  EXPECT_EQ(end.output, "\x1b[r\x1b[0;37;40m\r\nError 19");
  EXPECT_EQ(end.status, 0);
}

}  // namespace
}  // namespace cid

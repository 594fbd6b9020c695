#include "platform/posix/process_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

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
      {{}, ""},
      {{"cidfilter", "s"}, "s"},
      {{"cidfilter", "S", "two words", ""}, "S two words "},
      {{"cidfilter", "", "a"}, " a"},
      {{"cidfilter", "a", long_argument}, "a " + long_argument.substr(0, 125)},
      {{"cidfilter", long_argument, "b"}, long_argument.substr(0, 127)},
      {{"cidfilter", std::string(126, 'y'), "b"}, std::string(126, 'y') + " "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    PosixProcessHost host(static_cast<int>(arguments.size()), argv.data());
    EXPECT_EQ(host.command_tail(), c.tail) << c.arguments.size() << " arguments";
    EXPECT_LE(host.command_tail().size(), PosixProcessHost::command_tail_limit);
  }
}

TEST(PosixProcessHost, GivesTheEnvironmentInItsOrder) {
  std::vector<std::string_view> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) expected.emplace_back(*entry);
  char program[] = "cidfilter";
  char* argv[] = {program, nullptr};
  PosixProcessHost host(1, argv);
  std::vector<std::string_view> given;
  for (std::size_t index = 0; const auto entry = host.environment_entry(index); ++index) {
    given.push_back(*entry);
  }
  EXPECT_EQ(given, expected);
  EXPECT_FALSE(host.environment_entry(expected.size() + 5).has_value());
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
    PosixProcessHost(0, nullptr).write_display("Error 241 at pgm-ctr: 7");
    PosixProcessHost(0, nullptr).exit_process(3);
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
    PosixProcessHost(0, nullptr).write_display("Error 19");
    PosixProcessHost(0, nullptr).exit_process(0);
  });
  close(terminal);
  EXPECT_EQ(end.output, "\x1b[r\x1b[0;37;40m\r\nError 19\x1b[0m");
  EXPECT_EQ(end.status, 0);
}

}  // namespace
}  // namespace cid

#include "explain/explain_program.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "explain/command_line.h"
#include "explain/dry_run.h"
#include "explain/explanation.h"
#include "explain/file_check.h"
#include "explain/input_lines.h"
#include "explain/json_report.h"
#include "explain/node_process_host.h"
#include "explain/text_report.h"
#include "filter/program_notice.h"
#include "platform/system.h"

namespace cid::explain {

namespace {

constexpr std::string_view help_text =
    "Usage: cidfilter-explain [OPTION]... [--] CALLER_LINE...\n"
    "       cidfilter-explain [OPTION]... --batch FILE\n"
    "       cidfilter-explain [OPTION]... < LINES\n"
    "       cidfilter-explain [OPTION]... --node DIR [--task VALUE] [--] [TAIL]...\n"
    "\n"
    "Shows what cidfilter makes of a caller line: the fields its rewrite computes,\n"
    "each statement that failed and why, and the line the new batch file gets. With\n"
    "--node, shows what the next run of cidfilter in DIR would do. It runs the\n"
    "filter's own statements and changes no file.\n"
    "\n"
    "Without caller lines, every line of standard input is a caller line; a line\n"
    "ends at LF, and one CR in front of the LF is dropped.\n"
    "\n"
    "  --batch FILE    the first line of FILE, read as cidfilter reads the backup\n"
    "  --node DIR      a dry run of cidfilter in DIR: TASK from the environment, the\n"
    "                  arguments TAIL as its command tail; nothing in DIR changes\n"
    "  --task VALUE    with --node: TASK for the run in place of the environment's\n"
    "  --json          one JSON object per line; each character of a text stands\n"
    "                  for the byte of the same number\n"
    "  --plain         texts as they are, without a middle dot for each blank\n"
    "  -h, --help, /?  show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Options may stand anywhere before --; a value may follow '=': --batch=FILE.\n"
    "Exit status: 0 when everything was shown, 1 when FILE or DIR cannot be used,\n"
    "the input could not be read or the output could not be written, 2 for bad\n"
    "usage.\n"
#ifdef _WIN32
    "See cidfilter-explain.txt, the manual beside this program.\n"
#else
    "See cidfilter-explain(1).\n"
#endif
    CIDFILTER_BUG_REPORT_LINE;

// Shows one explanation of a caller line; the text reports are set apart by an empty line.
class Reporter {
 public:
  Reporter(const CommandLine& command_line, std::ostream& output)
      : json_(command_line.json),
        view_(command_line.plain ? TextView::plain : TextView::visible),
        output_(output) {}

  // The input line number reaches only the JSON report; the text report leaves it out. JSON needs
  // no separator, since each record is a line of its own.
  void show(const Explanation& explanation, std::optional<std::size_t> input_line) {
    if (json_) {
      write_json_report(output_, explanation, input_line);
      return;
    }
    // Written before a report rather than after it, so three reports get two empty lines between
    // them and none trails.
    if (shown_any_) output_ << '\n';
    write_text_report(output_, explanation, view_);
    shown_any_ = true;
  }

 private:
  bool json_;
  TextView view_;
  std::ostream& output_;
  bool shown_any_ = false;
};

// Runs `use` with the platform of this system, holding its folders beside other readers.
template <class Use>
void with_reading_platform(Use&& use) {
#ifdef _WIN32
  SystemPlatform platform;
#else
  SystemPlatform platform(NodeTurns::not_taken);
#endif
  use(platform);
}

// The platform of this system, made afresh for each attempt of a dry run, and the steady clock.
class SystemFolderReading final : public FolderReading {
 public:
  Platform& fresh_platform() noexcept override {
    platform_.reset();
#ifdef _WIN32
    return platform_.emplace();
#else
    return platform_.emplace(NodeTurns::not_taken);
#endif
  }
  std::int64_t now_ms() noexcept override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void pause_ms(std::int64_t milliseconds) noexcept override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

 private:
  std::optional<SystemPlatform> platform_;
};

// Why a dry run showed nothing, for its message.
std::string unsettled_reason(const DryRun& dry_run, const TurnTimes& times) {
  const std::string seconds = std::to_string(times.wait_ms / 1000);
  switch (dry_run.unsettled()) {
    case Unsettled::turn_held:
      return "the node's turn stayed taken for " + seconds +
             " seconds, as long as a run waits for it; no state of the folder could be read whole";
    case Unsettled::files_changing:
      return "the node's files kept changing for " + seconds +
             " seconds; no state of the folder could be read whole";
    case Unsettled::too_large:
      return "longer than the " + std::to_string(SnapshotPlatform::longest_file) +
             " bytes a dry run holds";
    case Unsettled::no_memory:
      return "memory gives no room to hold it";
    case Unsettled::none:
      break;
  }
  return {};
}

// A message on standard error; its subject, a name or an argument, is shown as the report's texts
// are, so that no byte of it acts on the terminal.
void report_refusal(std::ostream& error, std::string_view subject, std::string_view reason) {
  error << "cidfilter-explain: ";
  write_shown_text(error, subject, TextView::visible);
  error << ": " << reason << '\n';
}

int change_to_folder(std::string_view folder, std::ostream& error) {
  const std::string path(folder);
  if (const std::string_view reason = refusal_of(path.c_str(), Expected::folder); !reason.empty()) {
    report_refusal(error, folder, reason);
    return 1;
  }
#ifdef _WIN32
  const int changed = ::_chdir(path.c_str());
#else
  const int changed = ::chdir(path.c_str());
#endif
  // The check above can pass and this still fail: on POSIX, listing a folder takes read
  // permission, but entering it takes search permission.
  if (changed != 0) {
    report_refusal(error, folder, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int run_explain(std::span<const std::string_view> arguments, const char* const* environment,
                std::istream& input, std::ostream& output, std::ostream& error,
                bool (*input_failed)()) {
  const CommandLine command_line = parse_command_line(arguments);
  if (!command_line.usage_error.empty()) {
    if (command_line.usage_subject.empty()) {
      error << "cidfilter-explain: " << command_line.usage_error << '\n';
    } else {
      report_refusal(error, command_line.usage_subject, command_line.usage_error);
    }
    error << "Try 'cidfilter-explain --help' for more information.\n";
    return 2;
  }
  int status = 0;
  const TextView view = command_line.plain ? TextView::plain : TextView::visible;
  if (command_line.request == Request::help) {
    output << help_text;
  } else if (command_line.request == Request::version) {
    output << "cidfilter-explain " CIDFILTER_VERSION "\n" CIDFILTER_VERSION_NOTICE;
  } else if (command_line.node_folder) {
    if (change_to_folder(*command_line.node_folder, error) != 0) return 1;
    NodeProcessHost host(environment, command_line.task, command_line.operands);
    SystemFolderReading reading;
    DryRun dry_run(reading, host, SystemPlatform::turn_times);
    if (!dry_run.run()) {
      report_refusal(error, dry_run.unsettled_name(),
                     unsettled_reason(dry_run, SystemPlatform::turn_times));
      return 1;
    }
    if (command_line.json) {
      write_json_report(output, dry_run);
    } else {
      write_text_report(output, dry_run, view);
    }
  } else if (command_line.batch_file) {
    const std::string path(*command_line.batch_file);
    const std::string_view reason = refusal_of(path.c_str(), Expected::regular_file);
    if (!reason.empty()) {
      report_refusal(error, *command_line.batch_file, reason);
      status = 1;
    }
    NodeProcessHost host(nullptr, std::nullopt, {});
    with_reading_platform([&](Platform& platform) {
      Explanation explanation;
      explanation.explain_batch_file(platform, host, *command_line.batch_file);
      Reporter(command_line, output).show(explanation, std::nullopt);
    });
  } else {
    Reporter reporter(command_line, output);
    if (!command_line.operands.empty()) {
      for (const std::string_view line : command_line.operands) {
        Explanation explanation;
        explanation.explain_caller_line(line);
        reporter.show(explanation, std::nullopt);
      }
    } else {
      InputLines lines(input);
      std::size_t number = 0;
      for (std::string_view line; lines.next(line);) {
        Explanation explanation;
        explanation.explain_caller_line(line);
        reporter.show(explanation, ++number);
      }
      if (lines.failed() || (input_failed != nullptr && input_failed())) {
        error << "cidfilter-explain: standard input: it could not be read to its end; the lines "
                 "after the last one shown are left out\n";
        status = 1;
      }
    }
  }
  errno = 0;
  if (!output.flush()) {
    error << "cidfilter-explain: standard output: "
          << (errno != 0 ? std::strerror(errno) : "the output could not be written") << '\n';
    return 1;
  }
  return status;
}

}  // namespace cid::explain

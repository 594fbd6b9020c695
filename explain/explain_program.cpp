#include "explain/explain_program.h"

#include <string>

#include "explain/command_line.h"
#include "explain/explanation.h"
#include "explain/json_report.h"
#include "explain/text_report.h"

namespace cid::explain {

namespace {

constexpr std::string_view help_text =
    "Usage: cidfilter-explain [--json | --plain] [--] CALLER_LINE...\n"
    "       cidfilter-explain [--json | --plain] --batch FILE\n"
    "       cidfilter-explain [--json | --plain] < LINES\n"
    "\n"
    "Shows what cidfilter makes of a caller line: the fields its rewrite computes, each\n"
    "statement that failed with its error number, and the line the new batch file gets.\n"
    "It runs the filter's own statements and changes no file.\n"
    "\n"
    "Without caller lines and without --batch, every line of standard input is a caller\n"
    "line; a line ends at LF, and one CR in front of the LF is dropped.\n"
    "\n"
    "  --batch FILE  the first line of FILE, read as cidfilter reads the backup\n"
    "  --json        one JSON object per line; each character of a text stands for the\n"
    "                byte of the same number\n"
    "  --plain       texts as they are, without a middle dot for each blank\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when the lines were shown, 1 when the output could not be written,\n"
    "2 for bad usage.\n";

// Shows one explanation; the text reports are set apart by an empty line.
class Reporter {
 public:
  Reporter(const CommandLine& command_line, std::ostream& output)
      : json_(command_line.json),
        view_(command_line.plain ? TextView::plain : TextView::visible),
        output_(output) {}

  void show(const Explanation& explanation) {
    if (json_) {
      write_json_report(output_, explanation);
      return;
    }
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

// The next line of standard input: the bytes up to the next LF, without it and without one CR
// just in front of it; the last line needs no LF. False once the input is used up.
bool read_input_line(std::istream& input, std::string& line) {
  if (!std::getline(input, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

int run_explain(std::span<const std::string_view> arguments, std::istream& input,
                std::ostream& output, std::ostream& error) {
  const CommandLine command_line = parse_command_line(arguments);
  if (!command_line.usage_error.empty()) {
    error << "cidfilter-explain: " << command_line.usage_error << '\n'
          << "Try 'cidfilter-explain --help' for more information.\n";
    return 2;
  }
  if (command_line.request == Request::help) {
    output << help_text;
  } else if (command_line.request == Request::version) {
    output << "cidfilter-explain " << CIDFILTER_VERSION << '\n';
  } else {
    Reporter reporter(command_line, output);
    if (command_line.batch_file) {
      reporter.show(explain_batch_file(*command_line.batch_file));
    } else if (!command_line.caller_lines.empty()) {
      for (const std::string& line : command_line.caller_lines) {
        reporter.show(explain_caller_line(line));
      }
    } else {
      for (std::string line; read_input_line(input, line);)
        reporter.show(explain_caller_line(line));
    }
  }
  if (!output.flush()) {
    error << "cidfilter-explain: the output could not be written\n";
    return 1;
  }
  return 0;
}

}  // namespace cid::explain

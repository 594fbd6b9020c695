#include "explain/text_report.h"

#include <cstring>
#include <span>

#include "explain/failure_notes.h"
#include "explain/rewrite_fields.h"
#include "explain/system_reason.h"
#include "explain/verdict.h"
#include "filter/caller_line_rewrite.h"
#include "filter/job_notes.h"

namespace cid::explain {

namespace {

constexpr int name_width = 15;  // the longest name, "caller_fields", and two blanks

// Pads the name to `name_width` columns: "failed" gets nine blanks. A name of that width or longer
// gets none and would touch its value. Returns the stream so that the value can follow in the same
// expression.
std::ostream& field(std::ostream& output, const char* name) {
  output << name;
  for (std::size_t at = std::strlen(name); at < name_width; ++at) output << ' ';
  return output;
}

// Each failed statement, with the system's reason beside the error number where `system_errors`
// holds one.
void write_failed(std::ostream& output, std::span<const StatementFailure> failed,
                  std::span<const int> system_errors = {}) {
  if (failed.empty()) field(output, "failed") << "none\n";
  for (std::size_t at = 0; at < failed.size(); ++at) {
    const StatementFailure& failure = failed[at];
    field(output, "failed") << "statement " << failure.statement << ", error "
                            << static_cast<int>(failure.error_number);
    if (at < system_errors.size() && system_errors[at] != 0) {
      output << " (" << system_reason(system_errors[at]) << ')';
    }
    output << ": ";
    write_failure_message(failure_message(failure.statement, failure.error_number),
                          [&](std::string_view part) { output << part; });
    output << '\n';
  }
}

// A number that statement 23 withheld, the byte that made it do so, and why, in the words of the
// statement's note.
void write_withheld(std::ostream& output, std::string_view number, TextView view) {
  if (number.empty()) return;
  write_shown_text(field(output, "withheld"), number, view);
  output << ": it holds \"";
  write_shown_text(output, number.substr(byte_outside_number(number), 1), view);
  output << "\"; statement " << caller_number_statement << ": "
         << note_of_statement(caller_number_statement)->mended << '\n';
}

void write_verdict(std::ostream& output, const Verdict& verdict, TextView view) {
  for (const VerdictPart& part : verdict.parts()) {
    if (part.from_outside) {
      write_shown_text(output, part.bytes, view);
    } else {
      output << part.bytes;
    }
  }
  output << '\n';
}

void write_content(std::ostream& output, const char* name, const FileContent& content,
                   TextView view) {
  field(output, name);
  // An absent file and an empty one differ: the empty one shows nothing after its name.
  if (content.present()) {
    write_shown_text(output, content.bytes(), view);
  } else {
    output << "(no file)";
  }
  output << '\n';
}

// The steps, with the writes that follow one another in a file joined into one. A name comes from
// TASK and the folder, so it is shown as the texts are.
void write_steps(std::ostream& output, std::span<const OverlayStep> steps, TextView view) {
  const auto name = [&](const OverlayName& shown) { write_shown_text(output, shown.view(), view); };
  for (std::size_t at = 0; at < steps.size(); ++at) {
    const OverlayStep& step = steps[at];
    field(output, "step");
    switch (step.kind) {
      case OverlayStep::Kind::delete_file:
        output << "delete ";
        name(step.name);
        break;
      case OverlayStep::Kind::rename_file:
        output << "rename ";
        name(step.name);
        output << " to ";
        name(step.new_name);
        break;
      case OverlayStep::Kind::create_file:
        output << "create ";
        name(step.name);
        break;
      case OverlayStep::Kind::truncate_file:
        output << "cut ";
        name(step.name);
        output << " to " << step.offset << " bytes";
        break;
      case OverlayStep::Kind::append:
        output << "append to ";
        name(step.name);
        output << ": ";
        write_shown_text(output, step.written(), view);
        break;
      case OverlayStep::Kind::write_file: {
        output << "write ";
        name(step.name);
        output << ": ";
        write_shown_text(output, step.written(), view);
        std::uint64_t end = step.offset + step.length;
        while (at + 1 < steps.size() && steps[at + 1].kind == OverlayStep::Kind::write_file &&
               steps[at + 1].name.view() == step.name.view() && steps[at + 1].offset == end) {
          ++at;
          write_shown_text(output, steps[at].written(), view);
          end += steps[at].length;
        }
        break;
      }
    }
    output << '\n';
  }
}

}  // namespace

void write_shown_text(std::ostream& output, std::string_view bytes, TextView view) {
  if (view == TextView::plain) {
    output << bytes;
    return;
  }
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  for (const char byte : bytes) {
    // Plain char may be signed, and then 0xE9 would be negative: it would miss the upper range
    // check and could not index the digits. As 0xE9 it gives 14 and 9, shown as \xE9.
    const auto code = static_cast<unsigned char>(byte);
    if (code == ' ') {
      output << "\xC2\xB7";  // middle dot in UTF-8
    } else if (code < 0x20 || code >= 0x7F) {
      // Control bytes would act on the terminal, and the others are no UTF-8 of their own.
      output << "\\x" << hex_digits[code >> 4] << hex_digits[code & 0xF];
    } else {
      output << byte;
    }
  }
}

void write_text_report(std::ostream& output, const Explanation& explanation, TextView view) {
  write_verdict(output, Verdict(explanation), view);
  const ProgramVariables& v = explanation.variables();
  const auto text = [&](const char* name, std::string_view value) {
    write_shown_text(field(output, name), value, view);
    output << '\n';
  };
  const auto number = [&](const char* name, Integer value) {
    field(output, name) << value << '\n';
  };
  for (const RewriteField& rewrite_field : rewrite_fields) {
    if (rewrite_field.text != nullptr) {
      text(rewrite_field.name, v.*rewrite_field.text);
    } else {
      number(rewrite_field.name, v.*rewrite_field.number);
    }
  }
  write_withheld(output, v.withheld_number, view);
  write_failed(output, explanation.failed());
}

void write_text_report(std::ostream& output, const DryRun& dry_run, TextView view) {
  write_verdict(output, Verdict(dry_run), view);
  for (const NodeFile* file : {&dry_run.batch_file(), &dry_run.backup()}) {
    write_shown_text(field(output, file == &dry_run.batch_file() ? "batch file" : "backup"),
                     file->name.view(), view);
    output << '\n';
    write_content(output, "  before", file->before, view);
    write_content(output, "  after", file->after, view);
  }
  if (dry_run.steps().empty()) field(output, "step") << "none: the folder stays as it is\n";
  write_steps(output, dry_run.steps(), view);
  if (dry_run.steps_lost()) field(output, "step") << "(more steps, not kept)\n";
  write_failed(output, dry_run.failed(), dry_run.system_errors());
  if (!dry_run.fatal_message().empty()) {
    field(output, "fatal") << dry_run.fatal_message() << '\n';
  }
  if (!dry_run.filter_output().empty()) {
    field(output, "prints");
    write_shown_text(output, dry_run.filter_output(), view);
    output << '\n';
  }
  // The new batch line: the first line of a batch file that the run made.
  field(output, "new line");
  if (dry_run.made_batch_file() && dry_run.batch_file().after.present()) {
    const std::string_view after = dry_run.batch_file().after.bytes();
    write_shown_text(output, after.substr(0, after.find('\r')), view);
    output << '\n';
  } else {
    output << "none: no batch file is made\n";
  }
  write_withheld(output, dry_run.caller_line().variables().withheld_number, view);
}

}  // namespace cid::explain

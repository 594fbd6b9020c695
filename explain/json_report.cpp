#include "explain/json_report.h"

#include "explain/failure_notes.h"
#include "explain/rewrite_fields.h"
#include "explain/system_reason.h"
#include "explain/verdict.h"
#include "filter/json_string.h"

namespace cid::explain {

namespace {

// The failed statements; each with the system's reason where `system_errors` holds one, or null.
void write_failed(std::ostream& output, std::span<const StatementFailure> failed,
                  std::span<const int> system_errors = {}) {
  output << "\"failed\":[";
  for (std::size_t at = 0; at < failed.size(); ++at) {
    const StatementFailure& failure = failed[at];
    output << (at == 0 ? "" : ",") << "{\"statement\":" << failure.statement
           << ",\"error_number\":" << static_cast<int>(failure.error_number) << ",\"message\":\"";
    // The message's parts are plain ASCII; each goes through the escapes all the same.
    write_failure_message(failure_message(failure.statement, failure.error_number),
                          [&](std::string_view part) {
                            for (const char c : part) {
                              if (c == '"' || c == '\\') output << '\\';
                              output << c;
                            }
                          });
    output << "\",\"system_reason\":";
    const int system_error = at < system_errors.size() ? system_errors[at] : 0;
    if (system_error == 0) {
      output << "null";
    } else {
      write_json_string(output, system_reason(system_error));
    }
    output << '}';
  }
  output << ']';
}

// The number that statement 23 withheld, or null, and the comma after it.
void write_withheld(std::ostream& output, std::string_view number) {
  output << "\"withheld_number\":";
  if (number.empty()) {
    output << "null";
  } else {
    write_json_string(output, number);
  }
  output << ',';
}

// An absent file becomes null and a file of no bytes becomes "", which keeps the two apart.
void write_content(std::ostream& output, const FileContent& content) {
  if (content.present()) {
    write_json_string(output, content.bytes());
  } else {
    output << "null";
  }
}

void write_node_file(std::ostream& output, const char* key, const NodeFile& file) {
  output << '"' << key << "\":{\"name\":";
  write_json_string(output, file.name.view());
  output << ",\"before\":";
  write_content(output, file.before);
  output << ",\"after\":";
  write_content(output, file.after);
  output << '}';
}

std::string_view step_name(OverlayStep::Kind kind) {
  switch (kind) {
    case OverlayStep::Kind::delete_file:
      return "delete";
    case OverlayStep::Kind::rename_file:
      return "rename";
    case OverlayStep::Kind::create_file:
      return "create";
    case OverlayStep::Kind::write_file:
      return "write";
    case OverlayStep::Kind::truncate_file:
      return "truncate";
    case OverlayStep::Kind::append:
      return "append";
  }
  // Reached just for a value outside the enumerators; the switch has no default, so compilers that
  // check enum switches can report a kind added later.
  return "";
}

void write_step(std::ostream& output, const OverlayStep& step) {
  output << "{\"step\":\"" << step_name(step.kind) << "\",\"name\":";
  write_json_string(output, step.name.view());
  switch (step.kind) {
    case OverlayStep::Kind::rename_file:
      output << ",\"new_name\":";
      write_json_string(output, step.new_name.view());
      break;
    case OverlayStep::Kind::write_file:
      output << ",\"offset\":" << step.offset << ",\"bytes\":";
      write_json_string(output, step.written());
      break;
    case OverlayStep::Kind::truncate_file:
      // For a truncation the step's offset holds the size that is left, as
      // OverlayPlatform::truncate_file records it.
      output << ",\"size\":" << step.offset;
      break;
    case OverlayStep::Kind::append:
      output << ",\"bytes\":";
      write_json_string(output, step.written());
      break;
    // Deletions and creations carry no more than the name.
    default:
      break;
  }
  output << '}';
}

}  // namespace

void write_json_string(std::ostream& output, std::string_view bytes) {
  put_json_string(bytes, [&](char c) { output << c; });
}

void write_json_report(std::ostream& output, const Explanation& explanation,
                       std::optional<std::size_t> input_line) {
  const ProgramVariables& v = explanation.variables();
  const auto text = [&](const char* name, std::string_view value) {
    output << '"' << name << "\":";
    write_json_string(output, value);
    output << ',';
  };
  const auto number = [&](const char* name, Integer value) {
    output << '"' << name << "\":" << value << ',';
  };
  output << '{';
  text("verdict", Verdict(explanation).joined());
  text("input", explanation.input());
  output << "\"input_line\":";
  if (input_line) {
    output << *input_line << ',';
  } else {
    output << "null,";
  }
  for (const RewriteField& field : rewrite_fields) {
    if (field.text != nullptr) {
      text(field.name, v.*field.text);
    } else {
      number(field.name, v.*field.number);
    }
  }
  write_withheld(output, v.withheld_number);
  write_failed(output, explanation.failed());
  output << "}\n";
}

void write_json_report(std::ostream& output, const DryRun& dry_run) {
  output << "{\"verdict\":";
  write_json_string(output, Verdict(dry_run).joined());
  output << ',';
  write_node_file(output, "batch_file", dry_run.batch_file());
  output << ',';
  write_node_file(output, "backup", dry_run.backup());
  output << ",\"steps\":[";
  for (std::size_t at = 0; at < dry_run.steps().size(); ++at) {
    if (at > 0) output << ',';
    write_step(output, dry_run.steps()[at]);
  }
  output << "],";
  write_withheld(output, dry_run.caller_line().variables().withheld_number);
  write_failed(output, dry_run.failed(), dry_run.system_errors());
  output << ",\"standard_output\":";
  if (dry_run.filter_output().empty()) {
    output << "null";
  } else {
    write_json_string(output, dry_run.filter_output());
  }
  output << "}\n";
}

}  // namespace cid::explain

#include "explain/text_report.h"

#include <cstring>

#include "explain/failure_notes.h"

namespace cid::explain {

namespace {
constexpr int name_width = 15;  // the longest name, "caller_fields", and two blanks
}  // namespace

std::string shown_text(std::string_view bytes, TextView view) {
  if (view == TextView::plain) return std::string(bytes);
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == ' ') {
      shown += "\xC2\xB7";  // middle dot in UTF-8
    } else if (code < 0x20 || code >= 0x7F) {
      // Control bytes would act on the terminal, and the others are no UTF-8 of their own.
      shown += "\\x";
      shown += hex_digits[code >> 4];
      shown += hex_digits[code & 0xF];
    } else {
      shown += byte;
    }
  }
  return shown;
}

void write_text_report(std::ostream& output, const Explanation& explanation, TextView view) {
  const ProgramVariables& v = explanation.variables;
  const auto field = [&](const char* name) -> std::ostream& {
    return output << name << std::string(name_width - std::strlen(name), ' ');
  };
  const auto text = [&](const char* name, const Text& value) {
    field(name) << shown_text(value.bytes(), view) << '\n';
  };
  const auto number = [&](const char* name, Integer value) { field(name) << value << '\n'; };
  text("caller_line", v.caller_line);
  number("date_pos", v.date_pos);
  text("line_prefix", v.line_prefix);
  text("caller_fields", v.caller_fields);
  number("number_pos", v.number_pos);
  number("number_end", v.number_end);
  text("line_head", v.line_head);
  text("caller_tag", v.caller_tag);
  text("output_line", v.output_line);
  if (explanation.failed.empty()) field("failed") << "none\n";
  for (const StatementFailure& failure : explanation.failed) {
    field("failed") << "statement " << failure.statement << ", error "
                    << static_cast<int>(failure.error_number);
    if (const std::string_view meaning = error_meaning(failure.error_number); !meaning.empty()) {
      output << " (" << meaning << ')';
    }
    if (const std::string_view note = left_behind(failure.statement); !note.empty()) {
      output << ": " << note;
    }
    output << '\n';
  }
}

}  // namespace cid::explain

#include "explain/json_report.h"

#include <cstddef>

namespace cid::explain {

std::string json_string(std::string_view bytes) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  std::string json = "\"";
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code >= 0x7F) {
      json += "\\u00";
      json += hex_digits[code >> 4];
      json += hex_digits[code & 0xF];
    } else {
      if (byte == '"' || byte == '\\') json += '\\';
      json += byte;
    }
  }
  json += '"';
  return json;
}

void write_json_report(std::ostream& output, const Explanation& explanation) {
  const ProgramVariables& v = explanation.variables;
  const auto text = [&](const char* name, const Text& value, const char* after) {
    output << '"' << name << "\":" << json_string(value.bytes()) << after;
  };
  const auto number = [&](const char* name, Integer value, const char* after) {
    output << '"' << name << "\":" << value << after;
  };
  output << '{';
  text("caller_line", v.caller_line, ",");
  number("date_pos", v.date_pos, ",");
  text("line_prefix", v.line_prefix, ",");
  text("caller_fields", v.caller_fields, ",");
  number("number_pos", v.number_pos, ",");
  number("number_end", v.number_end, ",");
  text("line_head", v.line_head, ",");
  text("caller_tag", v.caller_tag, ",");
  text("output_line", v.output_line, ",");
  output << "\"failed\":[";
  for (std::size_t at = 0; at < explanation.failed.size(); ++at) {
    const StatementFailure& failure = explanation.failed[at];
    output << (at == 0 ? "" : ",") << "{\"statement\":" << failure.statement
           << ",\"error_number\":" << static_cast<int>(failure.error_number) << '}';
  }
  output << "]}\n";
}

}  // namespace cid::explain

#include "explain/json_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cid::explain {
namespace {

// Reads a JSON string back into bytes, each character giving the byte of its number; fails the
// test on any character above 0xFF or on an escape the writer does not make.
std::string bytes_of(const std::string& json) {
  EXPECT_TRUE(json.size() >= 2 && json.front() == '"' && json.back() == '"') << json;
  std::string bytes;
  for (std::size_t at = 1; at + 1 < json.size(); ++at) {
    if (json[at] != '\\') {
      bytes += json[at];
    } else if (json[at + 1] == 'u') {
      const unsigned long code = std::stoul(json.substr(at + 2, 4), nullptr, 16);
      EXPECT_LE(code, 0xFFu) << json;
      bytes += static_cast<char>(code);
      at += 5;
    } else {
      EXPECT_TRUE(json[at + 1] == '"' || json[at + 1] == '\\') << json;
      bytes += json[++at];
    }
  }
  return bytes;
}

TEST(JsonString, EscapesEachByteThatIsNoPrintableAscii) {
  const struct {
    std::string bytes;
    const char* json;
  } cases[] = {
      {std::string("\0", 1), R"("\u0000")"},
      {"\x82", R"("\u0082")"},
      {"\xFF", R"("\u00ff")"},
      {"\x1F\x7F\x80", R"("\u001f\u007f\u0080")"},
      {"\r\n\t", R"("\u000d\u000a\u0009")"},
      {"C:\\BBS \"X\"", R"("C:\\BBS \"X\"")"},
      {" ~/", R"(" ~/")"},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.bytes), c.json);
}

TEST(JsonString, GivesEveryByteBackAndIsPlainAscii) {
  std::string every_byte;
  for (int code = 0; code < 256; ++code) every_byte += static_cast<char>(code);
  const std::string json = json_string(every_byte);
  for (const char c : json) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
  EXPECT_EQ(bytes_of(json), every_byte);
}

TEST(JsonReport, KeysTheVariablesByTheirNamesAndListsTheFailures) {
  Explanation explanation;
  ProgramVariables& v = explanation.variables;
  v.caller_line = Text("A\x82 _DATE_=1");
  v.date_pos = 4;
  v.line_prefix = Text("A\x82 ");
  v.caller_fields = Text("_DATE_=1");
  v.number_end = 9;
  v.line_head = Text("A\x82 ");
  v.output_line = Text("A\x82 ");
  explanation.failed = {{23, 5}, {35, 15}};
  std::ostringstream out;
  write_json_report(out, explanation);
  EXPECT_EQ(
      out.str(),
      R"({"caller_line":"A\u0082 _DATE_=1","date_pos":4,"line_prefix":"A\u0082 ",)"
      R"("caller_fields":"_DATE_=1","number_pos":0,"number_end":9,"line_head":"A\u0082 ",)"
      R"("caller_tag":"","output_line":"A\u0082 ","failed":[{"statement":23,"error_number":5},)"
      R"({"statement":35,"error_number":15}]})"
      "\n");
  explanation.failed.clear();
  out.str("");
  write_json_report(out, explanation);
  EXPECT_TRUE(out.str().ends_with(R"("failed":[]})"
                                  "\n"))
      << out.str();
}

}  // namespace
}  // namespace cid::explain

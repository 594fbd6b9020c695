#include "explain/json_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "explain/test_json.h"

namespace cid::explain {
namespace {

std::string json_string(std::string_view bytes) {
  std::ostringstream out;
  write_json_string(out, bytes);
  return out.str();
}

TEST(JsonString, EscapesEachByteThatIsNoPrintableAscii) {
  const struct {
    // A std::string with an explicit length where needed, since a zero byte would end a C string.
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
  EXPECT_EQ(testing::JsonReader::parse(json).text, every_byte);
}

TEST(JsonReport, KeysTheInputAndTheVariablesAndGivesEachFailureItsMessage) {
  Explanation explanation;
  explanation.explain_caller_line("A\x82 _DATE_=1 _NMBR_=");
  std::ostringstream out;
  write_json_report(out, explanation, 3);
  EXPECT_EQ(
      out.str(),
      R"x({"verdict":"the node gets: A\u0082  (no number after _NMBR_=)",)x"
      R"("input":"A\u0082 _DATE_=1 _NMBR_=","input_line":3,"caller_line":"A\u0082 _DATE_=1 _NMBR_=",)"
      R"("date_pos":4,"line_prefix":"A\u0082 ","caller_fields":"_DATE_=1 _NMBR_=","number_pos":10,)"
      R"("number_end":17,"line_head":"A\u0082 ","caller_tag":"","output_line":"A\u0082 ",)"
      R"("withheld_number":null,"failed":[{"statement":23,"error_number":5,)"
      R"("message":"note: no number after _NMBR_=, so caller_tag stays empty",)"
      R"("system_reason":null}]})"
      "\n");
  out.str("");
  write_json_report(out, explanation, std::nullopt);
  EXPECT_NE(out.str().find(R"("input_line":null,)"), std::string::npos) << out.str();

  Explanation withheld;
  withheld.explain_caller_line("A _DATE_=1 _NMBR_= 5\"\\\x1B_");
  out.str("");
  write_json_report(out, withheld, std::nullopt);
  EXPECT_NE(out.str().find(R"("caller_tag":" PRIVATE","output_line":"A PRIVATE",)"
                           R"("withheld_number":"5\"\\\u001b","failed":[]})"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace cid::explain

#include "explain/text_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cid::explain {
namespace {

std::string shown_text(std::string_view bytes, TextView view) {
  std::ostringstream out;
  write_shown_text(out, bytes, view);
  return out.str();
}

TEST(ShownText, MakesBlanksAndBytesThatDoNotShowVisible) {
  const struct {
    // One sample holds a NUL, so it needs a std::string with an explicit length of 4. The expected
    // text before "246" is split because a hex escape swallows the hex digits that follow it.
    std::string bytes;
    const char* visible;
  } cases[] = {
      {"RUN  246 ",
       "RUN\xC2\xB7\xC2\xB7"
       "246\xC2\xB7"},
      {std::string("\0\r\n\x1A", 4), "\\x00\\x0D\\x0A\\x1A"},
      {"\x7F\x80\x82\xFF", "\\x7F\\x80\\x82\\xFF"},
      {"C:\\BBS\\NODE.BAT", "C:\\BBS\\NODE.BAT"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_text(c.bytes, TextView::visible), c.visible);
    EXPECT_EQ(shown_text(c.bytes, TextView::plain), c.bytes);
  }
}

TEST(TextReport, ShowsEveryFieldAndEachFailureWithItsMessage) {
  Explanation explanation;
  explanation.explain_caller_line("RUN _DATE_=0612 _NMBR_=");
  std::ostringstream out;
  write_text_report(out, explanation, TextView::visible);
  EXPECT_EQ(out.str(),
            "the node gets: RUN· (no number after _NMBR_=)\n"
            "caller_line    RUN·_DATE_=0612·_NMBR_=\n"
            "date_pos       5\n"
            "line_prefix    RUN·\n"
            "caller_fields  _DATE_=0612·_NMBR_=\n"
            "number_pos     13\n"
            "number_end     20\n"
            "line_head      RUN·\n"
            "caller_tag     \n"
            "output_line    RUN·\n"
            "failed         statement 23, error 5: note: no number after _NMBR_=, so caller_tag "
            "stays empty\n");
  Explanation too_long;
  too_long.explain_caller_line(std::string(16367, 'x'));
  out.str("");
  write_text_report(out, too_long, TextView::plain);
  EXPECT_NE(out.str().find("failed         statement 11, error 15: longer than 16366 characters: "
                           "caller_line stays empty\n"),
            std::string::npos)
      << out.str();
}

TEST(TextReport, ShowsAWithheldNumberAndTheByteThatNoNumberHolds) {
  const struct {
    std::string caller_line;
    std::string withheld;
  } cases[] = {
      {"RUN _DATE_=1 _NMBR_= 555>C:\\X", "withheld       555>C:\\X: it holds \">\""},
      {"RUN _DATE_=1 _NMBR_= 5\x1B]0;x\a_Z", "withheld       5\\x1B]0;x\\x07: it holds \"\\x1B\""},
      {"RUN _DATE_=1 _NMBR_= 55 5 _Z", "withheld       55·5·: it holds \"·\""},
  };
  for (const auto& c : cases) {
    Explanation explanation;
    explanation.explain_caller_line(c.caller_line);
    std::ostringstream out;
    write_text_report(out, explanation, TextView::visible);
    EXPECT_NE(out.str().find("output_line    RUN·PRIVATE\n"), std::string::npos) << out.str();
    const std::string why = "; statement 23: a number that holds a byte other than 0-9, ";
    EXPECT_NE(out.str().find(c.withheld + why), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(" PRIVATE\", so that a forged number adds nothing to the command the "
                             "node runs\nfailed         none\n"),
              std::string::npos)
        << out.str();
  }
  Explanation passed;
  passed.explain_caller_line("RUN _DATE_=1 _NMBR_= +1-555.0199 _Z");
  std::ostringstream out;
  write_text_report(out, passed, TextView::visible);
  EXPECT_EQ(out.str().find("withheld"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace cid::explain

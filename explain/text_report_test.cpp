#include "explain/text_report.h"

#include <gtest/gtest.h>

#include <string>

namespace cid::explain {
namespace {

TEST(ShownText, MakesBlanksAndBytesThatDoNotShowVisible) {
  const struct {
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

}  // namespace
}  // namespace cid::explain

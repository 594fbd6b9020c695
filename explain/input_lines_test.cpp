#include "explain/input_lines.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace cid::explain {
namespace {

constexpr std::size_t longest = StringStorage::max_text_length;

std::vector<std::string> lines_of(std::istream& input, bool& failed) {
  InputLines lines(input);
  std::vector<std::string> all;
  for (std::string_view line; lines.next(line);) all.emplace_back(line);
  failed = lines.failed();
  return all;
}

// The lines of input that ends as a string does, without failure.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::istringstream input(bytes);
  bool failed = true;
  std::vector<std::string> all = lines_of(input, failed);
  EXPECT_FALSE(failed);
  return all;
}

// A line the longest text holds is given whole; of a longer one only one byte more than that, so
// that it stays too long for a text, and the next line is read as it is.
TEST(InputLines, KeepsOneByteMoreThanTheLongestTextOfALongerLine) {
  const struct {
    std::size_t length;
    const char* end;
    std::size_t given;
  } cases[] = {
      {longest, "\r\n", longest},
      {longest, "", longest},
      {longest + 1, "\r\n", longest + 1},
      {longest, "\r\r\n", longest + 1},
      {longest + 1, "\n", longest + 1},
      {longest + 2, "\n", longest + 1},
      {4 * 1024 * 1024, "\r\n", longest + 1},
      {4 * 1024 * 1024 + 3, "", longest + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes");
    const std::string line = std::string(c.length, 'x') + c.end;
    const bool ended = !line.ends_with('x');
    const std::vector<std::string> lines = lines_of(line + (ended ? "NEXT" : ""));
    ASSERT_EQ(lines.size(), ended ? 2u : 1u);
    EXPECT_EQ(lines[0].size(), c.given);
    EXPECT_TRUE(lines[0] == line.substr(0, c.given)) << "the line's first bytes";
    if (ended) {
      EXPECT_EQ(lines[1], "NEXT");
    }
  }
}

// A stream that gives some lines and then meets refused memory, as a growing buffer would.
class RefusingInput final : public std::streambuf {
 public:
  explicit RefusingInput(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  int_type underflow() override { throw std::bad_alloc(); }

 private:
  std::string bytes_;
};

TEST(InputLines, TellsAFailedInputFromItsEnd) {
  RefusingInput refusing("A\nB\nC");
  std::istream input(&refusing);
  bool failed = false;
  EXPECT_EQ(lines_of(input, failed), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace cid::explain

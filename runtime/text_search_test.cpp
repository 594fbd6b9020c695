#include "runtime/text_search.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace cid {
namespace {

using namespace std::string_view_literals;

// The text in memory of exactly its size, so that the sanitizers see a read past its end.
class ExactText {
 public:
  explicit ExactText(std::string_view bytes)
      : bytes_(std::make_unique<char[]>(bytes.size())), size_(bytes.size()) {
    bytes.copy(bytes_.get(), size_);
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

std::string repeated(std::string_view unit, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += unit;
  return all;
}

// Each search from every offset gives what the standard library's search gives.
void expect_as_the_standard_search(std::string_view text, std::string_view pattern) {
  const ExactText exact(text);
  for (std::size_t from = 0; from <= text.size() + 1; ++from) {
    ASSERT_EQ(find_bytes(exact.view(), pattern, from), text.find(pattern, from))
        << "'" << text << "' '" << pattern << "' from " << from;
  }
}

// Lines dense with the pattern's first or last byte, near matches, matches across the words the
// search reads and at both ends.
TEST(FindBytes, FindsTheFirstOccurrenceOnLinesDenseWithItsBytes) {
  const struct {
    std::string text;
    std::string_view pattern;
  } cases[] = {
      {"RUN " + repeated(" _X", 200) + "_DATE_=1 _NMBR_= 5", "_DATE_="},
      {repeated("_", 300) + "_DATE_=", "_DATE_="},
      {repeated("_DATE_", 40) + "=", "_DATE_="},
      {repeated(" ", 150) + "x" + repeated(" ", 150), "  "},
      {repeated(" _", 70) + "  _", "  "},
      {"_DATE=_DATE_-_DATE_=", "_DATE_="},
      {"ANONYMOUANONYMOUSANONYMOUS", "ANONYMOUS"},
      {repeated("a", 100) + "b", "ab"},
      {repeated("a", 100), "aab"},
      {repeated("a", 100), "a"},
      {std::string(repeated("\xFF\x80\x01\x00"sv, 30)) + "\x80\x80", "\x80\x80"},
      {"", "x"},
  };
  for (const auto& each : cases) expect_as_the_standard_search(each.text, each.pattern);
}

// Random lines over small alphabets, so that first and last bytes recur at every distance.
TEST(FindBytes, AgreesWithTheStandardSearchOnRandomLines) {
  std::mt19937 random(20261224);
  for (const std::string_view alphabet : {"ab"sv, " _X"sv, "\0\x80\xFF"sv}) {
    for (int round = 0; round < 600; ++round) {
      const auto pick = [&](std::size_t length) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
        return bytes;
      };
      const std::string text = pick(random() % 120);
      const std::string pattern = pick(1 + random() % 9);
      expect_as_the_standard_search(text, pattern);
    }
  }
}

}  // namespace
}  // namespace cid

#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <string_view>

#include "runtime/string_storage.h"

namespace cid::explain {

// The caller lines of standard input, one at a time, read into room of their own: a line ends at
// LF, one CR in front of the LF is dropped, and the last line needs no LF. Of a line longer than
// the longest text only the first bytes are kept, one more than a text holds, so that the filter's
// read fails on it as on such a line of the backup (15); the rest is read past. Memory stays the
// same whatever the input.
class InputLines {
 public:
  explicit InputLines(std::istream& input) noexcept : input_(input) {}
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line, valid until the next call; false once the input is used up or failed.
  bool next(std::string_view& line);
  // Whether the input ended by a failure (a read error, memory refused) rather than at its end.
  bool failed() const noexcept { return input_.bad(); }

 private:
  // One byte more than the longest text, a CR after it (so that a line one byte too long is told
  // from one that fits once its CR is dropped), and the terminator that reading adds.
  static constexpr std::size_t kept = StringStorage::max_text_length + 2;

  std::istream& input_;
  std::array<char, kept + 1> line_{};
  std::array<char, 4096> passed_over_{};
};

}  // namespace cid::explain

#include "explain/input_lines.h"

#include <algorithm>

namespace cid::explain {

bool InputLines::next(std::string_view& line) {
  std::size_t length = 0;
  bool read_any = false;
  for (;;) {
    // The line's bytes go to its room while there is some; the rest is only read past.
    const bool keeping = length < kept;
    char* const into = keeping ? line_.data() + length : passed_over_.data();
    const std::size_t room = keeping ? kept - length + 1 : passed_over_.size();
    input_.getline(into, static_cast<std::streamsize>(room));
    const auto read = static_cast<std::size_t>(input_.gcount());
    read_any = read_any || read > 0;
    if (input_.bad()) return false;
    // Room filled before the LF: the stream stops there and says so by its failure flag alone.
    const bool room_filled = input_.fail() && !input_.eof();
    // The LF counts as read but is not kept; at the input's end there is none.
    const std::size_t stored = room_filled || input_.eof() ? read : read - 1;
    if (keeping) length += stored;
    if (!room_filled) break;
    input_.clear(input_.rdstate() & ~std::ios_base::failbit);
  }
  if (!read_any) return false;
  if (length > 0 && line_[length - 1] == '\r') --length;
  line = std::string_view(line_.data(), std::min(length, StringStorage::max_text_length + 1));
  return true;
}

}  // namespace cid::explain

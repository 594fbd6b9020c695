// Reads any file bytes line by line with any block size, and compares every line and every
// failure with a plain reading of the whole content at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.h"
#include "runtime/integer.h"
#include "runtime/runtime_error.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"
#include "runtime/text_files.h"
#include "testing/memory_platform.h"

namespace {

using cid::testing::require;

// The largest block whose channel record still fits in one place of text storage.
constexpr cid::Integer largest_block = 16338;
constexpr cid::Integer file_number = 1;

// One read_line: its line, or the error number it failed with.
struct Read {
  std::string line;
  int error_number = 0;
  bool operator==(const Read&) const = default;
};

// The lines of the whole content: each ends at the first CR (an LF right after it belongs to the
// line end), at a SUB, which is never consumed, or at the end. No bytes left, or a SUB, before
// any byte of a line: 62. A line past the longest text: 15, where the reading stops.
std::vector<Read> reference_reads(std::string_view content) {
  std::vector<Read> reads;
  std::size_t at = 0;
  for (;;) {
    Read read;
    while (at < content.size() && content[at] != '\x1a' && content[at] != '\r') {
      read.line += content[at++];
    }
    const bool line_ended = at < content.size() && content[at] == '\r';
    if (line_ended) {
      ++at;
      if (at < content.size() && content[at] == '\n') ++at;
    }
    if (read.line.size() > cid::StringStorage::max_text_length) {
      reads.push_back({.line = "", .error_number = cid::error::text_too_long});
      return reads;
    }
    if (!line_ended && read.line.empty()) {
      // Twice: the end stays where it is.
      reads.push_back({.line = "", .error_number = cid::error::past_end});
      reads.push_back({.line = "", .error_number = cid::error::past_end});
      return reads;
    }
    reads.push_back(read);
  }
}

std::vector<Read> reads_of_text_files(cid::StringStorage& storage, std::string_view content,
                                      cid::Integer block_size) {
  cid::testing::MemoryPlatform platform;
  platform.write("LINES.TXT", content);
  cid::TextFiles files(platform, storage);
  require(files.open_input("LINES.TXT", file_number, block_size).ok());
  std::vector<Read> reads;
  // Every line takes at least one byte, so more reads than bytes mean the reading is stuck.
  int ends_seen = 0;
  while (ends_seen < 2 && reads.size() <= content.size() + 2) {
    const cid::Result<cid::Text> line = files.read_line(file_number);
    Read read;
    if (line.ok()) {
      read.line = std::string(line->bytes());
    } else {
      read.error_number = line.error_number();
    }
    reads.push_back(read);
    if (read.error_number == cid::error::text_too_long) break;
    if (read.error_number != 0) ++ends_seen;
  }
  require(files.close_file(file_number).ok());
  require(platform.open_handles() == 0);
  return reads;
}

}  // namespace

// The first two bytes choose the block size, the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const auto block_size = static_cast<cid::Integer>(1 + (data[0] | data[1] << 8) % largest_block);
  const std::string_view content(reinterpret_cast<const char*>(data) + 2, size - 2);
  cid::ProgramMemory memory;
  cid::StringStorage storage(memory);
  require(reads_of_text_files(storage, content, block_size) == reference_reads(content));
  // The channel's record and every line are released.
  require(storage.live_texts() == 0);
  return 0;
}

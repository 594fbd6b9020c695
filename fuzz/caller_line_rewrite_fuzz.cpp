// Rewrites any caller line as a run does, statement by statement with failing statements skipped,
// and checks what holds for every line; then once more with one storage request refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filter/caller_line_rewrite.h"
#include "fuzz/property.h"
#include "support/statement_runner.h"
#include "support/string_storage.h"
#include "support/text.h"

namespace {

using cid::testing::require;

using cid::StringStorage;

// Every occurrence of `search` replaced, left to right, without overlap and without rescanning.
std::string replaced(std::string_view text, std::string_view search, std::string_view by) {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, search.size()) == search) {
      result += by;
      at += search.size();
    } else {
      result += text[at++];
    }
  }
  return result;
}

// The line of a caller line without a date marker, straight from its description: the line with
// "ANONYMOUS" as "PRIVATE" and without " N/A", then " PRIVATE", then pairs of blanks halved. A
// join past the longest text leaves the line empty.
std::string rewrite_without_date_marker(std::string_view line) {
  const std::string head = replaced(replaced(line, "ANONYMOUS", "PRIVATE"), " N/A", "");
  const std::string joined = head + " PRIVATE";
  if (joined.size() > StringStorage::max_text_length) return "";
  return replaced(joined, "  ", " ");
}

// The rewrite never reaches the fatal path: every failure is trapped and the next entry runs.
class TrappingHooks final : public cid::RunnerHooks {
 public:
  void end_after_fatal_error(cid::ErrorNumber, int, std::string_view) noexcept override {
    std::abort();
  }
};

// The output line of the rewrite; with `failing_request` not 0, that storage request fails.
std::string rewrite(std::string_view line, std::uint64_t failing_request = 0) {
  cid::ProgramMemory memory;
  StringStorage storage(memory);
  std::string output;
  {
    cid::Program program{storage};
    cid::Result<cid::Text> caller_line = storage.make_text(line);
    require(caller_line.ok());
    program.variables.caller_line = std::move(*caller_line);
    storage.fail_request(failing_request);
    TrappingHooks hooks;
    cid::Runner runner(hooks);
    runner.enable_resume_next();
    cid::run_statements<cid::Program>(cid::caller_line_rewrite, program, runner);
    output = std::string(program.variables.output_line.bytes());
  }
  // Every text the run made is released with its variables.
  require(storage.live_texts() == 0);
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > StringStorage::max_text_length) return -1;  // no line read from a file is longer
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  const std::string output = rewrite(line);
  require(output.size() <= StringStorage::max_text_length);
  require(rewrite(line) == output);
  if (line.find("_DATE_=") == std::string_view::npos) {
    require(output == rewrite_without_date_marker(line));
    require(output.empty() || output.ends_with(" PRIVATE"));
  }
  // Exhausted memory is one more trapped failure: the run ends and leaves nothing behind. The
  // line's last byte chooses the storage request that fails.
  const std::uint64_t failing_request = 1 + (line.empty() ? 0 : data[size - 1] % 32);
  require(rewrite(line, failing_request).size() <= StringStorage::max_text_length);
  return 0;
}

// Rewrites any caller line as a run does, statement by statement with failing statements skipped,
// checks it against a rewrite made straight from the description and what holds for every line;
// then once more with one storage request refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filter/caller_line_rewrite.h"
#include "fuzz/property.h"
#include "runtime/statement_runner.h"
#include "runtime/string_storage.h"
#include "runtime/text.h"
#include "testing/recording_hooks.h"
#include "testing/test_memory.h"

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

// Whether the node may get `number` as it is: nothing but digits, letters, "+", "-" and ".", up to
// blanks at its end.
bool passes_as_number(std::string_view number) {
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  for (const char c : number) {
    if (std::string_view("+-.0123456789").find(c) == std::string_view::npos &&
        !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) {
      return false;
    }
  }
  return true;
}

// The tag of a caller line with a date marker at `date` (0-based): the text of the caller's fields
// from the second character after the first "_NMBR_=" (or from the eighth character of the fields
// without one) up to the next "_", without its leading blanks. A start more than one character
// past the fields' end gives no tag at all, and a number that would not pass gives "P".
std::string tag_of_caller_fields(std::string_view line, std::size_t date) {
  const std::string_view prefix = line.substr(0, date);
  std::string_view fields = line;
  while (!prefix.empty() && fields.starts_with(prefix)) fields.remove_prefix(prefix.size());
  const std::size_t marker = fields.find("_NMBR_=");
  const std::size_t start = marker == std::string_view::npos ? 7 : marker + 8;  // 0-based
  if (start > fields.size()) return "";
  std::string_view number = fields.substr(start, fields.find('_', start) - start);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  return passes_as_number(number) ? std::string(number) : "P";
}

// The new line of any caller line, straight from the rewrite's description: "ANONYMOUS" as
// "PRIVATE"; with a date marker, the text in front of it and the caller's tag; without one, the
// line without " N/A" and "P"; a tag that begins with "P" as " PRIVATE", then one that begins with
// "O" as " OUT_OF_AREA"; then pairs of blanks halved. A join past the longest text leaves the
// line empty.
std::string reference_rewrite(std::string_view caller_line) {
  const std::string line = replaced(caller_line, "ANONYMOUS", "PRIVATE");
  const std::size_t date = line.find("_DATE_=");
  std::string head;
  std::string tag;
  if (date == std::string::npos) {
    head = replaced(line, " N/A", "");
    tag = "P";
  } else {
    head = line.substr(0, date);
    tag = tag_of_caller_fields(line, date);
  }
  if (tag.starts_with('P')) tag = " PRIVATE";
  if (tag.starts_with('O')) tag = " OUT_OF_AREA";
  const std::string joined = head + tag;
  if (joined.size() > StringStorage::max_text_length) return "";
  return replaced(joined, "  ", " ");
}

// The output line of the rewrite; with `failing_request` not 0, that storage request fails.
std::string rewrite(std::string_view line, std::uint64_t failing_request = 0) {
  cid::testing::TestMemory memory;
  StringStorage storage(memory);
  std::string output;
  {
    cid::Program program{storage};
    cid::Result<cid::Text> caller_line = storage.make_text(line);
    require(caller_line.ok());
    program.variables.caller_line = std::move(*caller_line);
    memory.fail_request(failing_request);
    cid::testing::RecordingHooks hooks;
    cid::Runner runner(hooks);
    runner.enable_resume_next();
    cid::run_statements<cid::Program>(cid::caller_line_rewrite, program, runner);
    // The rewrite never reaches the fatal path: every failure is trapped and the next entry runs.
    require(hooks.fatal_messages.empty());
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
  require(output == reference_rewrite(line));
  if (line.find("_DATE_=") == std::string_view::npos) {
    require(output.empty() || output.ends_with(" PRIVATE"));
  }
  // Exhausted memory is one more trapped failure: the run ends and leaves nothing behind. The
  // line's last byte chooses the storage request that fails.
  const std::uint64_t failing_request = 1 + (line.empty() ? 0 : data[size - 1] % 32);
  require(rewrite(line, failing_request).size() <= StringStorage::max_text_length);
  return 0;
}

// Rewrites any caller line as a run does, statement by statement with failing statements skipped,
// and checks what holds for every line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filter/caller_line_rewrite.h"
#include "fuzz/given_process_host.h"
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

std::string rewrite(std::string_view line) {
  cid::testing::GivenProcessHost host({}, "");
  cid::Runner runner(host);
  runner.enable_resume_next();
  cid::Job job;
  job.variables.caller_line = cid::Text(line);
  cid::run_statements<cid::Job>(cid::caller_line_rewrite, job, runner);
  return std::string(job.variables.output_line.bytes());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > StringStorage::max_text_length) return -1;  // no line read from a file is longer
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::size_t texts_before = cid::string_storage().live_texts();

  const std::string output = rewrite(line);
  require(output.size() <= StringStorage::max_text_length);
  require(rewrite(line) == output);
  if (line.find("_DATE_=") == std::string_view::npos) {
    require(output == rewrite_without_date_marker(line));
    require(output.empty() || output.ends_with(" PRIVATE"));
  }
  // Every text the run made is released with its variables.
  require(cid::string_storage().live_texts() == texts_before);
  return 0;
}

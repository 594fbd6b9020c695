#include "filter/queries.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "filter/program_notice.h"
#include "runtime/byte_views.h"

namespace cid {

namespace {

// The usage's lines, one whole text: each part is a literal, its terminator left behind.
template <std::size_t... lengths>
consteval auto joined(const char (&... parts)[lengths]) {
  std::array<char, (lengths + ... + 0) - sizeof...(lengths)> whole{};
  std::size_t at = 0;
  ((std::copy(parts, parts + lengths - 1, whole.begin() + at), at += lengths - 1), ...);
  return whole;
}

// The program's name and where its manual lies, as each system's package ships them: the DOS zip
// holds README.TXT and the manual as CIDFILTR.TXT, the Windows zip the manuals as text files.
#if defined(CIDFILTER_DOS)
constexpr char program_name[] = "CIDFILTR";
constexpr char manual_line[] = "See README.TXT and the manual CIDFILTR.TXT, beside this program.\n";
#elif defined(_WIN32)
constexpr char program_name[] = "cidfilter";
constexpr char manual_line[] =
    "cidfilter-explain shows what a run will do. See cidfilter.txt, the manual\n"
    "beside this program.\n";
#else
constexpr char program_name[] = "cidfilter";
constexpr char manual_line[] = "cidfilter-explain shows what a run will do. See cidfilter(1).\n";
#endif

constexpr auto usage_text =
    joined("Usage: ", program_name,
           " [S]\n"
           "\n"
           "Keeps the node's batch file DIZUR<node>.BAT as its backup DIZUR<node>.BAK, and\n"
           "writes a new batch file of one line from the backup's first line: the text in\n"
           "front of the caller-ID fields, then the caller's number, PRIVATE or OUT_OF_AREA.\n"
           "It works in the current folder, prints nothing and always exits with status 0.\n"
           "\n"
           "  S              use DIZUR.BAT and DIZUR.BAK, the names without a node\n"
           "  --help, -h     show this help and change nothing\n"
           "  --version, -V  show the version and change nothing\n"
           "\n"
           "Any other tail, a mistyped option too, is a node's tail: the run rotates the\n"
           "files of the node that TASK names.\n"
           "\n"
           "Environment:\n"
           "  TASK           the node: 1 for DIZUR1.BAT\n"
           "  CIDFILTER_LOG  a file to which each run appends one line of JSON\n"
           "\n",
           manual_line, CIDFILTER_BUG_REPORT_LINE);
constexpr std::string_view usage(usage_text.data(), usage_text.size());

constexpr std::string_view version = "cidfilter " CIDFILTER_VERSION "\n" CIDFILTER_VERSION_NOTICE;

struct Query {
  std::string_view tail;
  std::string_view answer;
};

constexpr std::array<Query, 5> queries = {{
    {"--help", usage},
    {"-h", usage},
    {"/?", usage},
    {"--version", version},
    {"-V", version},
}};

}  // namespace

std::optional<std::string_view> answer_to_query(std::string_view command_tail) noexcept {
  const std::size_t first_kept = command_tail.find_first_not_of(' ');
  if (first_kept == std::string_view::npos) return std::nullopt;
  const std::string_view asked = bytes_from(command_tail, first_kept);
  for (const Query& query : queries) {
    if (asked == query.tail) return query.answer;
  }
  return std::nullopt;
}

}  // namespace cid

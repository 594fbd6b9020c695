#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "explain/dry_run.h"
#include "explain/explanation.h"

namespace cid::explain {

// One part of the verdict: the report's own words, or bytes that come from the caller, the folder
// or TASK, which a text report shows as it shows every such text.
struct VerdictPart {
  std::string_view bytes;
  bool from_outside = false;
};

// What the node gets from the run, and why, in the one line that opens each report:
//   node 1 gets: CALL C:\BBS\NODE.BAT 1 5551234567 (the caller's number)
// The parts view the explanation or the dry run it was made of, and the verdict itself.
class Verdict {
 public:
  // The rewrite of one caller line, for whichever node reads it.
  explicit Verdict(const Explanation& explanation) noexcept;
  // The next run in a node folder, for the node its files name.
  explicit Verdict(const DryRun& dry_run) noexcept;
  Verdict(const Verdict&) = delete;
  Verdict& operator=(const Verdict&) = delete;

  std::span<const VerdictPart> parts() const noexcept { return {parts_.data(), count_}; }
  // The parts joined, each byte as it is: the verdict of a JSON report.
  std::string joined() const;

 private:
  void add(std::string_view bytes, bool from_outside = false) noexcept;
  // "(why)" for a new batch line that the rewrite of `rewrite`'s caller line made, or that no line
  // read gave, as the failures of statements 10 and 11 among `failed` tell.
  void add_reason(const Explanation& rewrite, std::span<const StatementFailure> failed) noexcept;
  void add_statement(int statement) noexcept;

  std::array<VerdictPart, 10> parts_{};
  std::size_t count_ = 0;
  std::array<char, 12> statement_digits_{};
  std::string system_reason_;
};

}  // namespace cid::explain

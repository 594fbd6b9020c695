// Dry runs beside real runs of the same node, end to end with both built programs: every report
// shows a state the folder was in between two whole runs, and its "after" is what the next run
// made of it. Each run adds to the line, so that no two states between runs are alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "explain/test_json.h"
#include "filter/testing/node_files.h"
#include "testing/run_program.h"
#include "testing/scratch_folder.h"

namespace cid::explain {
namespace {

using cid::testing::Json;
using cid::testing::JsonReader;

// The node's two files: each one's content, or none.
struct NodeState {
  std::optional<std::string> batch_file;
  std::optional<std::string> backup;
  friend bool operator==(const NodeState&, const NodeState&) = default;
};

std::optional<std::string> content_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

NodeState state_in(const std::string& folder) {
  return {content_of(folder + "/DIZUR1.BAT"), content_of(folder + "/DIZUR1.BAK")};
}

NodeState reported(const Json& report, const std::string& when) {
  const auto content = [&](const std::string& file) -> std::optional<std::string> {
    const Json& shown = report[file][when];
    if (shown.is_null()) return std::nullopt;
    return shown.text;
  };
  return {content("batch_file"), content("backup")};
}

std::string shown(const NodeState& state) {
  const auto one = [](const std::optional<std::string>& content) {
    return content ? "\"" + *content + "\"" : std::string("(no file)");
  };
  return "batch file " + one(state.batch_file) + ", backup " + one(state.backup);
}

TEST(NodeDryRunBesideRealRuns, ShowsOnlyStatesBetweenWholeRunsAndWhatTheNextRunMade) {
  constexpr int real_runs = 300;
  constexpr std::size_t most_dry_runs = 600;
  const auto time_bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  testing::ScratchFolder folder;
  folder.write("DIZUR1.BAT", testing::previous_batch);
  const std::string& node = folder.path();

  // Only the thread of the real runs adds to the states until it is joined.
  std::vector<NodeState> states = {state_in(node)};
  std::atomic<bool> running = true;
  std::thread real([&] {
    for (int run = 0; run < real_runs && std::chrono::steady_clock::now() < time_bound; ++run) {
      const testing::ProgramRun done = testing::run_program(
          {.program = CIDFILTER_EXECUTABLE, .environment = {"TASK=1"}, .folder = node});
      if (done.exit_status != 0) break;
      states.push_back(state_in(node));
    }
    running = false;
  });
  std::vector<testing::ProgramRun> dry_runs;
  while (running && dry_runs.size() < most_dry_runs) {
    dry_runs.push_back(testing::run_program({.program = CIDFILTER_EXPLAIN_EXECUTABLE,
                                             .arguments = {"--json", "--node", node},
                                             .environment = {"TASK=1"}}));
  }
  real.join();
  ASSERT_EQ(states.size(), real_runs + 1) << "the real runs did not all end";

  std::size_t shown_whole = 0;
  std::size_t unsettled = 0;
  std::size_t torn = 0;
  std::size_t after_not_made = 0;
  for (const testing::ProgramRun& dry_run : dry_runs) {
    if (dry_run.exit_status == 1) {
      // Runs one after another may keep the folder from settling; the dry run then says so.
      EXPECT_NE(dry_run.standard_error.find("no state of the folder could be read whole"),
                std::string::npos)
          << dry_run.standard_error;
      ++unsettled;
      continue;
    }
    ASSERT_EQ(dry_run.exit_status, 0) << dry_run.standard_error;
    const Json report = JsonReader::parse(dry_run.standard_output);
    const NodeState before = reported(report, "before");
    std::size_t at = 0;
    while (at < states.size() && states[at] != before) ++at;
    if (at == states.size()) {
      ADD_FAILURE() << "a state that never was between two runs: " << shown(before);
      ++torn;
      continue;
    }
    ++shown_whole;
    // The state the last run left has no next run.
    if (at + 1 == states.size()) continue;
    const NodeState after = reported(report, "after");
    if (after != states[at + 1]) {
      ADD_FAILURE() << "after " << shown(before) << "\nthe dry run predicted " << shown(after)
                    << "\nthe next run made " << shown(states[at + 1]);
      ++after_not_made;
    }
  }
  std::cout << dry_runs.size() << " dry runs beside " << states.size() - 1
            << " real runs: " << shown_whole << " showed a whole state, " << unsettled
            << " said the folder never "
            << "settled, " << torn << " showed a torn state, " << after_not_made
            << " predicted an after that the next run did not make\n";
  EXPECT_GT(shown_whole, 0U) << "no dry run showed a state";
}

}  // namespace
}  // namespace cid::explain

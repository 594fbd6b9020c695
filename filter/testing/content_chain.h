#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filter/testing/run_in_memory.h"
#include "testing/memory_platform.h"

namespace cid::testing {

// The contents a node's batch file goes through from `first` on when nothing else writes it: the
// batch file, the line a run makes of it, the line a run makes of that, and so on, one a run.
class ContentChain {
 public:
  ContentChain(const std::string& first, int runs) {
    contents_.push_back(first);
    for (int run = 0; run < runs; ++run) {
      MemoryPlatform medium;
      medium.write("DIZUR1.BAT", contents_.back());
      static_cast<void>(run_in_memory(medium, {"TASK=1"}));
      contents_.push_back(medium.read("DIZUR1.BAT").value_or(""));
    }
  }

  // The latest content of the chain that the batch file or the backup holds whole; -1 for none.
  // A run stopped between the text of its line and the line end leaves the text, whose first line
  // is the whole line's: the next run reads the same line from it.
  int latest_held(const std::optional<std::string>& batch,
                  const std::optional<std::string>& backup) const {
    for (int at = static_cast<int>(contents_.size()) - 1; at >= 0; --at) {
      const std::string& whole = contents_[static_cast<std::size_t>(at)];
      const bool made_line = at > 0 && whole.ends_with("\r\n");
      const std::string text = made_line ? whole.substr(0, whole.size() - 2) : whole;
      for (const std::optional<std::string>& file : {batch, backup}) {
        if (file && (*file == whole || (made_line && *file == text))) return at;
      }
    }
    return -1;
  }

 private:
  std::vector<std::string> contents_;
};

}  // namespace cid::testing

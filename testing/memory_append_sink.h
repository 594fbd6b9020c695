#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/append_sink.h"

namespace cid::testing {

// Logs in memory, by exact name: each record is kept whole, or, once the sink is told to refuse,
// none is, as with a log that cannot be written.
class MemoryAppendSink : public AppendSink {
 public:
  [[nodiscard]] bool append_whole(std::string_view name, std::string_view record) noexcept override;

  // The records appended to `name` one after the other; nothing when none was.
  std::optional<std::string> read(std::string_view name) const;
  void refuse_every_record() noexcept { refusing_ = true; }
  // How often a record was offered, kept or not.
  std::size_t offered() const noexcept { return offered_; }

 private:
  std::map<std::string, std::string, std::less<>> files_;
  bool refusing_ = false;
  std::size_t offered_ = 0;
};

}  // namespace cid::testing

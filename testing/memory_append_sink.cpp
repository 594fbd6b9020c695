#include "testing/memory_append_sink.h"

namespace cid::testing {

bool MemoryAppendSink::append_whole(std::string_view name, std::string_view record) noexcept {
  ++offered_;
  if (refusing_) return false;
  files_[std::string(name)] += record;
  return true;
}

std::optional<std::string> MemoryAppendSink::read(std::string_view name) const {
  const auto found = files_.find(name);
  if (found == files_.end()) return std::nullopt;
  return found->second;
}

}  // namespace cid::testing

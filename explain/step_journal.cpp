#include "explain/step_journal.h"

#include <new>

namespace cid::explain {

StepJournal::~StepJournal() {
  for (std::size_t at = 0; at < count_; ++at) delete[] steps_[at].bytes;
}

void StepJournal::note(const OverlayChange& change) noexcept {
  if (count_ == max_steps) {
    lost_ = true;
    return;
  }
  OverlayStep& step = steps_[count_++];
  step.kind = change.kind;
  step.name.assign(change.name);
  step.new_name.assign(change.new_name);
  step.offset = change.offset;
  if (!change.bytes.empty()) {
    step.bytes = new (std::nothrow) char[change.bytes.size()];
    if (step.bytes != nullptr) step.length = change.bytes.copy(step.bytes, change.bytes.size());
  }
}

}  // namespace cid::explain

#pragma once

#include "platform/forwarding_platform.h"

namespace cid::explain {

// Passes every call on to the platform below and keeps the system's own error number of the last
// call, so that a failed statement can be shown with the system's reason beside the program's
// error number. A call that succeeds, or fails for a reason of the layers' own, keeps none.
class ReasonWatch final : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  // The error number kept, or 0; none is kept after it is taken.
  int take_system_error() noexcept {
    const int taken = system_error_;
    system_error_ = 0;
    return taken;
  }

 protected:
  OsOutcome pass_on(const PendingCall& pending) override {
    const OsOutcome outcome = pending.make();
    system_error_ = outcome.call_succeeded() ? 0 : outcome.system_error();
    return outcome;
  }

 private:
  int system_error_ = 0;
};

}  // namespace cid::explain

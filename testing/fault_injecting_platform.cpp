#include "testing/fault_injecting_platform.h"

#include <algorithm>
#include <string>

namespace cid::testing {

void FaultInjectingPlatform::fail_call(std::size_t n, OsCode code) {
  faults_.push_back({.at_call = n, .code = code});
}

void FaultInjectingPlatform::fail_every(PlatformCall kind, OsCode code) {
  faults_.push_back({.every = kind, .code = code});
}

void FaultInjectingPlatform::record_device_error_on(std::size_t n, DeviceCode code) {
  faults_.push_back({.at_call = n, .device_code = code});
}

void FaultInjectingPlatform::short_write_on(std::size_t n, std::size_t bytes) {
  faults_.push_back({.at_call = n, .short_write_bytes = bytes});
}

void FaultInjectingPlatform::read_nothing_on(std::size_t n) {
  faults_.push_back({.at_call = n, .read_nothing = true});
}

void FaultInjectingPlatform::clear_faults() { faults_.clear(); }

std::size_t FaultInjectingPlatform::calls_of(PlatformCall kind) const noexcept {
  return static_cast<std::size_t>(std::count_if(
      log_.begin(), log_.end(), [kind](const LoggedCall& logged) { return logged.call == kind; }));
}

OsOutcome FaultInjectingPlatform::pass_on(const PendingCall& pending) {
  log_.push_back({pending.call(), std::string(pending.name()), std::string(pending.new_name())});
  const std::size_t number = log_.size();
  std::optional<OsCode> failure;
  std::optional<DeviceCode> device_code;
  for (const Fault& fault : faults_) {
    const bool applies = fault.at_call ? *fault.at_call == number : fault.every == pending.call();
    if (!applies) continue;
    if (fault.code && !failure) failure = fault.code;
    if (fault.device_code) device_code = fault.device_code;
  }
  OsOutcome outcome;
  if (failure && pending.call() != PlatformCall::close_file) {
    outcome = OsOutcome(*failure);
  } else {
    // A close is made all the same, so that a failed close leaks nothing.
    outcome = pending.make();
    if (failure) {
      const std::optional<DeviceCode> met = outcome.device_error();
      outcome = OsOutcome(*failure);
      if (met) outcome.with_device_error(*met);
    }
  }
  if (device_code) outcome.with_device_error(*device_code);
  return outcome;
}

OsOutcome FaultInjectingPlatform::do_read_file(FileHandle handle, std::span<char> buffer,
                                               std::size_t& transferred) {
  transferred = 0;
  const std::size_t number = log_.size() + 1;
  const OsOutcome outcome = ForwardingPlatform::do_read_file(handle, buffer, transferred);
  for (const Fault& fault : faults_) {
    if (fault.at_call == number && fault.read_nothing) transferred = 0;
  }
  if (outcome.call_succeeded()) bytes_read_ += transferred;
  return outcome;
}

OsOutcome FaultInjectingPlatform::do_write_file(FileHandle handle, std::span<const char> bytes,
                                                std::size_t& transferred) {
  transferred = 0;
  const std::size_t number = log_.size() + 1;
  for (const Fault& fault : faults_) {
    if (fault.at_call == number && fault.short_write_bytes) {
      bytes = bytes.first(std::min(bytes.size(), *fault.short_write_bytes));
    }
  }
  const OsOutcome outcome = ForwardingPlatform::do_write_file(handle, bytes, transferred);
  if (outcome.call_succeeded()) bytes_written_ += transferred;
  return outcome;
}

}  // namespace cid::testing

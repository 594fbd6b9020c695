/*
 * Passes platform calls on to another platform, logs them and applies the faults that a test has
 * registered. A counted call takes one path: begin logs it and merges the faults that match, an
 * injected failure skips the other platform, and finish records device errors and hands back the
 * result. Closing is the exception, as it is passed on even when it is to fail. The size of the
 * log is the call number, so numbering runs across all kinds of call.
 */
#include "support/testing/fault_injecting_platform.h"

#include <algorithm>
#include <string>

namespace cid::testing {

const char* call_name(PlatformCall call) noexcept {
  // There is no default label, so compilers can warn when a new enumerator has no name here. A
  // value outside the enumeration reaches the return after the switch.
  switch (call) {
    case PlatformCall::open_file:
      return "open_file";
    case PlatformCall::create_file:
      return "create_file";
    case PlatformCall::set_position:
      return "set_position";
    case PlatformCall::read_file:
      return "read_file";
    case PlatformCall::write_file:
      return "write_file";
    case PlatformCall::truncate_file:
      return "truncate_file";
    case PlatformCall::close_file:
      return "close_file";
    case PlatformCall::find_first:
      return "find_first";
    case PlatformCall::find_next:
      return "find_next";
    case PlatformCall::delete_file:
      return "delete_file";
    case PlatformCall::rename_file:
      return "rename_file";
    case PlatformCall::exists:
      return "exists";
    case PlatformCall::append_in_one_write:
      return "append_in_one_write";
  }
  return "unknown call";
}

// To make the very next call fail, pass calls() + 1, since numbers count from the start of the log
// and not from this point.
void FaultInjectingPlatform::fail_call(std::size_t n, OsCode code) {
  // Fields left out stay empty, and begin tells from the empty ones what a fault does and when it
  // applies.
  faults_.push_back({.at_call = n, .code = code});
}

void FaultInjectingPlatform::fail_every(PlatformCall kind, OsCode code) {
  faults_.push_back({.every = kind, .code = code});
}

void FaultInjectingPlatform::record_device_error_on(std::size_t n, DeviceCode code) {
  faults_.push_back({.at_call = n, .device_code = code});
}

// Only write_file looks at the byte count, so a number that falls on another kind of call has no
// effect.
void FaultInjectingPlatform::short_write_on(std::size_t n, std::size_t bytes) {
  faults_.push_back({.at_call = n, .short_write_bytes = bytes});
}

// The log and the byte counts stay, so numbering goes on: after 5 calls the next one is still
// number 6.
void FaultInjectingPlatform::clear_faults() { faults_.clear(); }

std::size_t FaultInjectingPlatform::calls_of(PlatformCall kind) const noexcept {
  return static_cast<std::size_t>(std::count_if(
      log_.begin(), log_.end(), [kind](const LoggedCall& logged) { return logged.call == kind; }));
}

FaultInjectingPlatform::Injected FaultInjectingPlatform::begin(PlatformCall call,
                                                               std::string_view name,
                                                               std::string_view new_name) {
  // Logged before the number is taken, so the first call is number 1. The names are copied because
  // the caller's views may not outlive the call.
  log_.push_back({call, std::string(name), std::string(new_name)});
  // Without this, a device error left from an earlier call would be recorded again by finish for
  // this one.
  real_.clear_device_error();
  const std::size_t number = log_.size();
  Injected injected;
  for (const Fault& fault : faults_) {
    // A call number, when given, decides alone. Otherwise the kind is compared, and an empty kind
    // equals none.
    const bool applies = fault.at_call ? *fault.at_call == number : fault.every == call;
    if (!applies) continue;
    // The first failure code is kept, while for device errors and short writes below a later fault
    // replaces an earlier one.
    if (fault.code && !injected.failure) injected.failure = fault.code;
    if (fault.device_code) injected.device_code = fault.device_code;
    if (fault.short_write_bytes) injected.short_write_bytes = fault.short_write_bytes;
  }
  return injected;
}

OsCode FaultInjectingPlatform::finish(const Injected& injected, OsCode code) {
  // A device error the real platform met is this platform's as well.
  if (const auto real_device_error = real_.recorded_device_error()) {
    record_device_error(*real_device_error);
  }
  // Failed and forwarded calls both end here, so a single call can return an injected failure and
  // record a device error as well.
  if (injected.device_code) record_device_error(*injected.device_code);
  return code;
}

OsCode FaultInjectingPlatform::open_file(std::string_view name, AccessMode mode,
                                         FileHandle& handle) {
  const Injected injected = begin(PlatformCall::open_file, name);
  // On an injected failure nothing is opened and `handle` keeps the value that the caller gave it.
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.open_file(name, mode, handle));
}

OsCode FaultInjectingPlatform::create_file(std::string_view name, FileHandle& handle) {
  const Injected injected = begin(PlatformCall::create_file, name);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.create_file(name, handle));
}

OsCode FaultInjectingPlatform::set_position(FileHandle handle, std::uint32_t offset) {
  const Injected injected = begin(PlatformCall::set_position);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.set_position(handle, offset));
}

OsCode FaultInjectingPlatform::read_file(FileHandle handle, std::span<char> buffer,
                                         std::size_t& transferred) {
  const Injected injected = begin(PlatformCall::read_file);
  if (injected.failure) {
    // The other platform is not there to set the count, so it is cleared here; the caller would
    // otherwise see an old value.
    transferred = 0;
    return finish(injected, *injected.failure);
  }
  const OsCode code = real_.read_file(handle, buffer, transferred);
  if (code == os_code::success) bytes_read_ += transferred;
  return finish(injected, code);
}

OsCode FaultInjectingPlatform::write_file(FileHandle handle, std::span<const char> bytes,
                                          std::size_t& transferred) {
  const Injected injected = begin(PlatformCall::write_file);
  if (injected.failure) {
    transferred = 0;
    return finish(injected, *injected.failure);
  }
  if (injected.short_write_bytes) {
    // first must not be asked for more than the span holds. With a limit of 100, a write of 512
    // bytes passes on 100 and one of 40 goes through whole.
    bytes = bytes.first(std::min(bytes.size(), *injected.short_write_bytes));
  }
  const OsCode code = real_.write_file(handle, bytes, transferred);
  // Adds what was really transferred, so a shortened write counts with its shortened length.
  if (code == os_code::success) bytes_written_ += transferred;
  return finish(injected, code);
}

OsCode FaultInjectingPlatform::truncate_file(FileHandle handle) {
  const Injected injected = begin(PlatformCall::truncate_file);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.truncate_file(handle));
}

OsCode FaultInjectingPlatform::close_file(FileHandle handle) {
  // The handle is released all the same, so that a failed close leaks nothing.
  const Injected injected = begin(PlatformCall::close_file);
  const OsCode code = real_.close_file(handle);
  // An injected code replaces the result of the real close, whether that succeeded or not.
  return finish(injected, injected.failure ? *injected.failure : code);
}

OsCode FaultInjectingPlatform::find_first(std::string_view pattern, SearchScope scope,
                                          FileSearch& search) {
  const Injected injected = begin(PlatformCall::find_first, pattern);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.find_first(pattern, scope, search));
}

OsCode FaultInjectingPlatform::find_next(FileSearch& search) {
  const Injected injected = begin(PlatformCall::find_next);
  // The search is left as it was, so its state stays alive until end_search or a later find_next
  // ends it.
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.find_next(search));
}

OsCode FaultInjectingPlatform::delete_file(std::string_view name) {
  const Injected injected = begin(PlatformCall::delete_file, name);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.delete_file(name));
}

OsCode FaultInjectingPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  // The only call that logs a second name.
  const Injected injected = begin(PlatformCall::rename_file, old_name, new_name);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.rename_file(old_name, new_name));
}

OsCode FaultInjectingPlatform::exists(std::string_view name) {
  // This check takes a number like any other call, so adding one to the code under test shifts the
  // numbers of all later calls.
  const Injected injected = begin(PlatformCall::exists, name);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.exists(name));
}

OsCode FaultInjectingPlatform::append_in_one_write(std::string_view name, std::string_view bytes) {
  // Neither short writes nor bytes_written apply here; both belong to write_file alone.
  const Injected injected = begin(PlatformCall::append_in_one_write, name);
  if (injected.failure) return finish(injected, *injected.failure);
  return finish(injected, real_.append_in_one_write(name, bytes));
}

}  // namespace cid::testing

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace cid::testing {

// A platform that passes every call on to another one (a MemoryPlatform, or the system's on a
// scratch folder) and, on demand, makes chosen calls fail, as the n-th call of a run can fail on a
// real medium. Calls are counted from 1 over the double's whole life; end_search, which cannot
// fail, and the separator rule are passed on without being counted.
class FaultInjectingPlatform : public ForwardingPlatform {
 public:
  struct LoggedCall {
    PlatformCall call;
    std::string name;      // the file name or pattern, where the call takes one
    std::string new_name;  // rename_file only
  };

  explicit FaultInjectingPlatform(Platform& real) noexcept : ForwardingPlatform(real) {}

  // The n-th call fails with `code` and is not passed on (a close is passed on and then fails).
  // Faults can be combined; on one call the first failure code given wins.
  void fail_call(std::size_t n, OsCode code);
  // Every call of `kind` fails with `code`, as above.
  void fail_every(PlatformCall kind, OsCode code);
  // The n-th call is passed on and records the device error `code`, whatever its own result.
  void record_device_error_on(std::size_t n, DeviceCode code);
  // The n-th call, a write, passes on at most `bytes` bytes and reports that count with success.
  void short_write_on(std::size_t n, std::size_t bytes);
  // The n-th call, a read, is passed on and reports that it read nothing, as at the end of the
  // file: a share that reconnects may answer so in the middle of a file.
  void read_nothing_on(std::size_t n);
  void clear_faults();

  std::size_t calls() const noexcept { return log_.size(); }
  const std::vector<LoggedCall>& log() const noexcept { return log_; }
  std::size_t calls_of(PlatformCall kind) const noexcept;
  std::uint64_t bytes_read() const noexcept { return bytes_read_; }
  std::uint64_t bytes_written() const noexcept { return bytes_written_; }

 protected:
  OsOutcome pass_on(const PendingCall& pending) override;
  OsOutcome do_read_file(FileHandle handle, std::span<char> buffer,
                         std::size_t& transferred) override;
  OsOutcome do_write_file(FileHandle handle, std::span<const char> bytes,
                          std::size_t& transferred) override;

 private:
  struct Fault {
    std::optional<std::size_t> at_call{};
    std::optional<PlatformCall> every{};
    std::optional<OsCode> code{};
    std::optional<DeviceCode> device_code{};
    std::optional<std::size_t> short_write_bytes{};
    bool read_nothing = false;
  };

  std::vector<LoggedCall> log_;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::vector<Fault> faults_;
};

}  // namespace cid::testing

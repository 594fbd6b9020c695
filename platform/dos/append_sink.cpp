// Appending records to the call log on MS-DOS: a file, never a device, a lock for each record where
// the system keeps locks (SHARE, or a network drive, from DOS 3.1 on), and a record the medium took
// only part of cut back.
#include "platform/dos/append_sink.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/append_sink.h"
#include "platform/dos/platform.h"

namespace cid::dos {

namespace {

using enum Function;

// The home platform's code that a call left in AX.
constexpr std::uint16_t code(OsCode os_code) noexcept {
  return static_cast<std::uint16_t>(os_code);
}
// The byte whose lock stands for the whole log, in the two halves DOS takes it in: past any record,
// since DOS's locks keep others from the bytes they cover and readers must never be kept out.
constexpr auto lock_offset_high = static_cast<std::uint16_t>(AppendSink::lock_byte >> 16);
constexpr auto lock_offset_low = static_cast<std::uint16_t>(AppendSink::lock_byte & 0xFFFF);
// The BIOS's count of timer ticks since midnight, at 0040:006C, 1,193,180 / 65,536 a second.
constexpr std::uint16_t bios_data_segment = 0x40;
constexpr std::uint16_t tick_count_offset = 0x6C;
constexpr std::uint32_t lock_wait_ticks =
    static_cast<std::uint32_t>(AppendSink::lock_wait.count()) * 182 / 10000;
// The most one write moves.
constexpr std::size_t largest_transfer = 0xFFF0;

// One INT 21h call; true when it succeeded. A device error met meanwhile has been answered already
// and only fails the call.
bool call(Services& machine, Registers& registers) noexcept {
  machine.dos(registers);
  const bool device_failed = machine.take_device_error().has_value();
  return registers.carry == 0 && !device_failed;
}

std::uint32_t ticks(Services& machine) noexcept {
  std::array<char, 4> count{};
  machine.copy_far(bios_data_segment, tick_count_offset, count.data(), count.size());
  std::uint32_t value = 0;
  for (std::size_t i = count.size(); i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(count[i]);
  }
  return value;
}

// The log open for writing, its lock let go and the log closed at the end of its scope: an open or
// a create that gave a handle is closed, also where a device failed meanwhile.
class OpenLog {
 public:
  OpenLog(Services& machine, const char* path) noexcept : machine_(machine) {
    if (!take_handle(Registers{.ax = with_ah(open, 1), .ds_dx = path}) && !open_ &&
        refusal_ == code(OsCode::file_not_found)) {
      static_cast<void>(take_handle(Registers{.ax = with_ah(create), .cx = 0, .ds_dx = path}));
    }
  }
  ~OpenLog() {
    if (!open_) return;
    if (locked_) {
      Registers unlocking = lock_registers(1);
      static_cast<void>(call(machine_, unlocking));
    }
    Registers closing{.ax = with_ah(close), .bx = handle_};
    static_cast<void>(call(machine_, closing));
  }
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;

  // Open, and a file: the name of a device (CON, NUL, PRN) opens the device, which is never
  // written.
  bool is_file() noexcept {
    if (!open_ || !whole_) return false;
    Registers information{.ax = with_ah(device_control, 0), .bx = handle_};
    return call(machine_, information) && (information.dx & is_character_device) == 0;
  }

  // Takes the lock, waiting for another holder at most lock_wait. Without SHARE there is no lock
  // to take, and no other program that could append meanwhile; before DOS 3.1 there is no call for
  // it, which leaves the carry flag as it was.
  bool lock() noexcept {
    constexpr std::uint16_t first_with_locks = 3 << 8 | 10;
    if ((machine_.dos_major_version() << 8 | machine_.dos_minor_version()) < first_with_locks) {
      return true;
    }
    const std::uint32_t started = ticks(machine_);
    for (;;) {
      Registers locking = lock_registers(0);
      if (call(machine_, locking)) {
        locked_ = true;
        return true;
      }
      // Without SHARE the lock function is unknown: no other program runs meanwhile to keep out.
      if (locking.ax == code(OsCode::invalid_function)) return true;
      if (locking.ax != code(OsCode::lock_violation) &&
          locking.ax != code(OsCode::sharing_violation)) {
        return false;
      }
      // The count goes back to 0 at midnight: the wait then ends.
      if (ticks(machine_) - started > lock_wait_ticks) return false;
    }
  }
  // Moves to `position` bytes from where `whence` names (0 the start, 2 the end) and gives the new
  // position there; false when the move fails.
  bool seek_to(std::uint8_t whence, std::uint32_t& position) noexcept {
    Registers seeking{.ax = with_ah(seek, whence),
                      .bx = handle_,
                      .cx = static_cast<std::uint16_t>(position >> 16),
                      .dx = static_cast<std::uint16_t>(position)};
    if (!call(machine_, seeking)) return false;
    position = static_cast<std::uint32_t>(seeking.dx) << 16 | seeking.ax;
    return true;
  }

  // Writes every byte, for as long as the medium takes them. Writing nothing cuts the file at the
  // position.
  bool write_all(std::string_view bytes) noexcept {
    do {
      const auto asked = static_cast<std::uint16_t>(std::min(bytes.size(), largest_transfer));
      Registers writing{.ax = with_ah(write), .bx = handle_, .cx = asked, .ds_dx = bytes.data()};
      if (!call(machine_, writing) || writing.ax != asked) return false;
      bytes.remove_prefix(asked);
    } while (!bytes.empty());
    return true;
  }

 private:
  // One open or create: true when it gave a handle, which is kept to be closed, and met no device
  // error.
  bool take_handle(Registers opening) noexcept {
    machine_.dos(opening);
    whole_ = !machine_.take_device_error().has_value();
    if (opening.carry != 0) {
      refusal_ = opening.ax;
      return false;
    }
    handle_ = opening.ax;
    open_ = true;
    return whole_;
  }
  Registers lock_registers(std::uint8_t unlock) const noexcept {
    return Registers{.ax = with_ah(lock_region, unlock),
                     .bx = handle_,
                     .cx = lock_offset_high,
                     .dx = lock_offset_low,
                     .si = 0,
                     .di = 1};
  }

  Services& machine_;
  std::uint16_t handle_ = 0;
  bool open_ = false;
  bool whole_ = true;          // no device failed in the open
  std::uint16_t refusal_ = 0;  // the code of the open that gave no handle
  bool locked_ = false;
};

}  // namespace

bool append_record(Services& machine, std::string_view name, std::string_view record) noexcept {
  DosPlatform::Name path;
  if (name.empty() || !DosPlatform::as_dos_name(name, path)) return false;
  OpenLog log(machine, path.data());
  std::uint32_t start = 0;
  if (!log.is_file() || !log.lock() || !log.seek_to(2, start)) return false;
  const bool whole = log.write_all(record);
  if (!whole && log.seek_to(0, start)) static_cast<void>(log.write_all({}));
  return whole;
}

}  // namespace cid::dos

#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace cid::dos {

// The registers of one INT 21h or INT 10h call: what goes in, and what the call leaves. A buffer or
// name the call reads or writes is given as an address in the data segment: `ds_dx` for DS:DX and
// `es_di` for ES:DI (DS = ES there).
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t carry = 0;  // the carry flag after the call: set on failure for most DOS calls
  const void* ds_dx = nullptr;
  const void* es_di = nullptr;

  std::uint8_t ah() const noexcept { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const noexcept { return static_cast<std::uint8_t>(ax); }
};

// DOS functions, by the number in AH.
enum Function : std::uint8_t {
  set_transfer_area = 0x1A,
  get_date = 0x2A,
  get_time = 0x2C,
  make_folder = 0x39,
  remove_folder = 0x3A,
  create = 0x3C,
  open = 0x3D,
  close = 0x3E,
  read = 0x3F,
  write = 0x40,
  remove = 0x41,
  seek = 0x42,
  attributes = 0x43,
  device_control = 0x44,
  terminate = 0x4C,
  find_first_match = 0x4E,
  find_next_match = 0x4F,
  rename = 0x56,
  extended_error = 0x59,
  create_new = 0x5B,
  lock_region = 0x5C,
};

// Device information (44h, AL=0): a character device rather than a file.
constexpr std::uint16_t is_character_device = 0x80;

constexpr std::uint16_t with_ah(std::uint8_t ah, std::uint8_t al = 0) noexcept {
  return static_cast<std::uint16_t>(ah << 8 | al);
}

// What the DOS platform layer asks of the machine, each through one call: DOS, the video BIOS,
// memory outside the data segment, the critical-error handler and the Ctrl-C handler. The program's
// own is the real machine (dos/); tests put a machine of their own in its place.
class Services {
 public:
  virtual ~Services() = default;

  // INT 21h. The device error that the critical-error handler recorded during the call, if any,
  // is given by take_device_error.
  virtual void dos(Registers& registers) noexcept = 0;
  // INT 10h.
  virtual void video(Registers& registers) noexcept = 0;
  // The device error code recorded since the last take, and none recorded from now on.
  virtual std::optional<DeviceCode> take_device_error() noexcept = 0;
  // Puts the program's critical-error handler in place for the rest of the run: it records the
  // device code and answers "ignore", never asking the user.
  virtual void install_critical_error_handler() noexcept = 0;
  // Puts the program's Ctrl-C handler (INT 23h) in place until restore_break_handler: it takes the
  // key, Ctrl-C or Ctrl-Break, and lets the DOS call it came in go on, so that the run ends as it
  // would have without the key.
  virtual void hold_break_keys() noexcept = 0;
  // Puts back the Ctrl-C handler that was in place before hold_break_keys.
  virtual void restore_break_handler() noexcept = 0;
  // Copies `count` bytes at segment:offset into the data segment.
  virtual void copy_far(std::uint16_t segment, std::uint16_t offset, char* to,
                        std::uint16_t count) noexcept = 0;
  // The segment of the program's PSP and the DOS version, as the start-up found them.
  virtual std::uint16_t psp_segment() const noexcept = 0;
  virtual std::uint8_t dos_major_version() const noexcept = 0;
  virtual std::uint8_t dos_minor_version() const noexcept = 0;
};

// The machine the program runs on (dos/machine.cpp, in the DOS build only).
Services& machine() noexcept;

}  // namespace cid::dos

// The real machine under the DOS platform layer: the interrupt gates and the critical-error handler
// and the Ctrl-C handler of the start-up (startup.asm).
#include <cstdint>

#include "platform/dos/services.h"

extern "C" {
void cid_dos_call(cid::dos::Registers* registers) noexcept;
void cid_bios_video_call(cid::dos::Registers* registers) noexcept;
void cid_far_copy(unsigned segment, unsigned offset, void* to, unsigned count) noexcept;
void cid_install_critical_error_handler() noexcept;
void cid_hold_break_keys() noexcept;
void cid_restore_break_handler() noexcept;
extern std::uint16_t cid_psp_segment;
extern std::uint8_t cid_dos_major;
extern std::uint8_t cid_dos_minor;
extern volatile std::uint16_t cid_device_error;
}

namespace cid::dos {

namespace {

constexpr std::uint16_t no_device_error = 0xFFFF;

// An address in the data segment, as the offset a register holds.
std::uint16_t offset_of(const void* address) noexcept {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

class Machine final : public Services {
 public:
  void dos(Registers& registers) noexcept override {
    if (registers.ds_dx != nullptr) registers.dx = offset_of(registers.ds_dx);
    if (registers.es_di != nullptr) registers.di = offset_of(registers.es_di);
    cid_dos_call(&registers);
  }
  void video(Registers& registers) noexcept override { cid_bios_video_call(&registers); }
  std::optional<DeviceCode> take_device_error() noexcept override {
    const std::uint16_t code = cid_device_error;
    cid_device_error = no_device_error;
    if (code == no_device_error) return std::nullopt;
    return static_cast<DeviceCode>(code);
  }
  void install_critical_error_handler() noexcept override { cid_install_critical_error_handler(); }
  void hold_break_keys() noexcept override { cid_hold_break_keys(); }
  void restore_break_handler() noexcept override { cid_restore_break_handler(); }
  void copy_far(std::uint16_t segment, std::uint16_t offset, char* to,
                std::uint16_t count) noexcept override {
    cid_far_copy(segment, offset, to, count);
  }
  std::uint16_t psp_segment() const noexcept override { return cid_psp_segment; }
  std::uint8_t dos_major_version() const noexcept override { return cid_dos_major; }
  std::uint8_t dos_minor_version() const noexcept override { return cid_dos_minor; }
};

}  // namespace

Services& machine() noexcept {
  static Machine the_machine;
  return the_machine;
}

}  // namespace cid::dos

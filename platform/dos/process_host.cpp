#include "platform/dos/process_host.h"

#include <new>

#include "runtime/byte_views.h"

namespace cid {

namespace {

using dos::Registers;
using dos::with_ah;

// Where the PSP keeps the environment's segment and the command tail (a length byte, the
// characters, a CR).
constexpr std::uint16_t environment_segment_offset = 0x2C;
constexpr std::uint16_t command_tail_offset = 0x80;
// The BIOS data area: the number of the screen's last row (EGA and later; 0 before).
constexpr std::uint16_t bios_data_segment = 0x40;
constexpr std::uint16_t last_row_offset = 0x84;
constexpr std::uint8_t light_grey_on_black = 0x07;

// The video BIOS, by the number in AH.
enum Video : std::uint8_t {
  set_cursor = 0x02,
  get_cursor = 0x03,
  scroll_up = 0x06,
  write_with_attribute = 0x09,
  get_mode = 0x0F,
};

}  // namespace

DosProcessHost::DosProcessHost(dos::Services& machine) noexcept : machine_(machine) {
  std::array<char, 128> area{};
  machine_.copy_far(machine_.psp_segment(), command_tail_offset, area.data(), area.size());
  const std::size_t length =
      std::min<std::size_t>(static_cast<unsigned char>(area[0]), command_tail_limit);
  while (tail_length_ < length && area[1 + tail_length_] != '\r') {
    tail_[tail_length_] = area[1 + tail_length_];
    ++tail_length_;
  }
  read_environment();
}

// The block holds entries ended by a NUL each, and one NUL more after the last.
void DosProcessHost::read_environment() noexcept {
  std::uint16_t segment = 0;
  machine_.copy_far(machine_.psp_segment(), environment_segment_offset,
                    reinterpret_cast<char*>(&segment), sizeof segment);
  if (segment == 0) return;
  std::array<char, 64> chunk{};
  char previous = '\0';
  std::size_t length = longest_environment;
  for (std::size_t offset = 0; offset < longest_environment && length == longest_environment;
       offset += chunk.size()) {
    machine_.copy_far(segment, static_cast<std::uint16_t>(offset), chunk.data(), chunk.size());
    for (std::size_t at = 0; at < chunk.size(); ++at) {
      if (chunk[at] == '\0' && (previous == '\0')) {
        length = offset + at;
        break;
      }
      previous = chunk[at];
    }
  }
  if (length == 0) return;
  environment_ = new (std::nothrow) char[length];
  if (environment_ == nullptr) return;
  machine_.copy_far(segment, 0, environment_, static_cast<std::uint16_t>(length));
  environment_length_ = length;
}

std::optional<std::string_view> DosProcessHost::environment_entry(std::size_t index) noexcept {
  std::size_t start = 0;
  while (start < environment_length_) {
    std::size_t end = start;
    while (end < environment_length_ && environment_[end] != '\0') ++end;
    if (index == 0) return std::string_view(environment_ + start, end - start);
    --index;
    start = end + 1;
  }
  return std::nullopt;
}

void DosProcessHost::write_display(std::string_view message) noexcept {
  Registers mode{.ax = with_ah(get_mode)};
  machine_.video(mode);
  const std::uint8_t columns = mode.ah();
  const std::uint16_t page = mode.bx & 0xFF00;
  std::uint8_t last_row = 0;
  machine_.copy_far(bios_data_segment, last_row_offset, reinterpret_cast<char*>(&last_row), 1);
  if (last_row == 0) last_row = 24;

  Registers cursor{.ax = with_ah(get_cursor), .bx = page};
  machine_.video(cursor);
  std::uint8_t row = static_cast<std::uint8_t>(cursor.dx >> 8);
  std::uint8_t column = 0;
  const auto next_row = [&] {
    if (row < last_row) {
      ++row;
      return;
    }
    Registers scroll{.ax = with_ah(scroll_up, 1),
                     .bx = static_cast<std::uint16_t>(light_grey_on_black << 8),
                     .cx = 0,
                     .dx = static_cast<std::uint16_t>(last_row << 8 | (columns - 1))};
    machine_.video(scroll);
  };
  const auto place_cursor = [&] {
    Registers place{
        .ax = with_ah(set_cursor), .bx = page, .dx = static_cast<std::uint16_t>(row << 8 | column)};
    machine_.video(place);
  };
  next_row();
  for (const char c : message) {
    place_cursor();
    Registers character{.ax = with_ah(write_with_attribute, static_cast<std::uint8_t>(c)),
                        .bx = static_cast<std::uint16_t>(page | light_grey_on_black),
                        .cx = 1};
    machine_.video(character);
    if (++column == columns) {
      column = 0;
      next_row();
    }
  }
  place_cursor();
}

// Handle 1 takes the bytes as far as it goes.
bool DosProcessHost::write_handle_1(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    Registers registers{
        .ax = with_ah(dos::write),
        .bx = 1,
        .cx = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF)),
        .ds_dx = bytes.data()};
    machine_.dos(registers);
    static_cast<void>(machine_.take_device_error());
    if (registers.carry != 0 || registers.ax == 0) return false;
    bytes = bytes_from(bytes, registers.ax);
  }
  return true;
}

// A DOS line ends with CR LF; the program's texts end theirs with LF alone.
void DosProcessHost::write_standard_output(std::string_view bytes) noexcept {
  for (;;) {
    const std::size_t line_end = bytes.find('\n');
    if (!write_handle_1(first_bytes(bytes, line_end)) || line_end == std::string_view::npos) return;
    if (!write_handle_1("\r\n")) return;
    bytes = bytes_from(bytes, line_end + 1);
  }
}

void DosProcessHost::never_stop_midway() noexcept {
  machine_.hold_break_keys();
  machine_.install_critical_error_handler();
}

std::chrono::sys_seconds DosProcessHost::now() noexcept {
  Registers date;
  Registers clock;
  // Read again when midnight passed between the date and the time.
  for (;;) {
    date = Registers{.ax = with_ah(dos::get_date)};
    machine_.dos(date);
    clock = Registers{.ax = with_ah(dos::get_time)};
    machine_.dos(clock);
    Registers again{.ax = with_ah(dos::get_date)};
    machine_.dos(again);
    if (again.cx == date.cx && again.dx == date.dx) break;
  }
  const std::chrono::year_month_day day{std::chrono::year{date.cx},
                                        std::chrono::month{static_cast<unsigned>(date.dx >> 8)},
                                        std::chrono::day{static_cast<unsigned>(date.dx & 0xFF)}};
  return std::chrono::sys_days{day} + std::chrono::hours{clock.cx >> 8} +
         std::chrono::minutes{clock.cx & 0xFF} + std::chrono::seconds{clock.dx >> 8};
}

// The Ctrl-C handler that was in place goes back before the end, as the critical-error handler
// goes back with the end itself.
void DosProcessHost::exit_process(int status) noexcept {
  machine_.restore_break_handler();
  Registers registers{.ax = with_ah(dos::terminate, static_cast<std::uint8_t>(status))};
  for (;;) machine_.dos(registers);
}

}  // namespace cid

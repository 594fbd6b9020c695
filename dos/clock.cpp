// The clock of the DOS program: DOS's date (2Ah) and time (2Ch) as seconds since 1970-01-01 00:00.
// DOS keeps local time and knows no zone, so its clock is taken as it reads.
#include <cstdint>
#include <ctime>

#include "support/dos_services.h"

namespace {

using cid::dos::Registers;
using cid::dos::with_ah;

// Days from 1970-01-01 to the date, by the proleptic Gregorian calendar.
std::int32_t days_since_1970(std::int32_t year, std::int32_t month, std::int32_t day) noexcept {
  year -= month <= 2 ? 1 : 0;
  const std::int32_t era = year / 400;
  const std::int32_t year_of_era = year - era * 400;
  const std::int32_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int32_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

extern "C" std::time_t time(std::time_t* out) noexcept {
  cid::dos::Services& machine = cid::dos::machine();
  Registers date;
  Registers clock;
  // Read again when midnight passed between the date and the time.
  for (;;) {
    date = Registers{.ax = with_ah(0x2A)};
    machine.dos(date);
    clock = Registers{.ax = with_ah(0x2C)};
    machine.dos(clock);
    Registers again{.ax = with_ah(0x2A)};
    machine.dos(again);
    if (again.cx == date.cx && again.dx == date.dx) break;
  }
  const std::int32_t days = days_since_1970(date.cx, date.dx >> 8, date.dx & 0xFF);
  const std::int32_t seconds = (clock.cx >> 8) * 3600 + (clock.cx & 0xFF) * 60 + (clock.dx >> 8);
  const std::time_t now = static_cast<std::time_t>(days) * 86400 + seconds;
  if (out != nullptr) *out = now;
  return now;
}

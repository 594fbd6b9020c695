// The 64-bit division that the compiler calls for on a 32-bit target (the call log's calendar),
// by shift and subtract: the build machine's own helpers are 32-bit code and cannot run here.
#include <cstdint>

extern "C" {

std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) noexcept {
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) noexcept {
  return __udivmoddi4(dividend, divisor, nullptr);
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) noexcept {
  std::uint64_t rest = 0;
  __udivmoddi4(dividend, divisor, &rest);
  return rest;
}

// Truncating toward zero; the remainder takes the dividend's sign.
std::int64_t __divmoddi4(std::int64_t dividend, std::int64_t divisor,
                         std::int64_t* remainder) noexcept {
  const bool negative_dividend = dividend < 0;
  const bool negative_quotient = negative_dividend != (divisor < 0);
  const std::uint64_t magnitude =
      negative_dividend ? 0 - static_cast<std::uint64_t>(dividend) : dividend;
  const std::uint64_t divisor_magnitude =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : divisor;
  std::uint64_t rest = 0;
  const std::uint64_t quotient = __udivmoddi4(magnitude, divisor_magnitude, &rest);
  if (remainder != nullptr) {
    *remainder = static_cast<std::int64_t>(negative_dividend ? 0 - rest : rest);
  }
  return static_cast<std::int64_t>(negative_quotient ? 0 - quotient : quotient);
}

std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) noexcept {
  return __divmoddi4(dividend, divisor, nullptr);
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) noexcept {
  std::int64_t rest = 0;
  __divmoddi4(dividend, divisor, &rest);
  return rest;
}

}  // extern "C"

#include "division.h"

namespace runtime {

UnsignedQuotient divide_unsigned(std::uint64_t dividend, std::uint64_t divisor) noexcept {
  // What a listing divides (sizes, dates, digits of a total) fits 32 bits,
  // which the processor divides in one instruction.
  if ((dividend | divisor) >> 32 == 0) {
    const auto n = static_cast<std::uint32_t>(dividend);
    const auto d = static_cast<std::uint32_t>(divisor);
    return {n / d, n % d};
  }
  // Long division one bit at a time, from the dividend's top bit: only
  // shifts, compares and subtractions, which the compiler makes inline.
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // The partial remainder never passes the dividend's bits above `bit`,
    // so the shift loses nothing.
    remainder = (remainder << 1) | ((dividend >> bit) & 1);
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return {quotient, remainder};
}

SignedQuotient divide_signed(std::int64_t dividend, std::int64_t divisor) noexcept {
  // Magnitudes taken unsigned, so that the most negative value has one.
  const std::uint64_t n = dividend < 0 ? 0 - static_cast<std::uint64_t>(dividend)
                                       : static_cast<std::uint64_t>(dividend);
  const std::uint64_t d =
      divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : static_cast<std::uint64_t>(divisor);
  const UnsignedQuotient u = divide_unsigned(n, d);
  const bool negative_quotient = (dividend < 0) != (divisor < 0);
  const std::uint64_t q = negative_quotient ? 0 - u.quotient : u.quotient;
  const std::uint64_t r = dividend < 0 ? 0 - u.remainder : u.remainder;
  return {static_cast<std::int64_t>(q), static_cast<std::int64_t>(r)};
}

}  // namespace runtime

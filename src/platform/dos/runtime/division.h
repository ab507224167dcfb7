#pragma once

// 64-bit division for a processor that divides 32 bits at most: the helpers
// the compiler calls for 64-bit '/' and '%' (c_library.cpp gives them their
// libgcc names, whose own code is 32-bit and does not run in 16-bit mode).

#include <cstdint>

namespace runtime {

struct UnsignedQuotient {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

struct SignedQuotient {
  std::int64_t quotient;
  std::int64_t remainder;
};

// The divisor is not 0.
UnsignedQuotient divide_unsigned(std::uint64_t dividend, std::uint64_t divisor) noexcept;

// As C++ divides: the quotient truncated toward zero, the remainder with the
// dividend's sign. The divisor is not 0, and the quotient fits.
SignedQuotient divide_signed(std::int64_t dividend, std::int64_t divisor) noexcept;

}  // namespace runtime

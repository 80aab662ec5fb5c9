// Geometry is carried in 80-bit extended reals; every conversion to a whole
// pixel rounds to nearest with ties to even.
#pragma once

#include <cstdint>

namespace velane {

using TExtended = long double;

namespace detail {
// Round beyond the reach of the 32-bit range, and NaN.
std::int32_t RoundFar(TExtended value);
[[noreturn]] void RoundOutOfRange();
} // namespace detail

// Rounds to the nearest integer, halves to the even neighbour. Raises
// EMathError for NaN, infinity or a result outside the 32-bit signed range.
// Inline, so that the value stays in a register: passing an extended real to a
// function goes through memory, which costs more than the rounding where every
// module and pixel of a symbol is placed.
inline std::int32_t Round(TExtended value)
{
	// Within reach of the 32-bit range (NaN fails both tests) the floor is found by one conversion
	// to 64 bits and the tie's parity from the integer: the same floor, difference and result as the
	// general path, for a fraction of the work where extended reals are emulated.
	if (value > -2147483649.0L && value < 2147483648.0L) {
		// Truncated through the nearest double, with no switch of the x87 rounding mode (which an
		// extended real's own conversion needs and which stalls some processors badly): rounding is
		// monotonic and integers this small are doubles, so for a value in [n, n + 1) the double
		// lies in [n, n + 1] and its truncation is n or n + 1, in any rounding mode; the exact
		// comparison below then leaves the floor.
		std::int64_t f = static_cast<std::int64_t>(static_cast<double>(value));
		if (static_cast<TExtended>(f) > value)
			--f;
		const TExtended diff = value - static_cast<TExtended>(f);
		std::int64_t r = f;
		if (diff > 0.5L || (diff == 0.5L && (f & 1) != 0))
			++r;
		if (r < INT32_MIN || r > INT32_MAX)
			detail::RoundOutOfRange();
		return static_cast<std::int32_t>(r);
	}
	return detail::RoundFar(value);
}

// Truncates towards zero, with the same checks as Round.
std::int32_t Trunc(TExtended value);

// pi in extended precision.
inline constexpr TExtended Pi = 3.141592653589793238462643383279502884L;

} // namespace velane

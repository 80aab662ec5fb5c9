// Geometry is carried in 80-bit extended reals; every conversion to a whole
// pixel rounds to nearest with ties to even.
#pragma once

#include <cstdint>

namespace velane {

using TExtended = long double;

// Rounds to the nearest integer, halves to the even neighbour. Raises
// EMathError for NaN, infinity or a result outside the 32-bit signed range.
std::int32_t Round(TExtended value);

// Truncates towards zero, with the same checks as Round.
std::int32_t Trunc(TExtended value);

// pi in extended precision.
inline constexpr TExtended Pi = 3.141592653589793238462643383279502884L;

} // namespace velane

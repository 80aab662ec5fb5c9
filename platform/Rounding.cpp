/*
 * Converts extended reals to 32-bit integers, raising EMathError where the result would not fit,
 * because such a cast is undefined.
 */
#include "platform/Rounding.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <limits>

namespace velane {

namespace {

void CheckRange(TExtended r)
{
	if (!std::isfinite(r) || r < static_cast<TExtended>(std::numeric_limits<std::int32_t>::min()) ||
		r > static_cast<TExtended>(std::numeric_limits<std::int32_t>::max()))
		throw EMathError("Invalid floating point operation");
}

} // namespace

namespace detail {

void RoundOutOfRange()
{
	throw EMathError("Invalid floating point operation");
}

std::int32_t RoundFar(TExtended value)
{
	if (!std::isfinite(value))
		throw EMathError("Invalid floating point operation");
	// Ties to even without depending on the current rounding mode.
	TExtended fl = std::floor(value);
	// Measured from the floor, diff is not negative even below zero: -2.5 gives floor -3 and diff
	// 0.5, and the odd floor moves up to -2.
	TExtended diff = value - fl;
	TExtended r = fl;
	if (diff > 0.5L)
		r = fl + 1;
	else if (diff == 0.5L && std::fmod(fl, 2.0L) != 0)
		r = fl + 1;
	CheckRange(r);
	return static_cast<std::int32_t>(r);
}

} // namespace detail

std::int32_t Trunc(TExtended value)
{
	if (!std::isfinite(value))
		throw EMathError("Invalid floating point operation");
	TExtended r = std::trunc(value);
	// Checked after truncation, so 2147483647.9 still passes as 2147483647.
	CheckRange(r);
	return static_cast<std::int32_t>(r);
}

} // namespace velane

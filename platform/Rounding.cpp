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

std::int32_t Round(TExtended value)
{
	// Within reach of the 32-bit range (NaN fails both tests) the floor is found by one conversion
	// to 64 bits and the tie's parity from the integer: the same floor, difference and result as the
	// general path below, for a fraction of the work where extended reals are emulated.
	if (value > -2147483649.0L && value < 2147483648.0L) {
		std::int64_t f = static_cast<std::int64_t>(value);
		if (static_cast<TExtended>(f) > value)
			--f;
		const TExtended diff = value - static_cast<TExtended>(f);
		std::int64_t r = f;
		if (diff > 0.5L || (diff == 0.5L && (f & 1) != 0))
			++r;
		if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
			throw EMathError("Invalid floating point operation");
		return static_cast<std::int32_t>(r);
	}
	if (!std::isfinite(value))
		throw EMathError("Invalid floating point operation");
	// Ties to even without depending on the current rounding mode.
	TExtended fl = std::floor(value);
	TExtended diff = value - fl;
	TExtended r = fl;
	if (diff > 0.5L)
		r = fl + 1;
	else if (diff == 0.5L && std::fmod(fl, 2.0L) != 0)
		r = fl + 1;
	CheckRange(r);
	return static_cast<std::int32_t>(r);
}

std::int32_t Trunc(TExtended value)
{
	if (!std::isfinite(value))
		throw EMathError("Invalid floating point operation");
	TExtended r = std::trunc(value);
	CheckRange(r);
	return static_cast<std::int32_t>(r);
}

} // namespace velane

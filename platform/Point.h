// The platform's point: two signed 32-bit pixel coordinates, X to the right and
// Y downwards.
#pragma once

#include <cstdint>

namespace velane {

struct TPoint {
	std::int32_t X = 0;
	std::int32_t Y = 0;

	// Written out rather than defaulted, so that hosts on C++17 can include it.
	friend constexpr bool operator==(const TPoint& a, const TPoint& b) noexcept { return a.X == b.X && a.Y == b.Y; }
	friend constexpr bool operator!=(const TPoint& a, const TPoint& b) noexcept { return !(a == b); }
};

constexpr TPoint Point(std::int32_t x, std::int32_t y) noexcept
{
	return TPoint{x, y};
}

} // namespace velane

// The platform's point: two signed 32-bit pixel coordinates, X to the right and
// Y downwards.
#pragma once

#include <cstdint>

namespace velane {

struct TPoint {
	std::int32_t X = 0;
	std::int32_t Y = 0;

	friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

constexpr TPoint Point(std::int32_t x, std::int32_t y) noexcept { return TPoint{x, y}; }

} // namespace velane

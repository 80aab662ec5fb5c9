/*
 * Maps module offsets to pixels from three finder centres. The constructor fixes each axis's angle
 * and length, SetVersion divides the lengths into pitches, and NavigateRelPos combines both. Until
 * SetVersion runs the pitches are 0, so offsets land on origin.
 */
#include "geometry/PrincipalPattern.h"

#include <cmath>

namespace velane {

TExtended PixelDistance(std::int64_t dx, std::int64_t dy) noexcept
{
	const TExtended x = static_cast<TExtended>(dx);
	const TExtended y = static_cast<TExtended>(dy);
	return std::sqrt(x * x + y * y);
}

TPrincipalPattern::TPrincipalPattern(const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft)
	: UpperLeft(upperLeft), UpperRight(upperRight), LowerLeft(lowerLeft)
{
	// Widened first, as two 32-bit coordinates can differ by more than 32 bits hold.
	std::int64_t dx = std::int64_t{UpperRight.X} - UpperLeft.X;
	std::int64_t dy = std::int64_t{UpperRight.Y} - UpperLeft.Y;
	XDistance = PixelDistance(dx, dy);
	XRadian = std::atan2(static_cast<TExtended>(dy), static_cast<TExtended>(dx));

	dx = std::int64_t{LowerLeft.X} - UpperLeft.X;
	dy = std::int64_t{LowerLeft.Y} - UpperLeft.Y;
	YDistance = PixelDistance(dx, dy);
	YRadian = std::atan2(static_cast<TExtended>(dy), static_cast<TExtended>(dx));

	CosX = std::cos(XRadian);
	SinX = std::sin(XRadian);
	CosY = std::cos(YRadian);
	SinY = std::sin(YRadian);
}

void TPrincipalPattern::SetVersion(std::int32_t version)
{
	Version = version;
	// Never 0 for a whole number; version 7 gives 38, so centres 190 pixels apart yield pitch 5.
	const TExtended d = 4 * static_cast<TExtended>(version) + 10;
	XModulePitch = XDistance / d;
	YModulePitch = YDistance / d;
}

TPoint TPrincipalPattern::NavigateRelPos(std::int32_t column, std::int32_t row, const TPoint& origin) const
{
	const TExtended a = column * XModulePitch;
	const TExtended b = row * YModulePitch;
	// Both axes are summed before the single rounding.
	const TExtended x = (CosX * a + CosY * b) + origin.X;
	const TExtended y = (SinX * a + SinY * b) + origin.Y;
	return TPoint{Round(x), Round(y)};
}

} // namespace velane

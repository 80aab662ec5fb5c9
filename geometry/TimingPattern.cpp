#include "geometry/TimingPattern.h"

#include "geometry/PrincipalPattern.h"

#include <algorithm>
#include <cmath>

namespace velane {

namespace {

// Points off the plane read light: the finder centres can sit so close to the
// border that a sample falls a pixel outside.
bool DarkAt(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, std::int64_t x, std::int64_t y)
{
	const std::int64_t w = std::min(width, plane.Width());
	const std::int64_t h = std::min(height, plane.Height());
	return x >= 0 && y >= 0 && x < w && y < h && plane[static_cast<std::int32_t>(x)][static_cast<std::int32_t>(y)];
}

} // namespace

TTimingPattern::TTimingPattern(const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft)
	: UpperLeft(upperLeft), UpperRight(upperRight), LowerLeft(lowerLeft)
{
	std::int64_t dx = std::int64_t{UpperRight.X} - UpperLeft.X;
	std::int64_t dy = std::int64_t{UpperRight.Y} - UpperLeft.Y;
	XDistance = Round(PixelDistance(dx, dy));
	XRadian = std::atan2(static_cast<TExtended>(dy), static_cast<TExtended>(dx));

	dx = std::int64_t{LowerLeft.X} - UpperLeft.X;
	dy = std::int64_t{LowerLeft.Y} - UpperLeft.Y;
	YDistance = Round(PixelDistance(dx, dy));
	YRadian = std::atan2(static_cast<TExtended>(dy), static_cast<TExtended>(dx));

	CosX = std::cos(XRadian);
	SinX = std::sin(XRadian);
	CosY = std::cos(YRadian);
	SinY = std::sin(YRadian);
}

TPoint TTimingPattern::Dots(std::int32_t a, std::int32_t b, TExtended angle1, TExtended angle2, const TPoint& origin)
{
	return DotsAlong(a, b, std::cos(angle1), std::sin(angle1), std::cos(angle2), std::sin(angle2), origin);
}

TPoint TTimingPattern::DotsAlong(std::int32_t a, std::int32_t b, TExtended cos1, TExtended sin1, TExtended cos2,
								 TExtended sin2, const TPoint& origin)
{
	const TExtended x = (cos1 * a + cos2 * b) + origin.X;
	const TExtended y = (sin1 * a + sin2 * b) + origin.Y;
	return TPoint{Round(x), Round(y)};
}

std::int32_t TTimingPattern::VirtualVersion(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height) const
{
	bool colour = true;
	std::int32_t xChanges = 0;
	for (std::int64_t s = 0; s <= XDistance; ++s) {
		const TPoint p = DotsAlong(static_cast<std::int32_t>(s), 1, CosX, SinX, CosY, SinY, UpperLeft);
		if (DarkAt(plane, width, height, p.X, p.Y) != colour) {
			++xChanges;
			colour = !colour;
		}
	}

	colour = true;
	std::int32_t yChanges = 0;
	for (std::int64_t s = 0; s <= YDistance; ++s) {
		const TPoint p = DotsAlong(1, static_cast<std::int32_t>(s), CosX, SinX, CosY, SinY, UpperLeft);
		if (DarkAt(plane, width, height, p.X, p.Y) != colour) {
			++yChanges;
			colour = !colour;
		}
	}

	const std::int32_t c = std::max(xChanges, yChanges);
	return std::max((c - 21) / 4 + 1, 1);
}

std::int32_t TTimingPattern::CountMatches(TExtended radian, TExtended pitch, std::int64_t sx, std::int64_t sy,
										  std::int32_t n, std::int32_t enough, const TPlaneBoolean& plane,
										  std::int32_t width, std::int32_t height) const
{
	std::int32_t matches = 0;
	const TExtended c = std::cos(radian);
	const TExtended s = std::sin(radian);
	// The walk may stop early only where no later step could have raised the rounding's error:
	// every offset is then below 2^31 in size.
	const bool mayStop = std::isfinite(c) && std::isfinite(s) && std::isfinite(pitch) &&
						 std::fabs(pitch) * static_cast<TExtended>(n) < 2147483647.0L;
	for (std::int32_t i = 0; i < n; ++i) {
		if (mayStop && matches + (n - i) < enough)
			break;
		const std::int64_t x = sx + std::int64_t{Round(c * (i * pitch))};
		const std::int64_t y = sy + std::int64_t{Round(s * (i * pitch))};
		const bool expectDark = i % 2 == 0;
		if (DarkAt(plane, width, height, x, y) == expectDark)
			++matches;
	}
	return matches;
}

bool TTimingPattern::Timing(std::int32_t version, const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
{
	// No symbol has such a version; also keeps the module count in range.
	if (version < 1 || version > 40)
		return false;
	ModuleCount = 4 * version + 17;
	XModulePitch = XDistance / static_cast<TExtended>(ModuleCount - 7);
	YModulePitch = YDistance / static_cast<TExtended>(ModuleCount - 7);

	// Centre of module (6, 6), three modules along each axis from the finder centre on module (3, 3).
	const std::int64_t sx = UpperLeft.X + std::int64_t{Round(CosX * (3 * XModulePitch) + CosY * (3 * YModulePitch))};
	const std::int64_t sy = UpperLeft.Y + std::int64_t{Round(SinX * (3 * XModulePitch) + SinY * (3 * YModulePitch))};

	// From column 6 to column ModuleCount - 7 of row 6: dark first and last, alternating between.
	const std::int32_t n = ModuleCount - 12;
	// matches > 0.9 * n, in integers; n is odd, so no tie arises. That is at least enough matches.
	const std::int32_t enough = 9 * n / 10 + 1;
	if (10 * CountMatches(XRadian, XModulePitch, sx, sy, n, enough, plane, width, height) > 9 * n)
		return true;
	return 10 * CountMatches(YRadian, YModulePitch, sx, sy, n, enough, plane, width, height) > 9 * n;
}

} // namespace velane

// Version from the image before the version information can be located: a low
// first estimate from the colour changes between the finder centres, and a test
// of one candidate version against the two timing patterns.
#pragma once

#include "core/VelanerH.h"
#include "platform/Rounding.h"

#include <cstdint>

namespace velane {

class TTimingPattern {
public:
	TTimingPattern(const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft);

	// True when row 6 or column 6 agrees with the timing pattern of this version in more than 90 % of its modules;
	// false for a version outside 1 to 40.
	bool Timing(std::int32_t version, const TPlaneBoolean& plane, std::int32_t width, std::int32_t height);
	// The largest version whose symbol is no wider than the colour changes along the finder axes; at least 1.
	std::int32_t VirtualVersion(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height) const;
	// The pixel a pixels from origin in direction angle1 and b pixels in direction angle2.
	static TPoint Dots(std::int32_t a, std::int32_t b, TExtended angle1, TExtended angle2, const TPoint& origin);

	std::int32_t GetModuleCount() const noexcept { return ModuleCount; }
	std::int32_t GetXDistance() const noexcept { return XDistance; }
	std::int32_t GetYDistance() const noexcept { return YDistance; }
	TExtended GetXModulePitch() const noexcept { return XModulePitch; }
	TExtended GetYModulePitch() const noexcept { return YModulePitch; }
	TExtended GetXRadian() const noexcept { return XRadian; }
	TExtended GetYRadian() const noexcept { return YRadian; }

private:
	// Matches of n modules stepped from (sx, sy) along radian, dark first and alternating; once
	// fewer than enough can still be reached, some count below enough.
	std::int32_t CountMatches(TExtended radian, TExtended pitch, std::int64_t sx, std::int64_t sy, std::int32_t n,
							  std::int32_t enough, const TPlaneBoolean& plane, std::int32_t width,
							  std::int32_t height) const;

	// The pixel a pixels from origin along the first axis and b along the second, with the
	// axes' cosines and sines worked out once: the same sums as Dots.
	static TPoint DotsAlong(std::int32_t a, std::int32_t b, TExtended cos1, TExtended sin1, TExtended cos2,
							TExtended sin2, const TPoint& origin);

	std::int32_t ModuleCount = 0;
	TPoint UpperLeft;
	TPoint UpperRight;
	TPoint LowerLeft;
	std::int32_t XDistance = 0;
	TExtended XModulePitch = 0;
	TExtended XRadian = 0;
	std::int32_t YDistance = 0;
	TExtended YModulePitch = 0;
	TExtended YRadian = 0;
	TExtended CosX = 1;
	TExtended SinX = 0;
	TExtended CosY = 1;
	TExtended SinY = 0;
};

} // namespace velane

// The two axes of the module grid, taken from the pixel centres of the three
// finder patterns: the direction of each axis and, once the version is known,
// the pixels per module along it. The axes keep their own angle and pitch, so a
// rotated, stretched or sheared symbol is still mapped along its two edges.
#pragma once

#include "platform/Point.h"
#include "platform/Rounding.h"

#include <cstdint>

namespace velane {

// Euclidean distance of an integer offset: the squares are exact in extended
// precision for every offset of 32-bit coordinates, so no integer can overflow.
TExtended PixelDistance(std::int64_t dx, std::int64_t dy) noexcept;

class TPrincipalPattern {
public:
	TPrincipalPattern(const TPoint& upperLeft, const TPoint& upperRight, const TPoint& lowerLeft);

	// Pitches for a symbol of this version: the finder centres are 4 * version + 10 modules apart.
	void SetVersion(std::int32_t version);
	// Pixel of the module that lies the given whole modules from origin along the two axes.
	TPoint NavigateRelPos(std::int32_t column, std::int32_t row, const TPoint& origin) const;

	TExtended GetXModulePitch() const noexcept { return XModulePitch; }
	TExtended GetYModulePitch() const noexcept { return YModulePitch; }
	TExtended GetXRadian() const noexcept { return XRadian; }
	TExtended GetYRadian() const noexcept { return YRadian; }
	TExtended GetXDistance() const noexcept { return XDistance; }
	TExtended GetYDistance() const noexcept { return YDistance; }
	std::int32_t GetVersion() const noexcept { return Version; }
	const TPoint& GetUpperLeft() const noexcept { return UpperLeft; }
	const TPoint& GetUpperRight() const noexcept { return UpperRight; }
	const TPoint& GetLowerLeft() const noexcept { return LowerLeft; }

private:
	std::int32_t Version = 0;
	TExtended XDistance = 0;
	TExtended XRadian = 0;
	TExtended XModulePitch = 0;
	TExtended YDistance = 0;
	TExtended YRadian = 0;
	TExtended YModulePitch = 0;
	TPoint UpperLeft;
	TPoint UpperRight;
	TPoint LowerLeft;
	// Of the two axis angles, worked out once for every module that is navigated.
	TExtended CosX = 1;
	TExtended SinX = 0;
	TExtended CosY = 1;
	TExtended SinY = 0;
};

} // namespace velane

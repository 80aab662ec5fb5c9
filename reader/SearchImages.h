// The images every further attempt of a search shares, each made at most once:
// the caller's colours, their grey levels, the local binarisation and its dark
// pixels, and the window radius of that binarisation.
#pragma once

#include "core/VelanerH.h"
#include "platform/Interruption.h"

#include <cstdint>
#include <optional>

namespace velane::reader {

// Radius of the local threshold window: a few modules when a finder pattern gave
// the module size (0: none did), otherwise a share of the image.
std::int32_t AdaptiveRadius(double moduleSize, std::int32_t width, std::int32_t height);

class TSearchImages {
public:
	TSearchImages(TPlaneInteger colours, double moduleSize);

	const TPlaneInteger& Colours() const { return ColourPlane; }
	std::int32_t Width() const { return ColourPlane.Width(); }
	std::int32_t Height() const { return ColourPlane.Height(); }
	std::int32_t Radius() const { return WindowRadius; }
	// The colours binarised locally (black and white colours).
	const TPlaneInteger& Adaptive();
	// The component's grey levels of the colours.
	const TPlaneInteger& Grey();
	// True where the local binarisation is dark.
	const TPlaneBoolean& Dark();

private:
	TPlaneInteger ColourPlane;
	std::int32_t WindowRadius;
	// Each plane is charged against the search's memory before it is made.
	TCharge Charges;
	std::optional<TPlaneInteger> AdaptivePlane;
	std::optional<TPlaneInteger> GreyPlane;
	std::optional<TPlaneBoolean> DarkPlane;
};

} // namespace velane::reader

#include "reader/SearchImages.h"

#include "image/FrontImage.h"
#include "image/PixelBuffer.h"
#include "reader/DecodeLimits.h"
#include "reader/ImageOps.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// With a module size: this many modules, within these pixels.
constexpr double WindowModules = 4;
constexpr std::int32_t SmallestModuleRadius = 4, LargestModuleRadius = 120;
// Without: the shorter side divided by this, within these pixels.
constexpr std::int32_t ImageShare = 12;
constexpr std::int32_t SmallestImageRadius = 6, LargestImageRadius = 80;

} // namespace

std::int32_t AdaptiveRadius(double moduleSize, std::int32_t width, std::int32_t height)
{
	if (moduleSize > 0)
		return std::clamp(static_cast<std::int32_t>(std::lround(WindowModules * moduleSize)), SmallestModuleRadius,
						  LargestModuleRadius);
	return std::clamp(std::min(width, height) / ImageShare, SmallestImageRadius, LargestImageRadius);
}

TSearchImages::TSearchImages(TPlaneInteger colours, double moduleSize)
	: ColourPlane(std::move(colours)), WindowRadius(AdaptiveRadius(moduleSize, ColourPlane.Width(), ColourPlane.Height()))
{
}

const TPlaneInteger& TSearchImages::Adaptive()
{
	if (!AdaptivePlane) {
		const TCharge sums = ChargeWindowSums(Width(), Height());
		Charges.Add(PlaneBytes(Width(), Height(), 4), "the local binarisation");
		AdaptivePlane = AdaptiveBinarised(ColourPlane, WindowRadius);
	}
	return *AdaptivePlane;
}

const TPlaneInteger& TSearchImages::Grey()
{
	if (!GreyPlane) {
		Charges.Add(PlaneBytes(Width(), Height(), 4), "the grey plane");
		GreyPlane = TFrontImage::GreyPlaneOf(PixelsOf(ColourPlane));
	}
	return *GreyPlane;
}

const TPlaneBoolean& TSearchImages::Dark()
{
	if (!DarkPlane) {
		const TPlaneInteger& adaptive = Adaptive();
		const std::int32_t w = Width(), h = Height();
		Charges.Add(PlaneBytes(w, h, 1), "the dark plane");
		TPlaneBoolean dark(w, h);
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x)
				dark.At(x, y) = adaptive.At(x, y) == 0;
		DarkPlane = std::move(dark);
	}
	return *DarkPlane;
}

} // namespace velane::reader

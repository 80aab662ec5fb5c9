/*
 * Builds a chain of images on demand, the finder evidence from the local binarisation and that
 * from the grey levels, so asking for the last makes all that is absent before it. Each result
 * stays until ReleasePlanes, which also ends the references handed out earlier.
 */
#include "reader/SearchImages.h"

#include "reader/DecodeLimits.h"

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
	// A module size of 3.2 gives 12.8, rounded to 13; one of 0.5 gives 2, raised to 4.
	if (moduleSize > 0)
		return std::clamp(static_cast<std::int32_t>(std::lround(WindowModules * moduleSize)), SmallestModuleRadius,
						  LargestModuleRadius);
	return std::clamp(std::min(width, height) / ImageShare, SmallestImageRadius, LargestImageRadius);
}

TSearchImages::TSearchImages(const TPixelBuffer& pixels, double moduleSize)
	: Source(pixels), WindowRadius(AdaptiveRadius(moduleSize, pixels.Width, pixels.Height))
{
}

const TPlaneGrey& TSearchImages::Grey()
{
	if (!GreyPlane) {
		Charges.Add(PlaneBytes(Width(), Height(), 1), "the grey plane");
		GreyPlane = GreyPlaneOf(Source);
	}
	return *GreyPlane;
}

void TSearchImages::KeepGrey(TPlaneGrey grey, TCharge charge)
{
	// A plane of another size would not line up with the pixels, so it is not kept.
	if (grey.Width() != Width() || grey.Height() != Height())
		return;
	GreyPlane = std::move(grey);
	GreyCharge = std::move(charge);
}

const TPlaneGrey& TSearchImages::Adaptive()
{
	if (!AdaptivePlane) {
		const TPlaneGrey& grey = Grey();
		// Local, so the window sums are charged only while the binarisation runs; the plane's own
		// charge stays.
		const TCharge sums = ChargeWindowSums(Width(), Height());
		Charges.Add(PlaneBytes(Width(), Height(), 1), "the local binarisation");
		AdaptivePlane = AdaptiveBinarised(grey, WindowRadius);
	}
	return *AdaptivePlane;
}

const TFinderEvidence& TSearchImages::Evidence()
{
	if (!Finders)
		Finders = FindFinderEvidence(Adaptive());
	return *Finders;
}

void TSearchImages::ReleasePlanes() noexcept
{
	Finders.reset();
	GreyPlane.reset();
	AdaptivePlane.reset();
	// One charge covers both planes made here, so it is reset only once both are gone.
	Charges.Reset();
	GreyCharge.Reset();
}

} // namespace velane::reader

#include "reader/Rescaling.h"

#include "reader/DecodeLimits.h"
#include "reader/ImageOps.h"

#include <algorithm>

namespace velane::reader {

namespace {

// Factors scaled down by, while the shorter side keeps at least this many pixels per factor.
constexpr std::int32_t DownFactors[] = {2, 4};
constexpr std::int32_t ShortestSidePerFactor = 400;
// The smallest local threshold window of a downscaled image.
constexpr std::int32_t SmallestDownscaledRadius = 4;
// Scaled up by this factor, where the longer side is at most this many pixels.
constexpr std::int32_t UpFactor = 2;
constexpr std::int32_t LongestSideToUpscale = 1024;

} // namespace

bool ReadDownscaled(TSearch& search, TSearchImages& images)
{
	for (std::int32_t factor : DownFactors) {
		if (std::min(images.Width(), images.Height()) < ShortestSidePerFactor * factor)
			break;
		TTransform down;
		down.down = factor;
		const std::int32_t w = images.Width() / factor, h = images.Height() / factor;
		const TCharge copy(PlaneBytes(w, h, 1), "the downscaled copy");
		const TPlaneGrey small = Downscaled(images.Pixels(), factor);
		TAttempt attempt;
		attempt.source = TSource::Downscaled;
		attempt.factor = factor;
		if (search.TryImage(small, down, attempt))
			return true;
		attempt.adaptive = true;
		const std::int32_t radius = std::max(images.Radius() / factor, SmallestDownscaledRadius);
		const TCharge binarised = ChargeLocalBinarisation(w, h);
		if (search.TryImage(AdaptiveBinarised(small, radius), down, attempt))
			return true;
	}
	return false;
}

bool ReadUpscaled(TSearch& search, TSearchImages& images)
{
	const std::int32_t w = images.Width(), h = images.Height();
	if (std::max(w, h) > LongestSideToUpscale || w <= 1 || h <= 1)
		return false;
	TTransform up;
	up.up = UpFactor;
	const TCharge copy(PlaneBytes(std::int64_t{w} * UpFactor, std::int64_t{h} * UpFactor, 1), "the upscaled copy");
	const TPlaneGrey big = Upscaled(images.Pixels(), UpFactor);
	TAttempt attempt;
	attempt.source = TSource::Upscaled;
	attempt.factor = UpFactor;
	if (search.TryImage(big, up, attempt))
		return true;
	attempt.adaptive = true;
	const TCharge binarised = ChargeLocalBinarisation(std::int64_t{w} * UpFactor, std::int64_t{h} * UpFactor);
	return search.TryImage(AdaptiveBinarised(big, images.Radius() * UpFactor), up, attempt);
}

} // namespace velane::reader

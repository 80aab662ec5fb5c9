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
	// The copy has four times the pixels: nothing after it reads the grey plane, its binarisation,
	// the finder evidence or what the component's earlier decodes left, and the component binarises
	// the copy row by row as it is made, so that the copy and its bits are never held together.
	images.ReleasePlanes();
	search.FreshComponent();
	TTransform up;
	up.up = UpFactor;
	TAttempt attempt;
	attempt.source = TSource::Upscaled;
	attempt.factor = UpFactor;
	{
		TUpscaledRows rows(images.Pixels(), UpFactor);
		if (search.TryRows(
				rows.Width(), rows.Height(), [&rows](std::int32_t y, std::uint8_t* out) { rows.Row(y, out); }, up,
				attempt))
			return true;
	}
	attempt.adaptive = true;
	// The local binarisation needs the whole copy; the copy goes before the component binarises that.
	TPlaneGrey binarised;
	{
		const TCharge copy(PlaneBytes(std::int64_t{w} * UpFactor, std::int64_t{h} * UpFactor, 1), "the upscaled copy");
		const TPlaneGrey big = Upscaled(images.Pixels(), UpFactor);
		const TCharge binarising = ChargeLocalBinarisation(big.Width(), big.Height());
		binarised = AdaptiveBinarised(big, images.Radius() * UpFactor);
	}
	const TCharge held(PlaneBytes(binarised.Width(), binarised.Height(), 1), "the local binarisation");
	return search.TryImage(binarised, up, attempt);
}

} // namespace velane::reader

#include "reader/Framing.h"

#include "reader/DecodeLimits.h"
#include "reader/ImageOps.h"

#include <algorithm>

namespace velane::reader {

namespace {

// The frame: the shorter side divided by this, at least this many pixels.
constexpr std::int32_t FrameShare = 10;
constexpr std::int32_t SmallestFrame = 16;

} // namespace

bool ReadFramed(TSearch& search, TSearchImages& images)
{
	TTransform framed;
	framed.margin = std::max(SmallestFrame, std::min(images.Width(), images.Height()) / FrameShare);
	TAttempt attempt;
	attempt.source = TSource::Framed;
	const std::int64_t side = 2 * std::int64_t{framed.margin};
	const std::int64_t copyBytes = PlaneBytes(images.Width() + side, images.Height() + side, 4);
	{
		const TCharge copy(copyBytes, "the framed copy");
		if (search.TryImage(Padded(images.Colours(), framed.margin), framed, attempt))
			return true;
	}
	attempt.adaptive = true;
	const TPlaneInteger& adaptive = images.Adaptive();
	const TCharge copy(copyBytes, "the framed copy");
	return search.TryImage(Padded(adaptive, framed.margin), framed, attempt);
}

} // namespace velane::reader

#include "reader/Framing.h"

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
	if (search.TryImage(Padded(images.Grey(), framed.margin), framed, attempt))
		return true;
	attempt.adaptive = true;
	return search.TryImage(Padded(images.Adaptive(), framed.margin), framed, attempt);
}

} // namespace velane::reader

#include "reader/Framing.h"

#include "reader/ImageOps.h"

#include <algorithm>

namespace velane::reader {

namespace {

// The frame: the shorter side divided by this, at least this many pixels.
constexpr std::int32_t FrameShare = 10;
constexpr std::int32_t SmallestFrame = 16;

std::int32_t FrameOf(const TSearchImages& images)
{
	return std::max(SmallestFrame, std::min(images.Width(), images.Height()) / FrameShare);
}

} // namespace

bool SightedNearBorder(TSearch& search, const TSearchImages& images)
{
	const std::int32_t frame = FrameOf(images);
	for (const TSighting& s : search.Sightings().List())
		for (const TPoint& c : s.centres)
			if (std::min({c.X, c.Y, images.Width() - 1 - c.X, images.Height() - 1 - c.Y}) < frame)
				return true;
	return false;
}

bool ReadFramed(TSearch& search, TSearchImages& images)
{
	TTransform framed;
	framed.margin = FrameOf(images);
	TAttempt attempt;
	attempt.source = TSource::Framed;
	if (search.TryImage(Padded(images.Grey(), framed.margin), framed, attempt))
		return true;
	attempt.adaptive = true;
	return search.TryImage(Padded(images.Adaptive(), framed.margin), framed, attempt);
}

} // namespace velane::reader

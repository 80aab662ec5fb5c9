#include "reader/Framing.h"

#include "reader/ImageOps.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// The frame: the shorter side divided by this, at least this many pixels.
constexpr std::int32_t FrameShare = 10;
constexpr std::int32_t SmallestFrame = 16;
// Centres shaped as a symbol's: sides within this ratio, the cosine of the corner within this.
constexpr double MostSideRatio = 1.6;
constexpr double MostCosine = 0.5;

std::int32_t FrameOf(const TSearchImages& images)
{
	return std::max(SmallestFrame, std::min(images.Width(), images.Height()) / FrameShare);
}

} // namespace

bool ShapedAsASymbol(const TSighting& s)
{
	if (!(s.estimate > 0 && s.estimate <= MostEstimate) && s.version == 0)
		return false;
	const auto& c = s.centres;
	const double ax = c[1].X - c[0].X, ay = c[1].Y - c[0].Y, bx = c[2].X - c[0].X, by = c[2].Y - c[0].Y;
	const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
	return la > 0 && lb > 0 && std::max(la, lb) <= MostSideRatio * std::min(la, lb) &&
		   std::fabs(ax * bx + ay * by) <= MostCosine * la * lb;
}

bool SightedNearBorder(TSearch& search, const TSearchImages& images)
{
	const std::int32_t frame = FrameOf(images);
	for (const TSighting& s : search.Sightings().List()) {
		if (!ShapedAsASymbol(s))
			continue;
		for (const TPoint& p : s.centres)
			if (std::min({p.X, p.Y, images.Width() - 1 - p.X, images.Height() - 1 - p.Y}) < frame)
				return true;
	}
	return false;
}

bool ReadFramed(TSearch& search, TSearchImages& images)
{
	TTransform framed;
	framed.margin = FrameOf(images);
	TAttempt attempt;
	attempt.source = TSource::Framed;
	const std::int32_t margin = framed.margin;
	const std::int32_t w = images.Width() + 2 * margin, h = images.Height() + 2 * margin;
	// The component binarises the framed image row by row as it is made: no copy of it is held.
	auto framedRows = [margin](const TPlaneGrey& plane) {
		return [&plane, margin](std::int32_t y, std::uint8_t* out) { PaddedRow(plane, margin, y, out); };
	};
	if (search.TryRows(w, h, framedRows(images.Grey()), framed, attempt))
		return true;
	attempt.adaptive = true;
	return search.TryRows(w, h, framedRows(images.Adaptive()), framed, attempt);
}

} // namespace velane::reader

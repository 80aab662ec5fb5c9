/*
 * Undoes the steps that made the image in reverse order: mirroring first, then the frame, then
 * scaling.
 */
#include "reader/Transform.h"

#include <cmath>

namespace velane::reader {

TPoint TTransform::Back(TPoint p) const
{
	if (redrawn) {
		double x, y;
		redrawn->Map(p.X + 0.5, p.Y + 0.5, x, y);
		if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
			return TPoint{};
		return TPoint{static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y))};
	}
	if (mirrored)
		p.X = width - 1 - p.X;
	p.X -= margin;
	p.Y -= margin;
	if (up > 1) {
		p.X /= up;
		p.Y /= up;
	}
	if (down > 1) {
		// Lands mid-block: with down 4, pixel 3 gives 14, within 12 to 15.
		p.X = p.X * down + down / 2;
		p.Y = p.Y * down + down / 2;
	}
	return p;
}

} // namespace velane::reader

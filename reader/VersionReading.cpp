#include "reader/VersionReading.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velane::reader {

namespace {

// A module is compared with the mean of this many modules either way along the pattern.
constexpr std::int32_t NeighbourModules = 2;

// The grey level at a point, bilinear between the pixel centres; none off the image.
bool LevelAt(const TPlaneGrey& grey, double x, double y, double& level)
{
	const double fx = x - 0.5, fy = y - 0.5;
	if (!(fx >= 0 && fy >= 0 && fx <= grey.Width() - 1 && fy <= grey.Height() - 1))
		return false;
	const auto x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
	const std::int32_t x1 = std::min(x0 + 1, grey.Width() - 1), y1 = std::min(y0 + 1, grey.Height() - 1);
	const double tx = fx - x0, ty = fy - y0;
	level = (grey.At(x0, y0) * (1 - tx) + grey.At(x1, y0) * tx) * (1 - ty) +
			(grey.At(x0, y1) * (1 - tx) + grey.At(x1, y1) * tx) * ty;
	return true;
}

} // namespace

double TimingAgreement(const TPlaneGrey& grey, const THomography& map, std::int32_t version, bool lightOnDark)
{
	if (version < 1 || version > 40 || grey.Empty())
		return 0;
	const std::int32_t n = 4 * version + 17;
	std::int32_t inStep = 0, total = 0;
	std::vector<double> level(static_cast<std::size_t>(n));
	for (bool alongRow : {true, false}) {
		// The modules from the separator before the pattern to the one after it (7 to n - 8).
		for (std::int32_t k = 7; k <= n - 8; ++k) {
			double x, y;
			if (alongRow)
				map.Map(k + 0.5, 6.5, x, y);
			else
				map.Map(6.5, k + 0.5, x, y);
			double v = lightOnDark ? 0 : 255;
			if (LevelAt(grey, x, y, v) && lightOnDark)
				v = 255 - v;
			level[static_cast<std::size_t>(k)] = v;
		}
		for (std::int32_t k = 8; k <= n - 9; ++k) {
			double mean = 0;
			std::int32_t count = 0;
			for (std::int32_t j = std::max(k - NeighbourModules, 7); j <= std::min(k + NeighbourModules, n - 8); ++j) {
				mean += level[static_cast<std::size_t>(j)];
				++count;
			}
			mean /= count;
			const bool dark = level[static_cast<std::size_t>(k)] < mean;
			inStep += dark == (k % 2 == 0);
			++total;
		}
	}
	return total ? static_cast<double>(inStep) / total : 0;
}

} // namespace velane::reader

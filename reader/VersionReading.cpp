#include "reader/VersionReading.h"

#include "geometry/Coordinates.h"
#include "reader/FinderEdges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velane::reader {

namespace {

// A module is compared with the mean of this many modules either way along the pattern.
constexpr std::int32_t NeighbourModules = 2;
// Dark and light must differ by at least this many grey levels.
constexpr double FewestLevels = 20;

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
			if (const auto l = LevelAt(grey, x, y))
				v = lightOnDark ? 255 - *l : *l;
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

std::int32_t VersionFromInformation(const TPlaneGrey& grey, const THomography& map, std::int32_t version,
									bool lightOnDark)
{
	if (version < 1 || version > 40 || grey.Empty())
		return 0;
	const double n = 4.0 * version + 17;
	for (bool upperRight : {true, false}) {
		// The copy's finder pattern, in a frame of its own: its centre and module steps along
		// both axes from its rings (a map made for another version is a little off there).
		const double cu = upperRight ? n - 3.5 : 3.5, cv = upperRight ? 3.5 : n - 3.5;
		double cx, cy, rx, ry, dx, dy;
		map.Map(cu, cv, cx, cy);
		map.Map(cu + 1, cv, rx, ry);
		map.Map(cu, cv + 1, dx, dy);
		double ux = rx - cx, uy = ry - cy, vx = dx - cx, vy = dy - cy;
		const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
		if (!(lu > 0 && lv > 0) || !std::isfinite(lu + lv + cx + cy))
			continue;
		ux /= lu, uy /= lu, vx /= lv, vy /= lv;
		const auto along = CrossingsAlong(grey, cx, cy, ux, uy, lu, lightOnDark);
		const auto across = CrossingsAlong(grey, cx, cy, vx, vy, lv, lightOnDark);
		if (!along || !across)
			continue;
		// The crossings are measured along each line from (cx, cy); their middles move it.
		const double ox = cx + along->Middle() * ux + across->Middle() * vx;
		const double oy = cy + along->Middle() * uy + across->Middle() * vy;
		const double mu = along->Module(), mv = across->Module();
		auto level = [&](double du, double dv) {
			if (const auto l = LevelAt(grey, ox + du * mu * ux + dv * mv * vx, oy + du * mu * uy + dv * mv * vy))
				return lightOnDark ? 255 - *l : *l;
			return lightOnDark ? 0.0 : 255.0;
		};
		// Halfway between the pattern's middle square and its separator.
		double dark = 0, light = 0;
		for (std::int32_t k = -1; k <= 1; ++k) {
			dark += level(k, 0) + level(0, k);
			light += upperRight ? level(-4, k) + level(-4, k + 2) : level(k, -4) + level(k + 2, -4);
		}
		if (!(light - dark >= 6 * FewestLevels))
			continue;
		const double threshold = (dark + light) / 12;
		std::array<bool, 18> bits{};
		// Beside the upper-right pattern the index grows along a row first; above the
		// lower-left one down a column first.
		for (std::int32_t a = 0; a <= 5; ++a)
			for (std::int32_t k = 0; k <= 2; ++k)
				bits[static_cast<std::size_t>(3 * a + k)] =
					(upperRight ? level(k - 7, a - 3) : level(a - 3, k - 7)) < threshold;
		if (const std::int32_t read = TCoordinates::CheckVersionInfo(bits))
			return read;
	}
	return 0;
}

} // namespace velane::reader

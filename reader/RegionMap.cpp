#include "reader/RegionMap.h"

#include "geometry/SeedModule.h"
#include "reader/Rectify.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// A pattern found further than this many modules from where it was looked for is not
// taken (a data pattern nearby, not the alignment pattern).
constexpr double MostOff = 1.5;
// A correction under this share of a module everywhere changes nothing worth a read.
constexpr double LeastMoved = 0.3;

} // namespace

void TRegionMap::Map(double u, double v, double& x, double& y) const
{
	Bent.Map(u, v, x, y);
	const auto k = static_cast<std::int32_t>(Lines.size());
	// The cell holding the point; outside the grid the nearest cell, extended (the band
	// between the outer alignment centres and the symbol's edge, up to half a cell).
	auto cell = [&](double t, std::int32_t& i, double& f) {
		i = 0;
		while (i + 2 < k && t > Lines[static_cast<std::size_t>(i + 1)])
			++i;
		f = (t - Lines[static_cast<std::size_t>(i)]) /
			(Lines[static_cast<std::size_t>(i + 1)] - Lines[static_cast<std::size_t>(i)]);
	};
	std::int32_t i, j;
	double fu, fv;
	cell(u, i, fu);
	cell(v, j, fv);
	auto at = [&](std::int32_t a, std::int32_t b) -> const std::array<double, 2>& {
		return Moved[static_cast<std::size_t>(b) * k + a];
	};
	for (std::size_t c = 0; c < 2; ++c) {
		const double d = (at(i, j)[c] * (1 - fu) + at(i + 1, j)[c] * fu) * (1 - fv) +
						 (at(i, j + 1)[c] * (1 - fu) + at(i + 1, j + 1)[c] * fu) * fv;
		(c == 0 ? x : y) += d;
	}
}

std::optional<TRegionMap> TRegionMap::Fitted(const TPlaneGrey& darkOnLight, const TBentMap& bent)
{
	const std::int32_t version = bent.Version();
	if (version < 2 || darkOnLight.Empty())
		return std::nullopt;
	const TSeedModule seeds(version);
	TRegionMap out(bent);
	// The lines through the alignment centres; the three corners' nodes are the finder
	// patterns', which the map puts right.
	std::vector<double> lines;
	for (std::int32_t a = 0; a < seeds.SeedCount; ++a)
		lines.push_back(seeds.GetSeed(a) + 0.5);
	const auto k = static_cast<std::int32_t>(lines.size());
	if (k < 2)
		return std::nullopt;
	out.Lines = lines;
	out.Moved.assign(static_cast<std::size_t>(k) * k, {0.0, 0.0});
	std::vector<char> done(static_cast<std::size_t>(k) * k, 0);
	auto node = [&](std::int32_t a, std::int32_t b) { return static_cast<std::size_t>(b) * k + a; };
	// The finder centres' nodes stay where the map puts them.
	done[node(0, 0)] = done[node(k - 1, 0)] = done[node(0, k - 1)] = 1;
	double most = 0;
	// Outward from the corner pattern: by the sum of the grid indices.
	for (std::int32_t sum = 1; sum <= 2 * (k - 1); ++sum)
		for (std::int32_t a = std::max(0, sum - (k - 1)); a <= std::min(sum, k - 1); ++a) {
			const std::int32_t b = sum - a;
			if (done[node(a, b)])
				continue;
			done[node(a, b)] = 1;
			const double u = lines[static_cast<std::size_t>(a)], v = lines[static_cast<std::size_t>(b)];
			// The prediction moved by the mean of what its found neighbours showed.
			double px = 0, py = 0;
			std::int32_t neighbours = 0;
			for (const auto& [da, db] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{-1, -1}, std::pair{1, -1}}) {
				const std::int32_t na = a + da, nb = b + db;
				if (na < 0 || nb < 0 || na >= k || nb >= k || !done[node(na, nb)])
					continue;
				px += out.Moved[node(na, nb)][0];
				py += out.Moved[node(na, nb)][1];
				++neighbours;
			}
			if (neighbours) {
				px /= neighbours;
				py /= neighbours;
			}
			double x, y, rx, ry, dx, dy;
			bent.Map(u, v, x, y);
			bent.Map(u + 1, v, rx, ry);
			bent.Map(u, v + 1, dx, dy);
			// The map's frame there, moved by the prediction, as a map of its own.
			THomography local;
			local.m = {rx - x, dx - x, x + px - (rx - x) * u - (dx - x) * v,
					   ry - y, dy - y, y + py - (ry - y) * u - (dy - y) * v,
					   0,      0};
			const auto found = AlignmentNear(darkOnLight, local, u, v);
			const double module = std::max(std::hypot(rx - x, ry - y), std::hypot(dx - x, dy - y));
			out.Moved[node(a, b)] = {px, py};
			if (!found || !(module > 0) ||
				std::hypot(found->first - (x + px), found->second - (y + py)) > MostOff * module)
				continue;
			out.Moved[node(a, b)] = {found->first - x, found->second - y};
			++out.FoundCount;
			most = std::max(most, std::hypot(found->first - x, found->second - y) / module);
		}
	if (out.FoundCount == 0 || most < LeastMoved)
		return std::nullopt;
	return out;
}

} // namespace velane::reader

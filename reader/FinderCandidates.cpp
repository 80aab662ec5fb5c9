#include "reader/FinderCandidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace velane::reader {

namespace {

// A run of one module may be this far from the module size (a share of it), the middle
// run this far from three; blur and thresholds make them uneven.
constexpr double ModuleTolerance = 0.7;
constexpr double CentreTolerance = 0.5;
// The fewest pixels the five runs span.
constexpr std::int32_t ShortestPattern = 7;
// The column's module size within this factor of the row's either way.
constexpr double ColumnToRow = 2.0;

bool Proportioned(const std::array<std::int32_t, 5>& runs)
{
	const std::int32_t total = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
	if (total < ShortestPattern)
		return false;
	const double module = total / 7.0;
	for (int i : {0, 1, 3, 4})
		if (std::fabs(runs[i] - module) > ModuleTolerance * module)
			return false;
	return std::fabs(runs[2] - 3 * module) <= CentreTolerance * 3 * module;
}

// The runs of the column at x through row y from the middle run outwards: does it
// show the pattern of the polarity whose middle is `middle`, at a module size near rowModule?
bool ColumnConfirms(const TPlaneGrey& b, std::int32_t x, std::int32_t y, std::uint8_t middle, double rowModule)
{
	const std::int32_t h = b.Height();
	const std::int32_t reach = static_cast<std::int32_t>(std::ceil(7 * rowModule * ColumnToRow)) + 2;
	// Runs upwards and downwards from y: [0] the rest of the middle run, [1] the ring, [2] the outer ring.
	std::array<std::int32_t, 3> up{}, down{};
	for (int dir : {-1, 1}) {
		auto& runs = dir < 0 ? up : down;
		std::int32_t yy = y, k = 0;
		std::uint8_t colour = middle;
		for (std::int32_t step = 0; step < reach && k < 3; ++step) {
			yy += dir;
			// The outer ring may end at the border: a symbol without its quiet zone.
			if (yy < 0 || yy >= h) {
				if (k == 2)
					k = 3;
				break;
			}
			const std::uint8_t v = b.At(x, yy);
			if (v != colour) {
				++k;
				colour = v;
				if (k >= 3)
					break;
			}
			++runs[static_cast<std::size_t>(k)];
		}
		if (k < 3)
			return false;
	}
	const std::array<std::int32_t, 5> runs = {up[2], up[1], up[0] + down[0] + 1, down[1], down[2]};
	if (!Proportioned(runs))
		return false;
	const double module = (runs[0] + runs[1] + runs[2] + runs[3] + runs[4]) / 7.0;
	return module <= rowModule * ColumnToRow && module * ColumnToRow >= rowModule;
}

} // namespace

TFinderEvidence CountFinderCandidates(const TPlaneGrey& binarised, std::int32_t bound)
{
	TFinderEvidence out;
	const std::int32_t w = binarised.Width(), h = binarised.Height();
	std::vector<std::int32_t> starts;
	for (std::int32_t y = 0; y < h && (out.dark < bound || out.light < bound); ++y) {
		const std::uint8_t* row = binarised.Row(y);
		starts.clear();
		for (std::int32_t x = 0; x < w; ++x)
			if (x == 0 || row[x] != row[x - 1])
				starts.push_back(x);
		starts.push_back(w);
		// Windows of five runs; the outer ones may end at the border, as they do
		// where a symbol has no quiet zone.
		for (std::size_t i = 0; i + 5 < starts.size(); ++i) {
			const std::array<std::int32_t, 5> runs = {
				starts[i + 1] - starts[i], starts[i + 2] - starts[i + 1], starts[i + 3] - starts[i + 2],
				starts[i + 4] - starts[i + 3], starts[i + 5] - starts[i + 4]};
			if (!Proportioned(runs))
				continue;
			const std::uint8_t middle = row[starts[i + 2]];
			std::int32_t& count = middle == 0 ? out.dark : out.light;
			if (count >= bound)
				continue;
			const std::int32_t cx = (starts[i + 2] + starts[i + 3]) / 2;
			const double module = (starts[i + 5] - starts[i]) / 7.0;
			if (ColumnConfirms(binarised, cx, y, middle, module))
				++count;
		}
	}
	return out;
}

} // namespace velane::reader

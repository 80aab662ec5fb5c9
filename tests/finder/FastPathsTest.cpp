// The finder's fast paths against plain references written from the algorithm: the
// scans that work only where the colour changes, the one walk that makes both scans,
// and the clustering through row and column indexes must give the very lines, groups
// and dots, in the very order, that the plain pixel-by-pixel and all-pairs forms give.
#include "finder/CenterDots.h"
#include "finder/Drawing.h"
#include "finder/FindPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velane {
namespace {

// Five counters per row, the current one advancing on every change of colour, the ratio
// tested where a dark run ends; along columns for vertical.
std::vector<TLine> ReferenceScan(const TPlaneBoolean& plane, bool vertical)
{
	std::vector<TLine> lines;
	const std::int32_t outerCount = vertical ? plane.Width() : plane.Height();
	const std::int32_t innerCount = vertical ? plane.Height() : plane.Width();
	for (std::int32_t o = 0; o < outerCount; ++o) {
		std::array<std::int32_t, 5> counters{};
		std::int32_t p = 0;
		bool colour = false;
		for (std::int32_t i = 0; i < innerCount; ++i) {
			const bool v = vertical ? plane[o][i] : plane[i][o];
			if (v == colour) {
				++counters[static_cast<std::size_t>(p)];
				continue;
			}
			if (!v && TFindPattern::CheckPattern(counters, p)) {
				const std::int32_t S = counters[0] + counters[1] + counters[2] + counters[3] + counters[4];
				lines.push_back(vertical ? test::VLine(o, i - S, i - 1) : test::HLine(i - S, i - 1, o));
				lines.back().Count = 0;
			}
			p = (p + 1) % 5;
			counters[static_cast<std::size_t>(p)] = 1;
			colour = v;
		}
	}
	return lines;
}

void ExpectLines(const TLines& actual, const std::vector<TLine>& expected, const char* what)
{
	ASSERT_EQ(actual.GetCount(), static_cast<std::int32_t>(expected.size())) << what;
	for (std::int32_t i = 0; i < actual.GetCount(); ++i) {
		const TLine& a = actual[i];
		const TLine& e = expected[static_cast<std::size_t>(i)];
		ASSERT_TRUE(a.StartPoint == e.StartPoint && a.EndPoint == e.EndPoint && a.Count == e.Count &&
					a.Available == e.Available)
			<< what << " line " << i << ": (" << a.StartPoint.X << ", " << a.StartPoint.Y << ")-(" << a.EndPoint.X
			<< ", " << a.EndPoint.Y << ") instead of (" << e.StartPoint.X << ", " << e.StartPoint.Y << ")-("
			<< e.EndPoint.X << ", " << e.EndPoint.Y << ")";
	}
}

// Finder patterns of random module sizes, some cut by the border, some overlapping, in speckle,
// and rows of random runs in the ratio, so that hits, near misses and window shifts all occur.
TPlaneBoolean RandomScene(std::mt19937& rng, std::int32_t w, std::int32_t h)
{
	TPlaneBoolean plane(w, h);
	std::uniform_int_distribution<std::int32_t> percent(0, 99);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			plane[x][y] = percent(rng) < 12;
	std::uniform_int_distribution<std::int32_t> module(1, 4);
	for (int k = 0; k < 6; ++k) {
		const std::int32_t m = module(rng);
		std::uniform_int_distribution<std::int32_t> left(-3 * m, w - 4 * m), top(-3 * m, h - 4 * m);
		const std::int32_t l = left(rng), t = top(rng);
		TPlaneBoolean finder(7 * m, 7 * m);
		test::PaintFinder(finder, 0, 0, m);
		for (std::int32_t y = 0; y < 7 * m; ++y)
			for (std::int32_t x = 0; x < 7 * m; ++x)
				if (plane.Contains(l + x, t + y))
					plane[l + x][t + y] = finder[x][y];
	}
	std::uniform_int_distribution<std::int32_t> row(0, h - 1), run(1, 3);
	for (int k = 0; k < 8; ++k) {
		const std::int32_t y = row(rng);
		std::int32_t x = 0;
		bool dark = percent(rng) < 50;
		while (x < w) {
			const std::int32_t unit = run(rng);
			for (std::int32_t r : {1, 1, 3, 1, 1}) {
				const std::int32_t len = r * unit + (percent(rng) < 30 ? 1 : 0);
				for (std::int32_t i = 0; i < len && x < w; ++i, ++x)
					plane[x][y] = dark;
				dark = !dark;
			}
		}
	}
	return plane;
}

TEST(FinderFastPaths, ScansGiveTheLinesOfThePlainScan)
{
	std::mt19937 rng(3);
	// Widths on both sides of the eight- and sixty-four-pixel blocks (a row's walk starts at its
	// second pixel), several blocks a row, and planes that start or end dark.
	const std::array<std::array<std::int32_t, 2>, 9> sizes{
		{{9, 30}, {16, 16}, {31, 23}, {64, 40}, {65, 20}, {77, 61}, {120, 97}, {129, 33}, {200, 25}}};
	for (const auto& size : sizes)
		for (int round = 0; round < 4; ++round) {
			const TPlaneBoolean plane = RandomScene(rng, size[0], size[1]);
			const std::vector<TLine> horizontal = ReferenceScan(plane, false);
			const std::vector<TLine> vertical = ReferenceScan(plane, true);

			TFindPattern apart;
			apart.HorizontalScan(plane, size[0], size[1]);
			apart.VerticalScan(plane, size[0], size[1]);
			ExpectLines(apart.GetHorizontalLines(), horizontal, "horizontal");
			ExpectLines(apart.GetVerticalLines(), vertical, "vertical");

			TFindPattern both;
			both.ScanBoth(plane, size[0], size[1]);
			ExpectLines(both.GetHorizontalLines(), horizontal, "both, horizontal");
			ExpectLines(both.GetVerticalLines(), vertical, "both, vertical");
		}
}

TEST(FinderFastPaths, ColumnWindowsAcrossBandsOfRowsAndColumnsThatChangeEveryRow)
{
	// Column x changes colour at every row above row x (as many changes as a column can hold), then
	// repeats finder runs of 1 to 3 pixels a module: windows end at every row, so at every place
	// relative to where the column scan's bands of rows meet, and reach back across them.
	const std::int32_t w = 70;
	const std::array<std::pair<std::int32_t, bool>, 6> runs{{{1, true}, {1, false}, {3, true}, {1, false}, {1, true}, {2, false}}};
	for (const std::int32_t h : {26, 27, 28, 54, 55, 63, 64, 65, 120, 128, 129, 200}) {
		SCOPED_TRACE(h);
		TPlaneBoolean plane(w, h);
		for (std::int32_t x = 0; x < w; ++x) {
			std::int32_t y = 0;
			for (; y < std::min(x, h); ++y)
				plane[x][y] = y % 2 == 0;
			const std::int32_t unit = 1 + x % 3;
			while (y < h)
				for (const auto& [modules, dark] : runs)
					for (std::int32_t i = 0; i < modules * unit && y < h; ++i, ++y)
						plane[x][y] = dark;
		}
		const std::vector<TLine> vertical = ReferenceScan(plane, true);
		ASSERT_GT(vertical.size(), static_cast<std::size_t>(h / 4));
		TFindPattern columns;
		columns.VerticalScan(plane, w, h);
		ExpectLines(columns.GetVerticalLines(), vertical, "columns");
		TFindPattern both;
		both.ScanBoth(plane, w, h);
		ExpectLines(both.GetVerticalLines(), vertical, "both, vertical");
		ExpectLines(both.GetHorizontalLines(), ReferenceScan(plane, false), "both, horizontal");
	}
}

TEST(FinderFastPaths, EveryWindowOfShortRunsIsJudgedAsByTheRatioTest)
{
	// All windows of five runs of 1 to 6 pixels, one per row behind a light pixel and a short dark run,
	// so that the bounds of the ratio test are met exactly in many of them; the same along columns.
	const std::int32_t longest = 6;
	const std::int32_t rows = longest * longest * longest * longest * longest;
	const std::int32_t width = 2 + 1 + 5 * longest + 1;
	TPlaneBoolean plane(width, rows);
	TPlaneBoolean transposed(rows, width);
	for (std::int32_t y = 0; y < rows; ++y) {
		std::int32_t code = y;
		std::int32_t x = 2;
		plane[1][y] = transposed[y][1] = true;
		for (std::int32_t k = 0; k < 5; ++k, code /= longest) {
			const std::int32_t len = 1 + code % longest;
			for (std::int32_t i = 0; i < len; ++i, ++x)
				plane[x][y] = transposed[y][x] = k % 2 == 1;
		}
	}
	TFindPattern rowsScan;
	rowsScan.HorizontalScan(plane, width, rows);
	const std::vector<TLine> expected = ReferenceScan(plane, false);
	ASSERT_GT(expected.size(), 20u);
	ExpectLines(rowsScan.GetHorizontalLines(), expected, "rows");
	TFindPattern columnsScan;
	columnsScan.VerticalScan(transposed, rows, width);
	ExpectLines(columnsScan.GetVerticalLines(), ReferenceScan(transposed, true), "columns");
}

TEST(FinderFastPaths, ScansKeepToTheGivenSize)
{
	std::mt19937 rng(5);
	const TPlaneBoolean plane = RandomScene(rng, 70, 50);
	// A size inside the plane scans only that part; one beyond it only the plane.
	TPlaneBoolean part(45, 31);
	for (std::int32_t y = 0; y < 31; ++y)
		for (std::int32_t x = 0; x < 45; ++x)
			part[x][y] = plane[x][y];
	TFindPattern inside;
	inside.ScanBoth(plane, 45, 31);
	ExpectLines(inside.GetHorizontalLines(), ReferenceScan(part, false), "inside, horizontal");
	ExpectLines(inside.GetVerticalLines(), ReferenceScan(part, true), "inside, vertical");
	TFindPattern beyond;
	beyond.ScanBoth(plane, 500, 500);
	ExpectLines(beyond.GetHorizontalLines(), ReferenceScan(plane, false), "beyond, horizontal");
	ExpectLines(beyond.GetVerticalLines(), ReferenceScan(plane, true), "beyond, vertical");
	TFindPattern negative;
	negative.ScanBoth(plane, -4, 50);
	EXPECT_EQ(negative.GetHorizontalLines().GetCount(), 0);
	EXPECT_EQ(negative.GetVerticalLines().GetCount(), 0);
}

// Clustering as the algorithm reads: every line of the other direction against every line.
struct TReferenceClusters {
	std::vector<TLine> HorizonGroups;
	std::vector<TLine> VerticalGroups;
	std::vector<TCenterDot> Dots;
	std::vector<bool> HorizontalTaken;
	std::vector<bool> VerticalTaken;
};

std::vector<TLine> GatherAll(std::vector<TLine>& lines, const std::vector<TLine>& others, bool othersVertical)
{
	std::vector<TLine> groups;
	for (const TLine& o : others) {
		std::vector<TLine> group;
		for (TLine& l : lines) {
			const bool cross = othersVertical ? TCenterDots::isCross(l, o) : TCenterDots::isCross(o, l);
			if (l.Available && cross) {
				group.push_back(l);
				l.Available = false;
			}
		}
		if (!group.empty()) {
			TLine middle = group[group.size() / 2];
			middle.Count = static_cast<std::int32_t>(group.size());
			groups.push_back(middle);
		}
	}
	std::stable_sort(groups.begin(), groups.end(), [](const TLine& a, const TLine& b) { return a.Count > b.Count; });
	return groups;
}

TReferenceClusters ReferenceCollect(std::vector<TLine> h, std::vector<TLine> v)
{
	TReferenceClusters r;
	r.HorizonGroups = GatherAll(h, v, true);
	r.VerticalGroups = GatherAll(v, h, false);
	for (const TLine& hg : r.HorizonGroups)
		for (const TLine& vg : r.VerticalGroups)
			if (TCenterDots::isCross(hg, vg)) {
				TCenterDot dot = TCenterDots::CrossLineCenter(hg, vg);
				dot.Weight = hg.Count + vg.Count;
				r.Dots.push_back(dot);
			}
	for (const TLine& l : h)
		r.HorizontalTaken.push_back(!l.Available);
	for (const TLine& l : v)
		r.VerticalTaken.push_back(!l.Available);
	return r;
}

std::vector<TLine> ToVector(const TLines& lines)
{
	std::vector<TLine> out;
	for (std::int32_t i = 0; i < lines.GetCount(); ++i)
		out.push_back(lines[i]);
	return out;
}

void ExpectClusters(TLines h, TLines v, const char* what)
{
	const TReferenceClusters expected = ReferenceCollect(ToVector(h), ToVector(v));
	TCenterDots dots;
	dots.Collect(h, v);
	ExpectLines(dots.GetHorizonGroups(), expected.HorizonGroups, what);
	ExpectLines(dots.GetVerticalGroups(), expected.VerticalGroups, what);
	ASSERT_EQ(dots.GetCount(), static_cast<std::int32_t>(expected.Dots.size())) << what;
	for (std::int32_t i = 0; i < dots.GetCount(); ++i) {
		const TCenterDot d = dots.GetDot(i);
		const TCenterDot& e = expected.Dots[static_cast<std::size_t>(i)];
		ASSERT_TRUE(d.Center == e.Center && d.Weight == e.Weight) << what << " dot " << i;
	}
	for (std::int32_t i = 0; i < h.GetCount(); ++i)
		ASSERT_EQ(!h[i].Available, expected.HorizontalTaken[static_cast<std::size_t>(i)]) << what << " h " << i;
	for (std::int32_t i = 0; i < v.GetCount(); ++i)
		ASSERT_EQ(!v[i].Available, expected.VerticalTaken[static_cast<std::size_t>(i)]) << what << " v " << i;
}

TEST(FinderFastPaths, ClusteringOfScannedLinesMatchesAllPairs)
{
	std::mt19937 rng(11);
	for (int round = 0; round < 12; ++round) {
		const TPlaneBoolean plane = RandomScene(rng, 90 + 7 * round, 80);
		TFindPattern finder;
		finder.ScanBoth(plane, plane.Width(), plane.Height());
		ExpectClusters(finder.GetHorizontalLines(), finder.GetVerticalLines(), "scanned");
	}
	// Tilings of finders: many lines per row and per column (with small modules, more than are
	// walked one by one), and rows shifted so that bundles overlap.
	for (std::int32_t module : {1, 2, 3}) {
		const std::int32_t size = 7 * module;
		TPlaneBoolean tiles(480, 160);
		for (std::int32_t top = 0; top + size <= 160; top += size + module + 1)
			for (std::int32_t left = (top / size) % 3; left + size <= 480; left += size + module)
				test::PaintFinder(tiles, left, top, module);
		TFindPattern finder;
		finder.ScanBoth(tiles, 480, 160);
		ASSERT_GT(finder.GetHorizontalLines().GetCount(), 300);
		ExpectClusters(finder.GetHorizontalLines(), finder.GetVerticalLines(),
					   ("tiles of module " + std::to_string(module)).c_str());
	}
}

// Lines in scan order (by row, then with starts and ends that do not fall), crowded into a small
// area so that many share a row and ends meet the other direction's lines exactly.
TLines CrowdedScanLines(std::mt19937& rng, bool vertical, std::int32_t perRow)
{
	TLines lines;
	std::uniform_int_distribution<std::int32_t> coord(0, 50), len(1, 14), count(0, perRow);
	for (std::int32_t major = 0; major < 40; ++major) {
		const std::int32_t n = count(rng);
		std::vector<std::int32_t> starts(static_cast<std::size_t>(n)), ends(static_cast<std::size_t>(n));
		for (std::int32_t i = 0; i < n; ++i) {
			starts[static_cast<std::size_t>(i)] = coord(rng);
			ends[static_cast<std::size_t>(i)] = starts[static_cast<std::size_t>(i)] + len(rng);
		}
		std::sort(starts.begin(), starts.end());
		std::sort(ends.begin(), ends.end());
		for (std::int32_t i = 0; i < n; ++i) {
			const std::int32_t a = starts[static_cast<std::size_t>(i)];
			const std::int32_t b = std::max(ends[static_cast<std::size_t>(i)], a + 1);
			lines.add(vertical ? test::VLine(major, a, b) : test::HLine(a, b, major));
		}
	}
	return lines;
}

TEST(FinderFastPaths, ClusteringOfCrowdedScanOrderedLinesMatchesAllPairs)
{
	// From a few lines a row, walked one by one, to many, looked up row by row.
	std::mt19937 rng(29);
	for (std::int32_t perRow : {2, 10, 60})
		for (int round = 0; round < 10; ++round)
			ExpectClusters(CrowdedScanLines(rng, false, perRow), CrowdedScanLines(rng, true, perRow),
						   ("crowded, " + std::to_string(perRow) + " a row").c_str());
}

TEST(FinderFastPaths, ClusteringOfLinesInAnyOrderMatchesAllPairs)
{
	// Lists that no scan makes (rows out of order, overlapping lines of one row out of order) take the
	// general way; the outcome must still be that of all pairs.
	std::mt19937 rng(13);
	std::uniform_int_distribution<std::int32_t> coord(0, 40), len(2, 20);
	for (int round = 0; round < 30; ++round) {
		TLines h, v;
		for (int k = 0; k < 25; ++k) {
			const std::int32_t x = coord(rng), y = coord(rng);
			h.add(test::HLine(x, x + len(rng), y));
			const std::int32_t vx = coord(rng), vy = coord(rng);
			v.add(test::VLine(vx, vy, vy + len(rng)));
		}
		ExpectClusters(h, v, "shuffled");
	}
}

} // namespace
} // namespace velane

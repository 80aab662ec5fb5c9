#include "finder/FindPattern.h"

#include "Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velane {
namespace {

using test::FinderCenter;
using test::FromRows;
using test::PaintFinder;
using test::Transpose;

using Span = std::pair<std::int32_t, std::int32_t>; // first and last pixel along the scan

std::vector<Span> HorizontalSpans(const TLines& lines, std::int32_t row)
{
	std::vector<Span> out;
	for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
		const TLine l = lines.GetLine(i);
		EXPECT_EQ(l.StartPoint.Y, row);
		EXPECT_EQ(l.EndPoint.Y, row);
		EXPECT_TRUE(l.Available);
		EXPECT_EQ(l.Count, 0);
		out.emplace_back(l.StartPoint.X, l.EndPoint.X);
	}
	return out;
}

std::vector<Span> VerticalSpans(const TLines& lines, std::int32_t column)
{
	std::vector<Span> out;
	for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
		const TLine l = lines.GetLine(i);
		EXPECT_EQ(l.StartPoint.X, column);
		EXPECT_EQ(l.EndPoint.X, column);
		EXPECT_TRUE(l.Available);
		out.emplace_back(l.StartPoint.Y, l.EndPoint.Y);
	}
	return out;
}

TEST(FindPattern, ScansFindTheRunsOfAFinder)
{
	struct Case {
		std::string row;
		std::vector<Span> lines;
	};
	const Case cases[] = {
		{"..#.###.#.", {{2, 8}}},
		{"##..######..##.", {{0, 13}}},
		{"##..######..##", {}}, // the last dark run touches the edge
		{"#.###.#.", {{0, 6}}},
		{"#.###.#", {}},
		{"...###...#########...###...", {{3, 23}}},
		{"##.######.##.", {{0, 11}}}, // the centre run on its upper bound
		{"#.#.#.", {}},               // 1:1:1:1:1
		{"#..###.#.", {}},            // 1:2:3:1:1
		{"#.###.#.#.###.#.", {{0, 6}, {8, 14}}},
		{"..........", {}},
		{"##########", {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.row);
		const std::string light(c.row.size(), '.');
		const TPlaneBoolean plane = FromRows({light, c.row, light});

		TFindPattern finder;
		finder.HorizontalScan(plane, plane.Width(), plane.Height());
		EXPECT_EQ(HorizontalSpans(finder.GetHorizontalLines(), 1), c.lines);

		const TPlaneBoolean upright = Transpose(plane);
		finder.VerticalScan(upright, upright.Width(), upright.Height());
		EXPECT_EQ(VerticalSpans(finder.GetVerticalLines(), 1), c.lines);
	}
}

TEST(FindPattern, CheckPatternTestsTheRatioExactlyFromTheOldestRun)
{
	struct Case {
		std::array<std::int32_t, 5> runs; // oldest first; the last is the dark run that just ended
		bool accepted;
	};
	const Case cases[] = {
		{{1, 1, 3, 1, 1}, true},
		{{2, 2, 6, 2, 2}, true},
		{{1, 1, 1, 1, 1}, false},
		{{1, 2, 3, 1, 1}, false},
		{{3, 1, 5, 2, 3}, true},  // S = 14: outer runs on both bounds, centre on its lower
								  // bound
		{{2, 6, 14, 2, 4}, true}, // S = 28: centre on its upper bound
		{{6, 2, 10, 4, 6}, true},
		{{1, 6, 14, 3, 4}, false}, // first run below S / 14
		{{7, 2, 10, 3, 6}, false}, // first run above 3S / 14
		{{6, 3, 9, 4, 6}, false},  // centre below 5S / 14
		{{2, 2, 15, 3, 6}, false}, // centre above 7S / 14
		{{2, 1, 6, 1, 2}, true},
		{{2, 1, 7, 1, 2}, false},
		{{0, 1, 3, 1, 1}, false},
		{{1, 1, 3, 1, 0}, false},
		{{4, 2, 6, 2, 2}, false}, // only the oldest run is off
	};
	for (const Case& c : cases)
		for (std::int32_t p = 0; p < 5; ++p) {
			std::array<std::int32_t, 5> ring{};
			for (std::int32_t i = 0; i < 5; ++i)
				ring[static_cast<std::size_t>((p + 1 + i) % 5)] = c.runs[static_cast<std::size_t>(i)];
			EXPECT_EQ(TFindPattern::CheckPattern(ring, p), c.accepted)
				<< c.runs[0] << " " << c.runs[1] << " " << c.runs[2] << " " << c.runs[3] << " " << c.runs[4] << " p "
				<< p;
		}
}

TEST(FindPattern, VerticalScanIsTheHorizontalScanOfTheTransposedPlane)
{
	std::mt19937 random(2024);
	std::int32_t hits = 0;
	for (int round = 0; round < 40; ++round) {
		SCOPED_TRACE(round);
		const std::int32_t w = std::uniform_int_distribution<std::int32_t>(1, 90)(random);
		const std::int32_t h = std::uniform_int_distribution<std::int32_t>(1, 90)(random);
		// Runs of 1 to 4 pixels down each column give plenty of ratio hits.
		TPlaneBoolean plane(w, h);
		for (std::int32_t x = 0; x < w; ++x) {
			bool dark = random() % 2 == 0;
			for (std::int32_t y = 0; y < h;) {
				const std::int32_t run = std::uniform_int_distribution<std::int32_t>(1, 4)(random);
				for (std::int32_t k = 0; k < run && y < h; ++k, ++y)
					plane[x][y] = dark;
				dark = !dark;
			}
		}
		TFindPattern vertical;
		vertical.VerticalScan(plane, w, h);
		const TPlaneBoolean rows = Transpose(plane);
		TFindPattern horizontal;
		horizontal.HorizontalScan(rows, h, w);

		const TLines& v = vertical.GetVerticalLines();
		const TLines& hl = horizontal.GetHorizontalLines();
		ASSERT_EQ(v.GetCount(), hl.GetCount());
		for (std::int32_t i = 0; i < v.GetCount(); ++i) {
			const TLine a = v.GetLine(i);
			const TLine b = hl.GetLine(i);
			ASSERT_EQ(a.StartPoint, Point(b.StartPoint.Y, b.StartPoint.X)) << i;
			ASSERT_EQ(a.EndPoint, Point(b.EndPoint.Y, b.EndPoint.X)) << i;
			ASSERT_EQ(a.Available, b.Available);
		}
		hits += v.GetCount();
	}
	EXPECT_GT(hits, 50); // the comparison has something to compare
}

// A version 1 symbol: the three finders with their separators, the timing patterns and arbitrary modules.
const std::vector<std::string> Symbol = {
	"#######.#.#...#######", "#.....#..#....#.....#", "#.###.#..##...#.###.#", "#.###.#..#....#.###.#",
	"#.###.#..#....#.###.#", "#.....#..##...#.....#", "#######.#.#.#.#######", "........#...#........",
	"....########....#####", "..#.#..##..#####..##.", ".######.##..#..#..###", "..###..#####........#",
	".##..####..#####.##..", "........#..#..#.....#", "#######....#.####..##", "#.....#.###...###...#",
	"#.###.#...#.##.#.#...", "#.###.#.#..##..###.##", "#.###.#.##....#.#.#.#", "#.....#.#..#.#.##.###",
	"#######.......#.##...",
};

TEST(FindPattern, FindsTheFindersOfASymbolInEveryQuarterTurn)
{
	constexpr std::int32_t Quiet = 4;
	TFindPattern finder; // one finder for every image: nothing of an earlier image may stay behind
	for (std::int32_t module : {3, 5}) {
		const TPlaneBoolean upright = test::PaintSymbol(Symbol, module, Quiet);
		const std::int32_t side = upright.Width();
		const std::array<TPoint, 3> roles = {
			FinderCenter(Quiet * module, Quiet * module, module),
			FinderCenter((Quiet + 14) * module, Quiet * module, module),
			FinderCenter(Quiet * module, (Quiet + 14) * module, module),
		};
		for (int turns = 0; turns < 4; ++turns) {
			SCOPED_TRACE(testing::Message() << "module " << module << " turns " << turns);
			const TPlaneBoolean plane = test::Turn(upright, turns);
			ASSERT_EQ(finder.ImageLoad(plane, side, side), 0);
			for (std::int32_t k = 0; k < 3; ++k)
				EXPECT_EQ(finder.GetCenterPoint(k),
						  test::TurnPoint(roles[static_cast<std::size_t>(k)], side, side, turns))
					<< k;
		}
	}
}

TEST(FindPattern, TwoFindersAreNotEnoughAndKeepThePreviousCentres)
{
	TPlaneBoolean three = test::Blank(100, 100);
	PaintFinder(three, 5, 5, 3);
	PaintFinder(three, 60, 5, 3);
	PaintFinder(three, 5, 60, 3);
	TFindPattern finder;
	ASSERT_EQ(finder.ImageLoad(three, 100, 100), 0);
	const std::array<TPoint, 3> expected = {Point(15, 15), Point(70, 15), Point(15, 70)};
	for (std::int32_t k = 0; k < 3; ++k)
		EXPECT_EQ(finder.GetCenterPoint(k), expected[static_cast<std::size_t>(k)]);

	TPlaneBoolean two = test::Blank(100, 100);
	PaintFinder(two, 30, 30, 3);
	PaintFinder(two, 30, 70, 3);
	EXPECT_EQ(finder.ImageLoad(two, 100, 100), 1);
	EXPECT_EQ(finder.GetDotCollector().GetCount(), 2);
	for (std::int32_t k = 0; k < 3; ++k)
		EXPECT_EQ(finder.GetCenterPoint(k), expected[static_cast<std::size_t>(k)]);

	EXPECT_EQ(finder.GetCenterPoint(3), Point(0, 0));
	EXPECT_EQ(finder.GetCenterPoint(-1), Point(0, 0));
}

TEST(FindPattern, EmptyPlanesFindNothing)
{
	for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 12}, std::pair{12, 0}}) {
		TFindPattern finder;
		EXPECT_EQ(finder.ImageLoad(test::Blank(w, h), w, h), 1);
		EXPECT_EQ(finder.GetHorizontalLines().GetCount(), 0);
		EXPECT_EQ(finder.GetVerticalLines().GetCount(), 0);
		EXPECT_EQ(finder.GetCenterPoint(0), Point(0, 0));
	}
}

std::array<TPoint, 3> Ordered(const std::array<TPoint, 3>& in)
{
	TFindPattern finder;
	for (std::int32_t k = 0; k < 3; ++k)
		finder.SetCenterPoint(k, in[static_cast<std::size_t>(k)]);
	finder.GetAngle();
	return {finder.GetCenterPoint(0), finder.GetCenterPoint(1), finder.GetCenterPoint(2)};
}

TEST(FindPattern, GetAngleOrdersCornerThenClockwiseWhateverTheInputOrder)
{
	// Top left, top right and bottom left of a symbol.
	std::vector<std::array<TPoint, 3>> symbols = {
		{Point(10, 10), Point(50, 10), Point(10, 50)},
		{Point(20, 30), Point(60, 20), Point(30, 70)},   // tilted and uneven
		{Point(100, 40), Point(140, 80), Point(60, 80)}, // a quarter of a half turn
	};
	for (int turns = 1; turns < 4; ++turns) {
		const auto& s = symbols[0];
		symbols.push_back({test::TurnPoint(s[0], 61, 61, turns), test::TurnPoint(s[1], 61, 61, turns),
						   test::TurnPoint(s[2], 61, 61, turns)});
	}
	for (const auto& roles : symbols) {
		std::array<int, 3> order = {0, 1, 2};
		do {
			const std::array<TPoint, 3> in = {roles[static_cast<std::size_t>(order[0])],
											  roles[static_cast<std::size_t>(order[1])],
											  roles[static_cast<std::size_t>(order[2])]};
			EXPECT_EQ(Ordered(in), roles)
				<< "top left (" << roles[0].X << ", " << roles[0].Y << ") order " << order[0] << order[1] << order[2];
		} while (std::next_permutation(order.begin(), order.end()));
	}
}

TEST(FindPattern, GetAngleTiesAndDegenerateTriangles)
{
	struct Case {
		const char* what;
		std::array<TPoint, 3> in, out;
	};
	const Case cases[] = {
		// Sides 1 and 2 both truncate to 20, although side 2 is the longer: side 1 wins, the corner is centre 0.
		{"truncated tie", {Point(0, 0), Point(3, 0), Point(2, 20)}, {Point(0, 0), Point(3, 0), Point(2, 20)}},
		// Sides 0 and 2 have equal length: side 0 wins and the corner is centre 2.
		{"equal sides", {Point(0, 0), Point(20, 1), Point(20, -1)}, {Point(20, -1), Point(20, 1), Point(0, 0)}},
		// Every centre lies on the longest side: the corner is centre 0, and atan2(0, 0) = 0.
		{"coincident", {Point(0, 0), Point(0, 0), Point(4, 0)}, {Point(0, 0), Point(4, 0), Point(0, 0)}},
		// Exactly half a turn apart: not less than half a turn, so the later one comes first.
		{"straight", {Point(0, 0), Point(10, 0), Point(-10, 0)}, {Point(0, 0), Point(-10, 0), Point(10, 0)}},
		{"straight, swapped", {Point(0, 0), Point(-10, 0), Point(10, 0)}, {Point(0, 0), Point(-10, 0), Point(10, 0)}},
		// Angles on both sides of zero.
		{"wrap", {Point(0, 0), Point(10, -10), Point(10, 10)}, {Point(0, 0), Point(10, -10), Point(10, 10)}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Ordered(c.in), c.out) << c.what;
}

TEST(FindPattern, GetLongestTakesTheEarliestOfEqualTruncatedLengths)
{
	TFindPattern finder;
	auto side = [](TPoint a, TPoint b) { return TLine{false, 0, a, b}; };
	const TLine five = side(Point(0, 0), Point(5, 0));
	const TLine almostSix = side(Point(0, 0), Point(5, 3)); // 5.83
	const TLine four = side(Point(0, 0), Point(4, 0));
	EXPECT_EQ(finder.GetLongest(five, almostSix, four).EndPoint, Point(5, 0));
	EXPECT_EQ(finder.GetLongest(four, almostSix, five).EndPoint, Point(5, 3));
	EXPECT_EQ(finder.GetLongest(four, four, side(Point(2, 2), Point(2, 8))).EndPoint, Point(2, 8));

	// Sides of no length never replace the starting line from the origin to the origin.
	const TLine none = side(Point(7, 7), Point(7, 7));
	const TLine best = finder.GetLongest(none, none, none);
	EXPECT_EQ(best.StartPoint, Point(0, 0));
	EXPECT_EQ(best.EndPoint, Point(0, 0));
}

} // namespace
} // namespace velane

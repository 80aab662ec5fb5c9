/*
 * Draws known symbols into a plane, hands their exact finder centres to TTimingPattern and checks
 * two independent answers. Timing tests one assumed version by reading row 6 and, if that fails,
 * column 6, against the alternating pattern, and it also sets the module count. VirtualVersion
 * assumes no version and estimates one from the colour changes between the centres, for which
 * ChangesPlane paints lines with an exact number of changes.
 */
#include "geometry/TimingPattern.h"

#include "SymbolDrawing.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velane {
namespace {

using test::TModules;

// With these values the centre of module 3 lies at 20 + 3 * 10 + 5 = 55, and a version 1 symbol
// has its centres 140 pixels, or 14 modules, apart.
constexpr std::int32_t Size = 10;
constexpr std::int32_t Margin = 20;

struct TDrawn {
	TPlaneBoolean Plane;
	test::TCentres Centres;
};

TDrawn Draw(const TModules& modules)
{
	const std::int32_t side = test::ModuleCount(modules) * Size + 2 * Margin;
	return {test::Render(modules, Size, Margin, Margin, side, side),
			test::FinderCentres(modules, Size, Margin, Margin)};
}

TEST(TimingPattern, TimingOfCleanSymbols)
{
	struct Case {
		int symbol;
		int version;
		bool expected;
	};
	// Version 2 tested as 1 takes steps of 18 / 14 modules and lands on the separator at once.
	const Case cases[] = {{1, 1, true}, {1, 2, false}, {2, 1, false}, {2, 2, true}, {2, 3, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "symbol " << c.symbol << " as version " << c.version);
		const TDrawn d = Draw(c.symbol == 1 ? test::Version1() : test::Version2());
		TTimingPattern t(d.Centres.UpperLeft, d.Centres.UpperRight, d.Centres.LowerLeft);
		EXPECT_EQ(t.Timing(c.version, d.Plane, d.Plane.Width(), d.Plane.Height()), c.expected);
		// Checked for failing versions too: the count follows the version asked for, not the
		// verdict, so version 2 gives 25 even on a version 1 symbol.
		EXPECT_EQ(t.GetModuleCount(), 4 * c.version + 17);
	}
}

TEST(TimingPattern, RowDecidesFirstThenColumn)
{
	struct Case {
		const char* name;
		int symbol;
		std::vector<std::pair<int, int>> flipped; // modules of row 6 / column 6 turned over
		bool expected;
	};
	const Case cases[] = {
		{"version 1: a row miss, clean column", 1, {{9, 6}}, true},
		{"version 1: clean row, damaged column", 1, {{6, 8}, {6, 9}, {6, 10}, {6, 11}}, true},
		{"version 1 tolerates no miss", 1, {{9, 6}, {6, 12}}, false},
		{"version 2: one row miss passes on the row", 2, {{10, 6}, {6, 9}, {6, 11}}, true},
		{"version 2: two row misses, clean column", 2, {{10, 6}, {13, 6}}, true},
		{"version 2: two misses in each", 2, {{10, 6}, {13, 6}, {6, 9}, {6, 14}}, false},
		// The count may stop once the threshold is out of reach: misses at the ends decide alike.
		{"version 2: first and last row misses, clean column", 2, {{7, 6}, {18, 6}}, true},
		{"version 2: first and last misses in each", 2, {{7, 6}, {18, 6}, {6, 7}, {6, 18}}, false},
		{"version 2: one last miss in each", 2, {{18, 6}, {6, 18}}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A copy, because the symbol functions return a shared static that the flips must not
		// change for later cases.
		TModules modules = c.symbol == 1 ? test::Version1() : test::Version2();
		for (const auto& [column, row] : c.flipped)
			test::FlipModule(modules, column, row);
		const TDrawn d = Draw(modules);
		TTimingPattern t(d.Centres.UpperLeft, d.Centres.UpperRight, d.Centres.LowerLeft);
		EXPECT_EQ(t.Timing(c.symbol, d.Plane, d.Plane.Width(), d.Plane.Height()), c.expected);
	}
}

TEST(TimingPattern, SamplesOffTheImageReadLight)
{
	const TDrawn d = Draw(test::Version1());
	TTimingPattern t(d.Centres.UpperLeft, d.Centres.UpperRight, d.Centres.LowerLeft);
	// Row 6 runs past x = 130, column 6 past y = 130: only the limits given count.
	EXPECT_TRUE(t.Timing(1, d.Plane, 130, d.Plane.Height()));
	// The dark module 12 of row 6 has its centre at x = 20 + 120 + 5 = 145, beyond the limit of
	// 130, so it reads light. Version 1 allows no miss, and column 6 loses its module 12 in the
	// same way.
	EXPECT_FALSE(t.Timing(1, d.Plane, 130, 130));
	// Centres beyond the plane: nothing is read there.
	TTimingPattern outside({-500, -500}, {-360, -500}, {-500, -360});
	EXPECT_FALSE(outside.Timing(1, d.Plane, d.Plane.Width(), d.Plane.Height()));
}

TEST(TimingPattern, VersionOutsideOneToFortyNeverPasses)
{
	const TDrawn d = Draw(test::Version1());
	TTimingPattern t(d.Centres.UpperLeft, d.Centres.UpperRight, d.Centres.LowerLeft);
	// For the largest value 4 * version + 17 would overflow 32 bits, so the range has to be
	// checked before the module count is computed.
	for (int version : {0, -1, -3, 41, 1000000000})
		EXPECT_FALSE(t.Timing(version, d.Plane, d.Plane.Width(), d.Plane.Height())) << version;
	EXPECT_EQ(t.GetModuleCount(), 0);
}

// Centres (0, 0), (200, 0), (0, 200): the count walks row 1 and column 1, starting dark.
TPlaneBoolean ChangesPlane(int rowChanges, int columnChanges)
{
	TPlaneBoolean plane(201, 201);
	auto paint = [&](bool alongRow, int changes) {
		// Steps 0 and 1 stay dark, then the colour flips once per step until the changes are used
		// up, and the last colour runs to the end. Three changes give light at 2, dark at 3 and
		// light from 4 on. The row and the column cross only at (1, 1), which both paint dark
		// because no flip comes before step 2; an earlier flip would let the second line alter the
		// first.
		bool colour = true;
		for (int s = 0; s <= 200; ++s) {
			if (s >= 2 && s - 2 < changes)
				colour = !colour;
			if (alongRow)
				plane[s][1] = colour;
			else
				plane[1][s] = colour;
		}
	};
	paint(true, rowChanges);
	paint(false, columnChanges);
	return plane;
}

TEST(TimingPattern, VirtualVersionFromColourChanges)
{
	struct Case {
		int rowChanges, columnChanges, expected;
	};
	// The larger of the two counts decides, not their sum. The expected versions equal (count -
	// 17) div 4, but at least 1: 28 gives 11 div 4 = 2, 29 gives 12 div 4 = 3, and 0 is raised to
	// 1.
	const Case cases[] = {
		{0, 0, 1}, {24, 3, 1}, {25, 0, 2}, {3, 28, 2}, {29, 29, 3}, {32, 0, 3}, {0, 33, 4}, {76, 12, 14}, {77, 0, 15},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.rowChanges << " and " << c.columnChanges << " changes");
		const TPlaneBoolean plane = ChangesPlane(c.rowChanges, c.columnChanges);
		const TTimingPattern t({0, 0}, {200, 0}, {0, 200});
		EXPECT_EQ(t.VirtualVersion(plane, 201, 201), c.expected);
	}
}

TEST(TimingPattern, VirtualVersionOfCleanSymbolsIsLow)
{
	for (const TModules* m : {&test::Version1(), &test::Version2()}) {
		const TDrawn d = Draw(*m);
		const TTimingPattern t(d.Centres.UpperLeft, d.Centres.UpperRight, d.Centres.LowerLeft);
		// The estimate is not the real version: even the version 2 symbol, with 18 modules between
		// centres, has too few changes to reach the 25 that yield 2.
		EXPECT_EQ(t.VirtualVersion(d.Plane, d.Plane.Width(), d.Plane.Height()), 1);
	}
}

TEST(TimingPattern, DistancesAreRoundedPixels)
{
	// sqrt(10^2 + 5^2) = 11.18 and sqrt(3^2 + 13^2) = 13.34.
	const TTimingPattern t({0, 0}, {10, 5}, {-3, 13});
	EXPECT_EQ(t.GetXDistance(), 11);
	EXPECT_EQ(t.GetYDistance(), 13);
	// Dots moves the origin by the first length along the first angle and by the second length
	// along the second angle: 3 to the right and 4 down here, 2 to the left below.
	EXPECT_EQ(TTimingPattern::Dots(3, 4, 0, Pi / 2, {10, 10}), (TPoint{13, 14}));
	EXPECT_EQ(TTimingPattern::Dots(2, 0, Pi, 0, {10, 10}), (TPoint{8, 10}));
}

} // namespace
} // namespace velane

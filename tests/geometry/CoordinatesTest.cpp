#include "geometry/Coordinates.h"

#include "SymbolDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace velane {
namespace {

using test::TModules;

// The worked geometry: version 1 at 10 pixels a module from pixel (0, 0), corners
// (0, 0), (209, 0), (0, 209), (209, 209).
void LocateUprightVersion1(TCoordinates& c)
{
	TModules modules = test::Version1();
	test::SetModule(modules, 20, 20, true);
	const TPlaneBoolean plane = test::Render(modules, 10, 0, 0, 230, 230);
	ASSERT_EQ(c.LocateFromCenters(plane, 230, 230, {35, 35}, {175, 35}, {35, 175}), 0);
	ASSERT_EQ(c.GetLowerRightCorner(), (TPoint{209, 209}));
}

TEST(Navigate, ModuleCentresOfTheWorkedGeometry)
{
	TCoordinates c;
	LocateUprightVersion1(c);
	struct Case {
		int column, row;
		TPoint expected;
	};
	// 209 / 21 * 0.5 = 4.976 and 209 / 21 * 20.5 = 204.02.
	const Case cases[] = {{0, 0, {5, 5}},    {3, 3, {35, 35}},   {20, 20, {204, 204}}, {20, 0, {204, 5}},
						  {0, 20, {5, 204}}, {10, 4, {104, 45}}, {-1, 21, {-5, 214}}};
	for (const Case& k : cases) {
		EXPECT_EQ(c.Navigate(k.column, k.row), k.expected) << k.column << ", " << k.row;
		EXPECT_EQ(c.Navigater(TPlaneBoolean(), k.column, k.row), k.expected);
	}
}

TEST(Navigate, ShiftedLowerRightCornerBendsTheGrid)
{
	TCoordinates c;
	LocateUprightVersion1(c);
	c.SetCorners({0, 0}, {209, 0}, {0, 209}, {219, 214});
	EXPECT_NEAR(c.GetShiftLength(), std::sqrt(125.0L), 1e-15L);
	EXPECT_NEAR(c.GetShiftRadian(), std::atan2(5.0L, 10.0L), 1e-15L);
	EXPECT_EQ(c.Navigate(20, 20), (TPoint{214, 209}));
	// One of the two fractions is only 0.5 / 21 there: the shift moves less than half a pixel.
	EXPECT_EQ(c.Navigate(20, 0), (TPoint{204, 5}));
	EXPECT_EQ(c.Navigate(0, 20), (TPoint{5, 204}));
	EXPECT_EQ(c.Navigate(10, 10), (TPoint{107, 106}));
}

TEST(Navigate, CornersDeriveSidesAndShift)
{
	TCoordinates c;
	LocateUprightVersion1(c);
	// A sheared, turned quadrilateral: sides from A, the parallelogram corner
	// (A + (B - A) + (C - A)) = (112, 125), and D's offset from it.
	c.SetCorners({10, 20}, {100, 50}, {22, 95}, {120, 120});
	EXPECT_NEAR(c.GetXSideLength(), std::sqrt(90.0L * 90 + 30 * 30), 1e-15L);
	EXPECT_NEAR(c.GetYSideLength(), std::sqrt(12.0L * 12 + 75 * 75), 1e-15L);
	EXPECT_NEAR(c.GetXSideRadian(), std::atan2(30.0L, 90.0L), 1e-15L);
	EXPECT_NEAR(c.GetYSideRadian(), std::atan2(75.0L, 12.0L), 1e-15L);
	EXPECT_NEAR(c.GetShiftLength(), std::sqrt(8.0L * 8 + 5 * 5), 1e-15L);
	EXPECT_NEAR(c.GetShiftRadian(), std::atan2(-5.0L, 8.0L), 1e-15L);
	// A side pointing up and left is counted from 0 up to 2 pi.
	c.SetCorners({100, 100}, {90, 80}, {80, 110}, {70, 90});
	EXPECT_NEAR(c.GetXSideRadian(), std::atan2(-20.0L, -10.0L) + 2 * Pi, 1e-15L);
	EXPECT_NEAR(c.GetYSideRadian(), std::atan2(10.0L, -20.0L), 1e-15L);
}

TEST(Navigate, NoVersionAndDegenerateSides)
{
	TCoordinates fresh;
	EXPECT_EQ(fresh.Navigater(TPlaneBoolean(), 5, 7), (TPoint{0, 0}));

	TCoordinates c;
	LocateUprightVersion1(c);
	// The upper side has no length: its fraction is 0 / 0.
	c.SetCorners({0, 0}, {0, 0}, {0, 209}, {209, 209});
	EXPECT_THROW(c.Navigate(3, 3), EMathError);
	// A pixel that does not fit 32 bits fails in the same way: corner plus offset overflows.
	c.SetCorners({2100000000, 0}, {2140000000, 0}, {2100000000, 100}, {2140000000, 100});
	EXPECT_EQ(c.Navigate(20, 0).X, 2139047619);
	EXPECT_THROW(c.Navigate(40, 0), EMathError);
}

// The sampler's grid must give Navigate's pixel for every module, ties and shifts included, and
// fail where Navigate fails.
TEST(Navigate, TheModuleGridGivesNavigatesPixels)
{
	struct Corners {
		TPoint a, b, c, d;
	};
	const Corners cases[] = {
		{{0, 0}, {209, 0}, {0, 209}, {209, 209}},        // the worked geometry
		{{0, 0}, {21, 0}, {0, 21}, {21, 21}},            // one pixel a module: every centre a tie
		{{0, 0}, {209, 0}, {0, 209}, {219, 214}},        // shifted lower-right corner
		{{10, 20}, {100, 50}, {22, 95}, {120, 120}},     // sheared and turned
		{{100, 100}, {90, 80}, {80, 110}, {70, 90}},     // up and to the left
		{{300, 40}, {480, 160}, {170, 230}, {355, 341}}, // steep, with a shift both ways
	};
	TCoordinates c;
	LocateUprightVersion1(c);
	for (const Corners& k : cases) {
		c.SetCorners(k.a, k.b, k.c, k.d);
		const TCoordinates::TModuleGrid grid(c, 21);
		for (int row = 0; row < 21; ++row)
			for (int column = 0; column < 21; ++column)
				ASSERT_EQ(grid.At(column, row), c.Navigate(column, row))
					<< k.a.X << "," << k.a.Y << " module " << column << ", " << row;
	}

	// Symbols of every size and angle, with their ties and near-ties: each module where
	// Navigate puts it (the grid rounds most coordinates from doubles, and must never differ).
	std::mt19937 rng(29);
	std::uniform_int_distribution<std::int32_t> place(0, 3000), side(21, 900), skew(-60, 60);
	for (int k = 0; k < 400; ++k) {
		const TPoint a{place(rng), place(rng)};
		const std::int32_t s = side(rng), t = skew(rng), u = skew(rng);
		const TPoint b{a.X + s, a.Y + t}, d{a.X + u, a.Y + s + skew(rng) / 3};
		c.SetCorners(a, b, d, TPoint{b.X + u + skew(rng) / 4, d.Y + t + skew(rng) / 4});
		const TCoordinates::TModuleGrid grid(c, 21);
		for (int row = 0; row < 21; ++row)
			for (int column = 0; column < 21; ++column)
				ASSERT_EQ(grid.At(column, row), c.Navigate(column, row))
					<< "case " << k << " module " << column << ", " << row;
	}

	c.SetCorners({0, 0}, {0, 0}, {0, 209}, {209, 209});
	EXPECT_THROW(TCoordinates::TModuleGrid(c, 21).At(3, 3), EMathError);
	c.SetCorners({2100000000, 0}, {2140000000, 0}, {2100000000, 100}, {2140000000, 100});
	const TCoordinates::TModuleGrid far(c, 41);
	EXPECT_EQ(far.At(20, 0), c.Navigate(20, 0));
	EXPECT_THROW(far.At(40, 0), EMathError);

	const TCoordinates fresh;
	EXPECT_EQ(TCoordinates::TModuleGrid(fresh, 21).At(5, 7), (TPoint{0, 0}));
}

// Version 7 at 8 pixels a module with a 16-pixel margin: centres (44, 44), (348, 44), (44, 348).
constexpr int V7Size = 8;
constexpr int V7Margin = 16;
constexpr int V7Side = 45 * V7Size + 2 * V7Margin;

TPlaneBoolean DrawVersion7(const TModules& modules, int width = V7Side)
{
	return test::Render(modules, V7Size, V7Margin, V7Margin, width, V7Side);
}

std::int32_t LocateVersion7(TCoordinates& c, const TPlaneBoolean& plane)
{
	const test::TCentres centres = test::FinderCentres(test::Version7(), V7Size, V7Margin, V7Margin);
	return c.LocateFromCenters(plane, plane.Width(), plane.Height(), centres.UpperLeft, centres.UpperRight,
							   centres.LowerLeft);
}

std::array<bool, 18> Bits(std::int32_t sequence)
{
	std::array<bool, 18> bits{};
	for (int i = 0; i < 18; ++i)
		bits[static_cast<std::size_t>(i)] = (sequence >> i) & 1;
	return bits;
}

TEST(VersionInformation, CheckAcceptsUpToThreeWrongBits)
{
	struct Case {
		std::int32_t sequence;
		std::vector<int> flipped;
		int expected;
	};
	const Case cases[] = {
		{0x07C94, {}, 7},
		{0x28C69, {}, 40},
		{0x1145D, {}, 17},
		{0x07C94, {0, 9, 17}, 7},
		{0x28C69, {1, 2, 3}, 40},
		{0x07C94, {0, 9, 17, 4}, 0},
		{0, {}, 0}, // all light: at least 8 bits from every
					// sequence
		{0x3FFFF, {}, 0},
	};
	for (const Case& k : cases) {
		std::array<bool, 18> bits = Bits(k.sequence);
		for (int i : k.flipped)
			bits[static_cast<std::size_t>(i)] = !bits[static_cast<std::size_t>(i)];
		EXPECT_EQ(TCoordinates::CheckVersionInfo(bits), k.expected) << std::hex << k.sequence;
	}
}

TEST(VersionInformation, EveryVersionReadsBackFromItsBlocks)
{
	// The table of sequences against the encoder of the drawn symbol: rewrite the
	// blocks of the version 7 drawing with each version's sequence, computed here.
	TCoordinates c;
	ASSERT_EQ(LocateVersion7(c, DrawVersion7(test::Version7())), 0);
	for (int version = 7; version <= 40; ++version) {
		std::int32_t remainder = version << 12;
		for (int bit = 17; bit >= 12; --bit)
			if ((remainder >> bit) & 1)
				remainder ^= 0x1F25 << (bit - 12);
		TModules modules = test::Version7();
		test::WriteVersionBlocks(modules, (version << 12) | remainder);
		EXPECT_EQ(c.ReadVersionInfo(DrawVersion7(modules)), version);
	}
}

TEST(VersionInformation, DamagedBlocks)
{
	TCoordinates c;
	ASSERT_EQ(LocateVersion7(c, DrawVersion7(test::Version7())), 0);
	ASSERT_EQ(c.GetVersion(), 7);

	// Module positions inside the blocks: (k, r) of the upper-right block is column 34 + k,
	// row r; of the lower-left block column r, row 34 + k.
	struct Case {
		const char* name;
		int upperWrong, lowerWrong;
		int expected;
	};
	const Case cases[] = {
		{"clean", 0, 0, 7},
		{"three wrong above", 3, 0, 7},
		{"upper block alone decides", 0, 18, 7},
		{"four wrong above, clean below", 4, 0, 7},
		{"four wrong above, three below", 4, 3, 7},
		{"upper all wrong, clean below", 18, 0, 7},
		{"four wrong in each", 4, 4, 0},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		TModules modules = test::Version7();
		for (int i = 0; i < k.upperWrong; ++i)
			test::FlipModule(modules, 34 + i % 3, i / 3);
		for (int i = 0; i < k.lowerWrong; ++i)
			test::FlipModule(modules, i / 3, 34 + i % 3);
		EXPECT_EQ(c.ReadVersionInfo(DrawVersion7(modules)), k.expected);
	}
}

TEST(VersionInformation, ModuleOffTheImageEndsTheReading)
{
	// The image ends at column 34 of the symbol: the upper-right block lies outside,
	// the lower-left one is intact.
	const TPlaneBoolean cut = DrawVersion7(test::Version7(), V7Margin + 34 * V7Size);
	TCoordinates c;
	c.SetForceVersion(7);
	EXPECT_EQ(LocateVersion7(c, cut), 3);
	EXPECT_EQ(c.GetVersion(), 0);
	EXPECT_EQ(c.ReadVersionInfo(cut), 0);
	// The limits given count, even where the plane goes on.
	const TPlaneBoolean whole = DrawVersion7(test::Version7());
	EXPECT_EQ(c.ReadVersionInfo(whole), 7);
	EXPECT_EQ(c.ReadVersionInfo(whole, V7Margin + 34 * V7Size, V7Side), 0);
	// Nothing located yet.
	EXPECT_EQ(TCoordinates().ReadVersionInfo(whole), 0);
}

TEST(LocatingDriver, VersionChoice)
{
	const TModules damagedTiming = [] {
		TModules m = test::Version1();
		test::FlipModule(m, 9, 6);
		test::FlipModule(m, 6, 9);
		return m;
	}();
	TModules version8Blocks = test::Version7();
	test::WriteVersionBlocks(version8Blocks, 0x085BC);
	TModules unreadableBlocks = test::Version7();
	for (int i : {0, 4, 8, 12})
		test::FlipModule(unreadableBlocks, 34 + i % 3, i / 3), test::FlipModule(unreadableBlocks, i / 3, 34 + i % 3);

	struct Case {
		const char* name;
		const TModules* modules;
		int size; // pixels a module
		int force;
		int code;
		int version;
	};
	const Case cases[] = {
		{"version 1 found", &test::Version1(), 10, 0, 0, 1},
		{"version 2 found", &test::Version2(), 10, 0, 0, 2},
		{"version 7 found and confirmed", &test::Version7(), 8, 0, 0, 7},
		{"a negative force searches", &test::Version2(), 10, -4, 0, 2},
		{"forced without a timing test", &test::Version2(), 10, 3, 0, 3},
		{"forced on a damaged timing pattern", &damagedTiming, 10, 1, 0, 1},
		{"no version passes", &damagedTiming, 10, 0, 2, -1},
		{"forced 7 only locates the blocks", &version8Blocks, 8, 7, -4, 8},
		{"searched 7 only locates the blocks", &version8Blocks, 8, 0, -4, 8},
		{"forced 7 on version 2", &test::Version2(), 10, 7, 3, 0},
		{"unreadable version information", &unreadableBlocks, 8, 0, 3, 0},
		{"forced 7 on unreadable blocks", &unreadableBlocks, 8, 7, 3, 0},
		// Above 40, as any forced version of 7 or more: it locates version information.
		{"forced 41 on version 1", &test::Version1(), 10, 41, 3, 0},
		{"forced far beyond", &test::Version1(), 10, 2000000000, 3, 0},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		const int n = test::ModuleCount(*k.modules);
		const TPlaneBoolean plane = test::Render(*k.modules, k.size, 16, 16, n * k.size + 32, n * k.size + 32);
		const test::TCentres centres = test::FinderCentres(*k.modules, k.size, 16, 16);
		TCoordinates c;
		// A previous version, to see whether a failure keeps it.
		ASSERT_EQ(LocateVersion7(c, DrawVersion7(test::Version7())), 0);
		c.SetForceVersion(k.force);
		const int code = c.LocateFromCenters(plane, plane.Width(), plane.Height(), centres.UpperLeft,
											 centres.UpperRight, centres.LowerLeft);
		if (k.code >= 0)
			EXPECT_EQ(code, k.code);
		else
			EXPECT_NE(code, 3); // the corner search on a symbol of another version may go either way
		EXPECT_EQ(c.GetVersion(), k.version >= 0 ? k.version : 7);
	}
}

TEST(LocatingDriver, EstimateAboveFourteenFailsAtOnce)
{
	// 77 colour changes along the upper axis: the first estimate is 15.
	TPlaneBoolean plane(201, 201);
	for (int x = 0; x <= 200; ++x)
		plane[x][1] = x < 2 || (x - 2) % 2 == 1 || x > 78;
	TCoordinates c;
	EXPECT_EQ(c.LocateFromCenters(plane, 201, 201, {0, 0}, {200, 0}, {0, 200}), 2);
	EXPECT_EQ(c.GetVersion(), 0);
	ASSERT_NE(c.GetPrincipal(), nullptr);
	EXPECT_EQ(c.GetPrincipal()->GetVersion(), 0); // no pitch was set
}

TEST(LocatingDriver, AbsurdGeometryStaysDefined)
{
	// Pitches of 10^8 pixels: the corners still are pixels, off the image (the lower-right
	// corner stays at its estimate); a wider window is beyond any pixel range.
	const TPlaneBoolean plane(50, 50);
	struct Case {
		int warp, code;
	};
	for (const Case& k : {Case{1, 0}, Case{100, 4}, Case{-2000000000, 4}}) {
		TCoordinates c;
		c.SetForceVersion(1);
		c.SetWarp(k.warp);
		EXPECT_EQ(c.LocateFromCenters(plane, 50, 50, {0, 0}, {1400000000, 0}, {0, 1400000000}), k.code) << k.warp;
	}
	// Windows around corners near the end of the 32-bit range reach past it.
	TCoordinates c;
	c.SetForceVersion(1);
	c.SetWarp(100);
	EXPECT_EQ(c.LocateFromCenters(plane, 50, 50, {2147483000, 0}, {2147483140, 0}, {2147483000, 140}), 0);
	EXPECT_EQ(c.GetLowerRightCorner(), (TPoint{2147483165, 165}));
}

TEST(LocatingDriver, FinderFailureChangesNothing)
{
	TCoordinates c;
	LocateUprightVersion1(c);
	const TPrincipalPattern* principal = c.GetPrincipal();
	const TPlaneBoolean blank(230, 230);
	EXPECT_EQ(c.ImageLoad(blank, 230, 230), 1);
	EXPECT_EQ(c.GetPrincipal(), principal);
	EXPECT_EQ(c.GetVersion(), 1);
	EXPECT_EQ(c.GetUpperLeft(), (TPoint{35, 35}));
	EXPECT_EQ(TCoordinates().ImageLoad(TPlaneBoolean(), 0, 0), 1);
}

TEST(LocatingDriver, SecondImageReplacesTheGeometry)
{
	TCoordinates c;
	LocateUprightVersion1(c);
	TModules modules = test::Version2();
	const TPlaneBoolean plane = test::Render(modules, 7, 30, 20, 250, 250);
	const test::TCentres centres = test::FinderCentres(modules, 7, 30, 20);
	ASSERT_EQ(c.LocateFromCenters(plane, 250, 250, centres.UpperLeft, centres.UpperRight, centres.LowerLeft), 0);
	EXPECT_EQ(c.GetVersion(), 2);
	EXPECT_EQ(c.GetUpperLeftCorner(), (TPoint{30, 20}));
	EXPECT_EQ(c.GetLowerRightCorner(), (TPoint{30 + 25 * 7 - 1, 20 + 25 * 7 - 1}));
	EXPECT_EQ(c.GetXModulePitch(), 7);
}

} // namespace
} // namespace velane

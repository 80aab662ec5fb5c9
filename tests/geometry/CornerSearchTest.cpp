#include "geometry/Coordinates.h"

#include "SymbolDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velane {
namespace {

using test::TModules;

constexpr TExtended Tiny = 1e-15L;

// The version 1 symbol at 10 pixels a module from pixel (0, 0) on a light plane:
// finder centres (35, 35), (175, 35), (35, 175).
struct TUprightVersion1 {
	TModules Modules = test::Version1();
	TPlaneBoolean Plane;

	TUprightVersion1& Set(int column, int row, bool dark)
	{
		test::SetModule(Modules, column, row, dark);
		return *this;
	}
	std::int32_t Locate(TCoordinates& c)
	{
		Plane = test::Render(Modules, 10, 0, 0, 230, 230);
		return c.LocateFromCenters(Plane, 230, 230, {35, 35}, {175, 35}, {35, 175});
	}
};

TPlaneBoolean PlaneWith(int width, int height, const std::vector<TPoint>& dark)
{
	TPlaneBoolean plane(width, height);
	for (const TPoint& p : dark)
		plane[p.X][p.Y] = true;
	return plane;
}

std::string MessageOf(const std::function<void()>& f)
{
	try {
		f();
	} catch (const EMathError& e) {
		return e.GetMessage();
	}
	return "no EMathError";
}

TEST(CornerSearch, AngleCodes)
{
	struct Case {
		TPoint to;
		int code;
		TExtended radian;
	};
	const Case cases[] = {
		{{15, 10}, 1, 0},
		{{10, 12}, 1, Pi / 2},
		{{4, 10}, 3, Pi},
		{{10, 3}, 4, -Pi / 2},
		{{13, 14}, 0, std::atan2(4.0L, 3.0L)},
		{{7, 6}, 0, std::atan2(-4.0L, -3.0L)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "to (" << c.to.X << ", " << c.to.Y << ")");
		TExtended radian = 99;
		EXPECT_EQ(TCoordinates::Angle(10, 10, c.to.X, c.to.Y, radian), c.code);
		EXPECT_EQ(radian, c.radian);
	}
	TExtended radian = 99;
	EXPECT_EQ(MessageOf([&] { TCoordinates::Angle(10, 10, 10, 10, radian); }), "Base Angle Error");
	EXPECT_EQ(radian, 99);
}

TEST(CornerSearch, EdgeDirections)
{
	struct Case {
		const char* name;
		TPoint start, end;
		std::vector<TPoint> dark;
		TExtended smallest, largest;
	};
	const TExtended none = 2 * Pi;
	const Case cases[] = {
		// Axis-parallel: the answer comes without looking at a pixel.
		{"end below", {20, 5}, {20, 30}, {}, Pi / 2, Pi / 2},
		{"end above", {20, 30}, {20, 5}, {}, -Pi / 2, -Pi / 2},
		{"end to the right", {5, 20}, {30, 20}, {}, 0, 0},
		{"end to the left", {30, 20}, {5, 20}, {}, -Pi, -Pi},
		{"no dark pixel", {0, 0}, {10, 10}, {}, none, -none},
		// 0.3 * |(10, 10)| = 4.24 pixels.
		{"dark pixel too near the start", {0, 0}, {10, 10}, {{2, 2}, {1, 3}}, none, -none},
		{"pixel outside the rectangle", {0, 0}, {10, 10}, {{11, 5}, {5, 11}}, none, -none},
		{"two directions",
		 {0, 0},
		 {10, 10},
		 {{10, 5}, {5, 10}, {1, 1}},
		 std::atan2(5.0L, 10.0L),
		 std::atan2(10.0L, 5.0L)},
		{"pixel at the end", {0, 0}, {10, 4}, {{10, 4}}, std::atan2(4.0L, 10.0L), std::atan2(4.0L, 10.0L)},
		// Up and to the left, a pixel on the start's row counts as -pi, not pi.
		{"up-left, start's row", {20, 20}, {0, 0}, {{0, 20}}, -Pi, -Pi},
		{"up-left, row and diagonal", {20, 20}, {0, 0}, {{0, 20}, {0, 0}}, -Pi, std::atan2(-20.0L, -20.0L)},
		{"up-left, start's column", {20, 20}, {0, 0}, {{20, 0}}, -Pi / 2, -Pi / 2},
		{"down-left keeps pi", {20, 0}, {0, 20}, {{0, 0}, {0, 20}}, std::atan2(20.0L, -20.0L), Pi},
		{"up-right", {0, 20}, {20, 0}, {{20, 20}, {20, 0}}, std::atan2(-20.0L, 20.0L), 0},
	};
	TCoordinates coordinates;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const TPlaneBoolean plane = PlaneWith(40, 40, c.dark);
		EXPECT_EQ(coordinates.SearchMinRad(plane, 40, 40, c.start, c.end), c.smallest);
		EXPECT_EQ(coordinates.SearchMaxRad(plane, 40, 40, c.start, c.end), c.largest);
	}
}

TEST(CornerSearch, EdgeDirectionErrorsAndImageLimits)
{
	TCoordinates coordinates;
	const TPlaneBoolean plane = PlaneWith(10, 10, {{9, 9}, {9, 3}});
	EXPECT_EQ(MessageOf([&] { coordinates.SearchMinRad(plane, 10, 10, {4, 4}, {4, 4}); }), "Base Angle Error");
	EXPECT_EQ(MessageOf([&] { coordinates.SearchMaxRad(plane, 10, 10, {4, 4}, {4, 4}); }), "Base Angle Error");
	// A rectangle reaching off the image reads only its pixels inside.
	EXPECT_EQ(coordinates.SearchMinRad(plane, 10, 10, {0, 0}, {20, 20}), std::atan2(3.0L, 9.0L));
	EXPECT_EQ(coordinates.SearchMaxRad(plane, 10, 10, {0, 0}, {20, 20}), std::atan2(1.0L, 1.0L));
	EXPECT_EQ(coordinates.SearchMaxRad(plane, 10, 10, {-2000000000, -2000000000}, {2000000000, 2000000000}),
			  std::atan2(1.0L, 1.0L));
	// Everything in the image is nearer than 0.3 of this base.
	EXPECT_EQ(coordinates.SearchMinRad(plane, 10, 10, {0, 0}, {1000000, 1000000}), 2 * Pi);
	// The given limits count, even where the plane goes on.
	EXPECT_EQ(coordinates.SearchMinRad(plane, 9, 10, {0, 0}, {9, 9}), 2 * Pi);
}

TEST(CornerSearch, FarthestDarkPixelInAWindow)
{
	TCoordinates c;
	TUprightVersion1 symbol;
	ASSERT_EQ(symbol.Locate(c), 0); // pitch 10

	struct Case {
		const char* name;
		std::vector<TPoint> dark;
		TPoint reference, centre;
		int radius;
		bool found;
		TPoint hit; // when found
	};
	const Case cases[] = {
		{"ties go to the first in scan order",
		 {{50, 60}, {60, 50}, {50, 40}, {40, 50}},
		 {50, 50},
		 {50, 50},
		 1,
		 true,
		 {40, 50}},
		{"farthest wins", {{45, 45}, {41, 59}, {55, 50}}, {60, 40}, {50, 50}, 1, true, {41, 59}},
		{"just outside the window", {{39, 50}, {50, 61}}, {50, 50}, {50, 50}, 1, false, {}},
		{"only the reference itself", {{50, 50}}, {50, 50}, {50, 50}, 1, false, {}},
		{"radius 0 tests the centre alone", {{50, 50}, {51, 50}}, {0, 0}, {50, 50}, 0, true, {50, 50}},
		{"negative radius is empty", {{50, 50}}, {0, 0}, {50, 50}, -1, false, {}},
		{"window over the border", {{0, 0}, {3, 3}}, {40, 40}, {2, 2}, 2, true, {0, 0}},
		{"window off the image", {{0, 0}}, {40, 40}, {-100, -100}, 2, false, {}},
		{"huge radius covers the image", {{99, 99}, {0, 0}}, {90, 90}, {-1000, 5000}, 100000000, true, {0, 0}},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		const TPlaneBoolean plane = PlaneWith(100, 100, k.dark);
		const TPoint before = c.GetClossAnglePoint();
		EXPECT_EQ(c.SearchClossAngle(plane, 100, 100, k.reference, k.centre, k.radius), k.found);
		EXPECT_EQ(c.GetClossAnglePoint(), k.found ? k.hit : before);
	}
}

TEST(CornerSearch, UprightVersion1)
{
	struct Case {
		const char* name;
		bool lowerRightDark;
		TPoint windowHit;
	};
	// With module (20, 20) light and its two neighbours dark, the window finds (199, 209)
	// and (209, 199) equally far; the first in scan order is taken, and the light edge
	// intersection (209, 209), a module away, replaces it.
	const Case cases[] = {{"dark corner module", true, {209, 209}}, {"light corner module", false, {199, 209}}};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.name);
		TUprightVersion1 symbol;
		symbol.Set(20, 20, k.lowerRightDark);
		if (!k.lowerRightDark)
			symbol.Set(19, 20, true).Set(20, 19, true);
		TCoordinates c;
		ASSERT_EQ(symbol.Locate(c), 0);
		EXPECT_EQ(c.GetVersion(), 1);
		EXPECT_EQ(c.GetXModulePitch(), 10);
		EXPECT_EQ(c.GetUpperLeftCorner(), (TPoint{0, 0}));
		EXPECT_EQ(c.GetUpperRightCorner(), (TPoint{209, 0}));
		EXPECT_EQ(c.GetLowerLeftCorner(), (TPoint{0, 209}));
		EXPECT_EQ(c.GetClossAnglePoint(), k.windowHit);
		EXPECT_EQ(c.GetLowerRightCorner(), (TPoint{209, 209}));
		EXPECT_EQ(c.GetXSideLength(), 209);
		EXPECT_EQ(c.GetYSideLength(), 209);
		EXPECT_EQ(c.GetXSideRadian(), 0);
		EXPECT_NEAR(c.GetYSideRadian(), Pi / 2, Tiny);
		EXPECT_EQ(c.GetShiftLength(), 0);
	}
}

TEST(CornerSearch, LowerRightWindowRadius)
{
	struct Case {
		int warp;
		bool lowerRightDark;
		int code;
		TPoint lowerRight;
	};
	const Case cases[] = {
		// Radius 0 tests the estimate (200, 200) alone: light, it becomes the corner; dark,
		// it is the hit, and the dark edge intersection (209, 209) does not replace it.
		{0, false, 0, {200, 200}},
		{0, true, 0, {200, 200}},
		{-3, true, 0, {200, 200}},
		{1, true, 0, {209, 209}},
		{100, true, 0, {209, 209}},
		// A radius beyond any pixel range cannot be rounded: the corners are not determined.
		{std::numeric_limits<std::int32_t>::max(), true, 4, {0, 0}},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(testing::Message() << "warp " << k.warp);
		TUprightVersion1 symbol;
		symbol.Set(20, 20, k.lowerRightDark);
		TCoordinates c;
		c.SetWarp(k.warp);
		ASSERT_EQ(symbol.Locate(c), k.code);
		if (k.code == 0)
			EXPECT_EQ(c.GetLowerRightCorner(), k.lowerRight);
	}

	// D = E = (200, 200) lies 9 pixels left of and above the closing corner (209, 209).
	TUprightVersion1 symbol;
	TCoordinates c;
	c.SetWarp(0);
	ASSERT_EQ(symbol.Locate(c), 0);
	EXPECT_NEAR(c.GetShiftLength(), std::sqrt(162.0L), Tiny);
	EXPECT_NEAR(c.GetShiftRadian(), -3 * Pi / 4, Tiny);
}

TEST(CornerSearch, HalfTurn)
{
	TUprightVersion1 symbol;
	symbol.Set(20, 20, true);
	const TPlaneBoolean turned = test::Rotate(test::Render(symbol.Modules, 10, 10, 10, 230, 230), 2);
	TCoordinates c;
	ASSERT_EQ(c.LocateFromCenters(turned, 230, 230, {184, 184}, {44, 184}, {184, 44}), 0);
	EXPECT_NEAR(c.GetXRadian(), Pi, Tiny);
	EXPECT_EQ(c.GetUpperLeftCorner(), (TPoint{219, 219}));
	EXPECT_EQ(c.GetUpperRightCorner(), (TPoint{10, 219}));
	EXPECT_EQ(c.GetLowerLeftCorner(), (TPoint{219, 10}));
	EXPECT_EQ(c.GetLowerRightCorner(), (TPoint{10, 10}));
	EXPECT_NEAR(c.GetXSideRadian(), Pi, Tiny);
	EXPECT_NEAR(c.GetYSideRadian(), 3 * Pi / 2, Tiny);
	EXPECT_EQ(c.GetShiftLength(), 0);
	EXPECT_EQ(c.Navigate(0, 0), (TPoint{214, 214}));
	EXPECT_EQ(c.Navigate(20, 0), (TPoint{15, 214}));
}

TEST(CornerSearch, ImpossibleGeometryGivesCode4)
{
	// Three centres on one row: every edge runs along it, the two edges are parallel.
	TCoordinates collinear;
	collinear.SetForceVersion(1);
	TPlaneBoolean line(500, 200);
	for (int x = 0; x < 500; ++x)
		line[x][100] = true;
	EXPECT_EQ(collinear.LocateFromCenters(line, 500, 200, {100, 100}, {200, 100}, {300, 100}), 4);
	EXPECT_EQ(collinear.GetUpperRightCorner(), (TPoint{146, 100}));
	EXPECT_EQ(collinear.GetLowerRightCorner(), (TPoint{468, 100}));
	EXPECT_EQ(MessageOf([&] { collinear.SearchAngle(line, 500, 200); }), "Program Error");

	// Only the finder patterns: the widest window finds the lower-left corner itself,
	// and the lower edge has no length.
	TModules finders = test::Version1();
	for (int row = 0; row < 21; ++row)
		for (int column = 0; column < 21; ++column)
			if ((column > 7 && row > 7) || (column > 7 && column < 13) || (row > 7 && row < 13))
				test::SetModule(finders, column, row, false);
	const TPlaneBoolean plane = test::Render(finders, 10, 0, 0, 230, 230);
	TCoordinates c;
	c.SetForceVersion(1);
	c.SetWarp(100);
	EXPECT_EQ(c.LocateFromCenters(plane, 230, 230, {35, 35}, {175, 35}, {35, 175}), 4);
	EXPECT_EQ(c.GetLowerRightCorner(), c.GetLowerLeftCorner());
	EXPECT_EQ(MessageOf([&] { c.SearchAngle(plane, 230, 230); }), "Base Angle Error");
}

} // namespace
} // namespace velane

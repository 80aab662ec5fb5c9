/*
 * Checks how three centres, given as upper left, upper right and lower left, become two axes with
 * a length and an angle each. Both are ready after construction, while the pitches stay 0 until
 * SetVersion divides each length by the modules between centres, 14 for version 1 and 18 for
 * version 2. NavigateRelPos needs pitch and angle together, so its cases call SetVersion first
 * unless they test the zero pitch.
 */
#include "geometry/PrincipalPattern.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velane {
namespace {

constexpr TExtended Tiny = 1e-15L;

TEST(PrincipalPattern, UprightAxesAndPitches)
{
	TPrincipalPattern p({100, 100}, {240, 100}, {100, 240});
	EXPECT_EQ(p.GetXDistance(), 140);
	EXPECT_EQ(p.GetYDistance(), 140);
	EXPECT_EQ(p.GetXRadian(), 0);
	EXPECT_NEAR(p.GetYRadian(), Pi / 2, Tiny);
	EXPECT_EQ(p.GetXModulePitch(), 0);

	p.SetVersion(1);
	EXPECT_EQ(p.GetXModulePitch(), 10);
	EXPECT_EQ(p.GetYModulePitch(), 10);
	p.SetVersion(2); // a second call replaces both pitches
	// Compared without tolerance, so a pitch rounded to a coarser type on the way would fail here.
	EXPECT_EQ(p.GetXModulePitch(), 140.0L / 18);
	EXPECT_EQ(p.GetYModulePitch(), 140.0L / 18);
}

TEST(PrincipalPattern, NavigateRelPos)
{
	struct Case {
		const char* name;
		TPoint upperLeft, upperRight, lowerLeft;
		int version; // 0: SetVersion not called
		int column, row;
		int origin; // 0 upper left, 1 upper right, 2 lower left
		TPoint expected;
	};
	const Case cases[] = {
		{"version information offset", {100, 100}, {240, 100}, {100, 240}, 1, -7, -3, 1, {170, 70}},
		{"negative offsets move against the axes", {100, 100}, {240, 100}, {100, 240}, 1, -2, -1, 0, {80, 90}},
		{"no pitch before SetVersion", {100, 100}, {240, 100}, {100, 240}, 0, 9, -4, 2, {100, 240}},
		// Turned by half a turn: positive column offsets move left, positive rows up.
		{"half turn, column", {240, 240}, {100, 240}, {240, 100}, 1, 1, 0, 0, {230, 240}},
		{"half turn, row", {240, 240}, {100, 240}, {240, 100}, 1, 0, 3, 0, {240, 210}},
		// Pitch 7 / 14 = 0.5: 2.5, 3.5 and 8.5 pixels go to the even neighbour.
		{"tie rounds to even (down)", {0, 0}, {7, 0}, {0, 7}, 1, 5, 0, 0, {2, 0}},
		{"tie rounds to even (up)", {0, 0}, {7, 0}, {0, 7}, 1, 0, 7, 0, {0, 4}},
		{"tie from a negative offset", {10, 0}, {17, 0}, {10, 7}, 1, -3, 0, 0, {8, 0}},
		{"coincident centres give no pitch", {50, 50}, {50, 50}, {50, 120}, 1, 6, 0, 0, {50, 50}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TPrincipalPattern p(c.upperLeft, c.upperRight, c.lowerLeft);
		if (c.version)
			p.SetVersion(c.version);
		const TPoint origin = c.origin == 0 ? c.upperLeft : (c.origin == 1 ? c.upperRight : c.lowerLeft);
		// In the first case the pitch is 10, so from (240, 100) -7 columns give 240 - 70 = 170 and
		// -3 rows give 100 - 30 = 70.
		EXPECT_EQ(p.NavigateRelPos(c.column, c.row, origin), c.expected);
	}
}

TEST(PrincipalPattern, HalfTurnAndCoincidentAngles)
{
	TPrincipalPattern turned({240, 240}, {100, 240}, {240, 100});
	EXPECT_NEAR(turned.GetXRadian(), Pi, Tiny);
	// The step from upper left to lower left is (0, -140), for which atan2 gives -Pi / 2 rather
	// than 3 Pi / 2.
	EXPECT_NEAR(turned.GetYRadian(), -Pi / 2, Tiny);

	TPrincipalPattern coincident({50, 50}, {50, 50}, {50, 50});
	EXPECT_EQ(coincident.GetXDistance(), 0);
	EXPECT_EQ(coincident.GetXRadian(), 0); // atan2(0, 0)
	coincident.SetVersion(3);
	EXPECT_EQ(coincident.GetYModulePitch(), 0);
}

TEST(PrincipalPattern, DistanceOfFarCentresDoesNotOverflow)
{
	// The squares of these differences do not fit 32 bits.
	TPrincipalPattern p({-2000000000, 0}, {2000000000, 0}, {-2000000000, 2000000000});
	// The difference itself exceeds the signed 32-bit range, and its square, 1.6e19, exceeds even
	// the signed 64-bit one.
	EXPECT_EQ(p.GetXDistance(), 4000000000.0L);
	EXPECT_EQ(p.GetYDistance(), 2000000000.0L);
}

} // namespace
} // namespace velane

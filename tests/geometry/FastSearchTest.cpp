// The locating searches and the module map take shortcuts (integer pre-tests, memory
// order, angles' sines and cosines worked out once); these tests hold them to plain
// references written from the algorithm, bit for bit.
#include "geometry/Coordinates.h"

#include "SymbolDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace velane {
namespace {

// Draws one number from 0 to 99 per pixel, row by row, so percentDark 3 darkens about three pixels
// in a hundred.
TPlaneBoolean Speckle(std::mt19937& rng, std::int32_t w, std::int32_t h, std::int32_t percentDark)
{
	TPlaneBoolean plane(w, h);
	std::uniform_int_distribution<std::int32_t> percent(0, 99);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			plane[x][y] = percent(rng) < percentDark;
	return plane;
}

// Every pixel of the rectangle, column by column, with its square root and arc tangent.
TExtended ReferenceRad(const TPlaneBoolean& plane, const TPoint& S, const TPoint& E, bool largest)
{
	const TExtended base =
		std::sqrt(static_cast<TExtended>(E.X - S.X) * (E.X - S.X) + static_cast<TExtended>(E.Y - S.Y) * (E.Y - S.Y));
	// Axis-parallel lines are answered without looking at a pixel. Y grows downwards, so an end
	// below the start gives Pi / 2. Equal points would land here too; the callers keep them out.
	if (S.X == E.X)
		return E.Y > S.Y ? Pi / 2 : -Pi / 2;
	if (S.Y == E.Y)
		return E.X > S.X ? TExtended{0} : -Pi;
	// Both start values lie outside the -Pi to Pi range of an arc tangent, so the first accepted
	// pixel replaces them. They are also the result when no pixel is accepted.
	TExtended best = largest ? -2 * Pi : 2 * Pi;
	const std::int32_t sx = E.X > S.X ? 1 : -1, sy = E.Y > S.Y ? 1 : -1;
	// Each loop leaves only after handling E's own coordinate, so E's row and column are included.
	// That needs sx and sy to point towards E.
	for (std::int32_t x = S.X;; x += sx) {
		for (std::int32_t y = S.Y;; y += sy) {
			if (plane.Contains(x, y) && plane[x][y]) {
				const TExtended d = std::sqrt(static_cast<TExtended>(x - S.X) * (x - S.X) +
											  static_cast<TExtended>(y - S.Y) * (y - S.Y));
				// For a base of (10, 10) the limit is 4.24: offset (2, 2) at 2.83 drops out, (4,
				// 2) at 4.47 counts. The start itself, at distance 0, drops out too, so Angle is
				// not called with two equal points, for which it throws.
				if (!(0.3L * base > d)) {
					TExtended theta = 0;
					const std::int32_t code = TCoordinates::Angle(S.X, S.Y, x, y, theta);
					// Up and to the left, the other directions lie between -Pi and -Pi / 2. A
					// pixel on the start's row would give Pi and win every search for the largest,
					// so it counts as -Pi.
					if (E.X < S.X && E.Y < S.Y && code == 3)
						theta = -Pi;
					if (largest ? theta > best : theta < best)
						best = theta;
				}
			}
			if (y == E.Y)
				break;
		}
		if (x == E.X)
			break;
	}
	return best;
}

TEST(FastSearch, EdgeDirectionsAreThoseOfEveryPixelMeasured)
{
	std::mt19937 rng(17);
	const TCoordinates c;
	std::uniform_int_distribution<std::int32_t> coord(-20, 140);
	for (int round = 0; round < 400; ++round) {
		// Sparse and dense planes, rectangles in all four quadrants, partly off the plane.
		const TPlaneBoolean plane = Speckle(rng, 120, 100, round % 2 ? 3 : 40);
		const TPoint S{coord(rng), coord(rng)}, E{coord(rng), coord(rng)};
		// The searches throw for a base without length, so such a draw is skipped.
		if (S == E)
			continue;
		for (bool largest : {true, false}) {
			const TExtended expected = ReferenceRad(plane, S, E, largest);
			const TExtended actual =
				largest ? c.SearchMaxRad(plane, 120, 100, S, E) : c.SearchMinRad(plane, 120, 100, S, E);
			ASSERT_EQ(actual, expected) << (largest ? "max" : "min") << " from (" << S.X << ", " << S.Y << ") to ("
										<< E.X << ", " << E.Y << ")";
		}
	}
}

TEST(FastSearch, EdgeDirectionsAlongOneRayAndAtTheNearLimit)
{
	// Dark pixels on one ray from S (equal directions by different offsets) and on the circle of 0.3 base.
	const TCoordinates c;
	for (const TPoint& E : {TPoint{60, 45}, TPoint{0, 45}, TPoint{60, 5}, TPoint{2, 1}}) {
		const TPoint S{30, 25};
		TPlaneBoolean plane(80, 60);
		for (std::int32_t k = 1; k < 12; ++k) {
			// The offsets (2, 1), (4, 2) up to (22, 11), mirrored into E's quadrant, all have the
			// same direction.
			const TPoint p{S.X + k * (E.X > S.X ? 2 : -2), S.Y + k * (E.Y > S.Y ? 1 : -1)};
			if (plane.Contains(p.X, p.Y))
				plane[p.X][p.Y] = true;
		}
		const TExtended base = std::sqrt(static_cast<TExtended>((E.X - S.X) * (E.X - S.X) + (E.Y - S.Y) * (E.Y - S.Y)));
		for (std::int32_t x = 0; x < 80; ++x)
			for (std::int32_t y = 0; y < 60; ++y) {
				const TExtended d = std::sqrt(static_cast<TExtended>((x - S.X) * (x - S.X) + (y - S.Y) * (y - S.Y)));
				// For a base of (30, 20) the limit squared is 0.09 * 1300 = 117 = 81 + 36, so
				// offset (9, 6) sits right on it and rounding decides. The band also darkens
				// pixels just inside and just outside.
				if (std::fabs(d - 0.3L * base) < 0.6L)
					plane[x][y] = true;
			}
		for (bool largest : {true, false}) {
			const TExtended actual =
				largest ? c.SearchMaxRad(plane, 80, 60, S, E) : c.SearchMinRad(plane, 80, 60, S, E);
			EXPECT_EQ(actual, ReferenceRad(plane, S, E, largest)) << E.X << ", " << E.Y;
		}
	}
}

// A locator whose pitches are those of the version 1 symbol at 3 pixels a module.
std::int32_t LocateSmallSymbol(TCoordinates& c)
{
	// The finder centres fall at 10 + 3.5 * 3 = 20.5 and 10 + 17.5 * 3 = 62.5; the whole pixels 20
	// and 62 are passed on.
	const TPlaneBoolean symbol = test::Render(test::Version1(), 3, 10, 10, 90, 90);
	return c.LocateFromCenters(symbol, 90, 90, {20, 20}, {62, 20}, {20, 62});
}

TEST(FastSearch, WindowSearchFindsTheFarthestPixelFirstMetColumnByColumn)
{
	TCoordinates c;
	// The window radius is counted in located pitches, so locating has to succeed first.
	ASSERT_EQ(LocateSmallSymbol(c), 0);
	const TExtended pitch = std::max(c.GetXModulePitch(), c.GetYModulePitch());
	std::mt19937 rng(19);
	std::uniform_int_distribution<std::int32_t> coord(-10, 90), radius(0, 5);
	for (int round = 0; round < 300; ++round) {
		const TPlaneBoolean plane = Speckle(rng, 80, 70, round % 3 == 0 ? 1 : 20);
		const TPoint R{coord(rng), coord(rng)}, M{coord(rng), coord(rng)};
		const std::int32_t k = radius(rng);
		const std::int32_t r = Round(k * pitch);
		// Starting at 0 with a strict comparison keeps out the reference pixel and lets the first
		// of equally far pixels stand. The column loop must stay outermost, or ties would go to
		// another pixel.
		TExtended best = 0;
		TPoint expected{-1, -1};
		for (std::int32_t x = M.X - r; x <= M.X + r; ++x)
			for (std::int32_t y = M.Y - r; y <= M.Y + r; ++y) {
				if (!plane.Contains(x, y) || !plane[x][y])
					continue;
				const TExtended d = std::sqrt(static_cast<TExtended>((x - R.X) * (x - R.X) + (y - R.Y) * (y - R.Y)));
				if (d > best) {
					best = d;
					expected = {x, y};
				}
			}
		const bool found = c.SearchClossAngle(plane, 80, 70, R, M, k);
		ASSERT_EQ(found, best != 0) << round;
		// A failed search leaves an earlier hit in place, so the point is compared only on
		// success.
		if (found)
			ASSERT_TRUE(c.GetClossAnglePoint() == expected)
				<< round << ": (" << c.GetClossAnglePoint().X << ", " << c.GetClossAnglePoint().Y << ") instead of ("
				<< expected.X << ", " << expected.Y << ")";
	}
}

TEST(FastSearch, WindowSearchTiesGoToTheFirstColumnThenTheFirstRow)
{
	TCoordinates c;
	ASSERT_EQ(LocateSmallSymbol(c), 0);
	// Four dark pixels at the same distance from the window's centre; the reference point is the centre.
	TPlaneBoolean plane(40, 40);
	for (const TPoint& p : {TPoint{24, 20}, TPoint{20, 24}, TPoint{16, 20}, TPoint{20, 16}})
		plane[p.X][p.Y] = true;
	ASSERT_TRUE(c.SearchClossAngle(plane, 40, 40, {20, 20}, {20, 20}, 2));
	// All four lie 4 pixels away; column 16 is scanned first, although the list above starts with
	// column 24.
	EXPECT_TRUE(c.GetClossAnglePoint() == (TPoint{16, 20}));
	plane[16][20] = false;
	ASSERT_TRUE(c.SearchClossAngle(plane, 40, 40, {20, 20}, {20, 20}, 2));
	EXPECT_TRUE(c.GetClossAnglePoint() == (TPoint{20, 16}));
	// Only the reference pixel itself is dark: nothing found, the last hit stays.
	TPlaneBoolean lone(40, 40);
	lone[20][20] = true;
	EXPECT_FALSE(c.SearchClossAngle(lone, 40, 40, {20, 20}, {20, 20}, 2));
	EXPECT_TRUE(c.GetClossAnglePoint() == (TPoint{20, 16}));
}

TEST(FastSearch, ModuleMapIsTheFormulaWithItsSinesAndCosines)
{
	std::mt19937 rng(23);
	std::uniform_int_distribution<std::int32_t> jitter(-30, 30);
	TCoordinates c;
	ASSERT_EQ(LocateSmallSymbol(c), 0);
	for (int round = 0; round < 40; ++round) {
		const TPoint A{100 + jitter(rng), 100 + jitter(rng)}, B{400 + jitter(rng), 120 + jitter(rng)},
			C{80 + jitter(rng), 390 + jitter(rng)}, D{390 + jitter(rng), 410 + jitter(rng)};
		c.SetCorners(A, B, C, D);
		const std::int32_t n = 4 * c.GetVersion() + 17;
		const TExtended N = 4 * static_cast<TExtended>(c.GetVersion() - 1) + 21;
		for (std::int32_t row = 0; row < n; ++row)
			for (std::int32_t column = 0; column < n; ++column) {
				const TExtended u = (c.GetXSideLength() / N) * (column + 0.5L);
				const TExtended w = (c.GetYSideLength() / N) * (row + 0.5L);
				// The shift grows with both coordinates: the first module gets almost none of it,
				// the last of 21 gets (20.5 / 21) squared, about 0.95 of its length.
				const TExtended s = (u / c.GetXSideLength()) * c.GetShiftLength() * (w / c.GetYSideLength());
				const std::int32_t x = Round(std::cos(c.GetXSideRadian()) * u + std::cos(c.GetYSideRadian()) * w +
											 std::cos(c.GetShiftRadian()) * s) +
									   A.X;
				const std::int32_t y = Round(std::sin(c.GetXSideRadian()) * u + std::sin(c.GetYSideRadian()) * w +
											 std::sin(c.GetShiftRadian()) * s) +
									   A.Y;
				const TPoint p = c.Navigate(column, row);
				ASSERT_TRUE(p == (TPoint{x, y})) << round << ": module " << column << ", " << row;
			}
	}
}

} // namespace
} // namespace velane

#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"
#include "reader/Rectify.h"
#include "reader/SurfaceFit.h"

#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace velane::reader {

namespace {

// Module coordinates to pixels: `module` pixels a module, the symbol's corner at (x0, y0).
THomography Upright(double module, double x0, double y0)
{
	THomography h;
	h.m = {module, 0, x0, 0, module, y0, 0, 0};
	return h;
}

} // namespace

// Whatever the bend, the three finder centres stay where the projective map puts them,
// and without one the map is that map.
TEST(SurfaceFit, BendLeavesTheFinderCentres)
{
	const THomography base = Upright(4, 20, 30);
	const std::int32_t version = 5, n = 4 * version + 17;
	const struct {
		double angle;
		std::array<double, 6> c;
	} cases[] = {
		{0.0, {}},
		{0.0, {1.5, -2, 0.5, 1, 0, 0}},
		{0.7, {-2, 0.5, 1.5, -1, 0.25, 0.5}},
		{2.4, {0, 3, -1, 0, 1, -0.5}},
	};
	const double a = 3.5, b = n - 3.5;
	for (const auto& c : cases) {
		TBentMap map(base, version);
		map.Bend(c.angle, c.c);
		for (const auto& [u, v] : {std::pair{a, a}, std::pair{b, a}, std::pair{a, b}}) {
			double x, y, bx, by;
			map.Map(u, v, x, y);
			base.Map(u, v, bx, by);
			EXPECT_NEAR(x, bx, 1e-9) << c.angle << " at " << u << "," << v;
			EXPECT_NEAR(y, by, 1e-9) << c.angle << " at " << u << "," << v;
		}
		const bool bent = c.c != std::array<double, 6>{};
		EXPECT_EQ(map.Largest() > 0.1, bent) << c.angle;
	}
}

// A bend across the row axis is the same in every row: each column of modules moves alike,
// as paper round an upright can does; across the column axis, each row alike.
TEST(SurfaceFit, BendFollowsOneDirection)
{
	const std::int32_t version = 3, n = 4 * version + 17;
	for (const bool acrossRows : {true, false}) {
		TBentMap map(Upright(5, 10, 10), version);
		map.Bend(acrossRows ? 0.0 : std::acos(0.0), {2, 1, -1, 0.5, 0.5, 0});
		for (std::int32_t k = 0; k < n; k += 3) {
			double du0, dv0;
			acrossRows ? map.Moved(k + 0.5, 0.5, du0, dv0) : map.Moved(0.5, k + 0.5, du0, dv0);
			for (std::int32_t j = 0; j < n; j += 4) {
				double du, dv;
				acrossRows ? map.Moved(k + 0.5, j + 0.5, du, dv) : map.Moved(j + 0.5, k + 0.5, du, dv);
				EXPECT_NEAR(du, du0, 1e-9) << k << "," << j;
				EXPECT_NEAR(dv, dv0, 1e-9) << k << "," << j;
			}
		}
	}
}

// On flat paper, through the map it was drawn with, no bend agrees clearly better.
TEST(SurfaceFit, FlatSymbolTakesNoBend)
{
	for (const char* file : {"v01_L_m1_alnum.txt", "v05_H_m6_mixed.txt"}) {
		SCOPED_TRACE(file);
		const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath(std::string("matrices/") + file));
		const std::int32_t s = matrix.Width(), module = 5, quiet = 4;
		const std::int32_t side = (s + 2 * quiet) * module;
		TPlaneGrey grey(side, side);
		for (std::int32_t y = 0; y < side; ++y)
			for (std::int32_t x = 0; x < side; ++x) {
				const std::int32_t u = x / module - quiet, v = y / module - quiet;
				const bool dark = u >= 0 && v >= 0 && u < s && v < s && matrix[u][v];
				grey.At(x, y) = dark ? 30 : 220;
			}
		const std::int32_t version = (s - 17) / 4;
		const THomography drawn = Upright(module, quiet * module, quiet * module);
		EXPECT_FALSE(FittedBend(grey, drawn, version, false));
		// Nor on a plane of one grey, which shows no symbol at all.
		TPlaneGrey flat(side, side);
		for (std::int32_t y = 0; y < side; ++y)
			for (std::int32_t x = 0; x < side; ++x)
				flat.At(x, y) = 128;
		EXPECT_FALSE(FittedBend(flat, drawn, version, false));
	}
}

// Pages whose rows sag by a module and a half to two at the middle, and a symbol round a
// can whose radius is 0.6 of its side: no projective map reads them, the bent one does,
// from version 2 to 12, from the reader's own finder patterns or, where its own path does
// not read them, from the centres the component found.
TEST(SurfaceFit, BentPaperReadsThroughTheBentMap)
{
	const auto rows = test::ReadManifest(test::FixturePath("curved/manifest.tsv"));
	ASSERT_FALSE(rows.empty());
	for (const auto& row : rows) {
		SCOPED_TRACE(row.at("file"));
		const ReadResult r = ReadQRCode(test::LoadFixtureBitmap("curved/" + row.at("file")));
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(test::HexOf(r.bytes), row.at("text_hex"));
		EXPECT_EQ(r.version, std::stoi(row.at("version")));
		EXPECT_NE(r.attempt.find(" bent"), std::string::npos) << r.attempt;
	}
}

} // namespace velane::reader

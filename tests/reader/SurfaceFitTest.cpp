#include "geometry/SeedModule.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"
#include "reader/Rectify.h"
#include "reader/RegionMap.h"
#include "reader/SurfaceFit.h"

#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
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

// The matrix fixture drawn flat and upright, `module` pixels a module, with a quiet zone
// of four modules; its module coordinates map to pixels as Upright(module, 4 module, 4 module).
TPlaneGrey DrawnUpright(const char* file, std::int32_t module, std::int32_t& version)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath(std::string("matrices/") + file));
	const std::int32_t s = matrix.Width(), quiet = 4;
	const std::int32_t side = (s + 2 * quiet) * module;
	TPlaneGrey grey(side, side);
	for (std::int32_t y = 0; y < side; ++y)
		for (std::int32_t x = 0; x < side; ++x) {
			const std::int32_t u = x / module - quiet, v = y / module - quiet;
			const bool dark = u >= 0 && v >= 0 && u < s && v < s && matrix[u][v];
			grey.At(x, y) = dark ? 30 : 220;
		}
	version = (s - 17) / 4;
	return grey;
}

// The matrix fixture drawn through a bent map of an upright symbol of `module` pixels a module
// with a quiet zone of four modules: each module painted by 8 x 8 points through the map.
TPlaneGrey DrawnBent(const char* file, std::int32_t module, double angle, const std::array<double, 6>& c,
					 std::int32_t& version)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath(std::string("matrices/") + file));
	const std::int32_t s = matrix.Width(), quiet = 4;
	version = (s - 17) / 4;
	const std::int32_t side = (s + 2 * quiet) * module;
	TPlaneGrey grey(side, side);
	for (std::int32_t y = 0; y < side; ++y)
		for (std::int32_t x = 0; x < side; ++x)
			grey.At(x, y) = 220;
	TBentMap bent(Upright(module, quiet * module, quiet * module), version);
	bent.Bend(angle, c);
	constexpr std::int32_t points = 8;
	for (std::int32_t v = 0; v < s; ++v)
		for (std::int32_t u = 0; u < s; ++u) {
			if (!matrix[u][v])
				continue;
			for (std::int32_t j = 0; j < points; ++j)
				for (std::int32_t i = 0; i < points; ++i) {
					double x, y;
					bent.Map(u + (i + 0.5) / points, v + (j + 0.5) / points, x, y);
					const auto px = static_cast<std::int32_t>(std::floor(x)), py = static_cast<std::int32_t>(std::floor(y));
					if (px >= 0 && py >= 0 && px < side && py < side)
						grey.At(px, py) = 30;
				}
		}
	return grey;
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
		std::int32_t version = 0;
		const TPlaneGrey grey = DrawnUpright(file, 5, version);
		const THomography drawn = Upright(5, 20, 20);
		EXPECT_FALSE(FittedBend(grey, drawn, version, false));
		// Nor on a plane of one grey, which shows no symbol at all.
		TPlaneGrey flat(grey.Width(), grey.Height());
		for (std::int32_t y = 0; y < flat.Height(); ++y)
			for (std::int32_t x = 0; x < flat.Width(); ++x)
				flat.At(x, y) = 128;
		EXPECT_FALSE(FittedBend(flat, drawn, version, false));
	}
}

// A map a module or more off in the middle of the symbol (a bend the paper does not have):
// the alignment patterns, found where it puts them, pull it back onto their own modules and,
// on the whole, onto the modules between them; where it is right already, it is left alone.
TEST(RegionMap, AlignmentPatternsCorrectTheMapRegionByRegion)
{
	for (const char* file : {"v02_M_m5_eci.txt", "v07_Q_m5_mixed.txt", "v09_H_m2_kanji.txt"}) {
		SCOPED_TRACE(file);
		std::int32_t version = 0;
		const std::int32_t module = 5;
		const TPlaneGrey grey = DrawnUpright(file, module, version);
		const THomography drawn = Upright(module, 4 * module, 4 * module);
		const std::int32_t n = 4 * version + 17;
		TBentMap wrong(drawn, version);
		wrong.Bend(0.6, {0.8, -0.6, 0, 0, 0, 0});
		// How far a map puts module (u, v)'s centre from the drawn one, in modules.
		auto off = [&](const auto& map, double u, double v) {
			double x, y, tx, ty;
			map.Map(u + 0.5, v + 0.5, x, y);
			drawn.Map(u + 0.5, v + 0.5, tx, ty);
			return std::hypot(x - tx, y - ty) / module;
		};
		auto mean = [&](const auto& map) {
			double total = 0;
			for (std::int32_t v = 0; v < n; ++v)
				for (std::int32_t u = 0; u < n; ++u)
					total += off(map, u, v);
			return total / (n * n);
		};
		const auto corrected = TRegionMap::Fitted(grey, wrong);
		ASSERT_TRUE(corrected);
		// All the alignment patterns but one at most are found.
		const TSeedModule seeds(version);
		const std::int32_t k = seeds.SeedCount;
		EXPECT_GE(corrected->Found(), std::max(k * k - 4, 1));
		for (std::int32_t a = 0; a < k; ++a)
			for (std::int32_t b = 0; b < k; ++b) {
				const bool finder = (a == 0 || a == k - 1) && (b == 0 || b == k - 1) && !(a == k - 1 && b == k - 1);
				if (finder)
					continue;
				const double u = seeds.GetSeed(a), v = seeds.GetSeed(b);
				// Where the map put it within a module of its place, the pattern is found
				// (on a raster of a third of a module) and the map moved onto it.
				if (off(wrong, u, v) < 1)
					EXPECT_LT(off(*corrected, u, v), 0.35) << u << "," << v;
			}
		EXPECT_LT(mean(*corrected), 0.6 * mean(wrong));
		EXPECT_FALSE(TRegionMap::Fitted(grey, TBentMap(drawn, version)));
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


// A symbol drawn bent by up to two modules is found bent so, from version 5 to 15: every
// module's centre within a third of a module of where it was drawn. One image's memo of fits answers each map,
// version and polarity as a fit of its own would, and the same ask again alike.
TEST(SurfaceFit, DrawnBendIsFoundOnceForEachAsk)
{
	const struct {
		const char* file;
		double angle;
		std::array<double, 6> c;
	} cases[] = {
		{"v05_H_m6_mixed.txt", 0.0, {0, 1.8, 0, 0, 0, 0}},
		{"v07_Q_m5_mixed.txt", 1.2, {0.9, -1.2, 0.4, 0.3, 0, 0}},
		// Enough data modules that the search scores a sparser share of them.
		{"v15_L_m7_kanji.txt", 0.4, {0.5, 1.6, -0.4, 0, 0, 0}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		const std::int32_t module = 6;
		std::int32_t version = 0;
		const TPlaneGrey grey = DrawnBent(c.file, module, c.angle, c.c, version);
		const THomography base = Upright(module, 4 * module, 4 * module);
		TBentMap drawn(base, version);
		drawn.Bend(c.angle, c.c);
		const auto bent = FittedBend(grey, base, version, false);
		ASSERT_TRUE(bent);
		const std::int32_t n = 4 * version + 17;
		double worst = 0;
		for (std::int32_t v = 0; v < n; ++v)
			for (std::int32_t u = 0; u < n; ++u) {
				double x, y, tx, ty;
				bent->Map(u + 0.5, v + 0.5, x, y);
				drawn.Map(u + 0.5, v + 0.5, tx, ty);
				worst = std::max(worst, std::hypot(x - tx, y - ty) / module);
			}
		EXPECT_LT(worst, 1.0 / 3);

		TBendFits fits;
		auto same = [](const std::optional<TBentMap>& a, const std::optional<TBentMap>& b) {
			return a.has_value() == b.has_value() &&
				   (!a || (a->Version() == b->Version() && a->Angle() == b->Angle() &&
						   a->Coefficients() == b->Coefficients() && a->Agreed == b->Agreed));
		};
		THomography moved = base;
		moved.m[2] += module;
		for (int round = 0; round < 2; ++round) {
			EXPECT_TRUE(same(fits.Fitted(grey, base, version, false), bent));
			EXPECT_TRUE(same(fits.Fitted(grey, base, version + 1, false), FittedBend(grey, base, version + 1, false)));
			EXPECT_TRUE(same(fits.Fitted(grey, base, version, true), FittedBend(grey, base, version, true)));
			EXPECT_TRUE(same(fits.Fitted(grey, moved, version, false), FittedBend(grey, moved, version, false)));
		}
	}
}

} // namespace velane::reader

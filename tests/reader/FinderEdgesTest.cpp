#include "reader/FinderCandidates.h"
#include "reader/FinderEdges.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"
#include "reader/Rectify.h"
#include "reader/TimingCheck.h"
#include "reader/VersionReading.h"

#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace velane::reader {

TBitmap Texture(std::int32_t w, std::int32_t h);

namespace {

struct TDrawn {
	TBitmap bitmap;
	// From module coordinates to pixels, as drawn.
	THomography modules;
	std::int32_t side = 0;
};

// The matrix drawn with its module corners (-4, -4), (s + 4, -4), (-4, s + 4), (s + 4, s + 4)
// at the given pixels, each pixel the share of 4 x 4 points in it that fall on a dark module:
// edges land between pixels, as a camera's do. Light on dark turns it over. Pixels outside
// the quiet zone are left as they are.
TDrawn DrawnOnto(TBitmap bitmap, const std::string& matrixFile, const std::array<double, 8>& corners,
				 bool lightOnDark = false)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/" + matrixFile));
	const std::int32_t s = matrix.Width();
	const std::array<double, 8> modules = {-4.0, -4.0, s + 4.0, -4.0, -4.0, s + 4.0, s + 4.0, s + 4.0};
	TDrawn out{std::move(bitmap), *THomography::FromPoints(modules, corners), s};
	const auto toModules = THomography::FromPoints(corners, modules);
	for (std::int32_t y = 0; y < out.bitmap.GetHeight(); ++y)
		for (std::int32_t x = 0; x < out.bitmap.GetWidth(); ++x) {
			double cx, cy;
			toModules->Map(x + 0.5, y + 0.5, cx, cy);
			if (!(cx >= -4 && cy >= -4 && cx <= s + 4 && cy <= s + 4))
				continue;
			std::int32_t dark = 0;
			for (std::int32_t j = 0; j < 4; ++j)
				for (std::int32_t i = 0; i < 4; ++i) {
					double mx, my;
					toModules->Map(x + (i + 0.5) / 4, y + (j + 0.5) / 4, mx, my);
					const auto c = static_cast<std::int32_t>(std::floor(mx)),
							   r = static_cast<std::int32_t>(std::floor(my));
					dark += c >= 0 && r >= 0 && c < s && r < s && matrix[c][r];
				}
			std::int32_t g = 255 - dark * 255 / 16;
			if (lightOnDark)
				g = 255 - g;
			out.bitmap.SetPixel(x, y, RGB(g, g, g));
		}
	return out;
}

TDrawn Drawn(const std::string& matrixFile, std::int32_t w, std::int32_t h, const std::array<double, 8>& corners,
			 bool lightOnDark = false)
{
	TBitmap bitmap(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			bitmap.SetPixel(x, y, lightOnDark ? RGB(0, 0, 0) : RGB(255, 255, 255));
	return DrawnOnto(std::move(bitmap), matrixFile, corners, lightOnDark);
}

// The three finder patterns of a drawn symbol as the evidence gives them: centres moved a
// little off, as found ones are, and module sizes from the drawing.
std::array<TFinderCandidate, 3> Finders(const TDrawn& d)
{
	const double a = 3.5, b = d.side - 3.5;
	const double at[3][2] = {{a, a}, {b, a}, {a, b}};
	const double off[3][2] = {{0.3, -0.2}, {-0.25, 0.3}, {0.2, 0.25}};
	std::array<TFinderCandidate, 3> out;
	for (int i = 0; i < 3; ++i) {
		double x, y, rx, ry;
		d.modules.Map(at[i][0], at[i][1], x, y);
		d.modules.Map(at[i][0] + 1, at[i][1], rx, ry);
		out[i] = {x + off[i][0], y + off[i][1], std::hypot(rx - x, ry - y), 8};
	}
	return out;
}

// How far (in modules) a map puts the module centres from where they were drawn, at worst.
double WorstError(const THomography& map, const TDrawn& d)
{
	double worst = 0;
	for (std::int32_t row = 0; row < d.side; ++row)
		for (std::int32_t column = 0; column < d.side; ++column) {
			double x, y, tx, ty, rx, ry;
			map.Map(column + 0.5, row + 0.5, x, y);
			d.modules.Map(column + 0.5, row + 0.5, tx, ty);
			d.modules.Map(column + 1.5, row + 0.5, rx, ry);
			worst = std::max(worst, std::hypot(x - tx, y - ty) / std::hypot(rx - tx, ry - ty));
		}
	return worst;
}

std::string Payload(const std::string& matrixFile)
{
	for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv")))
		if (row.at("file") == matrixFile)
			return row.at("text_hex");
	return {};
}

// A version 1 symbol photographed steeply from below: its top row of modules is half as
// wide as its bottom row.
constexpr std::array<double, 8> Steep = {95, 30, 205, 45, 25, 265, 280, 250};

// The module size along a pattern's side, not along a row: a tilted pattern is wider
// along a row by up to the square root of two.
TEST(FinderEdges, ModuleSizeAlongTheSide)
{
	const struct {
		double degrees, module;
	} cases[] = {{0, 3}, {20, 3}, {45, 2.5}, {45, 6}, {30, 8}};
	for (const auto& c : cases) {
		const double r = c.degrees * std::acos(-1.0) / 180, side = 29 * c.module;
		const double cx = 150, cy = 150, cs = std::cos(r), sn = std::sin(r);
		auto at = [&](double u, double v, double& x, double& y) {
			x = cx + (u - 0.5) * side * cs - (v - 0.5) * side * sn;
			y = cy + (u - 0.5) * side * sn + (v - 0.5) * side * cs;
		};
		std::array<double, 8> corners{};
		at(0, 0, corners[0], corners[1]);
		at(1, 0, corners[2], corners[3]);
		at(0, 1, corners[4], corners[5]);
		at(1, 1, corners[6], corners[7]);
		const TDrawn d = Drawn("v01_L_m1_alnum.txt", 300, 300, corners);
		const TPlaneGrey grey = GreyPlaneOf(PixelsOf(d.bitmap));
		const auto f = Finders(d);
		// Started from the row's larger size, as the row runs give it.
		TFinderCandidate corner = f[0];
		corner.module = c.module / std::max(std::fabs(cs), std::fabs(sn));
		EXPECT_NEAR(ModuleAlong(grey, corner, f[1].x, f[1].y, false), c.module, 0.06 * c.module)
			<< c.degrees << " degrees, module " << c.module;
	}
}

// The levels along a line, however many samples (four, two or one at a time) and wherever it
// runs, are LevelAt's at each sample exactly, turned over for light on dark; lines that end on
// the last pixel's centre of a row or a column too.
TEST(FinderEdges, LevelsAlongALineAreTheLevelsAtItsSamples)
{
	const std::int32_t w = 37, h = 23;
	const TPlaneGrey grey = GreyPlaneOf(PixelsOf(Texture(w, h)));
	const struct {
		double x, y, dx, dy, step;
		std::int32_t count;
	} cases[] = {
		{18.2, 11.7, 1, 0, 0.34, 0},
		{18.2, 11.7, 1, 0, 0.34, 1},
		{18.2, 11.7, 0.6, 0.8, 0.34, 2},
		{18.2, 11.7, -0.8, 0.6, 0.3, 3},
		{18.2, 11.7, 0.28, -0.96, 0.34, 5},
		{18.9, 11.1, -0.6, -0.8, 0.25, 10},
		{18.5, 11.5, 1, 0, 0.34, 51},
		{18.5, 11.5, 0, 1, 0.2, 54},
		// Ending (or starting) on the centre of the last column, the last row, the far corner.
		{w - 0.5 - 5, 11.3, 1, 0, 0.5, 10},
		{w - 0.5 - 5, 11.3, -1, 0, 0.5, 10},
		{w - 0.5 - 4, 9.6, -0.8, -0.6, 5.0 / 8, 8},
		{17.6, h - 0.5 - 4, 0, 1, 0.5, 8},
		{w - 0.5 - 3, h - 0.5 - 3, std::sqrt(0.5), std::sqrt(0.5), 3 * std::sqrt(2.0) / 7, 7},
		// Starting on the second row's centre; reaching just short of the last two rows.
		{5.3, 5.5, 0, 1, 0.5, 8},
		{17.6, h - 5.6, 0, -1, 0.5, 8},
	};
	for (const auto& c : cases)
		for (bool lightOnDark : {false, true}) {
			std::vector<double> level(2 * static_cast<std::size_t>(c.count) + 1, -1);
			LevelsAlong(grey, c.x, c.y, c.dx, c.dy, c.step, c.count, lightOnDark, level.data());
			for (std::int32_t i = -c.count; i <= c.count; ++i) {
				const auto v = LevelAt(grey, c.x + i * c.step * c.dx, c.y + i * c.step * c.dy);
				ASSERT_TRUE(v) << "sample " << i << " of " << c.count << " off the plane";
				EXPECT_EQ(level[static_cast<std::size_t>(i + c.count)], lightOnDark ? 255 - *v : *v)
					<< "sample " << i << " of " << c.count << " from " << c.x << ", " << c.y;
			}
		}
}

// Where there is no finder pattern, no crossings: a flat page, a texture, a pattern whose
// rings are too wide for its middle square.
TEST(FinderEdges, NoCrossingsWithoutAPattern)
{
	TBitmap flat(120, 120);
	for (std::int32_t y = 0; y < 120; ++y)
		for (std::int32_t x = 0; x < 120; ++x)
			flat.SetPixel(x, y, RGB(128, 128, 128));
	TBitmap rings(120, 120);
	for (std::int32_t y = 0; y < 120; ++y)
		for (std::int32_t x = 0; x < 120; ++x) {
			// Middle square 3 pixels (one module of 3 would be 9), rings 6 pixels each.
			const std::int32_t d = std::max(std::abs(x - 60), std::abs(y - 60));
			const bool dark = d <= 1 || (d >= 8 && d <= 13);
			rings.SetPixel(x, y, dark ? RGB(0, 0, 0) : RGB(255, 255, 255));
		}
	for (const TBitmap* bmp : {&flat, &rings}) {
		const TPlaneGrey grey = GreyPlaneOf(PixelsOf(*bmp));
		EXPECT_FALSE(CrossingsAlong(grey, 60.5, 60.5, 1, 0, 3, false));
		EXPECT_FALSE(CrossingsAlong(grey, 60.5, 60.5, 0, 1, 3, true));
	}
	const TPlaneGrey texture = GreyPlaneOf(PixelsOf(Texture(200, 200)));
	std::int32_t found = 0;
	for (std::int32_t y = 20; y < 180; y += 4)
		for (std::int32_t x = 20; x < 180; x += 4)
			found += CrossingsAlong(texture, x + 0.5, y + 0.5, 1, 0, 2, false).has_value();
	// One line across a blotch can look like a pattern now and then: 1600 places.
	EXPECT_LE(found, 40);
	// Lines across three of them at once do not fit one map.
	std::int32_t maps = 0;
	for (std::int32_t y = 20; y < 100; y += 7)
		for (std::int32_t x = 20; x < 100; x += 7) {
			const std::array<TFinderCandidate, 3> f = {TFinderCandidate{x + 0.5, y + 0.5, 2, 8},
													   TFinderCandidate{x + 60.5, y + 0.5, 2, 8},
													   TFinderCandidate{x + 0.5, y + 60.5, 2, 8}};
			maps += EdgeFittedMap(texture, f, 3, false).has_value() + EdgeFittedMap(texture, f, 3, true).has_value();
		}
	EXPECT_EQ(maps, 0);
}

// One finder pattern drawn dark on white at whole pixels a module, its centre at (cx, cy)
// (3.5 modules from a pixel's edge).
TPlaneGrey OnePattern(std::int32_t w, std::int32_t h, double cx, double cy, std::int32_t module)
{
	TBitmap bmp(w, h);
	const double left = cx - 3.5 * module, top = cy - 3.5 * module;
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x) {
			const auto u = static_cast<std::int32_t>(std::floor((x - left) / module)),
					   v = static_cast<std::int32_t>(std::floor((y - top) / module));
			const std::int32_t ring = std::max(std::abs(u - 3), std::abs(v - 3));
			const bool dark = u >= 0 && v >= 0 && u < 7 && v < 7 && ring != 2;
			bmp.SetPixel(x, y, dark ? RGB(0, 0, 0) : RGB(255, 255, 255));
		}
	return GreyPlaneOf(PixelsOf(bmp));
}

// The edges of a pattern of any size, small or far larger than a symbol's usual ones; none
// where the line's reach (seven modules either way) leaves the plane, however little, and
// none for a module size no plane could hold.
TEST(FinderEdges, CrossingsOfOnePatternAtAnySize)
{
	const struct {
		std::int32_t w, h, module;
		double cx, cy;
		bool alongRow, alongColumn;
	} cases[] = {
		{60, 60, 3, 30.5, 30.5, true, true},
		{600, 600, 40, 300, 300, true, true},
		{60, 60, 3, 23.5, 30.5, true, true},
		// 62 steps of 0.34 pixels reach past the left edge by less than a pixel.
		{60, 60, 3, 21.5, 30.5, false, true},
		{60, 60, 3, 30.5, 21.5, true, false},
	};
	for (const auto& c : cases) {
		const TPlaneGrey grey = OnePattern(c.w, c.h, c.cx, c.cy, c.module);
		for (bool alongRow : {true, false}) {
			const auto cross = CrossingsAlong(grey, c.cx, c.cy, alongRow ? 1 : 0, alongRow ? 0 : 1, c.module, false);
			ASSERT_EQ(cross.has_value(), alongRow ? c.alongRow : c.alongColumn)
				<< "module " << c.module << " at " << c.cx << ", " << c.cy << (alongRow ? " along the row" : " down");
			if (!cross)
				continue;
			const double edges[6] = {-3.5, -2.5, -1.5, 1.5, 2.5, 3.5};
			for (std::size_t k = 0; k < 6; ++k)
				EXPECT_NEAR(cross->at[k], edges[k] * c.module, 0.2) << "edge " << k << ", module " << c.module;
			EXPECT_NEAR(cross->Module(), c.module, 0.05 * c.module);
		}
		EXPECT_FALSE(CrossingsAlong(grey, c.cx, c.cy, 1, 0, 1e12, false));
		EXPECT_FALSE(CrossingsAlong(grey, c.cx, c.cy, 1, 0, std::numeric_limits<double>::infinity(), false));
		EXPECT_FALSE(CrossingsAlong(grey, c.cx, c.cy, std::nan(""), 0, c.module, false));
	}
}

// The map fitted to the three patterns' edges lands on every module, the far corner's too,
// where the affine map of the centres misses it; light on dark as well.
TEST(FinderEdges, FittedMapFollowsThePerspective)
{
	const struct {
		const char* matrix;
		std::array<double, 8> corners;
		bool lightOnDark;
		double affineAtLeast;
	} cases[] = {
		{"v01_L_m1_alnum.txt", Steep, false, 1.0},
		{"v01_L_m1_alnum.txt", Steep, true, 1.0},
		{"v01_L_m1_alnum.txt", {30, 60, 240, 20, 50, 250, 260, 270}, false, 0.5},
		{"v05_H_m6_mixed.txt", {60, 40, 300, 90, 40, 330, 310, 280}, false, 1.0},
	};
	for (const auto& c : cases) {
		const TDrawn d = Drawn(c.matrix, 340, 340, c.corners, c.lightOnDark);
		const TPlaneGrey grey = GreyPlaneOf(PixelsOf(d.bitmap));
		const auto f = Finders(d);
		const std::int32_t version = (d.side - 17) / 4;
		const auto fitted = EdgeFittedMap(grey, f, version, c.lightOnDark);
		ASSERT_TRUE(fitted) << c.matrix;
		EXPECT_LT(WorstError(*fitted, d), 0.3) << c.matrix << (c.lightOnDark ? " light on dark" : "");
		auto pixel = [](double v) { return static_cast<std::int32_t>(std::floor(v)); };
		const std::array<TPoint, 3> centres = {TPoint{pixel(f[0].x), pixel(f[0].y)},
											   TPoint{pixel(f[1].x), pixel(f[1].y)},
											   TPoint{pixel(f[2].x), pixel(f[2].y)}};
		EXPECT_GT(WorstError(AffineModuleMap(centres, version), d), c.affineAtLeast) << c.matrix;
	}
	// With the version wrong, the edges do not fit one map of its size.
	const TDrawn d = Drawn("v01_L_m1_alnum.txt", 340, 340, Steep);
	const auto wrong = EdgeFittedMap(GreyPlaneOf(PixelsOf(d.bitmap)), Finders(d), 3, false);
	EXPECT_TRUE(!wrong || WorstError(*wrong, d) > 1);
}

// From version 2 the fitted map is moved onto the alignment pattern where it puts it.
TEST(FinderEdges, AlignedMapMeetsTheAlignmentPattern)
{
	const TDrawn d = Drawn("v05_H_m6_mixed.txt", 340, 340, {60, 40, 300, 90, 40, 330, 310, 280});
	const TPlaneGrey grey = GreyPlaneOf(PixelsOf(d.bitmap));
	const auto fitted = EdgeFittedMap(grey, Finders(d), 5, false);
	ASSERT_TRUE(fitted);
	const auto aligned = AlignedMap(grey, *fitted, 5);
	ASSERT_TRUE(aligned);
	double x, y, tx, ty;
	aligned->Map(d.side - 6.5, d.side - 6.5, x, y);
	d.modules.Map(d.side - 6.5, d.side - 6.5, tx, ty);
	EXPECT_LT(std::hypot(x - tx, y - ty), 2.0);
	EXPECT_LT(WorstError(*aligned, d), 0.35);
	EXPECT_FALSE(AlignedMap(grey, *fitted, 1)); // version 1 has none
}

// The timing patterns through maps fitted for the version and its neighbours: in step all
// along for the right one only, either polarity, at a steep angle and face on.
TEST(VersionReading, TimingPatternsTellTheVersion)
{
	const struct {
		std::array<double, 8> corners;
		bool lightOnDark;
	} cases[] = {
		{{60, 40, 300, 90, 40, 330, 310, 280}, false},
		{{60, 40, 300, 90, 40, 330, 310, 280}, true},
		{{20, 20, 320, 20, 20, 320, 320, 320}, false},
	};
	for (const auto& c : cases) {
		const TDrawn d = Drawn("v05_H_m6_mixed.txt", 340, 340, c.corners, c.lightOnDark);
		const TPlaneGrey grey = GreyPlaneOf(PixelsOf(d.bitmap));
		EXPECT_GE(TimingAgreement(grey, d.modules, 5, c.lightOnDark), 0.95);
		for (std::int32_t version : {4, 5, 6}) {
			const auto map = EdgeFittedMap(grey, Finders(d), version, c.lightOnDark);
			if (version == 5) {
				ASSERT_TRUE(map);
				EXPECT_GE(TimingAgreement(grey, *map, version, c.lightOnDark), 0.95);
			} else if (map) {
				EXPECT_LE(TimingAgreement(grey, *map, version, c.lightOnDark), 0.75) << version;
			}
		}
		// Turned over, the pattern is out of step everywhere.
		EXPECT_LE(TimingAgreement(grey, d.modules, 5, !c.lightOnDark), 0.1);
	}
	const TPlaneGrey texture = GreyPlaneOf(PixelsOf(Texture(340, 340)));
	const TDrawn d = Drawn("v05_H_m6_mixed.txt", 340, 340, {20, 20, 320, 20, 20, 320, 320, 320});
	EXPECT_LE(TimingAgreement(texture, d.modules, 5, false), 0.75);
}

// A small symbol seen from low down: its modules half as tall as they are wide, so that
// fewer rows cross a finder pattern's middle square than its row runs' module size says.
// All three patterns are confirmed, and the symbol reads trying harder.
TEST(FinderEvidence, PatternsOfASymbolSeenFromLowDown)
{
	const std::string want = Payload("v01_L_m1_alnum.txt");
	ASSERT_FALSE(want.empty());
	// 29 modules with the quiet zone: 3.1 pixels wide, 1.6 high, slanted a little.
	const TDrawn d = Drawn("v01_L_m1_alnum.txt", 160, 100, {20, 20, 110, 26, 16, 66, 106, 72});
	const TPlaneGrey grey = GreyPlaneOf(PixelsOf(d.bitmap));
	const TFinderEvidence e = FindFinderEvidence(AdaptiveBinarised(grey, 8));
	EXPECT_EQ(e.dark.size(), 3u);
	for (const TFinderCandidate& f : e.dark)
		EXPECT_LT(f.columnModule, 0.7 * f.module);
	const ReadResult r = ReadQRCode(d.bitmap);
	ASSERT_TRUE(r.ok);
	EXPECT_EQ(test::HexOf(r.bytes), want);
}

// One large symbol and three small ones on a textured page: the patterns of different
// symbols make triples too, and those must not take the checks before each symbol's own.
TEST(FinderEvidence, EverySymbolOfSeveralSideBySide)
{
	// Corners turned by an angle about a centre, a side of the given pixels.
	auto turned = [](double cx, double cy, double side, double degrees) {
		const double r = degrees * std::acos(-1.0) / 180, c = std::cos(r) * side / 2, s = std::sin(r) * side / 2;
		return std::array<double, 8>{cx - c + s, cy - s - c, cx + c + s, cy + s - c,
									 cx - c - s, cy - s + c, cx + c - s, cy + s + c};
	};
	const struct {
		const char* matrix;
		double x, y, side, degrees;
	} symbols[] = {
		{"v08_L_m0_byte.txt", 620, 240, 300, 45},
		{"v01_L_m1_alnum.txt", 200, 160, 95, 25},
		{"v01_Q_m7_mixed.txt", 200, 500, 110, -15},
		{"v02_M_m5_eci.txt", 560, 590, 115, 35},
	};
	TBitmap page = Texture(900, 700);
	for (const auto& symbol : symbols)
		page =
			DrawnOnto(std::move(page), symbol.matrix, turned(symbol.x, symbol.y, symbol.side, symbol.degrees)).bitmap;
	ReaderOptions options;
	std::vector<std::string> read;
	for (const ReadResult& r : ReadQRCodes(page, options))
		if (r.ok)
			read.push_back(test::HexOf(r.bytes));
	for (const auto& symbol : symbols)
		EXPECT_TRUE(std::find(read.begin(), read.end(), Payload(symbol.matrix)) != read.end()) << symbol.matrix;
}

// A pattern whose rows the scan misses (here its outer ring broken on most of the rows
// through its middle, as a JPEG's blocks or a scratch break them) is found where the other
// two put it, in the rings crossed along both axes, and the three make the symbol.
TEST(FinderEvidence, AThirdPatternTheRowsMissed)
{
	const std::int32_t module = 4, quiet = 4;
	const TDrawn d = Drawn("v02_M_m5_eci.txt", 160, 160, {0, 0, 4.0 * (25 + 8), 0, 0, 4.0 * (25 + 8), 132, 132});
	TBitmap bmp = d.bitmap;
	// The lower-left pattern's middle spans rows (25 - 5 .. 25 - 2) of modules; all but the
	// five pixel rows around its centre lose two pixels of the ring's left side.
	const std::int32_t top = (quiet + 25 - 5) * module, bottom = (quiet + 25 - 2) * module, centre = (top + bottom) / 2;
	for (std::int32_t y = top; y < bottom; ++y)
		if (std::abs(y - centre) > 2) {
			bmp.SetPixel((quiet + 0) * module + 1, y, RGB(255, 255, 255));
			bmp.SetPixel((quiet + 0) * module + 2, y, RGB(255, 255, 255));
		}
	const TFinderEvidence e = FindFinderEvidence(AdaptiveBinarised(GreyPlaneOf(PixelsOf(bmp)), 8));
	ASSERT_FALSE(e.darkTriples.empty());
	const auto& f = e.darkTriples.front().finders;
	double x, y;
	d.modules.Map(3.5, 25 - 3.5, x, y);
	// Within half a module: the map fitted to the edges places it exactly later.
	EXPECT_NEAR(f[2].x, x, 0.5 * module);
	EXPECT_NEAR(f[2].y, y, 0.5 * module);
	EXPECT_EQ(e.darkTriples.front().version, 2);
}

// The version information through maps fitted for the version and its neighbours, from
// either copy; none where both copies are gone or there is no symbol.
TEST(VersionReading, InformationFromEitherCopy)
{
	const struct {
		const char* matrix;
		std::int32_t version;
		bool lightOnDark;
	} cases[] = {{"v07_L_m7_alnum.txt", 7, false}, {"v10_Q_m0_byte.txt", 10, false}, {"v07_H_m0_alnum.txt", 7, true}};
	const std::array<double, 8> corners = {40, 30, 400, 60, 20, 410, 390, 380};
	for (const auto& c : cases) {
		const TDrawn d = Drawn(c.matrix, 440, 440, corners, c.lightOnDark);
		// The copies painted over as paper: (u0, v0) to (u1, v1) in modules.
		const double n = d.side;
		const auto toModules = THomography::FromPoints(corners, {-4.0, -4.0, n + 4, -4.0, -4.0, n + 4, n + 4, n + 4});
		auto covered = [&](TBitmap bmp, double u0, double v0, double u1, double v1) {
			for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
				for (std::int32_t x = 0; x < bmp.GetWidth(); ++x) {
					double mu, mv;
					toModules->Map(x + 0.5, y + 0.5, mu, mv);
					if (mu >= u0 && mu < u1 && mv >= v0 && mv < v1)
						bmp.SetPixel(x, y, c.lightOnDark ? RGB(0, 0, 0) : RGB(255, 255, 255));
				}
			return bmp;
		};
		const TBitmap upperGone = covered(d.bitmap, n - 11, 0, n - 8, 6);
		const TBitmap bothGone = covered(upperGone, 0, n - 11, 6, n - 8);
		for (std::int32_t version : {c.version - 1, c.version, c.version + 1}) {
			const TPlaneGrey grey = GreyPlaneOf(PixelsOf(d.bitmap));
			const auto map = EdgeFittedMap(grey, Finders(d), version, c.lightOnDark);
			if (!map)
				continue;
			EXPECT_EQ(VersionFromInformation(grey, *map, version, c.lightOnDark), c.version)
				<< c.matrix << " " << version;
			EXPECT_EQ(VersionFromInformation(GreyPlaneOf(PixelsOf(upperGone)), *map, version, c.lightOnDark), c.version)
				<< c.matrix << " " << version;
			EXPECT_EQ(VersionFromInformation(GreyPlaneOf(PixelsOf(bothGone)), *map, version, c.lightOnDark), 0)
				<< c.matrix << " " << version;
		}
		ASSERT_TRUE(EdgeFittedMap(GreyPlaneOf(PixelsOf(d.bitmap)), Finders(d), c.version, c.lightOnDark));
	}
	const TDrawn d = Drawn("v07_L_m7_alnum.txt", 440, 440, corners);
	EXPECT_EQ(VersionFromInformation(GreyPlaneOf(PixelsOf(Texture(440, 440))), d.modules, 7, false), 0);
}

// A version 1 symbol at a steep angle: the three patterns are placed as a symbol's (their
// rows are wider than their sides) and the modules sampled through the fitted map read,
// trying harder; one attempt does not. Light on dark too.
TEST(FinderEdges, SteepVersionOneReads)
{
	const std::string want = Payload("v01_L_m1_alnum.txt");
	ASSERT_FALSE(want.empty());
	for (bool lightOnDark : {false, true}) {
		const TDrawn d = Drawn("v01_L_m1_alnum.txt", 300, 300, Steep, lightOnDark);
		ReaderOptions fast;
		fast.tryHarder = false;
		EXPECT_FALSE(ReadQRCode(d.bitmap, fast).ok);
		const ReadResult r = ReadQRCode(d.bitmap);
		ASSERT_TRUE(r.ok) << lightOnDark;
		EXPECT_EQ(test::HexOf(r.bytes), want);
		EXPECT_NE(r.attempt.find("edge-fitted"), std::string::npos) << r.attempt;
	}
}

} // namespace

} // namespace velane::reader

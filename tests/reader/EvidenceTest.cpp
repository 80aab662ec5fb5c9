#include "platform/Processor.h"
#include "reader/FineEvidence.h"
#include "reader/FinderCandidates.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"
#include "reader/Rectify.h"
#include "reader/TimingCheck.h"

#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velane::reader {

TBitmap Texture(std::int32_t w, std::int32_t h);
TPlaneGrey Binarised(const TBitmap& bmp);

// A window of a twelfth of the shorter side, within 6 to 80 pixels; the column evidence
// tests use it too.
TPlaneGrey Binarised(const TBitmap& bmp)
{
	const TPlaneGrey grey = GreyPlaneOf(PixelsOf(bmp));
	return AdaptiveBinarised(grey, std::clamp(std::min(grey.Width(), grey.Height()) / 12, 6, 80));
}

// Noise in blotches of a few pixels, as paper or fabric gives: runs of every length.
TBitmap Texture(std::int32_t w, std::int32_t h)
{
	TBitmap bmp(w, h);
	std::uint32_t state = 12345;
	std::vector<std::int32_t> cells(static_cast<std::size_t>((w / 3 + 1) * (h / 3 + 1)));
	for (auto& c : cells) {
		state = state * 1664525u + 1013904223u;
		c = static_cast<std::int32_t>(state >> 24);
	}
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x) {
			const std::int32_t g = cells[static_cast<std::size_t>((y / 3) * (w / 3 + 1) + x / 3)];
			bmp.SetPixel(x, y, RGB(g, g, g));
		}
	return bmp;
}

namespace {

// Finder patterns of either polarity, and whether three of them make a symbol of its
// version: turned by 45 degrees too, where a row across a pattern spans its diagonal.
TEST(FinderEvidence, SymbolsOfEitherPolarityAndNothingElse)
{
	const struct {
		const char* file;
		bool dark, light;
		std::int32_t version;
	} cases[] = {
		{"rotate_007deg_v02_M.png", true, false, 2}, {"perspective_3_v03_L.png", true, false, 3},
		{"rotate_045deg_v01_H.png", true, false, 1}, {"rotate_060deg_v07_L.png", true, false, 7},
		{"inverted_v02_M.png", false, true, 2},      {"none_noise.png", false, false, 0},
		{"none_two_finders.png", false, false, 0},   {"none_white.png", false, false, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		const TFinderEvidence e =
			FindFinderEvidence(Binarised(test::LoadFixtureBitmap(std::string("images/") + c.file)));
		EXPECT_EQ(e.darkSymbol, c.dark);
		EXPECT_EQ(e.lightSymbol, c.light);
		const auto& triples = c.dark ? e.darkTriples : e.lightTriples;
		if (c.version > 0 && !triples.empty())
			EXPECT_EQ(triples.front().version, c.version);
	}
	// Two finder patterns are seen as such, but make no symbol.
	const TFinderEvidence two = FindFinderEvidence(Binarised(test::LoadFixtureBitmap("images/none_two_finders.png")));
	EXPECT_GE(two.dark.size(), 2u);
	const TFinderEvidence texture = FindFinderEvidence(Binarised(Texture(640, 480)));
	EXPECT_FALSE(texture.darkSymbol || texture.lightSymbol);
}

// Small symbols, turned and softened: three patterns of two pixels a module or less make a
// symbol of its version, through centres between pixels and a module size measured across
// the turned patterns.
TEST(FinderEvidence, SmallTurnedSymbolsOfTheirVersion)
{
	const auto rows = test::ReadManifest(test::FixturePath("signal/manifest.tsv"));
	ASSERT_FALSE(rows.empty());
	for (const auto& row : rows) {
		if (row.at("kind") != "small")
			continue;
		SCOPED_TRACE(row.at("file"));
		const TFinderEvidence e = FindFinderEvidence(Binarised(test::LoadFixtureBitmap("signal/" + row.at("file"))));
		ASSERT_FALSE(e.darkTriples.empty());
		EXPECT_EQ(e.darkTriples.front().version, std::stoi(row.at("version")));
	}
}

// Blurred symbols the own path reads: where the local binarisation does not show the finder
// patterns as a triple, from the finer binarisation around the centres the component settled
// on, or, where it settled on a scene's blotches, around the one pattern the binarisation
// showed; and where lone modules fade into their neighbours, sampled against them.
TEST(FineEvidence, BlurredSymbolsReadThroughTheOwnPath)
{
	std::int32_t hidden = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("signal/manifest.tsv"))) {
		if (row.at("kind") == "small")
			continue;
		++hidden;
		SCOPED_TRACE(row.at("file"));
		const TBitmap bmp = test::LoadFixtureBitmap("signal/" + row.at("file"));
		const ReadResult r = ReadQRCode(bmp);
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(test::HexOf(r.bytes), row.at("text_hex"));
		EXPECT_EQ(r.attempt.rfind("detected v" + row.at("version"), 0), 0u) << r.attempt;
	}
	EXPECT_GT(hidden, 0);
}

// The region scaled up as bilinear sampling between the pixel centres defines it, rounded to
// the nearest level: inside, at the plane's sides (clamped to the last centre), and copied as is.
TEST(FineEvidence, ScaledRegionIsBilinearBetweenPixelCentres)
{
	const TPlaneGrey grey = GreyPlaneOf(PixelsOf(Texture(23, 17)));
	const struct {
		std::int32_t x0, y0, w, h, factor;
	} cases[] = {{0, 0, 23, 17, 2}, {5, 3, 9, 7, 2}, {14, 9, 9, 8, 3}, {4, 2, 6, 5, 1}, {0, 0, 1, 1, 4}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " x" + std::to_string(c.factor));
		const TPlaneGrey out = ScaledRegion(grey, c.x0, c.y0, c.w, c.h, c.factor);
		ASSERT_EQ(out.Width(), c.w * c.factor);
		ASSERT_EQ(out.Height(), c.h * c.factor);
		for (std::int32_t y = 0; y < out.Height(); ++y)
			for (std::int32_t x = 0; x < out.Width(); ++x) {
				const double fx = std::clamp(c.x0 + (x + 0.5) / c.factor - 0.5, 0.0, grey.Width() - 1.0);
				const double fy = std::clamp(c.y0 + (y + 0.5) / c.factor - 0.5, 0.0, grey.Height() - 1.0);
				const auto xa = static_cast<std::int32_t>(fx), ya = static_cast<std::int32_t>(fy);
				const std::int32_t xb = std::min(xa + 1, grey.Width() - 1), yb = std::min(ya + 1, grey.Height() - 1);
				const double tx = fx - xa, ty = fy - ya;
				const double v = (grey.At(xa, ya) * (1 - tx) + grey.At(xb, ya) * tx) * (1 - ty) +
								 (grey.At(xa, yb) * (1 - tx) + grey.At(xb, yb) * tx) * ty;
				ASSERT_EQ(out.At(x, y), static_cast<std::int32_t>(std::lround(v))) << x << "," << y;
			}
	}
}

// A symbol drawn upright: its timing patterns alternate for its own version through
// the map from its centres, and not where the centres are taken for another symbol's.
TEST(FinderEvidence, TimingPatternsAlternateForTheRightVersion)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/v05_M_m0_alnum.txt"));
	const std::int32_t px = 4, quiet = 4;
	const TPlaneGrey b = Binarised(test::DrawMatrix(matrix, px, quiet));
	const std::int32_t n = matrix.Width();
	auto centre = [&](std::int32_t module) { return (quiet + module) * px + px / 2; };
	const std::array<TPoint, 3> centres = {TPoint{centre(3), centre(3)}, TPoint{centre(n - 4), centre(3)},
										   TPoint{centre(3), centre(n - 4)}};
	const std::int32_t version = (n - 17) / 4;
	EXPECT_TRUE(TimingAlternates(b, AffineModuleMap(centres, version), version));
	EXPECT_TRUE(TimingAlternates(b, AffineModuleMap(centres, version), version, false, true));
	// The same centres as a version whose modules are a third smaller sample across modules.
	EXPECT_FALSE(TimingAlternates(b, AffineModuleMap(centres, version + 6), version + 6, false, true));
}

// A map whose denominator vanishes inside the symbol sends modules nowhere: sampled
// there they read light, and a redrawing of it is defined.
TEST(FinderEvidence, AMapThatSendsModulesToInfinity)
{
	THomography map;
	map.m = {4, 0, 10, 0, 4, 10, -0.1, 0}; // w = 1 - x / 10: infinite at module column 10
	TPlaneGrey dark(100, 100);             // every pixel dark
	// Every timing module lands off the image or nowhere and reads light: no alternation.
	EXPECT_FALSE(TimingAlternates(dark, map, 2));
	TPlaneGrey grey(100, 100);
	const auto redrawn = Redrawn(grey, map, 2);
	ASSERT_TRUE(redrawn.has_value());
	EXPECT_EQ(redrawn->grey.At(redrawn->grey.Width() / 2, redrawn->grey.Height() / 2), 255);
}

} // namespace
} // namespace velane::reader

namespace velane {
namespace {

// Where nothing suggests a symbol, trying harder ends with the component's own attempt;
// where something does, the further attempts run.
TEST(TryHarder, EndsWhereNothingSuggestsASymbol)
{
	for (const char* file : {"none_white.png", "none_black.png", "hostile_checker_3px.png", "none_two_finders.png"}) {
		SCOPED_TRACE(file);
		const ReadResult r = ReadQRCode(test::LoadFixtureBitmap(std::string("images/") + file));
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.attempts, 1);
	}
	EXPECT_EQ(ReadQRCode(reader::Texture(640, 480)).attempts, 1);
	const ReadResult gradient = ReadQRCode(test::LoadFixtureBitmap("images/gradient_3_v04_Q.png"));
	EXPECT_TRUE(gradient.ok);
	EXPECT_GT(gradient.attempts, 1);
}

} // namespace
} // namespace velane

namespace velane::reader {

// The local binarisation against its definition, a pixel dark when 4 grey levels above it
// still lie below the mean of the window clipped to the image: images narrower and wider
// than the window, so that the sides and the whole windows between them are both taken.
TEST(LocalBinarisation, MatchesTheWindowMeanEverywhere)
{
	// Also one whole window a row (8 = 2 * 3 + 2), whole runs around the vector blocks of 8 and 32
	// pixels, and rows where whole windows leave fewer than 32 pixels or a few over.
	const std::int32_t sizes[][3] = {{1, 1, 1},  {5, 3, 6},    {13, 9, 6},   {14, 14, 6}, {40, 7, 3},
									 {7, 40, 3}, {8, 5, 3},    {61, 45, 10}, {41, 6, 4},  {44, 9, 4},
									 {97, 4, 1}, {200, 3, 2},  {73, 30, 20}, {137, 21, 9}, {150, 12, 20}, {40, 12, 26},
									 // The sides' steps of 8 running on into the whole windows, or just not.
									 {14, 5, 5}, {13, 5, 5}, {24, 5, 5}, {60, 4, 5}, {71, 6, 7}, {12, 4, 5}};
	for (const auto& [w, h, radius] : sizes) {
		const TPlaneGrey grey = GreyPlaneOf(PixelsOf(Texture(w, h)));
		const TPlaneGrey out = AdaptiveBinarised(grey, radius);
		ASSERT_EQ(out.Width(), w);
		ASSERT_EQ(out.Height(), h);
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x) {
				std::int64_t total = 0, area = 0;
				for (std::int32_t j = std::max(y - radius, 0); j <= std::min(y + radius, h - 1); ++j)
					for (std::int32_t i = std::max(x - radius, 0); i <= std::min(x + radius, w - 1); ++i) {
						total += grey.At(i, j);
						++area;
					}
				const bool dark = (grey.At(x, y) + 4) * area < total;
				ASSERT_EQ(out.At(x, y), dark ? 0 : 255)
					<< w << "x" << h << " radius " << radius << " at " << x << "," << y;
			}
	}
}

// Windows so large that (grey + 4) times their area passes 32 bits: bright pixels on a plane
// whose windows near the middle are nearly the whole image, checked on a few rows against sums taken
// column by column.
TEST(LocalBinarisation, WindowsBeyondThirtyTwoBitsKeepTheirMeans)
{
	const std::int32_t w = 4100, h = 4100, radius = 2048;
	TPlaneGrey grey;
	grey.SetSizeForOverwrite(w, h);
	std::uint32_t state = 99;
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x) {
			state = state * 1664525u + 1013904223u;
			grey.Row(y)[x] = static_cast<std::uint8_t>(240 + (state >> 28));
		}
	const TPlaneGrey out = AdaptiveBinarised(grey, radius);
	for (std::int32_t y : {0, 1000, 2050, h - 1}) {
		const std::int32_t y0 = std::max(y - radius, 0), y1 = std::min(y + radius, h - 1);
		std::vector<std::int64_t> column(static_cast<std::size_t>(w), 0);
		for (std::int32_t j = y0; j <= y1; ++j)
			for (std::int32_t x = 0; x < w; ++x)
				column[static_cast<std::size_t>(x)] += grey.Row(j)[x];
		std::int32_t wrong = 0;
		for (std::int32_t x = 0; x < w; ++x) {
			std::int64_t total = 0;
			const std::int32_t x0 = std::max(x - radius, 0), x1 = std::min(x + radius, w - 1);
			for (std::int32_t i = x0; i <= x1; ++i)
				total += column[static_cast<std::size_t>(i)];
			const std::int64_t area = std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1);
			const bool dark = (grey.At(x, y) + 4) * area < total;
			wrong += out.At(x, y) != (dark ? 0 : 255);
		}
		EXPECT_EQ(wrong, 0) << "row " << y;
	}
}

} // namespace velane::reader

namespace velane::reader {

// The finder centre refined to the middle of the dark square it lies in: the square's centroid
// when its area fits the module size, the point as given when the fill runs past the square's
// size (into a ring or a dark field), finds too little, or starts on a light pixel.
TEST(CentreRefinement, CentroidOfTheDarkSquareOrThePointAsGiven)
{
	struct Case {
		std::int32_t x0, y0, w, h; // the dark rectangle
		TPoint start;
		double module;
		bool refined;
	};
	const Case cases[] = {
		{10, 20, 9, 9, {14, 24}, 3, true},    // a centre square of 3 x 3 modules
		{5, 7, 61, 61, {30, 30}, 20, true},   // a large one: thousands of pixels seen
		{0, 0, 120, 100, {50, 50}, 3, false}, // a dark field: past the square's size
		{10, 10, 3, 3, {11, 11}, 3, false},   // too small for the module
		{10, 10, 9, 9, {30, 30}, 3, false},   // on a light pixel
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " module " + std::to_string(c.module));
		TPlaneGrey plane(120, 100);
		for (std::int32_t y = 0; y < 100; ++y)
			for (std::int32_t x = 0; x < 120; ++x)
				plane.At(x, y) = x >= c.x0 && x < c.x0 + c.w && y >= c.y0 && y < c.y0 + c.h ? 0 : 255;
		const auto [x, y] = RefinedCentre(plane, c.start, c.module);
		if (c.refined) {
			EXPECT_DOUBLE_EQ(x, c.x0 + c.w / 2.0);
			EXPECT_DOUBLE_EQ(y, c.y0 + c.h / 2.0);
		} else {
			EXPECT_DOUBLE_EQ(x, c.start.X + 0.5);
			EXPECT_DOUBLE_EQ(y, c.start.Y + 0.5);
		}
	}
}

} // namespace velane::reader

namespace velane::reader {

// The run starts of a row against their definition, on widths around the blocks of 8 and 64 pixels,
// with changes of every density and values other than 0 and 255 (a change in any bit counts).
TEST(RunStarts, EveryChangeOfARowInOrder)
{
	std::uint32_t state = 5;
	auto next = [&state] {
		state = state * 1664525u + 1013904223u;
		return state >> 8;
	};
	std::vector<std::int32_t> starts;
	for (std::int32_t w : {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 66, 72, 128, 129, 130, 200})
		for (std::uint32_t changeShare : {0u, 3u, 50u, 100u})
			for (bool anyValue : {false, true}) {
				std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
				std::uint8_t v = 255;
				for (auto& p : row) {
					if (next() % 100 < changeShare)
						v = anyValue ? static_cast<std::uint8_t>(v ^ (1u << (next() % 8)))
									 : static_cast<std::uint8_t>(~v);
					p = v;
				}
				std::vector<std::int32_t> expected;
				for (std::int32_t x = 0; x < w; ++x)
					if (x == 0 || row[static_cast<std::size_t>(x)] != row[static_cast<std::size_t>(x - 1)])
						expected.push_back(x);
				expected.push_back(w);
				// One more than needed, to show that nothing is written past the count.
				starts.assign(static_cast<std::size_t>(w) + 2, -1);
				const std::size_t n = RunStarts(row.data(), w, starts.data());
				EXPECT_EQ(starts[static_cast<std::size_t>(w) + 1], -1);
				starts.resize(n);
				EXPECT_EQ(starts, expected)
					<< "width " << w << " changes " << changeShare << "% any value " << anyValue;
			}
}

// The windows sifted eight at a time keep every one the proportion test takes: random runs of
// every length up to twice a pattern's, and windows on each bound of the sieve (an outer run of
// 0.3 or 1.7 modules, the middle of 1.5 or 4.5), where the rounding of the test decides.
TEST(WindowSieve, KeepsEveryProportionedWindow)
{
	std::uint32_t state = 11;
	auto next = [&state](std::uint32_t below) {
		state = state * 1664525u + 1013904223u;
		return static_cast<std::int32_t>((state >> 8) % below);
	};
	std::vector<std::vector<std::int32_t>> rows;
	for (int n = 0; n < 20000; ++n) {
		std::vector<std::int32_t> runs(12);
		const std::uint32_t longest = 1 + static_cast<std::uint32_t>(next(60));
		for (auto& r : runs)
			r = 1 + next(longest);
		rows.push_back(runs);
	}
	// Totals of 70 and 140 pixels: modules of 10 and 20, runs exactly on the bounds, and one off.
	for (std::int32_t scale : {1, 2})
		for (const auto& window : std::vector<std::array<std::int32_t, 5>>{{3, 17, 30, 10, 10},
																			{17, 3, 30, 10, 10},
																			{10, 10, 15, 18, 17},
																			{10, 13, 45, 1, 1},
																			{4, 16, 31, 9, 10},
																			{2, 18, 30, 10, 10}}) {
			std::vector<std::int32_t> runs;
			for (std::int32_t lead = 0; lead < 7; ++lead) {
				runs.assign(static_cast<std::size_t>(lead), 5);
				for (std::int32_t r : window)
					runs.push_back(r * scale);
				runs.resize(12, 7);
				rows.push_back(runs);
			}
		}
	std::int32_t taken = 0, left = 0;
	for (const auto& runs : rows) {
		std::array<std::int32_t, 13> starts{};
		for (std::size_t i = 0; i < runs.size(); ++i)
			starts[i + 1] = starts[i] + runs[i];
		const std::uint32_t maybe = WindowsThatMayBeProportioned(starts.data());
		EXPECT_EQ(maybe & ~0xFFu, 0u);
		for (std::size_t i = 0; i < 8; ++i) {
			const bool proportioned = RunsProportioned(runs.data() + i, starts[i + 5] - starts[i]);
			taken += proportioned;
			left += !(maybe >> i & 1u);
			if (proportioned)
				EXPECT_TRUE(maybe >> i & 1u) << "runs from " << runs[i] << ", " << runs[i + 1] << ", "
											 << runs[i + 2] << ", " << runs[i + 3] << ", " << runs[i + 4];
		}
	}
	// Both sides are met: windows that pass, and (where the sieve runs) many that are sifted out.
	EXPECT_GT(taken, 1000);
#if VELANE_X86_KERNELS
	if (HasAvx2())
		EXPECT_GT(left, 10000);
#endif
}

// The alignment pattern found where it is, though the finder centres put it a module or two
// off: with a quiet zone and with none (the search then reaches past the image's edge), at
// several module sizes; the map then takes its module centre to the pattern's pixel centre.
TEST(AlignmentSearch, FindsThePatternNearWhereTheCentresPutIt)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/v05_M_m0_alnum.txt"));
	const std::int32_t n = matrix.Width();
	const struct {
		std::int32_t px, quiet;
		double offX, offY; // how far off, in modules, the lower-left centre is given
	} cases[] = {{4, 4, 0, 0}, {4, 0, 0, 0}, {3, 0, 1, 0}, {6, 4, -1.5, 1}, {5, 0, 0, -2}, {2, 1, 1, 1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.px) + " px quiet " + std::to_string(c.quiet) + " off " + std::to_string(c.offX) +
					 "," + std::to_string(c.offY));
		const TPlaneGrey grey = GreyPlaneOf(PixelsOf(test::DrawMatrix(matrix, c.px, c.quiet)));
		auto at = [&](double module) { return (c.quiet + module) * c.px; };
		const auto map = ModuleMap(grey, at(3.5), at(3.5), at(n - 3.5), at(3.5), at(3.5) + c.offX * c.px,
								   at(n - 3.5) + c.offY * c.px, (n - 17) / 4);
		ASSERT_TRUE(map.has_value());
		double x, y;
		map->Map(n - 6.5, n - 6.5, x, y);
		EXPECT_NEAR(x, at(n - 6.5), 0.5 * c.px);
		EXPECT_NEAR(y, at(n - 6.5), 0.5 * c.px);
	}
}

// A faint pattern (grey levels 110 and 140) is still found where a white speck and a darker
// smudge (80) lie within the search's reach: the reach's lightest and darkest pixels alone
// would make a contrast the pattern does not stand out from, the local contrast it is
// measured against does not. Where the pattern is erased, nothing is found and the map stays
// where the finder centres put it.
TEST(AlignmentSearch, AFaintPatternAmongSpecksAndNoneWhereErased)
{
	const TPlaneBoolean matrix = test::LoadMatrixFile(test::FixturePath("matrices/v05_M_m0_alnum.txt"));
	const std::int32_t n = matrix.Width(), px = 4, quiet = 4;
	auto at = [&](double module) { return (quiet + module) * px; };
	const double offX = 1, offY = -1; // the lower-left centre given this far off, in modules
	for (const bool erased : {false, true}) {
		SCOPED_TRACE(erased ? "erased" : "faint among specks");
		TPlaneGrey grey = GreyPlaneOf(PixelsOf(test::DrawMatrix(matrix, px, quiet)));
		for (std::int32_t y = 0; y < grey.Height(); ++y)
			for (std::int32_t x = 0; x < grey.Width(); ++x)
				grey.At(x, y) = static_cast<std::uint8_t>(grey.At(x, y) > 127 ? 140 : 110);
		// Single pixels three and four modules from the pattern's centre, inside the reach.
		const auto c = static_cast<std::int32_t>(at(n - 6.5));
		grey.At(c - 3 * px, c) = 255;
		grey.At(c, c - 4 * px) = 80;
		if (erased)
			for (std::int32_t y = c - 3 * px; y < c + 3 * px; ++y)
				for (std::int32_t x = c - 3 * px; x < c + 3 * px; ++x)
					grey.At(x, y) = 140;
		const auto map = ModuleMap(grey, at(3.5), at(3.5), at(n - 3.5), at(3.5), at(3.5) + offX * px,
								   at(n - 3.5) + offY * px, (n - 17) / 4);
		ASSERT_TRUE(map.has_value());
		double x, y;
		map->Map(n - 6.5, n - 6.5, x, y);
		// Without the pattern the map's fourth point is the corner the three centres put,
		// so the pattern's module lands about a module off.
		EXPECT_EQ(std::hypot(x - at(n - 6.5), y - at(n - 6.5)) < 0.5 * px, !erased) << x << "," << y;
	}
}

} // namespace velane::reader

namespace velane::reader {

// A symbol is redrawn at 6 pixels a module, or at fewer (not under 3) where that would give
// the redrawing more pixels than the image has; the way back to the image's pixels follows.
// A redrawing that would be larger than the image even at 3 is not asked for.
TEST(Redrawing, NoLargerThanTheImageWithinThreeToSixPixelsAModule)
{
	const struct {
		std::int32_t side, version, modulePixels;
		bool fits;
	} cases[] = {{1000, 2, 6, true}, {150, 2, 4, true},  {100, 2, 3, true},
				 {98, 2, 3, false},  {60, 10, 3, false}, {350, 10, 5, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.side) + " px, version " + std::to_string(c.version));
		const TPlaneGrey grey(c.side, c.side);
		EXPECT_EQ(RedrawingFits(grey, c.version), c.fits);
		THomography map; // modules to pixels: 2 pixels a module from (10, 10)
		map.m = {2, 0, 10, 0, 2, 10, 0, 0};
		const auto redrawn = Redrawn(grey, map, c.version);
		ASSERT_TRUE(redrawn.has_value());
		EXPECT_EQ(redrawn->modulePixels, c.modulePixels);
		const std::int32_t n = 4 * c.version + 17;
		EXPECT_EQ(redrawn->grey.Width(), (n + 2 * redrawn->quietModules) * c.modulePixels);
		// The centre of module (3, 3) in the redrawing goes back to where the map puts it.
		const double at = (redrawn->quietModules + 3.5) * c.modulePixels;
		double x, y;
		redrawn->back.Map(at, at, x, y);
		EXPECT_NEAR(x, 10 + 2 * 3.5, 1e-6);
		EXPECT_NEAR(y, 10 + 2 * 3.5, 1e-6);
	}
}

} // namespace velane::reader

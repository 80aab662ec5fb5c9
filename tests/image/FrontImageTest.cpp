/*
 * Checks the way from colours to a plane of dark flags. load turns each colour into a grey level,
 * takes a threshold from the middle row through Avg, and marks a pixel dark when its grey plus
 * Resolver is below that threshold. The results stay in GrayPlane, Threshold and BitPlane, the
 * last sharing its storage with the returned plane. Resolver must therefore be set before load,
 * and a later load must not disturb a plane returned earlier.
 */
#include "image/FrontImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace velane {
namespace {

// A colour with the same value in all three bytes has that grey level.
constexpr std::int32_t Grey(std::int32_t g)
{
	// The channel weights 30, 59 and 11 add up to 100, so equal bytes come back as exactly g.
	return g | (g << 8) | (g << 16);
}

TPlaneInteger ColourPlane(std::int32_t w, std::int32_t h, std::int32_t colour)
{
	TPlaneInteger plane(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			plane[x][y] = colour;
	return plane;
}

TEST(FrontImage, GreyLevelWeighsTheHighByteMost)
{
	struct Case {
		std::uint32_t colour;
		std::int32_t grey;
	};
	// The weighted sum is divided as an integer and loses its fraction: 30 * 255 = 7650 gives 76,
	// not 77.
	const Case cases[] = {
		{0x00FFFFFFu, 255}, {0x00000000u, 0},   {0x000000FFu, 28}, // red, in the low byte
		{0x0000FF00u, 150},                                        // green
		{0x00FF0000u, 76},                                         // blue, in the high byte
		{0x00123456u, 45},                                         // (30 * 0x12 + 59 * 0x34 + 11 * 0x56) div 100
		{0x00010101u, 1},   {0xFF000000u, 0},                      // the top byte never counts
		{0xAB00FF00u, 150}, {0xFFFFFFFFu, 255}, {0x80FF0000u, 76},
	};
	TPlaneInteger colours(static_cast<std::int32_t>(std::size(cases)), 1);
	// One pixel per case in a single row, so the case index is also the x coordinate.
	for (std::size_t i = 0; i < std::size(cases); ++i)
		colours[static_cast<std::int32_t>(i)][0] = static_cast<std::int32_t>(cases[i].colour);
	TFrontImage image;
	image.load(colours, colours.Width(), 1);
	ASSERT_EQ(image.GrayPlane.Width(), colours.Width());
	for (std::size_t i = 0; i < std::size(cases); ++i)
		EXPECT_EQ(image.GrayPlane[static_cast<std::int32_t>(i)][0], cases[i].grey) << std::hex << cases[i].colour;
}

TEST(FrontImage, ThresholdAndDarkPixels)
{
	struct Case {
		const char* what;
		std::vector<std::int32_t> row; // grey levels of a one-row image
		std::int32_t resolver;
		std::int32_t threshold;
		std::vector<bool> dark;
	};
	// The row sum is divided by width - 1, not width, so 100 white pixels give 25500 div 99 = 257,
	// above the highest grey level. They stay light because 255 + 7 = 262 is not below 257.
	const std::vector<std::int32_t> white(100, 255);
	const std::vector<std::int32_t> black(4, 0);
	const Case cases[] = {
		{"first of three", {0, 255, 255}, 7, 255, {true, false, false}},
		{"all white", white, 7, 257, std::vector<bool>(100, false)},
		{"all black", black, 7, 0, std::vector<bool>(4, false)},
		{"all black, negative resolver", black, -10, 0, std::vector<bool>(4, true)},
		// 10 + 20 + 30 + 40 = 100, div 3 = 33: 26 + 7 equals it and is light, 25 + 7 is below.
		{"equal is light", {10, 20, 30, 40}, 7, 33, {true, true, false, false}},
		{"boundary pair", {25, 26, 30, 19}, 7, 33, {true, false, false, true}},
		{"resolver zero", {10, 20, 30, 40}, 0, 33, {true, true, true, false}},
		{"large resolver", {10, 20, 30, 40}, -128, 33, {true, true, true, true}},
		{"remainder truncates", {0, 0, 5}, 0, 2, {true, true, false}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const auto w = static_cast<std::int32_t>(c.row.size());
		TPlaneInteger colours(w, 1);
		for (std::int32_t x = 0; x < w; ++x)
			colours[x][0] = Grey(c.row[static_cast<std::size_t>(x)]);
		TFrontImage image;
		// Set before load, which applies it while building the dark flags. A negative value widens
		// the dark range: with -10 even black passes the test against threshold 0, since -10 < 0.
		image.Resolver = c.resolver;
		const TPlaneBoolean bits = image.load(colours, w, 1);
		EXPECT_EQ(image.Threshold, c.threshold);
		EXPECT_EQ(image.Avg(image.GrayPlane, w, 1), c.threshold);
		ASSERT_EQ(bits.Width(), w);
		ASSERT_EQ(bits.Height(), 1);
		for (std::int32_t x = 0; x < w; ++x)
			EXPECT_EQ(bits[x][0], c.dark[static_cast<std::size_t>(x)]) << x;
		// The caller gets the same storage as the member, not a copy.
		EXPECT_TRUE(bits.SharesWith(image.BitPlane));
	}
}

TEST(FrontImage, OnlyTheMiddleRowSetsTheThreshold)
{
	// A fixed seed repeats the same grey levels on every run, so a failure can be reproduced.
	std::mt19937 random(99);
	for (std::int32_t h : {1, 2, 3, 4, 7}) {
		SCOPED_TRACE(h);
		const std::int32_t w = 9;
		// Integer division picks the lower of the two central rows for even heights: row 1 of 2,
		// row 2 of 4.
		const std::int32_t middle = h / 2;
		TPlaneInteger colours(w, h);
		for (std::int32_t x = 0; x < w; ++x)
			colours[x][middle] = Grey(20 * x); // 0 + 20 + ... + 160 = 720, div 8 = 90
		for (int trial = 0; trial < 5; ++trial) {
			for (std::int32_t y = 0; y < h; ++y)
				if (y != middle)
					for (std::int32_t x = 0; x < w; ++x)
						colours[x][y] = Grey(static_cast<std::int32_t>(random() % 256));
			TFrontImage image;
			const TPlaneBoolean bits = image.load(colours, w, h);
			ASSERT_EQ(image.Threshold, 90);
			// The threshold from the middle row applies to all rows. In the middle row itself x =
			// 4 is the last dark pixel: 80 + 7 = 87 is below 90, while 100 + 7 is not.
			for (std::int32_t y = 0; y < h; ++y)
				for (std::int32_t x = 0; x < w; ++x)
					EXPECT_EQ(bits[x][y], image.GrayPlane[x][y] + 7 < 90) << x << ", " << y;
		}
	}
}

TEST(FrontImage, ReadsOnlyTheRequestedPartOfALargerColourPlane)
{
	// 6 x 4 colours of which a 3 x 3 image is taken; the rest is black and must not be read.
	TPlaneInteger colours = ColourPlane(6, 4, 0);
	// Written row by row for reading, while the planes are indexed [x][y], so the copy below swaps
	// the indices.
	const std::int32_t greys[3][3] = {{200, 0, 200}, {100, 200, 0}, {0, 0, 200}}; // [y][x]
	for (std::int32_t y = 0; y < 3; ++y)
		for (std::int32_t x = 0; x < 3; ++x)
			colours[x][y] = Grey(greys[y][x]);
	TFrontImage image;
	const TPlaneBoolean bits = image.load(colours, 3, 3);
	EXPECT_EQ(image.Width, 3);
	EXPECT_EQ(image.Height, 3);
	// Using the plane's own size would show here: with 6 x 4 the middle row would be row 2 and the
	// divisor 5, giving 200 div 5 = 40.
	EXPECT_EQ(image.Threshold, 150); // row 1: 300 div 2
	for (std::int32_t y = 0; y < 3; ++y)
		for (std::int32_t x = 0; x < 3; ++x) {
			EXPECT_EQ(image.GrayPlane[x][y], greys[y][x]);
			EXPECT_EQ(bits[x][y], greys[y][x] + 7 < 150) << x << ", " << y;
		}
}

TEST(FrontImage, PlanesWithoutAThresholdGetZero)
{
	struct Case {
		std::int32_t w, h;
	};
	// Width 1 would make the divisor width - 1 zero, and a width or height of 0 leaves no middle
	// row to sum.
	for (const Case& c : {Case{0, 0}, Case{0, 5}, Case{1, 1}, Case{1, 6}, Case{5, 0}}) {
		SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
		TFrontImage image;
		// A value left over from before, so the check shows that load writes 0 rather than leaving
		// the field alone.
		image.Threshold = 123;
		const TPlaneBoolean bits = image.load(ColourPlane(c.w, c.h, 0), c.w, c.h);
		EXPECT_EQ(image.Threshold, 0);
		EXPECT_EQ(bits.Width(), c.w);
		EXPECT_EQ(bits.Height(), c.h);
		// Black pixels stay light at threshold 0, because 0 + 7 is not below 0.
		for (std::int32_t y = 0; y < c.h; ++y)
			for (std::int32_t x = 0; x < c.w; ++x)
				EXPECT_FALSE(bits[x][y]);
	}
	TFrontImage image;
	EXPECT_EQ(image.Avg(TPlaneInteger(1, 3), 1, 3), 0);
	EXPECT_EQ(image.Avg(TPlaneInteger(4, 0), 4, 0), 0);
	// A size larger than the plane reads nothing outside it.
	EXPECT_EQ(image.Avg(TPlaneInteger(4, 1), 4, 3), 0);
}

TEST(FrontImage, APlaneOfOneLoadSurvivesTheNext)
{
	TFrontImage image;
	TPlaneInteger colours(4, 3);
	for (std::int32_t y = 0; y < 3; ++y)
		for (std::int32_t x = 0; x < 4; ++x)
			colours[x][y] = Grey((x + y) % 2 ? 255 : 0);
	const TPlaneBoolean first = image.load(colours, 4, 3);
	// The values are copied out, since a second handle to the plane could change along with it.
	std::vector<bool> before;
	for (std::int32_t y = 0; y < 3; ++y)
		for (std::int32_t x = 0; x < 4; ++x)
			before.push_back(first[x][y]);
	// Half of the 12 pixels are dark. The middle row sums to 510, so the threshold is 510 div 3 =
	// 170 for this pattern and for its opposite, and each pixel must flip.
	ASSERT_EQ(std::count(before.begin(), before.end(), true), 6);

	// Same size, opposite pixels: a plane reused in place would show it.
	for (std::int32_t y = 0; y < 3; ++y)
		for (std::int32_t x = 0; x < 4; ++x)
			colours[x][y] = Grey((x + y) % 2 ? 0 : 255);
	const TPlaneBoolean next = image.load(colours, 4, 3);

	EXPECT_FALSE(first.SharesWith(next));
	ASSERT_EQ(first.Width(), 4);
	ASSERT_EQ(first.Height(), 3);
	// Counts in the same row by row order in which the values were stored.
	std::size_t i = 0;
	for (std::int32_t y = 0; y < 3; ++y)
		for (std::int32_t x = 0; x < 4; ++x, ++i) {
			EXPECT_EQ(first[x][y], before[i]) << x << ", " << y;
			EXPECT_NE(next[x][y], before[i]) << x << ", " << y;
		}
}

TEST(FrontImage, StartsWithResolverSeven)
{
	TFrontImage image;
	EXPECT_EQ(image.Resolver, 7);
	// Both planes are empty until the first load.
	EXPECT_TRUE(image.BitPlane.Empty());
	EXPECT_TRUE(image.GrayPlane.Empty());
}

} // namespace
} // namespace velane

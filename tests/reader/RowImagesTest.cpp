// The scaled and framed images of trying harder reach the component a row at a time, never as
// whole copies: the rows must be those of the copies, the component's bits and answer those it
// gives on the whole copy, and a symbol too small for the caller's image must still read.
#include "component/Velane.h"
#include "reader/ImageOps.h"
#include "reader/Rescaling.h"
#include "reader/Search.h"
#include "reader/SearchImages.h"

#include "geometry/SymbolDrawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velane {
namespace {

using reader::TPlaneGrey;

// Grey levels that vary along both axes and between neighbours.
TPlaneGrey Texture(std::int32_t w, std::int32_t h)
{
	TPlaneGrey g(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			g[x][y] = static_cast<std::uint8_t>((x * 37 + y * 11 + (x * y) % 23) % 256);
	return g;
}

// A version 2 symbol drawn at `size` pixels a module (quiet zone of four, `shift` pixels more on the
// left) and halved by 2 x 2 box means: modules of size / 2 pixels, blended where they straddle.
TPlaneGrey HalvedSymbol(std::int32_t size, std::int32_t shift)
{
	const std::int32_t side = 33 * size + shift;
	const TPlaneBoolean modules = test::Render(test::Version2(), size, 4 * size + shift, 4 * size, side, side);
	TPlaneGrey g(side / 2, side / 2);
	for (std::int32_t y = 0; y < g.Height(); ++y)
		for (std::int32_t x = 0; x < g.Width(); ++x) {
			std::int32_t sum = 0;
			for (std::int32_t dy = 0; dy < 2; ++dy)
				for (std::int32_t dx = 0; dx < 2; ++dx)
					sum += modules[2 * x + dx][2 * y + dy] ? 30 : 220;
			g[x][y] = static_cast<std::uint8_t>(sum / 4);
		}
	return g;
}

// Every row the rows give, as a plane.
template <class Rows>
TPlaneGrey Gathered(std::int32_t w, std::int32_t h, Rows rows)
{
	TPlaneGrey out(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		rows(y, out.Row(y));
	return out;
}

void ExpectSamePlane(const TPlaneGrey& a, const TPlaneGrey& b, const std::string& what)
{
	ASSERT_EQ(a.Width(), b.Width()) << what;
	ASSERT_EQ(a.Height(), b.Height()) << what;
	for (std::int32_t y = 0; y < a.Height(); ++y)
		for (std::int32_t x = 0; x < a.Width(); ++x)
			ASSERT_EQ(a[x][y], b[x][y]) << what << " at " << x << "," << y;
}

TEST(RowImages, RowsAreThoseOfTheWholeCopies)
{
	struct TCase {
		std::int32_t w, h;
	};
	for (const TCase c : {TCase{1, 1}, TCase{2, 1}, TCase{1, 5}, TCase{7, 3}, TCase{40, 31}}) {
		const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
		const TPlaneGrey grey = Texture(c.w, c.h);
		// Colours of different channels, so that the upscaling's blend of each channel matters.
		std::vector<std::uint8_t> rgb;
		for (std::int32_t y = 0; y < c.h; ++y)
			for (std::int32_t x = 0; x < c.w; ++x)
				rgb.insert(rgb.end(), {grey[x][y], static_cast<std::uint8_t>(255 - grey[x][y]),
									   static_cast<std::uint8_t>(grey[x][y] / 3 + 40)});
		const TPixelBuffer pixels{rgb.data(), c.w, c.h, TPixelLayout::RGB8, 0};
		for (std::int32_t factor : {2, 3}) {
			reader::TUpscaledRows rows(pixels, factor);
			// Rows asked for out of order blend the right rows of the pixels too.
			const TPlaneGrey whole = reader::Upscaled(pixels, factor);
			TPlaneGrey gathered(rows.Width(), rows.Height());
			for (std::int32_t y = rows.Height() - 1; y >= 0; --y)
				if (y % 2)
					rows.Row(y, gathered.Row(y));
			for (std::int32_t y = 0; y < rows.Height(); y += 2)
				rows.Row(y, gathered.Row(y));
			ExpectSamePlane(gathered, whole, what + " upscaled*" + std::to_string(factor));
		}
		for (std::int32_t margin : {0, 1, 16}) {
			const TPlaneGrey framed = reader::Padded(grey, margin);
			ExpectSamePlane(Gathered(framed.Width(), framed.Height(),
									 [&](std::int32_t y, std::uint8_t* out) { reader::PaddedRow(grey, margin, y, out); }),
							framed, what + " framed by " + std::to_string(margin));
		}
	}
}

TEST(RowImages, TheComponentBinarisesRowsAsTheWholeImage)
{
	struct TCase {
		const char* name;
		TPlaneGrey grey;
		std::int32_t resolver;
	};
	const TCase cases[] = {
		{"symbol", HalvedSymbol(6, 0), 7},
		{"symbol, other resolver", HalvedSymbol(6, 1), -30},
		{"texture", Texture(61, 47), 7},
		{"two pixels", Texture(2, 1), 7},
		// Outside the component's domain (one pixel wide, no rows): answered as an empty image.
		{"one column", Texture(1, 9), 7},
		{"no rows", Texture(5, 0), 7},
		{"nothing", TPlaneGrey(), 7},
	};
	for (const TCase& c : cases) {
		TVelane whole, rows;
		whole.SetResolver(c.resolver);
		rows.SetResolver(c.resolver);
		// Each first holds another image, whose bits must not leak into the next.
		whole.LoadPixels(reader::PixelsOf(Texture(30, 30)));
		rows.LoadPixels(reader::PixelsOf(Texture(30, 30)));
		const bool wholeRead = whole.LoadPixels(reader::PixelsOf(c.grey));
		const bool rowsRead = rows.LoadRows(c.grey.Width(), c.grey.Height(), [&](std::int32_t y, std::uint8_t* out) {
			std::copy(c.grey.Row(y), c.grey.Row(y) + c.grey.Width(), out);
		});
		EXPECT_EQ(rowsRead, wholeRead) << c.name;
		EXPECT_EQ(rows.DecodedText(), whole.DecodedText()) << c.name;
		EXPECT_EQ(rows.GetDecorder().ErrorCode, whole.GetDecorder().ErrorCode) << c.name;
		EXPECT_EQ(rows.GetFrontImage().Threshold, whole.GetFrontImage().Threshold) << c.name;
		const TPlaneBoolean& a = rows.BitPlane();
		const TPlaneBoolean& b = whole.BitPlane();
		ASSERT_EQ(a.Width(), b.Width()) << c.name;
		ASSERT_EQ(a.Height(), b.Height()) << c.name;
		for (std::int32_t y = 0; y < a.Height(); ++y)
			for (std::int32_t x = 0; x < a.Width(); ++x)
				ASSERT_EQ(a[x][y], b[x][y]) << c.name << " at " << x << "," << y;
	}
}

// Modules of one and a half to two pixels: the upscaled copy, read row by row, reads them, with
// the answer the component gives on the whole copy.
TEST(RowImages, SmallModulesReadThroughTheUpscaledCopy)
{
	struct TCase {
		std::int32_t size, shift;
		const char* attempt; // what reads it
	};
	for (const TCase c : {TCase{3, 0, "upscaled*2"}, TCase{3, 1, "upscaled*2 full-correction=4"},
						  TCase{4, 0, "upscaled*2"}, TCase{4, 1, "upscaled*2 adaptive"}}) {
		const std::string what = "size " + std::to_string(c.size) + " shift " + std::to_string(c.shift);
		const TPlaneGrey grey = HalvedSymbol(c.size, c.shift);
		const TPixelBuffer pixels = reader::PixelsOf(grey);
		ReaderOptions options;
		options.tryHarder = true;
		reader::TSearch search(options);
		reader::TSearchImages images(pixels, 0);
		// Planes made before are let go for the copy, and made again when asked for.
		const TPlaneGrey before = images.Grey();
		images.Evidence();
		ASSERT_TRUE(reader::ReadUpscaled(search, images)) << what;
		const ReadResult r = search.Finish();
		EXPECT_EQ(r.attempt, c.attempt) << what;
		EXPECT_EQ(r.bytes, "GEOMETRY TEST") << what;
		ExpectSamePlane(images.Grey(), before, what + " grey plane made again");

		// The component on the whole copy, as the attempt was made before.
		reader::TSearch wholeSearch(options);
		reader::TAttempt attempt;
		attempt.source = reader::TSource::Upscaled;
		attempt.factor = 2;
		reader::TTransform up;
		up.up = 2;
		const TPlaneGrey big = reader::Upscaled(pixels, 2);
		if (!wholeSearch.TryImage(big, up, attempt)) {
			attempt.adaptive = true;
			ASSERT_TRUE(wholeSearch.TryImage(reader::AdaptiveBinarised(big, images.Radius() * 2), up, attempt)) << what;
		}
		const ReadResult w = wholeSearch.Finish();
		EXPECT_EQ(r.attempt, w.attempt) << what;
		EXPECT_EQ(r.threshold, w.threshold) << what;
		EXPECT_EQ(r.matrix, w.matrix) << what;
		for (int k = 0; k < 4; ++k)
			EXPECT_TRUE(r.corners[k].X == w.corners[k].X && r.corners[k].Y == w.corners[k].Y) << what << " corner " << k;
	}
}

} // namespace
} // namespace velane

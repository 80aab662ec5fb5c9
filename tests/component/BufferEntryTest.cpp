// Decoding from a host's pixel buffer must be indistinguishable from decoding the
// bitmap of the same colours: outcome, events, text, message, bits and geometry.
#include "component/Velane.h"
#include "geometry/Coordinates.h"

#include "geometry/SymbolDrawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velane {
namespace {

// The symbol drawn dark blue on a warm light ground, with a tint per pixel so that
// every channel counts.
TBitmap SymbolBitmap(std::int32_t w, std::int32_t h)
{
	// The plane covers the whole w by h bitmap and is indexed column first, [x][y].
	const TPlaneBoolean modules = test::Render(test::Version2(), 4, 12, 9, w, h);
	TBitmap bitmap(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x) {
			// The tint runs from 0 to 22, so the largest sum is 210 + 22 = 232 and no channel
			// wraps. At x = 1, y = 1 it is 20, which makes a dark pixel RGB(40, 30, 110).
			const auto t = static_cast<std::uint8_t>((x * 7 + y * 13) % 23);
			bitmap.SetPixel(x, y,
							modules[x][y]
								? RGB(static_cast<std::uint8_t>(20 + t), 30, static_cast<std::uint8_t>(90 + t))
								: RGB(230, static_cast<std::uint8_t>(210 + t), 190));
		}
	return bitmap;
}

// The bitmap's pixels in one of the host layouts.
std::vector<std::uint8_t> BufferOf(const TBitmap& bitmap, TPixelLayout layout)
{
	// Rows go from top to bottom without padding between them, so a 150 by 130 image in RGB8 takes
	// 150 * 130 * 3 = 58500 bytes.
	std::vector<std::uint8_t> out;
	for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bitmap.GetWidth(); ++x) {
			const TColor c = bitmap.GetPixel(x, y);
			// A TColor holds red in its lowest byte, then green, then blue: RGB(1, 2, 3) is
			// 0x030201.
			const std::uint8_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
			switch (layout) {
			case TPixelLayout::RGB8:
				out.insert(out.end(), {r, g, b});
				break;
			case TPixelLayout::BGR8:
				out.insert(out.end(), {b, g, r});
				break;
			case TPixelLayout::RGBA8:
				out.insert(out.end(), {r, g, b, 255});
				break;
			default:
				// Marks the test as failed but lets it go on, with nothing stored for the pixel.
				ADD_FAILURE() << "layout without a bitmap equivalent here";
			}
		}
	return out;
}

// Everything a host can observe after one load, copied out so that it outlives the component it
// came from.
struct TOutcome {
	bool Result = false;
	std::int32_t Decoded = 0;
	std::int32_t Errors = 0;
	std::string Text;
	std::string Message;
	std::int32_t Threshold = 0;
	TPlaneBoolean Bits;
	std::int32_t NeedDotSize = 0;
	std::array<TPoint, 4> Corners{};
};

// Runs one load on a fresh component, so nothing carries over from an earlier one. Load is any
// callable that takes the component and returns whether it decoded, which lets both entries share
// the same collecting code.
template <class Load>
TOutcome Outcome(std::int32_t resolver, Load load)
{
	TVelane v;
	v.SetResolver(resolver);
	TOutcome o;
	// The handlers are set before the load, as the events come during it. The comparison adds 1
	// only if the sender is this very component, so a wrong sender shows up as a count that is too
	// low.
	v.OnDecoded = [&o, &v](TObject* sender) { o.Decoded += sender == &v; };
	v.OnError = [&o, &v](TObject* sender) { o.Errors += sender == &v; };
	o.Result = load(v);
	o.Text = v.DecodedText();
	o.Message = v.GetErrorStatus();
	o.Threshold = v.GetFrontImage().Threshold;
	o.Bits = v.BitPlane();
	o.NeedDotSize = v.GetNeedDotSize();
	const TCoordinates& c = v.GetDecorder().GetSampler().GetLocator();
	// The order is upper left, upper right, lower left, lower right, row by row and not around the
	// outline.
	o.Corners = {c.GetUpperLeftCorner(), c.GetUpperRightCorner(), c.GetLowerLeftCorner(), c.GetLowerRightCorner()};
	return o;
}

void ExpectSame(const TOutcome& a, const TOutcome& b, const std::string& what)
{
	EXPECT_EQ(a.Result, b.Result) << what;
	EXPECT_EQ(a.Decoded, b.Decoded) << what;
	EXPECT_EQ(a.Errors, b.Errors) << what;
	EXPECT_EQ(a.Text, b.Text) << what;
	EXPECT_EQ(a.Message, b.Message) << what;
	EXPECT_EQ(a.Threshold, b.Threshold) << what;
	EXPECT_EQ(a.NeedDotSize, b.NeedDotSize) << what;
	EXPECT_TRUE(a.Corners == b.Corners) << what;
	// The sizes must agree before the bits are compared, or the loop would index outside the
	// smaller plane. ASSERT leaves only this function; the calling test goes on with its next
	// layout.
	ASSERT_EQ(a.Bits.Width(), b.Bits.Width()) << what;
	ASSERT_EQ(a.Bits.Height(), b.Bits.Height()) << what;
	for (std::int32_t y = 0; y < a.Bits.Height(); ++y)
		for (std::int32_t x = 0; x < a.Bits.Width(); ++x)
			ASSERT_EQ(a.Bits[x][y], b.Bits[x][y]) << what << " at " << x << ", " << y;
}

TEST(BufferEntry, EveryLayoutDecodesAsTheBitmap)
{
	const TBitmap bitmap = SymbolBitmap(150, 130);
	// The resolver values need not all decode. Where one fails, both entries have to fail in the
	// same way.
	for (std::int32_t resolver : {7, -40, 90}) {
		const TOutcome expected = Outcome(resolver, [&](TVelane& v) { return v.LoadBitmap(bitmap); });
		// Two failures would also compare as equal, so for this value the bitmap must really
		// decode and give text.
		if (resolver == 7) {
			ASSERT_TRUE(expected.Result);
			ASSERT_FALSE(expected.Text.empty());
		}
		// Hands over the bitmap's own pixel memory from its first row on, with no conversion to
		// bytes in between.
		const TOutcome direct = Outcome(resolver, [&](TVelane& v) {
			return v.LoadPixels(TPixelBuffer{bitmap.ScanLine(0), 150, 130, TPixelLayout::Colour32, 0});
		});
		ExpectSame(direct, expected, "colour values, resolver " + std::to_string(resolver));
		for (TPixelLayout layout : {TPixelLayout::RGB8, TPixelLayout::BGR8, TPixelLayout::RGBA8}) {
			const std::vector<std::uint8_t> buffer = BufferOf(bitmap, layout);
			const TOutcome o = Outcome(resolver, [&](TVelane& v) {
				return v.LoadPixels(TPixelBuffer{buffer.data(), 150, 130, layout, 0});
			});
			ExpectSame(o, expected,
					   "layout " + std::to_string(static_cast<int>(layout)) + ", resolver " + std::to_string(resolver));
		}
	}
}

TEST(BufferEntry, SizesOutsideTheBinarisersDomainAnswerAsTheBitmap)
{
	// One buffer of 4096 grey bytes serves all the sizes; the largest need is 40 bytes, for 1 by
	// 40. Even the empty sizes therefore get a valid pointer.
	const std::vector<std::uint8_t> grey(64 * 64, 200);
	const std::array<std::array<std::int32_t, 2>, 6> sizes{{{0, 0}, {0, 5}, {1, 1}, {1, 40}, {30, 0}, {3, 1}}};
	for (const auto& size : sizes) {
		TBitmap bitmap(size[0], size[1]);
		// The bitmap gets the same grey, 200, as the buffer, so the two entries differ only in how
		// the pixels arrive.
		for (std::int32_t y = 0; y < size[1]; ++y)
			for (std::int32_t x = 0; x < size[0]; ++x)
				bitmap.SetPixel(x, y, RGB(200, 200, 200));
		const TOutcome expected = Outcome(7, [&](TVelane& v) { return v.LoadBitmap(bitmap); });
		const TOutcome direct = Outcome(7, [&](TVelane& v) {
			return v.LoadPixels(TPixelBuffer{grey.data(), size[0], size[1], TPixelLayout::Grey8, 0});
		});
		ExpectSame(direct, expected, std::to_string(size[0]) + "x" + std::to_string(size[1]));
		// Equality alone would allow both to succeed; no such size may give a result.
		EXPECT_FALSE(direct.Result);
	}
}

TEST(BufferEntry, ALaterLoadReplacesTheEarlierOutcome)
{
	// A decoded symbol, then a light image: the second outcome alone counts, on either entry.
	const TBitmap bitmap = SymbolBitmap(150, 130);
	const std::vector<std::uint8_t> symbol = BufferOf(bitmap, TPixelLayout::RGB8);
	// Three bytes per pixel, all 240: an even light area with no symbol in it.
	const std::vector<std::uint8_t> light(150 * 130 * 3, 240);
	// One component is kept for all the loads here, unlike in Outcome, because what may be left
	// over between them is the point.
	TVelane v;
	ASSERT_TRUE(v.LoadPixels(TPixelBuffer{symbol.data(), 150, 130, TPixelLayout::RGB8, 0}));
	const std::string text = v.DecodedText();
	EXPECT_FALSE(v.LoadPixels(TPixelBuffer{light.data(), 150, 130, TPixelLayout::RGB8, 0}));
	// The text of the first symbol must be gone after the failed load, or a host would take it for
	// the new image's.
	EXPECT_EQ(v.DecodedText(), "");
	EXPECT_FALSE(v.GetErrorStatus().empty());
	ASSERT_TRUE(v.LoadPixels(TPixelBuffer{symbol.data(), 150, 130, TPixelLayout::RGB8, 0}));
	EXPECT_EQ(v.DecodedText(), text);
	// Redecode takes no pixels and works on the image loaded last, so it must give the same text
	// again.
	EXPECT_TRUE(v.Redecode());
	EXPECT_EQ(v.DecodedText(), text);
}

} // namespace
} // namespace velane

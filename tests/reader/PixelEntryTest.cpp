// The facade reads the host's pixels in place for its first attempt and makes a colour
// plane only for further attempts: whatever the layout, the result must be that of the
// same colours handed over as a bitmap, and that of the component on their colour plane.
#include "component/Velane.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"

#include "geometry/SymbolDrawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velane {
namespace {

// The symbol on a light ground (or light on dark), one host buffer per layout, rows padded.
struct TScene {
	TBitmap Bitmap;
	std::vector<std::uint8_t> Rgb, Bgr, Rgba, Grey;
	static constexpr std::int32_t W = 140, H = 120, Pad = 5;

	explicit TScene(bool inverted)
	{
		const TPlaneBoolean modules = test::Render(test::Version2(), 4, 10, 8, W, H);
		Bitmap.SetSize(W, H);
		for (std::int32_t y = 0; y < H; ++y) {
			for (std::int32_t x = 0; x < W; ++x) {
				const bool dark = modules[x][y] != inverted;
				const auto v = static_cast<std::uint8_t>(dark ? 25 + (x + y) % 9 : 225 - (x * y) % 11);
				const auto r = v, g = static_cast<std::uint8_t>(v + (dark ? 3 : -5)),
						   b = static_cast<std::uint8_t>(v / 2 + 100);
				Bitmap.SetPixel(x, y, RGB(r, g, b));
				Rgb.insert(Rgb.end(), {r, g, b});
				Bgr.insert(Bgr.end(), {b, g, r});
				Rgba.insert(Rgba.end(), {r, g, b, 255});
			}
			Rgb.insert(Rgb.end(), Pad, 0);
		}
		// Grey pixels: the bitmap holds the grey colour, the buffer the byte.
		for (std::int32_t y = 0; y < H; ++y)
			for (std::int32_t x = 0; x < W; ++x)
				Grey.push_back(
					static_cast<std::uint8_t>(reader::GreyOf(static_cast<std::int32_t>(Bitmap.GetPixel(x, y)))));
	}

	TBitmap GreyBitmap() const
	{
		TBitmap bitmap(W, H);
		for (std::int32_t y = 0; y < H; ++y)
			for (std::int32_t x = 0; x < W; ++x) {
				const std::uint8_t g = Grey[static_cast<std::size_t>(y) * W + x];
				bitmap.SetPixel(x, y, RGB(g, g, g));
			}
		return bitmap;
	}
};

void ExpectSameResult(const ReadResult& a, const ReadResult& b, const std::string& what)
{
	EXPECT_EQ(a.ok, b.ok) << what;
	EXPECT_EQ(a.bytes, b.bytes) << what;
	EXPECT_EQ(a.errorCode, b.errorCode) << what;
	EXPECT_EQ(a.errorMessage, b.errorMessage) << what;
	EXPECT_EQ(a.version, b.version) << what;
	EXPECT_EQ(a.level, b.level) << what;
	EXPECT_EQ(a.mask, b.mask) << what;
	EXPECT_EQ(a.hasFinder, b.hasFinder) << what;
	EXPECT_TRUE(a.finder == b.finder) << what;
	EXPECT_EQ(a.hasCorners, b.hasCorners) << what;
	EXPECT_TRUE(a.corners == b.corners) << what;
	EXPECT_EQ(a.threshold, b.threshold) << what;
	EXPECT_EQ(a.matrix, b.matrix) << what;
	EXPECT_EQ(a.attempts, b.attempts) << what;
	EXPECT_EQ(a.attempt, b.attempt) << what;
}

TEST(PixelEntry, EveryFormatReadsAsTheBitmap)
{
	for (bool inverted : {false, true})
		for (bool harder : {false, true}) {
			const TScene scene(inverted);
			ReaderOptions options;
			options.tryHarder = harder;
			const ReadResult expected = ReadQRCode(scene.Bitmap, options);
			// Upright dark on light reads at once; light on dark only when trying harder.
			EXPECT_EQ(expected.ok, !inverted || harder);
			const std::string what = std::string(inverted ? "inverted" : "upright") + (harder ? ", harder" : ", fast");

			ImageView rgb{scene.Rgb.data(), TScene::W, TScene::H, PixelFormat::RGB8, TScene::W * 3 + TScene::Pad};
			ExpectSameResult(ReadQRCode(rgb, options), expected, what + ", RGB8");
			ImageView bgr{scene.Bgr.data(), TScene::W, TScene::H, PixelFormat::BGR8, 0};
			ExpectSameResult(ReadQRCode(bgr, options), expected, what + ", BGR8");
			ImageView rgba{scene.Rgba.data(), TScene::W, TScene::H, PixelFormat::RGBA8, 0};
			ExpectSameResult(ReadQRCode(rgba, options), expected, what + ", RGBA8");
			ImageView grey{scene.Grey.data(), TScene::W, TScene::H, PixelFormat::Grey8, 0};
			ExpectSameResult(ReadQRCode(grey, options), ReadQRCode(scene.GreyBitmap(), options), what + ", Grey8");
		}
}

TEST(PixelEntry, FirstAttemptIsTheComponentOnTheColourPlane)
{
	const TScene scene(false);
	ImageView rgb{scene.Rgb.data(), TScene::W, TScene::H, PixelFormat::RGB8, TScene::W * 3 + TScene::Pad};
	ReaderOptions options;
	options.tryHarder = false;
	for (std::int32_t resolver : {7, -60, 100}) {
		options.resolver = resolver;
		const ReadResult r = ReadQRCode(rgb, options);
		TVelane v;
		v.SetResolver(resolver);
		const TPlaneInteger colours = reader::ColourPlaneOf(rgb);
		const bool ok = v.LoadColourPlane(colours, colours.Width(), colours.Height());
		EXPECT_EQ(r.ok, ok) << resolver;
		EXPECT_EQ(r.bytes, v.DecodedText()) << resolver;
		EXPECT_EQ(r.threshold, v.GetFrontImage().Threshold) << resolver;
		EXPECT_EQ(r.needDotSize, ok ? v.GetNeedDotSize() : 0) << resolver;
	}
}

TEST(PixelEntry, EmptyAndMissingPixels)
{
	ReaderOptions options;
	options.tryHarder = false;
	const ReadResult none = ReadQRCode(ImageView{}, options);
	EXPECT_FALSE(none.ok);
	EXPECT_EQ(none.errorCode, 1);
	// No data with a size reads as a black image, as its colour plane does.
	TBitmap black(40, 30);
	for (std::int32_t y = 0; y < 30; ++y)
		for (std::int32_t x = 0; x < 40; ++x)
			black.SetPixel(x, y, RGB(0, 0, 0));
	for (std::int32_t resolver : {7, -20}) {
		options.resolver = resolver;
		ExpectSameResult(ReadQRCode(ImageView{nullptr, 40, 30, PixelFormat::RGB8, 0}, options),
						 ReadQRCode(black, options), "no data, resolver " + std::to_string(resolver));
	}
}

} // namespace
} // namespace velane

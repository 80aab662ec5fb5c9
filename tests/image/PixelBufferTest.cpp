// Binarising a host's pixel buffer in place must give exactly what binarising the
// colour plane of the same pixels gives: the same threshold, the same bits.
#include "image/FrontImage.h"
#include "image/PixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace velane {
namespace {

std::int32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
	return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

// Alpha over white, as a host composites a transparent pixel before it hands the colour on.
std::uint32_t Over(std::uint32_t v, std::uint32_t a)
{
	return (v * a + 255 * (255 - a) + 127) / 255;
}

// A buffer of one layout, padded rows and all, with the colour plane a bitmap of it would give.
struct TImage {
	std::vector<std::uint8_t> Bytes;
	TPixelBuffer Pixels;
	TPlaneInteger Colours;
};

// alpha, when given, sets the fourth byte of each pixel instead of a random one.
TImage MakeImage(TPixelLayout layout, std::int32_t w, std::int32_t h, std::int32_t padding, std::mt19937& rng,
				 std::int32_t darkShare, const std::function<std::uint32_t(std::int32_t, std::int32_t)>& alpha = {})
{
	TImage image;
	const std::int32_t bpp = BytesPerPixel(layout);
	const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(w) * bpp + padding;
	image.Bytes.resize(static_cast<std::size_t>(stride * h + 1));
	image.Colours.SetSize(w, h);
	std::uniform_int_distribution<std::int32_t> byte(0, 255);
	std::uniform_int_distribution<std::int32_t> percent(0, 99);
	for (std::int32_t y = 0; y < h; ++y) {
		for (std::int32_t x = 0; x < w; ++x) {
			// Dark or light clusters around the threshold, so that both sides of every comparison occur.
			const bool dark = percent(rng) < darkShare;
			std::uint32_t c[4];
			for (auto& v : c)
				v = static_cast<std::uint32_t>(dark ? byte(rng) / 3 : 128 + byte(rng) / 2);
			c[3] = static_cast<std::uint32_t>(byte(rng));
			if (alpha)
				c[3] = alpha(x, y);
			std::uint8_t* p = image.Bytes.data() + stride * y + static_cast<std::ptrdiff_t>(x) * bpp;
			std::int32_t colour = 0;
			switch (layout) {
			case TPixelLayout::Colour32: {
				// The top byte is not a colour and must not count.
				const std::uint32_t v = c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24);
				std::copy_n(reinterpret_cast<const std::uint8_t*>(&v), 4, p);
				colour = Pack(c[0], c[1], c[2]);
				break;
			}
			case TPixelLayout::Grey8:
				p[0] = static_cast<std::uint8_t>(c[0]);
				colour = Pack(c[0], c[0], c[0]);
				break;
			case TPixelLayout::RGB8:
				p[0] = static_cast<std::uint8_t>(c[0]);
				p[1] = static_cast<std::uint8_t>(c[1]);
				p[2] = static_cast<std::uint8_t>(c[2]);
				colour = Pack(c[0], c[1], c[2]);
				break;
			case TPixelLayout::BGR8:
				p[0] = static_cast<std::uint8_t>(c[2]);
				p[1] = static_cast<std::uint8_t>(c[1]);
				p[2] = static_cast<std::uint8_t>(c[0]);
				colour = Pack(c[0], c[1], c[2]);
				break;
			case TPixelLayout::RGBA8:
				for (int k = 0; k < 4; ++k)
					p[k] = static_cast<std::uint8_t>(c[k]);
				colour = Pack(Over(c[0], c[3]), Over(c[1], c[3]), Over(c[2], c[3]));
				break;
			}
			image.Colours[x][y] = colour;
		}
	}
	image.Pixels.Data = image.Bytes.data();
	image.Pixels.Width = w;
	image.Pixels.Height = h;
	image.Pixels.Layout = layout;
	image.Pixels.RowStride = padding ? stride : 0;
	return image;
}

void ExpectSameBinarisation(const TImage& image, std::int32_t resolver, const std::string& what)
{
	const std::int32_t w = image.Pixels.Width, h = image.Pixels.Height;
	TFrontImage plain;
	plain.Resolver = resolver;
	const TPlaneBoolean expected = plain.load(image.Colours, w, h);
	TFrontImage fused;
	fused.Resolver = resolver;
	const TPlaneBoolean bits = fused.loadPixels(image.Pixels);

	EXPECT_EQ(fused.Threshold, plain.Threshold) << what;
	EXPECT_EQ(fused.Width, w) << what;
	EXPECT_EQ(fused.Height, h) << what;
	ASSERT_EQ(bits.Width(), expected.Width()) << what;
	ASSERT_EQ(bits.Height(), expected.Height()) << what;
	std::int32_t differing = 0;
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			differing += bits[x][y] != expected[x][y];
	EXPECT_EQ(differing, 0) << what;
	EXPECT_TRUE(fused.BitPlane.SharesWith(bits)) << what;
	EXPECT_TRUE(fused.GrayPlane.Empty()) << what;

	// The grey levels are still to be had, the same as the plain load keeps.
	const TPlaneInteger grey = TFrontImage::GreyPlaneOf(image.Pixels);
	ASSERT_EQ(grey.Width(), plain.GrayPlane.Width()) << what;
	ASSERT_EQ(grey.Height(), plain.GrayPlane.Height()) << what;
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			ASSERT_EQ(grey[x][y], plain.GrayPlane[x][y]) << what << " at " << x << ", " << y;
	// And as bytes, by the per-layout kernels.
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w));
	for (std::int32_t y = 0; y < h; ++y) {
		GreyByteRow(image.Pixels, y, bytes.data());
		for (std::int32_t x = 0; x < w; ++x)
			ASSERT_EQ(bytes[static_cast<std::size_t>(x)], plain.GrayPlane[x][y])
				<< what << " bytes at " << x << ", " << y;
	}
}

TEST(PixelBuffer, EveryLayoutBinarisesAsItsColourPlane)
{
	std::mt19937 rng(7);
	const TPixelLayout layouts[] = {TPixelLayout::Colour32, TPixelLayout::Grey8, TPixelLayout::RGB8, TPixelLayout::BGR8,
									TPixelLayout::RGBA8};
	struct TCase {
		std::int32_t W, H, Padding, DarkShare;
	};
	// Widths around the eight-pixel blocks of the fast paths, padded rows, mostly light and mostly dark images.
	const TCase cases[] = {{2, 1, 0, 50},  {7, 3, 0, 50},   {33, 17, 5, 30},
						   {64, 9, 0, 70}, {101, 40, 3, 50}, {129, 2, 1, 50}};
	for (TPixelLayout layout : layouts)
		for (const TCase& c : cases)
			for (std::int32_t resolver : {-128, -9, 0, 7, 60, 128}) {
				const TImage image = MakeImage(layout, c.W, c.H, c.Padding, rng, c.DarkShare);
				ExpectSameBinarisation(image, resolver,
									   "layout " + std::to_string(static_cast<int>(layout)) + " " +
										   std::to_string(c.W) + "x" + std::to_string(c.H) + " resolver " +
										   std::to_string(resolver));
			}
}

// The kernels compare each pixel's weighted sum with 100 times the limit, or divide it by 100:
// pixels whose sums lie just below, at and just above a multiple of 100, in every place of the
// vector blocks and the tail, for every limit.
TEST(PixelBuffer, BitsAndGreyLevelsAtTheEdgeOfEveryLimit)
{
	// One colour for each weighted sum 11 r + 59 g + 30 b that has one.
	std::vector<std::array<std::uint8_t, 3>> colourOf(25501);
	std::vector<bool> has(25501, false);
	for (std::uint32_t g = 0; g < 256; ++g)
		for (std::uint32_t b = 0; b < 256; ++b)
			for (std::uint32_t r = 0; r < 256; ++r) {
				const std::uint32_t sum = 11 * r + 59 * g + 30 * b;
				if (!has[sum]) {
					has[sum] = true;
					colourOf[sum] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
				}
			}
	std::mt19937 rng(13);
	// Rows of exactly their pixels' bytes (the wide loads must stay in the row): through every
	// loop of the kernels, around their ends, and the tail alone.
	for (const std::int32_t w : {75, 42, 41, 33, 10, 9, 1})
		for (TPixelLayout layout :
			 {TPixelLayout::Colour32, TPixelLayout::RGBA8, TPixelLayout::RGB8, TPixelLayout::BGR8}) {
			const std::int32_t bpp = BytesPerPixel(layout);
			std::vector<std::uint8_t> row(static_cast<std::size_t>(w * bpp));
			std::vector<std::int32_t> sums(static_cast<std::size_t>(w));
			for (std::int32_t limit = 0; limit <= 256; ++limit) {
				std::uniform_int_distribution<std::int32_t> near(-2, 1);
				for (std::int32_t x = 0; x < w; ++x) {
					std::int32_t sum = std::clamp(100 * limit + near(rng), 0, 25500);
					while (!has[static_cast<std::size_t>(sum)])
						--sum;
					sums[static_cast<std::size_t>(x)] = sum;
					const auto& c = colourOf[static_cast<std::size_t>(sum)];
					std::uint8_t* p = row.data() + x * bpp;
					const bool reversed = layout == TPixelLayout::BGR8;
					p[0] = reversed ? c[2] : c[0];
					p[1] = c[1];
					p[2] = reversed ? c[0] : c[2];
					if (bpp == 4)
						p[3] = layout == TPixelLayout::RGBA8 ? 255 : static_cast<std::uint8_t>(rng());
				}
				TPixelBuffer pixels;
				pixels.Data = row.data();
				pixels.Width = w;
				pixels.Height = 1;
				pixels.Layout = layout;
				const auto bits = std::make_unique<bool[]>(static_cast<std::size_t>(w));
				BitRow(pixels, 0, limit, 0, bits.get());
				std::vector<std::uint8_t> grey(static_cast<std::size_t>(w));
				GreyByteRow(pixels, 0, grey.data());
				for (std::int32_t x = 0; x < w; ++x) {
					const std::int32_t sum = sums[static_cast<std::size_t>(x)];
					ASSERT_EQ(bits[x], sum < 100 * limit) << "layout " << static_cast<int>(layout) << " limit " << limit
														  << " at " << x << ", sum " << sum;
					ASSERT_EQ(grey[x], sum / 100)
						<< "layout " << static_cast<int>(layout) << " grey at " << x << ", sum " << sum;
				}
			}
		}
}

// Grey bytes are their own grey levels: below the limit is dark, at every limit from none
// to all (0 and 256), in a row long enough for the wide compares and their tail.
TEST(PixelBuffer, GreyBytesBinariseBelowTheLimit)
{
	constexpr std::int32_t w = 256 + 37;
	std::uint8_t row[w];
	for (std::int32_t x = 0; x < w; ++x)
		row[x] = static_cast<std::uint8_t>((x * 7) % 256);
	TPixelBuffer pixels;
	pixels.Data = row;
	pixels.Width = w;
	pixels.Height = 1;
	pixels.Layout = TPixelLayout::Grey8;
	for (std::int32_t limit = 0; limit <= 256; ++limit)
		for (std::int32_t resolver : {0, -3, 5}) {
			bool bits[w];
			BitRow(pixels, 0, limit, resolver, bits);
			for (std::int32_t x = 0; x < w; ++x)
				ASSERT_EQ(bits[x], row[x] + resolver < limit) << "limit " << limit << " resolver " << resolver << " at " << x;
		}
}

// Opaque rows and the colour plane's layout take a faster path than alpha over white: the bits
// must stay those of the colour plane, also in a row where one pixel only is not opaque.
TEST(PixelBuffer, OpaqueRowsBinariseAsTheirColourPlane)
{
	std::mt19937 rng(11);
	struct TCase {
		const char* Name;
		std::function<std::uint32_t(std::int32_t, std::int32_t)> Alpha;
	};
	const TCase alphas[] = {
		{"opaque", [](std::int32_t, std::int32_t) { return 255u; }},
		{"one pixel of every other row 254",
		 [](std::int32_t x, std::int32_t y) { return y % 2 == 1 && x == y % 7 ? 254u : 255u; }},
		{"last pixel of a row clear", [](std::int32_t x, std::int32_t y) { return y == 2 && x == 32 ? 0u : 255u; }},
		{"opaque first row only", [](std::int32_t, std::int32_t y) { return y == 0 ? 255u : 128u; }},
	};
	for (TPixelLayout layout : {TPixelLayout::RGBA8, TPixelLayout::Colour32})
		for (const TCase& a : alphas)
			for (std::int32_t resolver : {-9, 7, 60}) {
				const TImage image = MakeImage(layout, 33, 9, 3, rng, 50, a.Alpha);
				ExpectSameBinarisation(image, resolver,
									   std::string(a.Name) + " layout " + std::to_string(static_cast<int>(layout)) +
										   " resolver " + std::to_string(resolver));
			}
}

TEST(PixelBuffer, ThresholdsAtTheEndsOfTheGreyScale)
{
	// All black gives the threshold 0 and all white 255 * W / (W - 1): comparisons at the very ends of the
	// clamped limit, where only the resolver decides.
	for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{255}})
		for (std::int32_t resolver : {-128, -1, 0, 1, 128}) {
			TImage image;
			image.Bytes.assign(12 * 5 * 3, value);
			image.Pixels = TPixelBuffer{image.Bytes.data(), 12, 5, TPixelLayout::RGB8, 0};
			image.Colours.SetSize(12, 5);
			for (std::int32_t y = 0; y < 5; ++y)
				for (std::int32_t x = 0; x < 12; ++x)
					image.Colours[x][y] = Pack(value, value, value);
			ExpectSameBinarisation(image, resolver,
								   "value " + std::to_string(value) + " resolver " + std::to_string(resolver));
		}
}

TEST(PixelBuffer, EmptyAndMissingPixels)
{
	// No columns: threshold 0 and an empty plane, as for an empty colour plane.
	TFrontImage front;
	front.Threshold = 99;
	const TPlaneBoolean none = front.loadPixels(TPixelBuffer{nullptr, 0, 4, TPixelLayout::RGB8, 0});
	EXPECT_TRUE(none.Empty());
	EXPECT_EQ(front.Threshold, 0);

	// No data reads as black pixels: with a negative resolver every pixel is dark, as a black plane makes it.
	for (std::int32_t resolver : {-5, 0, 7}) {
		TImage black;
		black.Pixels = TPixelBuffer{nullptr, 6, 3, TPixelLayout::RGB8, 0};
		black.Colours.SetSize(6, 3);
		ExpectSameBinarisation(black, resolver, "no data, resolver " + std::to_string(resolver));
	}
}

TEST(PixelBuffer, PlaneViewReadsTheColourValues)
{
	TPlaneInteger colours(3, 2);
	colours[0][0] = Pack(255, 0, 0);
	colours[2][1] = static_cast<std::int32_t>(0x7FFF0000u); // blue, with a top byte that is not a colour
	const TPixelBuffer view = PixelsOf(colours);
	EXPECT_EQ(view.Layout, TPixelLayout::Colour32);
	std::vector<std::int32_t> row(3);
	ColourRow(view, 0, row.data());
	EXPECT_EQ(row, (std::vector<std::int32_t>{Pack(255, 0, 0), 0, 0}));
	ColourRow(view, 1, row.data());
	EXPECT_EQ(row[2], Pack(0, 0, 255));
	GreyRow(view, 1, row.data());
	EXPECT_EQ(row, (std::vector<std::int32_t>{0, 0, 76}));
}

} // namespace
} // namespace velane

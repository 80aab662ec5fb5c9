/*
 * Checks the BMP reader on files that BuildBmp assembles in memory from a TBmpSpec, so a test
 * controls the header fields and pixel values it depends on. Tests of good files load them and
 * compare pixels with colours worked out by ExpectedColour or written out by hand. Tests of bad
 * files cut the bytes short, overwrite a header field or declare a faulty spec, then compare the
 * reported cause with the exact message. Grey24 supplies the small sound file that most of those
 * start from, and its 36 bytes of pixel data are the figure the truncation messages quote.
 */
#include "imageio/BmpFile.h"

#include "ImageSamples.h"
#include "imageio/ImageFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

namespace velane::test {
namespace {

// One row of the decoding table. The height is not part of it, since the test gives each image
// five rows.
struct TBmpCase {
	const char* Label;
	std::uint32_t HeaderSize;
	int BitsPerPixel;
	std::uint32_t Compression;
	// In the order red, green, blue, alpha. They are ignored when Compression is 0, and an alpha
	// of 0 means the format has none.
	std::uint32_t Masks[4];
	int Width;
	bool TopDown;
	std::uint32_t Colours; // palette entries written; 0: a full palette
	bool OmitLastPadding;
	bool ZeroAlpha; // alpha bits left 0 everywhere
};

// The colour of one pixel value under the case's format, worked out here apart from the reader.
TColor ExpectedColour(const TBmpCase& c, const TBmpSpec& spec, std::uint32_t v, bool alphaUsed)
{
	if (c.BitsPerPixel <= 8) {
		// An index past the palette is expected to be black: with 5 entries at 4 bits, that is 5
		// to 15.
		if (v >= spec.Palette.size())
			return RGB(0, 0, 0);
		const auto& p = spec.Palette[v];
		return RGB(p[0], p[1], p[2]);
	}
	if (c.BitsPerPixel == 24)
		return RGB(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v));
	std::uint32_t masks[4] = {c.Masks[0], c.Masks[1], c.Masks[2], c.Masks[3]};
	// Without compression the file names no masks, so the fixed layouts apply: 8-8-8 at 32 bits
	// and 5-5-5 at 16. The alpha mask is 0, so the remaining top bits must not affect the colour.
	if (c.Compression == 0) {
		const bool wide = c.BitsPerPixel == 32;
		masks[0] = wide ? 0xFF0000 : 0x7C00;
		masks[1] = wide ? 0x00FF00 : 0x03E0;
		masks[2] = wide ? 0x0000FF : 0x001F;
		masks[3] = 0;
	}
	// Splits off one channel as a value and the largest value it can take. For mask 0x07E0 the
	// shift is 5 and max is 63, so pixel 0x0400 gives 32 of 63. The mask must not be 0: the shift
	// would then be 32, which is undefined for a 32-bit operand, hence the test before alpha is
	// read.
	const auto part = [&](std::uint32_t mask, std::uint64_t& value, std::uint64_t& max) {
		const int shift = std::countr_zero(mask);
		value = (v & mask) >> shift;
		max = mask >> shift;
	};
	std::uint64_t a = 0, aMax = 0;
	if (masks[3] != 0)
		part(masks[3], a, aMax);
	std::uint8_t level[3];
	for (int k = 0; k < 3; ++k) {
		std::uint64_t value = 0, max = 0;
		part(masks[k], value, max);
		// With alphaUsed false, a and aMax are left out of the result even if the format has an
		// alpha mask.
		level[k] =
			static_cast<std::uint8_t>(alphaUsed ? ExpectedOverWhite(value, max, a, aMax) : ExpectedLevel(value, max));
	}
	return RGB(level[0], level[1], level[2]);
}

TEST(BmpFile, EveryHeaderAndDepthDecodesToItsColours)
{
	// Odd widths at 1, 2 and 4 bits make a row end inside a byte: 13 pixels of 1 bit take one byte
	// and five bits of the next.
	const TBmpCase cases[] = {
		{"core 1 bit", 12, 1, 0, {}, 13, false, 0, false, false},
		{"core 4 bit", 12, 4, 0, {}, 7, false, 0, false, false},
		{"core 8 bit", 12, 8, 0, {}, 5, false, 0, false, false},
		{"core 24 bit", 12, 24, 0, {}, 5, false, 0, false, false},
		{"info 1 bit", 40, 1, 0, {}, 37, false, 0, false, false},
		{"info 2 bit", 40, 2, 0, {}, 9, false, 0, false, false},
		{"info 4 bit", 40, 4, 0, {}, 9, false, 0, false, false},
		{"info 4 bit, short palette", 40, 4, 0, {}, 9, false, 5, false, false},
		{"info 8 bit", 40, 8, 0, {}, 6, false, 0, false, false},
		{"info 8 bit top-down", 40, 8, 0, {}, 6, true, 0, false, false},
		{"info 24 bit", 40, 24, 0, {}, 3, false, 0, false, false},
		{"info 24 bit top-down", 40, 24, 0, {}, 5, true, 0, false, false},
		{"info 24 bit, last row unpadded", 40, 24, 0, {}, 5, false, 0, true, false},
		{"info 16 bit 5-5-5", 40, 16, 0, {}, 7, false, 0, false, false},
		{"info 16 bit 5-6-5 bit fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, 7, false, 0, false, false},
		{"info 32 bit", 40, 32, 0, {}, 4, false, 0, false, false},
		{"info 32 bit RGBA bit fields", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0}, 4, false, 0, false, false},
		{"info 32 bit alpha bit fields", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4, true, 0, false, false},
		{"info 32 bit 10-10-10", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}, 4, false, 0, false, false},
		{"V2 16 bit 4-4-4", 52, 16, 3, {0x0F00, 0x00F0, 0x000F, 0}, 5, false, 0, false, false},
		{"V3 16 bit 4-4-4-4 alpha", 56, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 5, false, 0, false, false},
		{"V4 32 bit alpha", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4, false, 0, false, false},
		{"V4 32 bit alpha left 0", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4, false, 0, false, true},
		{"V5 24 bit top-down", 124, 24, 0, {}, 6, true, 0, false, false},
		{"V5 8 bit", 124, 8, 0, {}, 6, false, 0, false, false},
		{"OS/2 2.x 8 bit", 64, 8, 0, {}, 6, false, 0, false, false},
		{"OS/2 2.x short header 24 bit", 16, 24, 0, {}, 6, false, 0, false, false},
	};
	int seed = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		// The seed is the case's position in the table, so inserting a case changes the seeds of
		// those after it.
		TNumbers numbers(static_cast<std::uint32_t>(++seed));
		TBmpSpec spec;
		spec.HeaderSize = c.HeaderSize;
		spec.BitsPerPixel = c.BitsPerPixel;
		spec.Compression = c.Compression;
		for (int k = 0; k < 4; ++k)
			spec.Masks[k] = c.Masks[k];
		spec.Width = c.Width;
		const int height = 5;
		// A negative height declares rows stored top first. The comparison below uses y * width +
		// x for both directions, so spec.Pixels lists the top row first whichever way the file
		// stores it.
		spec.Height = c.TopDown ? -height : height;
		spec.OmitLastPadding = c.OmitLastPadding;
		// The number of values an index can take, 16 at 4 bits for example. It is 0 above 8 bits,
		// so no palette is written there.
		const std::uint32_t full = c.BitsPerPixel <= 8 ? 1u << c.BitsPerPixel : 0;
		const std::uint32_t entries = c.Colours != 0 ? c.Colours : full;
		for (std::uint32_t i = 0; i < entries; ++i)
			spec.Palette.push_back({static_cast<std::uint8_t>(numbers.Next(256)),
									static_cast<std::uint8_t>(numbers.Next(256)),
									static_cast<std::uint8_t>(numbers.Next(256))});
		// A full palette is declared as 0 colours used, which in BMP stands for the most the depth
		// allows.
		spec.ColoursUsed = c.Colours;
		for (int i = 0; i < c.Width * height; ++i) {
			std::uint32_t v = 0;
			// Pixels of 32 bits are put together from two 16-bit draws, because 1u << 32 would be
			// an undefined shift.
			if (c.BitsPerPixel <= 8)
				v = numbers.Next(full); // indices past a short palette too
			else if (c.BitsPerPixel == 32)
				v = numbers.Next(1u << 16) | (numbers.Next(1u << 16) << 16);
			else
				v = numbers.Next(1u << c.BitsPerPixel);
			if (c.ZeroAlpha)
				v &= ~c.Masks[3];
			spec.Pixels.push_back(v);
		}
		// When the alpha bits are 0 in the whole image, the colours are expected as if opaque.
		// Applying that alpha would turn every pixel white.
		const bool alphaUsed = c.Masks[3] != 0 && !c.ZeroAlpha;
		const TBitmap bitmap = Load(BuildBmp(spec));
		ASSERT_EQ(bitmap.GetWidth(), c.Width);
		ASSERT_EQ(bitmap.GetHeight(), height);
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < c.Width; ++x)
				ASSERT_EQ(bitmap.GetPixel(x, y),
						  ExpectedColour(c, spec, spec.Pixels[static_cast<std::size_t>(y) * c.Width + x], alphaUsed))
					<< "at " << x << "," << y;
	}
}

// Loads the given values as an image as wide as their number. Masks are filled in the order red,
// green, blue, alpha, and those not given keep the spec's defaults.
TBitmap LoadPixels(int bits, std::uint32_t compression, std::initializer_list<std::uint32_t> masks,
				   std::initializer_list<std::uint32_t> pixels)
{
	TBmpSpec spec;
	spec.BitsPerPixel = bits;
	spec.Compression = compression;
	int k = 0;
	for (std::uint32_t m : masks)
		spec.Masks[k++] = m;
	spec.Pixels = pixels;
	spec.Width = static_cast<std::int32_t>(pixels.size());
	return Load(BuildBmp(spec));
}

TEST(BmpFile, PackedPixelsScaleToEightBits)
{
	// Levels are rounded to the nearest, not cut off: 32 * 255 / 63 is 129.5 and gives 130, while
	// 1 * 255 / 31 is 8.2 and gives 8.
	const TBitmap rgb565 = LoadPixels(16, 3, {0xF800, 0x07E0, 0x001F}, {0xF800, 0x07E0, 0x0400, 0x0001, 0xFFFF});
	EXPECT_EQ(rgb565.GetPixel(0, 0), RGB(255, 0, 0));
	EXPECT_EQ(rgb565.GetPixel(1, 0), RGB(0, 255, 0));
	EXPECT_EQ(rgb565.GetPixel(2, 0), RGB(0, 130, 0)); // 32 of 63
	EXPECT_EQ(rgb565.GetPixel(3, 0), RGB(0, 0, 8));   // 1 of 31
	EXPECT_EQ(rgb565.GetPixel(4, 0), RGB(255, 255, 255));

	const TBitmap rgb555 = LoadPixels(16, 0, {}, {0x7FFF, 0x4210, 0x8000});
	EXPECT_EQ(rgb555.GetPixel(0, 0), RGB(255, 255, 255));
	EXPECT_EQ(rgb555.GetPixel(1, 0), RGB(132, 132, 132)); // 16 of 31
	EXPECT_EQ(rgb555.GetPixel(2, 0), RGB(0, 0, 0));       // the top bit is unused

	// The fourth byte of plain 32-bit pixels is not alpha.
	const TBitmap rgb32 = LoadPixels(32, 0, {}, {0x00123456, 0xFF123456});
	EXPECT_EQ(rgb32.GetPixel(0, 0), RGB(0x12, 0x34, 0x56));
	EXPECT_EQ(rgb32.GetPixel(1, 0), RGB(0x12, 0x34, 0x56));

	// Alpha is laid over white. With alpha 128 of 255, red stays 255 and the two channels at 0
	// take the white that shows through, 255 - 128 = 127. Alpha 0 gives plain white.
	const TBitmap alpha = LoadPixels(32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0x80FF0000, 0x00000000, 0xFF0000FF});
	EXPECT_EQ(alpha.GetPixel(0, 0), RGB(255, 127, 127));
	EXPECT_EQ(alpha.GetPixel(1, 0), RGB(255, 255, 255));
	EXPECT_EQ(alpha.GetPixel(2, 0), RGB(0, 0, 255));
}

// At width 4 a row is 12 bytes, already a multiple of four, so 4 x 3 pixels take 36 bytes with no
// padding.
TBmpSpec Grey24(int width, int height)
{
	TBmpSpec spec;
	spec.Width = width;
	spec.Height = height;
	spec.Pixels.assign(static_cast<std::size_t>(width) * height, 0x808080);
	return spec;
}

TEST(BmpFile, EveryCutBeforeThePixelsEndIsTruncated)
{
	TBmpSpec palette;
	palette.BitsPerPixel = 8;
	palette.Width = 4; // rows without padding: every byte is needed
	palette.Height = 3;
	palette.Palette.assign(256, {1, 2, 3});
	palette.Pixels.assign(12, 7);
	for (const TBytes& file : {BuildBmp(Grey24(4, 3)), BuildBmp(palette)}) {
		// Cuts start at 2 bytes so that the BMP signature stays and the file is still recognised
		// as one.
		for (std::size_t length = 2; length < file.size(); ++length) {
			SCOPED_TRACE(length);
			// A result of 0 from rfind means the cause starts with this text. Cuts within the
			// pixel data may add byte counts after it.
			ASSERT_EQ(
				FailureCause(TBytes(file.begin(), file.begin() + length), "cut.bmp").rfind("truncated BMP data", 0),
				0u);
		}
	}
	TBytes shortFile = BuildBmp(Grey24(4, 3));
	shortFile.pop_back();
	EXPECT_EQ(FailureCause(shortFile, "short.bmp"), "truncated BMP data (36 bytes of pixel data expected, 35 present)");
}

TEST(BmpFile, UnsupportedAndDamagedHeadersNameTheFault)
{
	struct Case {
		const char* Label;
		std::size_t Offset; // a field to overwrite; 0: none
		std::uint32_t Value;
		int Bits; // its size
		std::string Cause;
	};
	// Offsets count from the start of the file, whose own header takes 14 bytes: 10 is the pixel
	// data offset, 14 the header size, 18 the width, 22 the height, 28 the bit depth and 30 the
	// compression.
	const Case cases[] = {
		{"RLE8", 30, 1, 32, "RLE-compressed BMP is not supported"},
		{"RLE4", 30, 2, 32, "RLE-compressed BMP is not supported"},
		{"embedded JPEG", 30, 4, 32, "BMP with embedded JPEG is not supported"},
		{"embedded PNG", 30, 5, 32, "BMP with embedded PNG is not supported"},
		{"CMYK", 30, 11, 32, "unsupported BMP compression 11"},
		{"bit fields on 24 bits", 30, 3, 32, "corrupt BMP header: bit fields with 24 bits per pixel"},
		{"7 bits per pixel", 28, 7, 16, "unsupported BMP bit depth 7"},
		{"0 bits per pixel", 28, 0, 16, "unsupported BMP bit depth 0"},
		{"header size 8", 14, 8, 32, "unsupported BMP header size 8"},
		{"header size past the end", 14, 0xFFFFFFF0, 32, "truncated BMP data"},
		{"pixels inside the header", 10, 20, 32, "corrupt BMP header: pixel data offset 20 lies inside the header"},
		{"pixels past the end", 10, 1000, 32, "truncated BMP data (36 bytes of pixel data expected, 0 present)"},
		{"negative width", 18, 0xFFFFFFFC, 32, "corrupt BMP header: negative width"},
		{"zero width", 18, 0, 32, "image has no pixels"},
		{"zero height", 22, 0, 32, "image has no pixels"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		TBytes file = BuildBmp(Grey24(4, 3));
		// The bit depth is only two bytes wide. Four bytes written at 28 would run into the
		// compression field at 30.
		if (c.Bits == 16)
			Put16(file, c.Offset, c.Value);
		else
			Put32(file, c.Offset, c.Value);
		EXPECT_EQ(FailureCause(file, "bad.bmp"), c.Cause);
	}

	// Masks that are not one run of bits, or reach past the pixel.
	TBmpSpec holes;
	holes.BitsPerPixel = 16;
	holes.Compression = 3;
	holes.Masks[0] = 0x0F0F;
	holes.Masks[1] = 0x00F0;
	holes.Pixels = {0};
	EXPECT_EQ(FailureCause(BuildBmp(holes), "holes.bmp"), "corrupt BMP header: invalid bit field masks");
	// A single run of bits this time, but it starts at bit 16 of a 16-bit pixel.
	holes.Masks[0] = 0x1F0000;
	EXPECT_EQ(FailureCause(BuildBmp(holes), "wide.bmp"), "corrupt BMP header: invalid bit field masks");

	TBmpSpec os2 = Grey24(4, 3);
	os2.HeaderSize = 64;
	// The header size decides what the number means: under the 40-byte header above, 4 is reported
	// as embedded JPEG.
	os2.Compression = 4; // RLE24 in OS/2's numbering
	EXPECT_EQ(FailureCause(BuildBmp(os2), "os2.bmp"), "compressed OS/2 BMP is not supported");

	// A colour table that runs past the end of the file.
	TBmpSpec palette;
	palette.BitsPerPixel = 8;
	palette.Palette.assign(256, {0, 0, 0});
	palette.Pixels = {0};
	TBytes cut = BuildBmp(palette);
	// Leaves 100 bytes of a table that needs 256 * 4 = 1024.
	cut.resize(14 + 40 + 100);
	EXPECT_EQ(FailureCause(cut, "table.bmp"), "truncated BMP data");
}

TEST(BmpFile, DeclaredSizeIsCheckedBeforeAnythingIsAllocated)
{
	struct Case {
		std::int32_t Width;
		std::int32_t Height;
		std::string Cause;
	};
	// The file still holds only 36 bytes of pixels, so the limit has to be tested before the data
	// length for these messages to appear. The lowest 32-bit height has no positive counterpart in
	// 32 bits, so its magnitude, 2147483648, needs a wider type.
	const Case cases[] = {
		{100000, 100000, "image of 100000 x 100000 pixels exceeds the limit of 268435456 pixels"},
		{100000, -100000, "image of 100000 x 100000 pixels exceeds the limit of 268435456 pixels"},
		{1, std::numeric_limits<std::int32_t>::min(),
		 "image of 1 x 2147483648 pixels exceeds the limit of 268435456 pixels"},
		{std::numeric_limits<std::int32_t>::max(), 1,
		 "image of 2147483647 x 1 pixels exceeds the limit of 268435456 pixels"},
		// Within the limit, but the pixels are not there.
		{10000, 10000, "truncated BMP data (300000000 bytes of pixel data expected, 36 present)"},
	};
	for (const auto& c : cases) {
		TBytes file = BuildBmp(Grey24(4, 3));
		Put32(file, 18, static_cast<std::uint32_t>(c.Width));
		Put32(file, 22, static_cast<std::uint32_t>(c.Height));
		EXPECT_EQ(FailureCause(file, "huge.bmp"), c.Cause);
	}
	TImageLoadOptions options;
	// The limit is inclusive: 12 pixels are refused at 11 and load at 12.
	options.MaxPixels = 11;
	EXPECT_EQ(FailureCause(BuildBmp(Grey24(4, 3)), "small.bmp", options),
			  "image of 4 x 3 pixels exceeds the limit of 11 pixels");
	options.MaxPixels = 12;
	EXPECT_EQ(Load(BuildBmp(Grey24(4, 3)), options).GetPixel(3, 2), RGB(0x80, 0x80, 0x80));
}

} // namespace
} // namespace velane::test

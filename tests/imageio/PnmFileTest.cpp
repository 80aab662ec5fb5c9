/*
 * Runs the PNM reader over files spelled out as strings. Whole files are compared with their
 * expected colours pixel by pixel, raw files are cut short at successive lengths, and damaged
 * files are matched against the text of their failure. Text wraps a string for either Load, which
 * yields a bitmap, or FailureCause, which yields the message. The tests share no changing state,
 * so a new case is just a new table row.
 */
#include "imageio/PnmFile.h"

#include "ImageSamples.h"
#include "imageio/ImageFile.h"

#include <gtest/gtest.h>

#include <string>

namespace velane::test {
namespace {

constexpr TColor W = RGB(255, 255, 255);
constexpr TColor B = RGB(0, 0, 0);

constexpr TColor Grey(std::uint8_t level)
{
	return RGB(level, level, level);
}

TEST(PnmFile, EveryKindDecodesToItsColours)
{
	struct Case {
		const char* Label;
		std::string File;
		int Width;
		// Listed row by row from the top; the expected height is not stored but follows from the
		// count and Width.
		std::vector<TColor> Pixels;
	};
	// The sized std::string constructor keeps zero bytes, so a length must be recounted when its
	// literal changes. Samples scale to 0..255 with rounding: 100 of 1000 is 25.5 and gives 26,
	// while 1500 exceeds its maxval and is held at 255. A raw PBM row of 10 pixels takes two
	// bytes: 0xA5 0xC0 begins 10100101 11, with 1 as black, and six bits of padding follow. One
	// white-space byte ends a raw header, so a second newline is already the sample 10.
	const Case cases[] = {
		{"plain PBM", "P1\n# a comment\n3 2\n0 1 0\n1 0 1\n", 3, {W, B, W, B, W, B}},
		{"plain PBM without separators", "P1 3 2 010011", 3, {W, B, W, W, B, B}},
		{"raw PBM, rows padded to bytes",
		 std::string("P4 10 2\n", 8) + std::string("\xA5\xC0\x00\x40", 4),
		 10,
		 {B, W, B, W, W, B, W, B, B, B, W, W, W, W, W, W, W, W, W, B}},
		{"plain PGM, maxval 1000",
		 "P2 6 1 1000 0 100 1000 999 500 1500",
		 6,
		 {Grey(0), Grey(26), Grey(255), Grey(255), Grey(128), Grey(255)}},
		{"plain PGM, maxval 65535", "P2\n2 1\n65535\n32768 32767\n", 2, {Grey(128), Grey(127)}},
		{"plain PPM", "P3 2 1 255 255 0 0 1 2 3", 2, {RGB(255, 0, 0), RGB(1, 2, 3)}},
		{"raw PGM, maxval 15", std::string("P5 3 1 15\n\x0F\x07\x00", 13), 3, {Grey(255), Grey(119), Grey(0)}},
		{"raw PGM, 16 bits",
		 std::string("P5 3 1 65535\n\x80\x00\x7F\xFF\xFF\xFF", 19),
		 3,
		 {Grey(128), Grey(127), Grey(255)}},
		{"raw PGM, data starting with white space", std::string("P5 2 1 255\n\n ", 13), 2, {Grey(10), Grey(32)}},
		{"raw PPM", std::string("P6 2 1 255\n\x01\x02\x03\xFF\x80\x00", 17), 2, {RGB(1, 2, 3), RGB(255, 128, 0)}},
		{"raw PPM, 12 bits", std::string("P6 1 1 4095\n\x0F\xFF\x08\x00\x00\x01", 18), 1, {RGB(255, 128, 0)}},
		{"comments between every token",
		 std::string("P5#c\n2#c2\n1\n#c3\n255\n\x10\x20", 22),
		 2,
		 {Grey(0x10), Grey(0x20)}},
		{"a second image after the first", std::string("P5 1 1 255\n\x42P5 1 1 255\n\x43", 23), 1, {Grey(0x42)}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		const TBitmap bitmap = Load(Text(c.File));
		const int height = static_cast<int>(c.Pixels.size()) / c.Width;
		ASSERT_EQ(bitmap.GetWidth(), c.Width);
		ASSERT_EQ(bitmap.GetHeight(), height);
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < c.Width; ++x)
				EXPECT_EQ(bitmap.GetPixel(x, y), c.Pixels[static_cast<std::size_t>(y) * c.Width + x])
					<< "at " << x << "," << y;
	}
}

TEST(PnmFile, EveryCutOfARawFileIsTruncated)
{
	struct Case {
		std::string File;
		std::string Cause;
	};
	const Case cases[] = {
		{std::string("P6 2 2 255\n") + std::string(12, '\x7F'), "truncated PPM data"},
		{std::string("P5\n# grey\n2 2\n65535\n") + std::string(8, '\x01'), "truncated PGM data"},
		{std::string("P4 9 2\n") + std::string(4, '\x55'), "truncated PBM data"},
	};
	for (const auto& c : cases) {
		// The uncut file has to load first, or the failures below could come from something other
		// than the cut.
		ASSERT_NO_THROW(Load(Text(c.File)));
		// Starting at 2 keeps the magic number whole, so the format is known and the message can
		// name it.
		for (std::size_t length = 2; length < c.File.size(); ++length) {
			SCOPED_TRACE(c.File.substr(0, length));
			// Finding the cause at position 0 is a prefix test, which lets byte counts follow it
			// in the message.
			ASSERT_EQ(FailureCause(Text(c.File.substr(0, length)), "cut.pnm").rfind(c.Cause, 0), 0u);
		}
	}
}

TEST(PnmFile, DamagedFilesNameTheFault)
{
	struct Case {
		std::string File;
		std::string Cause;
	};
	// Dimensions are judged before the data: 100000 x 100000 fails on the limit although no pixels
	// follow. 1099511627776 is 2^40, whose low 32 bits are zero, so a width narrowed too early
	// would be reported as no pixels instead.
	const Case cases[] = {
		{"P2 2 2 255 1 2 3", "truncated PGM data"},
		{"P1 2 2 0 1 1", "truncated PBM data"},
		{"P2 1 1 0\n0", "corrupt PGM data: maxval 0 outside 1..65535"},
		{"P6 1 1 65536\n", "corrupt PPM data: maxval 65536 outside 1..65535"},
		{"P3 1 1 255 1 x 3", "corrupt PPM data: expected sample"},
		{"P1 2 1 0 2", "corrupt PBM data: expected 0 or 1"},
		{"P5 a 1 255\n", "corrupt PGM data: expected width"},
		{"P5 1 -1 255\n", "corrupt PGM data: expected height"},
		{"P5 99999999999999999999 1 255\n", "corrupt PGM data: width too large"},
		{"P5 1 1 255x", "corrupt PGM data: no white space after the header"},
		{"P5 0 5 255\n", "image has no pixels"},
		{"P4 5 0\n", "image has no pixels"},
		{"P5 100000 100000 255\n", "image of 100000 x 100000 pixels exceeds the limit of 268435456 pixels"},
		{"P1 1099511627776 1\n", "image of 1099511627776 x 1 pixels exceeds the limit of 268435456 pixels"},
		// Within the limit, but the pixels are not there.
		{"P6 1000 1000 255\n0123456789", "truncated PPM data (3000000 bytes of pixel data expected, 10 present)"},
		{"P3 1000 1000 255\n1 2 3", "truncated PPM data"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.File);
		EXPECT_EQ(FailureCause(Text(c.File), "bad.pgm"), c.Cause);
	}

	// The limit is inclusive: 3 x 2 is 6 pixels, refused at 5 and read at 6, where pixel (2, 1) is
	// the last sample.
	TImageLoadOptions options;
	options.MaxPixels = 5;
	EXPECT_EQ(FailureCause(Text("P5 3 2 255\n123456"), "small.pgm", options),
			  "image of 3 x 2 pixels exceeds the limit of 5 pixels");
	options.MaxPixels = 6;
	EXPECT_EQ(Load(Text("P5 3 2 255\n123456"), options).GetPixel(2, 1), Grey('6'));
}

} // namespace
} // namespace velane::test

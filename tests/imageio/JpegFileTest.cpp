/*
 * Builds small JPEG files in memory, loads them and checks the pixels or the failure text.
 * EncodeJpeg turns a picture description into bytes; intact files go through Load and are compared
 * within a few levels, because the coding is lossy. Damaged files mostly start as an intact one
 * that is then cut, patched or extended, and FailureCause supplies the text to match. The header
 * patches count their offsets from the segment's length field, which is where FindMarker points.
 */
#include "imageio/JpegFile.h"

#include "ImageSamples.h"
#include "imageio/ImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace velane::test {
namespace {

struct TQuadrants {
	TColor Colours[4]; // upper left, upper right, lower left, lower right
};

// Four flat quadrants on the 16-pixel grid of the coding units, so that lossy
// coding keeps each colour nearly exact away from the borders.
TJpegSpec QuadrantImage(const TQuadrants& q, int width = 32, int height = 32)
{
	TJpegSpec spec;
	spec.Width = width;
	spec.Height = height;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x) {
			// The index is two for the lower half plus one for the right half: x = 20, y = 5 gives
			// 0 + 1, the upper right. ExpectQuadrants uses the same formula, so both must change
			// together.
			const TColor c = q.Colours[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)];
			// TColor keeps red in its lowest byte, so shifting by 0, 8 and 16 yields the R, G, B
			// order the compressor takes.
			for (int k = 0; k < 3; ++k)
				spec.Samples.push_back(static_cast<std::uint8_t>(c >> (8 * k)));
		}
	return spec;
}

void ExpectNear(const TBitmap& bitmap, int x, int y, TColor expected, int tolerance)
{
	const TColor got = bitmap.GetPixel(x, y);
	for (int k = 0; k < 3; ++k) {
		const int a = static_cast<int>((got >> (8 * k)) & 0xFF);
		const int b = static_cast<int>((expected >> (8 * k)) & 0xFF);
		EXPECT_LE(std::abs(a - b), tolerance)
			<< "channel " << k << " at " << x << "," << y << ": " << a << " for " << b;
	}
}

void ExpectQuadrants(const TBitmap& bitmap, const TQuadrants& q, int tolerance)
{
	// A failed ASSERT leaves this helper, so the loop below never reads outside a bitmap of the
	// wrong size.
	ASSERT_EQ(bitmap.GetWidth(), 32);
	ASSERT_EQ(bitmap.GetHeight(), 32);
	// Chroma is smoothed across the quadrant borders, so only their inner parts are flat.
	const auto inner = [](int v) { return v < 14 || v > 17; };
	// Rows and columns 14 to 17 are skipped, two on each side of the border at 16, which leaves 28
	// x 28 pixels to compare.
	for (int y = 0; y < 32; ++y)
		for (int x = 0; x < 32; ++x)
			if (inner(x) && inner(y))
				ExpectNear(bitmap, x, y, q.Colours[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)], tolerance);
}

const TQuadrants Colourful = {{RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255), RGB(200, 120, 40)}};

TEST(JpegFile, ColourImagesDecodeToTheirColours)
{
	struct Case {
		const char* Label;
		int Stored;
		bool Progressive;
	};
	// With 0, libjpeg stores RGB input as YCbCr; JCS_RGB stores the channels unconverted, so the
	// reader must tell the two apart.
	const Case cases[] = {
		{"YCbCr baseline", 0, false},
		{"YCbCr progressive", 0, true},
		{"RGB", JCS_RGB, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		TJpegSpec spec = QuadrantImage(Colourful);
		spec.StoredColourSpace = c.Stored;
		spec.Progressive = c.Progressive;
		// The finest quantisation, so that a tolerance of 4 only has to cover rounding in the
		// transform and the colour conversion.
		spec.Quality = 100;
		ExpectQuadrants(Load(EncodeJpeg(spec)), Colourful, 4);
	}
}

TEST(JpegFile, GreyImagesDecodeToGrey)
{
	TJpegSpec spec;
	spec.Width = 13; // not a whole number of blocks
	spec.Height = 7;
	spec.Components = 1;
	spec.Samples.assign(13 * 7, 77);
	const TBitmap bitmap = Load(EncodeJpeg(spec));
	ASSERT_EQ(bitmap.GetWidth(), 13);
	ASSERT_EQ(bitmap.GetHeight(), 7);
	for (int y = 0; y < 7; ++y)
		for (int x = 0; x < 13; ++x) {
			const TColor c = bitmap.GetPixel(x, y);
			// The level may be one off, but the three channels must agree exactly, or grey would
			// take on a tint.
			EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);
			EXPECT_EQ(c & 0xFF, (c >> 16) & 0xFF);
			ExpectNear(bitmap, x, y, RGB(77, 77, 77), 1);
		}
}

TEST(JpegFile, CmykImagesAreConvertedToRgb)
{
	// Red, green, blue and a dark orange as plain ink amounts (0 = no ink).
	const std::uint8_t inks[4][4] = {{0, 255, 255, 0}, {255, 95, 255, 0}, {255, 255, 0, 0}, {0, 80, 160, 55}};
	// Each channel is (255 - ink) * (255 - black) / 255. For the orange, black 55 leaves 200, so
	// green is 175 * 200 / 255 = 137 and blue 95 * 200 / 255 = 74.
	const TQuadrants expected = {{RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255),
								  RGB(200, static_cast<std::uint8_t>((255 - 80) * 200 / 255),
									  static_cast<std::uint8_t>((255 - 160) * 200 / 255))}};
	struct Case {
		const char* Label;
		int Stored;
		bool Adobe; // Adobe's writers store the inks inverted
	};
	const Case cases[] = {
		{"Adobe CMYK", JCS_CMYK, true}, {"Adobe YCCK", JCS_YCCK, true}, {"plain CMYK", JCS_CMYK, false}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		TJpegSpec spec;
		spec.Width = 32;
		spec.Height = 32;
		spec.Components = 4;
		spec.StoredColourSpace = c.Stored;
		spec.AdobeMarker = c.Adobe;
		spec.Quality = 100;
		for (int y = 0; y < 32; ++y)
			for (int x = 0; x < 32; ++x)
				for (int k = 0; k < 4; ++k) {
					const std::uint8_t ink = inks[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)][k];
					// With the Adobe marker an ink of 80 goes in as 175, so all three cases must
					// decode to the same picture.
					spec.Samples.push_back(c.Adobe ? static_cast<std::uint8_t>(255 - ink) : ink);
				}
		ExpectQuadrants(Load(EncodeJpeg(spec)), expected, 4);
	}
}

TBytes SmallJpeg(bool progressive)
{
	TJpegSpec spec = QuadrantImage(Colourful);
	spec.Progressive = progressive;
	return EncodeJpeg(spec);
}

TEST(JpegFile, EveryCutBeforeTheEndMarkerIsTruncated)
{
	for (bool progressive : {false, true}) {
		const TBytes file = SmallJpeg(progressive);
		ASSERT_EQ(file[file.size() - 2], 0xFF);
		ASSERT_EQ(file[file.size() - 1], 0xD9);
		// Two bytes are the start marker alone, the least that identifies a JPEG here; the longest
		// cut is three bytes short of the whole file.
		for (std::size_t length = 2; length < file.size() - 2; ++length) {
			SCOPED_TRACE(std::to_string(length) + (progressive ? " progressive" : " baseline"));
			ASSERT_EQ(FailureCause(TBytes(file.begin(), file.begin() + length), "cut.jpg"), "truncated JPEG data");
		}
	}
}

// Offset of the first byte after the marker FF code, or 0.
std::size_t FindMarker(const TBytes& file, std::uint8_t code)
{
	// A plain byte search from behind the start marker that does not follow segment lengths; the
	// first match wins.
	for (std::size_t i = 2; i + 1 < file.size(); ++i)
		if (file[i] == 0xFF && file[i + 1] == code)
			return i + 2;
	// No match can return 0, since the smallest offset found is 4.
	return 0;
}

TEST(JpegFile, DamagedFilesNameTheFault)
{
	const TBytes good = SmallJpeg(false);
	// Stray bytes between markers are passed over; a marker segment shorter than its own length field is not.
	EXPECT_EQ(FailureCause(Text("\xFF\xD8\xFF\x01garbage garbage garbage"), "junk.jpg"), "truncated JPEG data");
	// The explicit length 6 keeps the zero byte, at which a C string would otherwise end.
	EXPECT_EQ(FailureCause(Text(std::string("\xFF\xD8\xFF\xDB\x00\x01", 6) + "rest of it"), "short.jpg"),
			  "corrupt JPEG data: Bogus marker length");

	// A start of frame declaring 12-bit samples.
	TBytes precision = good;
	// FF C0 starts a baseline frame, so this needs the sequential file. From the offset returned,
	// two length bytes come first, then the precision at + 2, the height at + 3 and the width at +
	// 5.
	const std::size_t sof = FindMarker(precision, 0xC0);
	ASSERT_NE(sof, 0u);
	precision[sof + 2] = 12;
	EXPECT_EQ(FailureCause(precision, "deep.jpg"), "unsupported JPEG: Unsupported JPEG data precision 12");

	TBytes noHeight = good;
	Put16BigEndian(noHeight, sof + 3, 0);
	EXPECT_EQ(FailureCause(noHeight, "flat.jpg"), "corrupt JPEG data: Empty JPEG image (DNL not supported)");

	// Scrambled entropy-coded data.
	TBytes scrambled = good;
	const std::size_t sos = FindMarker(scrambled, 0xDA);
	ASSERT_NE(sos, 0u);
	// The scan header of three components takes 12 bytes from sos, so the damage begins two bytes
	// into the coded data. The end marker is spared, or the file could count as truncated instead.
	for (std::size_t i = sos + 14; i < scrambled.size() - 2; i += 3)
		scrambled[i] = 0xFF;
	EXPECT_EQ(FailureCause(scrambled, "scrambled.jpg").rfind("corrupt JPEG data: ", 0), 0u);
}

TEST(JpegFile, DeclaredSizeIsCheckedBeforeDecompressing)
{
	TBytes huge = SmallJpeg(false);
	const std::size_t sof = FindMarker(huge, 0xC0);
	ASSERT_NE(sof, 0u);
	// 60000 is below libjpeg's own limit of 65500 a side, so it is the loader's pixel limit that
	// has to refuse this.
	Put16BigEndian(huge, sof + 3, 60000);
	Put16BigEndian(huge, sof + 5, 60000);
	EXPECT_EQ(FailureCause(huge, "huge.jpg"), "image of 60000 x 60000 pixels exceeds the limit of 268435456 pixels");

	TImageLoadOptions options;
	options.MaxPixels = 32 * 32 - 1;
	EXPECT_EQ(FailureCause(SmallJpeg(true), "small.jpg", options),
			  "image of 32 x 32 pixels exceeds the limit of 1023 pixels");
	// The limit is inclusive: 1024 pixels pass where a limit of 1023 refused them.
	options.MaxPixels = 32 * 32;
	EXPECT_EQ(Load(SmallJpeg(true), options).GetHeight(), 32);
}

TEST(JpegFile, RepeatedScansAreRefused)
{
	// The last scan of a progressive file, repeated: each repetition would be decoded again.
	const TBytes file = SmallJpeg(true);
	// There is no break in the search, so the last start of scan remains.
	std::size_t last = 0;
	for (std::size_t i = 2; i + 1 < file.size(); ++i)
		if (file[i] == 0xFF && file[i + 1] == 0xDA)
			last = i;
	ASSERT_NE(last, 0u);
	const TBytes scan(file.begin() + static_cast<std::ptrdiff_t>(last), file.end() - 2);
	TBytes repeated(file.begin(), file.end() - 2);
	repeated.insert(repeated.end(), scan.begin(), scan.end());
	repeated.push_back(0xFF);
	repeated.push_back(0xD9);
	// libjpeg's simple progression writes ten scans for YCbCr, which makes the copy number 11.
	EXPECT_EQ(FailureCause(repeated, "scans.jpg"),
			  "corrupt JPEG data: scan 11 adds no bits to coefficients already coded completely");
}

} // namespace
} // namespace velane::test

/*
 * Tests reading and writing of PNG files. Pictures are described as raw samples, encoded with
 * EncodePng and loaded, and since PNG is lossless the pixels must match exactly; transparency is
 * expected to be laid over white. Damage tests patch bytes at offsets from FindPngChunk and call
 * FixPngCrc when the fault under test lies behind the checksum. The saving tests write into a
 * scratch directory, read the file back or check the failure text, and the last one temporarily
 * lowers a limit of the whole process.
 */
#include "imageio/PngFile.h"

#include "ImageSamples.h"
#include "imageio/ImageFile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csignal>
#include <string>

#include <sys/resource.h>

namespace velane::test {
namespace {

// One row of the table of formats; MakeCase turns it into a picture and the colours expected of
// it.
struct TPngCase {
	const char* Label;
	int ColourType;
	int BitDepth;
	bool Interlaced;
	bool Transparency; // a tRNS chunk: palette alphas or a colour key
};

// Samples per pixel as TPngSpec lists them. Grey and palette images take the default, a palette
// index being one sample.
int ChannelCount(int colourType)
{
	switch (colourType) {
	case PNG_COLOR_TYPE_GRAY_ALPHA:
		return 2;
	case PNG_COLOR_TYPE_RGB:
		return 3;
	case PNG_COLOR_TYPE_RGB_ALPHA:
		return 4;
	default:
		return 1;
	}
}

// A random image of the case's kind and the colours a reader must make of it.
void MakeCase(const TPngCase& c, TPngSpec& spec, std::vector<TColor>& expected)
{
	// At 13 pixels a row of 1, 2 or 4 bit samples ends within a byte (13, 26 or 52 bits), so a
	// reader that mishandles the padding bits shows up.
	spec.Width = 13;
	spec.Height = 11;
	spec.ColourType = c.ColourType;
	spec.BitDepth = c.BitDepth;
	spec.Interlaced = c.Interlaced;
	const int channels = ChannelCount(c.ColourType);
	// The largest sample, 65535 at 16 bits, and for palettes the last index: the palette gets max
	// + 1 entries, so no random index falls outside it.
	const std::uint32_t max = (1u << c.BitDepth) - 1;
	// The seed follows from the kind of image, so a failing case repeats with the same picture.
	// Doubling the depth leaves the lowest bit for interlacing: RGB at 8 bits gives 216,
	// interlaced 217.
	TNumbers numbers(static_cast<std::uint32_t>(c.ColourType * 100 + c.BitDepth * 2 + (c.Interlaced ? 1 : 0)));
	if (c.ColourType == PNG_COLOR_TYPE_PALETTE) {
		for (std::uint32_t i = 0; i <= max; ++i) {
			spec.Palette.push_back({static_cast<std::uint8_t>(numbers.Next(256)),
									static_cast<std::uint8_t>(numbers.Next(256)),
									static_cast<std::uint8_t>(numbers.Next(256))});
			if (c.Transparency)
				spec.PaletteAlpha.push_back(static_cast<std::uint8_t>(numbers.Next(256)));
		}
		// Entries past the tRNS list are opaque.
		if (c.Transparency && spec.PaletteAlpha.size() > 1)
			spec.PaletteAlpha.pop_back();
	}
	for (int i = 0; i < spec.Width * spec.Height * channels; ++i)
		spec.Samples.push_back(static_cast<std::uint16_t>(numbers.Next(max + 1)));
	if (c.Transparency && c.ColourType != PNG_COLOR_TYPE_PALETTE) {
		// The key is the first pixel's colour, which also appears further on.
		spec.Key.assign(spec.Samples.begin(), spec.Samples.begin() + channels);
		// Pixel 5 becomes a copy of pixel 0; with three channels these are samples 15 to 17. It
		// has to happen before the expected colours are worked out below.
		for (int k = 0; k < channels; ++k)
			spec.Samples[static_cast<std::size_t>(5 * channels + k)] = spec.Key[k];
	}

	// The expected colours are derived from the samples alone, without libpng, and appended in the
	// same row order in which the test indexes them.
	for (int p = 0; p < spec.Width * spec.Height; ++p) {
		const std::uint16_t* s = spec.Samples.data() + static_cast<std::size_t>(p) * channels;
		int level[3] = {0, 0, 0};
		switch (c.ColourType) {
		case PNG_COLOR_TYPE_PALETTE: {
			const auto& entry = spec.Palette[s[0]];
			const int alpha = s[0] < spec.PaletteAlpha.size() ? spec.PaletteAlpha[s[0]] : 255;
			for (int k = 0; k < 3; ++k)
				level[k] = ExpectedOverWhite(entry[k], 255, alpha, 255);
			break;
		}
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			level[0] = level[1] = level[2] = ExpectedOverWhite(s[0], max, s[1], max);
			break;
		case PNG_COLOR_TYPE_RGB_ALPHA:
			for (int k = 0; k < 3; ++k)
				level[k] = ExpectedOverWhite(s[k], max, s[3], max);
			break;
		default: {
			// The key is compared with the samples at full depth, before scaling: two 16-bit
			// levels that become the same 8-bit level are still different colours to the key. A
			// match is wholly transparent and so shows as white.
			const bool keyed = !spec.Key.empty() && std::equal(spec.Key.begin(), spec.Key.end(), s);
			for (int k = 0; k < 3; ++k)
				level[k] = keyed ? 255 : ExpectedLevel(s[channels == 1 ? 0 : k], max);
		}
		}
		expected.push_back(RGB(static_cast<std::uint8_t>(level[0]), static_cast<std::uint8_t>(level[1]),
							   static_cast<std::uint8_t>(level[2])));
	}
}

TEST(PngFile, EveryColourTypeAndDepthDecodesToItsColours)
{
	const TPngCase cases[] = {
		{"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false},
		{"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false},
		{"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false},
		{"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
		{"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false},
		{"grey 2 keyed", PNG_COLOR_TYPE_GRAY, 2, false, true},
		{"grey 16 keyed", PNG_COLOR_TYPE_GRAY, 16, false, true},
		{"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
		{"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
		{"palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
		{"palette 2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
		{"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
		{"palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
		{"palette 4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, true},
		{"palette 8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
		{"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false},
		{"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false},
		{"RGB 8 keyed", PNG_COLOR_TYPE_RGB, 8, false, true},
		{"RGB 16 keyed", PNG_COLOR_TYPE_RGB, 16, false, true},
		{"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
		{"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
		{"interlaced grey 1", PNG_COLOR_TYPE_GRAY, 1, true, false},
		{"interlaced grey 16", PNG_COLOR_TYPE_GRAY, 16, true, false},
		{"interlaced palette 2 tRNS", PNG_COLOR_TYPE_PALETTE, 2, true, true},
		{"interlaced RGB 8", PNG_COLOR_TYPE_RGB, 8, true, false},
		{"interlaced RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false},
	};
	// The case label is traced because an ASSERT inside the loop ends the whole test at the first
	// wrong pixel.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		TPngSpec spec;
		std::vector<TColor> expected;
		MakeCase(c, spec, expected);
		const TBitmap bitmap = Load(EncodePng(spec));
		ASSERT_EQ(bitmap.GetWidth(), spec.Width);
		ASSERT_EQ(bitmap.GetHeight(), spec.Height);
		for (int y = 0; y < spec.Height; ++y)
			for (int x = 0; x < spec.Width; ++x)
				ASSERT_EQ(bitmap.GetPixel(x, y), expected[static_cast<std::size_t>(y) * spec.Width + x])
					<< "at " << x << "," << y;
	}
}

TEST(PngFile, AlphaIsLaidOverWhiteAndSixteenBitsRound)
{
	// Known values: half-transparent red, transparent black, 16-bit levels either side of a half.
	TPngSpec rgba;
	rgba.Width = 3;
	rgba.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
	rgba.Samples = {255, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255};
	const TBitmap a = Load(EncodePng(rgba));
	// Green and blue are (0 * 128 + 255 * 127) / 255 = 127; red is 255 in both the pixel and the
	// white behind it.
	EXPECT_EQ(a.GetPixel(0, 0), RGB(255, 127, 127));
	EXPECT_EQ(a.GetPixel(1, 0), RGB(255, 255, 255));
	EXPECT_EQ(a.GetPixel(2, 0), RGB(10, 20, 30));

	TPngSpec grey;
	grey.Width = 4;
	grey.BitDepth = 16;
	grey.Samples = {0x8000, 0x7FFF, 0xFFFF, 0x0080};
	const TBitmap g = Load(EncodePng(grey));
	// A level is value * 255 / 65535, rounded: 0x8000 gives 127.502 and so 128, 0x7FFF gives
	// 127.498 and so 127, and 0x0080 gives 0.498 and so 0.
	EXPECT_EQ(g.GetPixel(0, 0), RGB(128, 128, 128));
	EXPECT_EQ(g.GetPixel(1, 0), RGB(127, 127, 127));
	EXPECT_EQ(g.GetPixel(2, 0), RGB(255, 255, 255));
	EXPECT_EQ(g.GetPixel(3, 0), RGB(0, 0, 0));

	TPngSpec palette;
	palette.Width = 2;
	palette.ColourType = PNG_COLOR_TYPE_PALETTE;
	palette.Palette = {{0, 0, 255}, {0, 255, 0}};
	// One alpha for two entries: the first is transparent and shows white, the second has none and
	// stays opaque green.
	palette.PaletteAlpha = {0};
	palette.Samples = {0, 1};
	const TBitmap p = Load(EncodePng(palette));
	EXPECT_EQ(p.GetPixel(0, 0), RGB(255, 255, 255));
	EXPECT_EQ(p.GetPixel(1, 0), RGB(0, 255, 0));
}

// An 8-bit grey picture of 192 pixels, the same at each call because the seed is fixed. The limit
// tests below depend on its size.
TPngSpec SmallGrey()
{
	TPngSpec spec;
	spec.Width = 16;
	spec.Height = 12;
	TNumbers numbers(7);
	for (int i = 0; i < spec.Width * spec.Height; ++i)
		spec.Samples.push_back(static_cast<std::uint16_t>(numbers.Next(256)));
	return spec;
}

TEST(PngFile, EveryCutBeforeTheEndChunkIsTruncated)
{
	TPngSpec interlaced = SmallGrey();
	interlaced.Interlaced = true;
	// The braced list keeps both encoded files alive for the whole loop, so binding a reference to
	// them is sound.
	for (const TBytes& file : {EncodePng(SmallGrey()), EncodePng(interlaced)}) {
		const std::size_t end = FindPngChunk(file, "IEND");
		ASSERT_NE(end, std::string::npos);
		// Cuts of 4 to 7 bytes end inside the eight-byte signature and must still count as a
		// truncated PNG. The longest one stops a byte short of the IEND chunk, within the checksum
		// of the chunk before it.
		for (std::size_t length = 4; length < end; ++length) {
			SCOPED_TRACE(length);
			ASSERT_EQ(FailureCause(TBytes(file.begin(), file.begin() + length), "cut.png"), "truncated PNG data");
		}
	}
}

TEST(PngFile, DamagedFilesNameTheFault)
{
	const TBytes good = EncodePng(SmallGrey());
	// Offsets point at a chunk's length field, with the type at + 4 and the data at + 8. In IHDR
	// that puts the width at + 8, the height at + 12 and the bit depth at + 16.
	const std::size_t ihdr = FindPngChunk(good, "IHDR");
	const std::size_t idat = FindPngChunk(good, "IDAT");

	TBytes badCrc = good;
	// The checksum is left as it was, so the mismatch is reported before the altered width
	// matters.
	badCrc[ihdr + 8] ^= 0x01;
	EXPECT_EQ(FailureCause(badCrc, "crc.png"), "corrupt PNG data: IHDR: CRC error");

	// Broken deflate data behind a valid checksum.
	TBytes badZlib = good;
	// The first two data bytes are the zlib header; inverted, they no longer name a valid
	// compression method.
	badZlib[idat + 8] ^= 0xFF;
	badZlib[idat + 9] ^= 0xFF;
	FixPngCrc(badZlib, idat);
	// Only the start of the text is matched, since the rest is worded by the library.
	EXPECT_EQ(FailureCause(badZlib, "zlib.png").rfind("corrupt PNG data: ", 0), 0u);

	TBytes zeroWidth = good;
	Put32BigEndian(zeroWidth, ihdr + 8, 0);
	FixPngCrc(zeroWidth, ihdr);
	EXPECT_EQ(FailureCause(zeroWidth, "zero.png"), "corrupt PNG data: Invalid IHDR data (Image width is zero in IHDR)");

	TBytes badDepth = good;
	// PNG knows the depths 1, 2, 4, 8 and 16 only.
	badDepth[ihdr + 16] = 3;
	FixPngCrc(badDepth, ihdr);
	EXPECT_EQ(FailureCause(badDepth, "depth.png").rfind("corrupt PNG data: ", 0), 0u);

	// A signature damaged past its first bytes is no longer recognised as PNG.
	TBytes badSignature = good;
	// The refusal comes from telling the formats apart, before any PNG reading: a wrong byte in
	// the signature rules PNG out, whereas a missing one does not.
	badSignature[5] = 'x';
	EXPECT_EQ(FailureCause(badSignature, "sig.png"), UnrecognisedCause());
}

TEST(PngFile, DeclaredSizeIsCheckedBeforeAnythingIsAllocated)
{
	TBytes huge = EncodePng(SmallGrey());
	const std::size_t ihdr = FindPngChunk(huge, "IHDR");
	// Ten billion pixels are more than 32 bits can count, while each side stays below libpng's
	// default limit of a million, so the loader's own check has to answer.
	Put32BigEndian(huge, ihdr + 8, 100000);
	Put32BigEndian(huge, ihdr + 12, 100000);
	FixPngCrc(huge, ihdr);
	EXPECT_EQ(FailureCause(huge, "huge.png"), "image of 100000 x 100000 pixels exceeds the limit of 268435456 pixels");

	// Wider than libpng's own default limit of a million columns, yet within the pixel limit.
	TPngSpec wide;
	wide.Width = 1100000;
	wide.Samples.assign(1100000, 200);
	const TBitmap line = Load(EncodePng(wide));
	EXPECT_EQ(line.GetWidth(), 1100000);
	EXPECT_EQ(line.GetPixel(1099999, 0), RGB(200, 200, 200));
	TScratchDirectory scratch;
	// libpng applies its column limit when writing as well, so saving has to cope with this width
	// too.
	SavePngFile(scratch.File("wide.png"), line);
	EXPECT_EQ(LoadImageFile(scratch.File("wide.png")).GetWidth(), 1100000);

	TImageLoadOptions options;
	options.MaxPixels = 16 * 12 - 1;
	EXPECT_EQ(FailureCause(EncodePng(SmallGrey()), "small.png", options),
			  "image of 16 x 12 pixels exceeds the limit of 191 pixels");
	// The limit itself is allowed: 192 pixels load, while a limit of 191 refused them.
	options.MaxPixels = 16 * 12;
	EXPECT_EQ(Load(EncodePng(SmallGrey()), options).GetWidth(), 16);
}

TEST(PngFile, SavedImagesReadBackUnchanged)
{
	TScratchDirectory scratch;
	TBitmap bitmap(37, 5);
	TNumbers numbers(3);
	// Values stay below 2^24, so the top byte of each colour is zero and the three stored channels
	// are enough to compare whole values.
	for (int y = 0; y < 5; ++y)
		for (int x = 0; x < 37; ++x)
			bitmap.SetPixel(x, y, numbers.Next(1u << 24));
	const std::string path = scratch.File("debug.png");
	SavePngFile(path, bitmap);
	const TBitmap back = LoadImageFile(path);
	ASSERT_EQ(back.GetWidth(), 37);
	ASSERT_EQ(back.GetHeight(), 5);
	for (int y = 0; y < 5; ++y)
		for (int x = 0; x < 37; ++x)
			ASSERT_EQ(back.GetPixel(x, y), bitmap.GetPixel(x, y));
}

TEST(PngFile, SavingReportsWhatWentWrong)
{
	TScratchDirectory scratch;
	const std::string missing = scratch.File("no/such/dir/out.png");
	try {
		SavePngFile(missing, TBitmap(2, 2));
		// Reached only when nothing was thrown; without it, a save that wrongly succeeds would
		// pass unnoticed.
		ADD_FAILURE() << "saved into a missing directory";
	} catch (const EImageFile& e) {
		EXPECT_EQ(e.FileName, missing);
		EXPECT_EQ(e.Cause, "cannot create file: no such directory");
	}
	try {
		SavePngFile(scratch.File("empty.png"), TBitmap());
		ADD_FAILURE() << "saved an empty bitmap";
	} catch (const EImageFile& e) {
		EXPECT_EQ(e.Cause, "image has no pixels");
	}
	// The refusal must not leave an empty file behind.
	EXPECT_FALSE(std::filesystem::exists(scratch.File("empty.png")));
	try {
		SavePngFile(scratch.Path.string(), TBitmap(2, 2));
		ADD_FAILURE() << "saved over a directory";
	} catch (const EImageFile& e) {
		EXPECT_EQ(e.Cause, "cannot create file: is a directory");
	}
}

TEST(PngFile, AFailedWriteLeavesNoPartialFile)
{
	TScratchDirectory scratch;
	const std::string path = scratch.File("cut-short.png");
	// Random colours hardly compress: 200 x 200 x 3 is 120000 bytes, far beyond the 1000 allowed
	// below, so the write is certain to fail partway.
	TBitmap noise(200, 200);
	TNumbers numbers(11);
	for (int y = 0; y < 200; ++y)
		for (int x = 0; x < 200; ++x)
			noise.SetPixel(x, y, numbers.Next(1u << 24));

	// Files of this process may grow to 1000 bytes only; writes beyond fail with EFBIG.
	rlimit saved{};
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
	rlimit small = saved;
	// Only the soft limit is lowered. The hard limit stays, which lets an unprivileged process
	// raise the soft one again afterwards.
	small.rlim_cur = 1000;
	// By default SIGXFSZ ends the process; ignored, it lets the write return an error. It
	// therefore has to be set before the limit takes effect.
	const auto previous = std::signal(SIGXFSZ, SIG_IGN);
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	// The cause is kept and checked only after the limit is restored, because the limit also
	// covers files the test program itself writes, such as a report.
	std::string cause;
	try {
		SavePngFile(path, noise);
	} catch (const EImageFile& e) {
		cause = e.Cause;
	}
	// The limit goes back first, so that no write can raise the signal once its former handling
	// returns.
	setrlimit(RLIMIT_FSIZE, &saved);
	std::signal(SIGXFSZ, previous);

	EXPECT_EQ(cause, "cannot write file: File too large");
	EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace velane::test

/*
 * Tests reading images from files, pipes and memory: the content decides the format, and bad input
 * ends in an EImageFile with the file name and a cause. Small PNG, BMP and JPEG samples are
 * encoded in memory, then written to a scratch directory, cut, patched or handed straight to the
 * loader. FileFailure and FailureCause turn an expected exception into its cause, so a case
 * becomes a comparison of texts. The later tests alter declared sizes or scan parameters in good
 * samples and check which cause comes back and how much memory was asked for.
 */
#include "imageio/ImageFile.h"

#include "AllocationWatch.h"
#include "ImageSamples.h"
#include "imageio/PngFile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include <jpeglib.h>

namespace velane::test {
namespace {

// The cause of the EImageFile that reading path raises.
std::string FileFailure(const std::string& path, const TImageLoadOptions& options = {})
{
	// Reading must throw. If it does not, the failure is recorded, and the empty string returned
	// below makes the caller's comparison fail as well.
	try {
		LoadImageFile(path, options);
		ADD_FAILURE() << path << " was read";
	} catch (const EImageFile& e) {
		EXPECT_EQ(e.FileName, path);
		EXPECT_EQ(std::string(e.what()), path + ": " + e.Cause);
		return e.Cause;
	}
	return {};
}

TBytes SamplePng()
{
	TPngSpec spec;
	spec.Width = 3;
	spec.Height = 2;
	// Two rows of three grey levels, the same picture as SampleBmp: 50 is 0x32 and 150 is 0x96.
	// One set of expected pixels therefore serves both formats.
	spec.Samples = {0, 50, 100, 150, 200, 250};
	return EncodePng(spec);
}

TBytes SampleBmp()
{
	TBmpSpec spec;
	spec.Width = 3;
	spec.Height = 2;
	spec.Pixels = {0x000000, 0x323232, 0x646464, 0x969696, 0xC8C8C8, 0xFAFAFA};
	return BuildBmp(spec);
}

TBytes SampleJpeg(bool progressive)
{
	TJpegSpec spec;
	// Neither side is a multiple of 8, so blocks at the right and lower edges are partly filled:
	// 19 is 2 x 8 + 3 and 9 is 8 + 1.
	spec.Width = 19;
	spec.Height = 9;
	spec.Progressive = progressive;
	TNumbers numbers(5);
	for (int i = 0; i < 19 * 9 * 3; ++i)
		spec.Samples.push_back(static_cast<std::uint8_t>(numbers.Next(256)));
	return EncodeJpeg(spec);
}

TEST(ImageFile, TheFormatIsTakenFromTheContentNotTheName)
{
	TScratchDirectory scratch;
	// The length is given because the first pixel is a zero byte, which would end a plain C
	// string: 11 bytes of header and 6 of pixels make 17.
	const TBytes pnm = Text(std::string("P5 3 2 255\n\x00\x32\x64\x96\xC8\xFA", 17));
	for (const auto& [name, bytes] :
		 {std::pair{"bitmap.png", SampleBmp()}, std::pair{"picture.bmp", SamplePng()}, std::pair{"noextension", pnm}}) {
		SCOPED_TRACE(name);
		const TBitmap bitmap = LoadImageFile(scratch.Write(name, bytes));
		ASSERT_EQ(bitmap.GetWidth(), 3);
		ASSERT_EQ(bitmap.GetHeight(), 2);
		EXPECT_EQ(bitmap.GetPixel(1, 0), RGB(50, 50, 50));
		EXPECT_EQ(bitmap.GetPixel(2, 1), RGB(250, 250, 250));
	}
}

TEST(ImageFile, UnknownContentIsRefused)
{
	const std::string unknown = UnrecognisedCause();
	// Every format is in the list in a build that reads them all.
	const auto formats = ImageFormats();
	if (std::all_of(formats.begin(), formats.end(), [](const TImageFormatSupport& f) { return f.Present; }))
		EXPECT_EQ(unknown, "not a recognised image format (PNG, JPEG, BMP, PGM/PPM, WebP, GIF, TIFF, HEIC/HEIF)");
	// Some of these come close to known signatures: "P5x" has no white space after the magic
	// number, "B" stops after one letter, and FF D8 is followed by a space rather than another
	// marker.
	const std::string cases[] = {
		"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x00",
		"P5x",
		"\x89PN",
		"B",
		"BA an OS/2 bitmap array",
		"\xFF\xD8 not JPEG",
		"plain text",
	};
	for (const std::string& c : cases) {
		SCOPED_TRACE(c);
		EXPECT_EQ(FailureCause(Text(c), "odd.dat"), unknown);
	}
	EXPECT_EQ(FailureCause(TBytes{}, "nothing.dat"), "empty file");
	try {
		LoadImageMemory(nullptr, 0, "null");
		ADD_FAILURE();
	} catch (const EImageFile& e) {
		EXPECT_EQ(e.Cause, "empty file");
	}
}

TEST(ImageFile, PathsThatCannotBeReadNameTheCause)
{
	TScratchDirectory scratch;
	EXPECT_EQ(FileFailure(scratch.File("missing.png")), "file not found");
	EXPECT_EQ(FileFailure(scratch.File("missing/below.png")), "file not found");
	EXPECT_EQ(FileFailure(""), "file not found");
	EXPECT_EQ(FileFailure(scratch.Path.string()), "is a directory");
	EXPECT_EQ(FileFailure(scratch.Write("empty.png", {})), "empty file");
	const std::string plain = scratch.Write("plain.png", SamplePng());
	// Here a regular file stands where a directory is needed. The system reports that differently
	// from a missing name, yet the cause must read the same.
	EXPECT_EQ(FileFailure(plain + "/below.png"), "file not found");
}

TEST(ImageFile, AnUnreadableFileIsReportedAsSuch)
{
	TScratchDirectory scratch;
	const std::string locked = scratch.Write("locked.png", SamplePng());
	std::filesystem::permissions(locked, std::filesystem::perms::none);
	// A user such as root can open the file despite its permissions. The probe finds that out, and
	// the test is skipped because no error could arise.
	if (std::FILE* probe = std::fopen(locked.c_str(), "rb")) {
		std::fclose(probe);
		GTEST_SKIP() << "permissions are not enforced for this user";
	}
	EXPECT_EQ(FileFailure(locked), "permission denied");
}

TEST(ImageFile, FilesBeyondTheSizeLimitAreNotRead)
{
	TImageLoadOptions defaults;
	EXPECT_EQ(ImageFileSizeLimit(defaults), std::uint64_t{1} << 30);
	TImageLoadOptions small;
	// The size limit follows from the pixel limit, so allowing one pixel brings it below the
	// default of 1 GiB.
	small.MaxPixels = 1;
	const std::uint64_t limit = ImageFileSizeLimit(small);
	EXPECT_LT(limit, std::uint64_t{1} << 30);

	TScratchDirectory scratch;
	// Sparse: no disk space is used.
	const std::string big = scratch.Write("big.pgm", Text("P5 1 1 255\n\x80"));
	// resize_file fills up with zeros. One byte over the limit is refused; exactly the limit is
	// read, and the zeros after the single pixel do no harm.
	std::filesystem::resize_file(big, limit + 1);
	EXPECT_EQ(FileFailure(big, small), "file of " + std::to_string(limit + 1) + " bytes exceeds the limit of " +
										   std::to_string(limit) + " bytes");
	std::filesystem::resize_file(big, limit);
	EXPECT_EQ(LoadImageFile(big, small).GetPixel(0, 0), RGB(0x80, 0x80, 0x80));
}

// A grey PGM of width x height whose levels run through a pattern, and its bytes.
TBytes PatternPgm(int width, int height)
{
	// Levels step by 7 along a row and by 13 between rows, modulo 256, so a lost or repeated byte
	// changes what is found at later positions. At x = 511, y = 0 the level is 3577 % 256 = 249.
	TBytes bytes = Text("P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n");
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			bytes.push_back(static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
	return bytes;
}

TEST(ImageFile, EveryByteIsReadWhetherTheSizeIsKnownOrNot)
{
	TScratchDirectory scratch;
	// A reader that stops early fails the comparison below rather than the process.
	const auto previous = std::signal(SIGPIPE, SIG_IGN);
	// Sizes either side of the 1 MiB read by read when the size is not known.
	for (const int height : {1, 1024, 1025, 2100}) {
		SCOPED_TRACE(height);
		// With its 17-byte header the file of 1024 rows is just over 1 MiB, and the one of 2100
		// rows passes 2 MiB.
		const TBytes bytes = PatternPgm(1024, height);
		const auto check = [&](const TBitmap& bitmap) {
			ASSERT_EQ(bitmap.GetHeight(), height);
			for (const int y : {0, height / 2, height - 1})
				for (const int x : {0, 511, 1023}) {
					const auto level = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
					ASSERT_EQ(bitmap.GetPixel(x, y), RGB(level, level, level)) << x << "," << y;
				}
		};
		const std::string plain = scratch.Write("plain-" + std::to_string(height) + ".pgm", bytes);
		check(LoadImageFile(plain));
		EXPECT_EQ(ReadImageFile(plain), bytes);

		// A pipe has no size to go by.
		const std::string pipe = scratch.File("pipe-" + std::to_string(height));
		ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
		// The writer needs its own thread: opening a FIFO blocks until the other end is opened
		// too, and the larger files do not fit into the pipe's buffer.
		std::thread writer([&] {
			std::ofstream out(pipe, std::ios::binary);
			out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
		});
		std::vector<std::uint8_t> read;
		// The thread must be joined on both ways out, because destroying a std::thread that is
		// still joinable terminates the process.
		try {
			read = ReadImageFile(pipe);
		} catch (...) {
			std::ifstream release(pipe); // a writer still waiting for a reader goes on
			writer.join();
			throw;
		}
		writer.join();
		EXPECT_EQ(read, bytes);
		// The pipe is drained by now, so the picture is decoded from the bytes already read.
		check(LoadImageMemory(read.data(), read.size(), pipe));
	}
	std::signal(SIGPIPE, previous);
}

// Every cut and many single-byte changes of a good file read as an image or fail
// with EImageFile; nothing else escapes, and (under the sanitizers) nothing reads
// out of bounds.
void Mangle(const TBytes& good, const std::string& label)
{
	const auto survives = [&](const TBytes& bytes, const std::string& what) {
		// Two outcomes are accepted: an image with a positive size, or an EImageFile that carries
		// the label and a cause. Another std::exception, std::bad_alloc for instance, is a
		// failure.
		try {
			const TBitmap bitmap = LoadImageMemory(bytes.data(), bytes.size(), label);
			EXPECT_GT(bitmap.GetWidth(), 0) << what;
			EXPECT_GT(bitmap.GetHeight(), 0) << what;
		} catch (const EImageFile& e) {
			EXPECT_EQ(e.FileName, label) << what;
			EXPECT_FALSE(e.Cause.empty()) << what;
		} catch (const std::exception& e) {
			ADD_FAILURE() << what << ": " << e.what();
		}
	};
	for (std::size_t length = 0; length < good.size(); ++length)
		survives(TBytes(good.begin(), good.begin() + length), "cut at " + std::to_string(length));
	for (std::size_t i = 0; i < good.size(); ++i)
		for (std::uint8_t value : {std::uint8_t(good[i] ^ 0xFF), std::uint8_t(good[i] ^ 0x01), std::uint8_t(0x00),
								   std::uint8_t(0x7F), std::uint8_t(0xFF)}) {
			// A fresh copy for each change keeps damage from adding up. The new value may equal
			// the old byte, and then the intact file is loaded.
			TBytes bytes = good;
			bytes[i] = value;
			survives(bytes, "byte " + std::to_string(i) + " set to " + std::to_string(value));
		}
}

TEST(ImageFile, DamagedFilesNeverEscapeAsAnythingElse)
{
	TPngSpec palette;
	palette.Width = 9;
	palette.Height = 4;
	palette.ColourType = PNG_COLOR_TYPE_PALETTE;
	palette.BitDepth = 2;
	palette.Palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
	// Two alpha values for four colours: PNG treats palette entries beyond the list as opaque.
	palette.PaletteAlpha = {0, 128};
	for (int i = 0; i < 36; ++i)
		palette.Samples.push_back(static_cast<std::uint16_t>(i % 4));
	TPngSpec rgba;
	// Five by five is the smallest square in which all seven Adam7 passes hold pixels.
	rgba.Width = 5;
	rgba.Height = 5;
	rgba.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
	rgba.BitDepth = 16;
	rgba.Interlaced = true;
	for (int i = 0; i < 100; ++i)
		rgba.Samples.push_back(static_cast<std::uint16_t>(i * 655));

	TBmpSpec bits;
	bits.HeaderSize = 108;
	bits.BitsPerPixel = 16;
	bits.Compression = 3;
	// Four bits per channel with alpha on top: 0x1234 holds alpha 1, red 2, green 3 and blue 4.
	// The 108-byte header contains these masks itself.
	bits.Masks[0] = 0x0F00;
	bits.Masks[1] = 0x00F0;
	bits.Masks[2] = 0x000F;
	bits.Masks[3] = 0xF000;
	bits.Width = 3;
	bits.Height = -2;
	bits.Pixels = {0x1234, 0xFFFF, 0x0000, 0x8421, 0xF0F0, 0x0F0F};
	TBmpSpec indexed;
	indexed.HeaderSize = 12;
	indexed.BitsPerPixel = 4;
	indexed.Width = 5;
	indexed.Height = 2;
	indexed.Palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
	// The palette has three entries, so the indexes 3 to 9 point past it; the file still has to
	// load below.
	indexed.Pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

	const struct {
		const char* Label;
		TBytes File;
	} samples[] = {
		{"palette.png", EncodePng(palette)},
		{"rgba16.png", EncodePng(rgba)},
		{"baseline.jpg", SampleJpeg(false)},
		{"progressive.jpg", SampleJpeg(true)},
		{"bitfields.bmp", BuildBmp(bits)},
		{"indexed.bmp", BuildBmp(indexed)},
		{"plain.ppm", Text("P3\n# c\n2 2\n7\n0 1 2 3 4 5 6 7 0 1 2 3\n")},
		{"raw16.pgm", Text(std::string("P5 2 2 1000\n\x03\xE8\x00\x00\x01\x00\x02\x00", 20))},
		{"raw.pbm", Text(std::string("P4\n#\n11 2\n\xA5\x5A\xFF\x00", 15))},
	};
	for (const auto& s : samples) {
		SCOPED_TRACE(s.Label);
		// The intact file has to load first; otherwise Mangle would be content with a loader that
		// refuses everything.
		ASSERT_NO_THROW(Load(s.File));
		Mangle(s.File, s.Label);
	}
}

// Offset of the first byte after the JPEG marker FF code, or 0.
std::size_t FindMarker(const TBytes& file, std::uint8_t code)
{
	// The search starts behind the two bytes of the start marker and takes the first match,
	// without following segment lengths. A hit gives at least 4, which leaves 0 free for "not
	// found".
	for (std::size_t i = 2; i + 1 < file.size(); ++i)
		if (file[i] == 0xFF && file[i + 1] == code)
			return i + 2;
	return 0;
}

TEST(ImageFile, ADeclaredSizeWithoutTheDataBehindItAllocatesNothingLarge)
{
	// 10000 x 10000 is within the pixel limit; the files are a few hundred bytes.
	TBytes png = SamplePng();
	const std::size_t ihdr = FindPngChunk(png, "IHDR");
	// A chunk starts with four bytes of length and four of type, so the width is at 8, the height
	// at 12 and the interlace method at 20. The checksum is renewed so that the loader meets the
	// missing data and not a CRC error.
	Put32BigEndian(png, ihdr + 8, 10000);
	Put32BigEndian(png, ihdr + 12, 10000);
	FixPngCrc(png, ihdr);

	TBytes interlaced = png;
	interlaced[ihdr + 20] = 1;
	FixPngCrc(interlaced, ihdr);

	TBytes baseline = SampleJpeg(false);
	const std::size_t sof0 = FindMarker(baseline, 0xC0);
	ASSERT_NE(sof0, 0u);
	// Behind the marker come two bytes of length and one of precision, then height and width with
	// two bytes each.
	Put16BigEndian(baseline, sof0 + 3, 10000);
	Put16BigEndian(baseline, sof0 + 5, 10000);

	TBytes progressive = SampleJpeg(true);
	const std::size_t sof2 = FindMarker(progressive, 0xC2);
	ASSERT_NE(sof2, 0u);
	Put16BigEndian(progressive, sof2 + 3, 10000);
	Put16BigEndian(progressive, sof2 + 5, 10000);

	TBytes bmp = SampleBmp();
	// The expected cause follows from these two fields: 10000 x 10000 x 3 is 300000000 bytes,
	// while the sample holds two rows of 9 bytes padded to 12, so 24.
	Put32(bmp, 18, 10000);
	Put32(bmp, 22, 10000);

	const struct {
		const char* Label;
		TBytes File;
		std::string Cause;
	} cases[] = {
		{"png", png, "truncated PNG data"},
		{"interlaced png", interlaced, "truncated PNG data"},
		{"baseline jpeg", baseline, "truncated JPEG data"},
		{"progressive jpeg", progressive, "truncated JPEG data"},
		{"bmp", bmp, "truncated BMP data (300000000 bytes of pixel data expected, 24 present)"},
		{"ppm", Text("P6 10000 10000 255\n\x01\x02\x03"),
		 "truncated PPM data (300000000 bytes of pixel data expected, 3 present)"},
		{"plain pgm", Text("P2 10000 10000 65535\n1 2 3"), "truncated PGM data"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.Label);
		// A buffer for the declared hundred million pixels would pass the 1 MiB bound many times
		// over.
		TAllocationWatch watch;
		EXPECT_EQ(FailureCause(c.File, "declared"), c.Cause);
		EXPECT_LT(watch.Largest(), std::size_t{1} << 20);
	}

	// The watch does see a bitmap of the declared size.
	TAllocationWatch watch;
	// Without this check the bounds above would also hold for a watch that records nothing.
	Load(SampleBmp());
	EXPECT_GE(watch.Largest(), 3 * 2 * sizeof(TColor));
}

TEST(ImageFile, AProgressiveJpegMustBeginWithDcCoefficients)
{
	TBytes file = SampleJpeg(true);
	const std::size_t sos = FindMarker(file, 0xDA);
	ASSERT_NE(sos, 0u);
	// Length (2), component count (1), two bytes per component, then the spectral start.
	const std::size_t ss = sos + 3 + 2 * file[sos + 2];
	// Confirms the offset, sos + 9 for three components: the untouched first scan starts at
	// coefficient 0.
	ASSERT_EQ(file[ss], 0);
	// The band becomes 1 to 5, which leaves out coefficient 0, the DC term.
	file[ss] = 1;
	file[ss + 1] = 5;
	EXPECT_EQ(FailureCause(file, "ac.jpg"), "corrupt JPEG data: the first scan holds no DC coefficients");
}

} // namespace
} // namespace velane::test

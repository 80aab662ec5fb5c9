// The further formats (WebP, GIF, TIFF, HEIC) on files from independent writers:
// tools/fixtures_formats.py makes them from segno's symbols, with for each lossless
// file a PNG of the pixels it holds.
#include "imageio/ImageFile.h"

#include "AllocationWatch.h"
#include "ImageSamples.h"
#include "reader/ReadQRCode.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace velane::test {
namespace {

std::string Formats(const std::string& file)
{
	return FixturePath("formats/" + file);
}

// The format of a fixture by its name's ending, and whether this build reads it.
bool Built(const std::string& file)
{
	// Only the ending counts, so a made-up name such as "x.tiff" can ask about a format. Names
	// must match those ImageFormats lists, or the format passes for not built and its files are
	// skipped.
	const std::string ending = file.substr(file.rfind('.') + 1);
	const std::string format = ending == "webp"   ? "WebP"
							   : ending == "gif"  ? "GIF"
							   : ending == "tiff" ? "TIFF"
												  : "HEIC/HEIF";
	for (const TImageFormatSupport& f : ImageFormats())
		if (f.Name == format)
			return f.Present;
	return false;
}

std::vector<TRow> Fixtures()
{
	// The tests loop over these rows, so an empty manifest would let them pass without checking
	// anything.
	const std::vector<TRow> rows = ReadManifest(Formats("manifest.tsv"));
	EXPECT_GE(rows.size(), 10u) << "no manifest in " << Formats("");
	return rows;
}

TImageLoadOptions PageOf(const TRow& row)
{
	TImageLoadOptions options;
	// The manifest counts pages from 1 and the options from 0.
	options.Page = static_cast<std::uint32_t>(std::stoul(row.at("page")) - 1);
	return options;
}

TEST(FormatFiles, EveryFileHoldsItsPixelsAndItsSymbol)
{
	for (const TRow& row : Fixtures()) {
		const std::string file = row.at("file");
		SCOPED_TRACE(file + " page " + row.at("page"));
		if (!Built(file))
			continue;
		const TBitmap bitmap = LoadImageFile(Formats(file), PageOf(row));
		// A "-" means there are no exact pixels to compare with, so only the symbol is checked.
		if (row.at("reference") != "-") {
			const TBitmap reference = LoadImageFile(Formats(row.at("reference")));
			ASSERT_EQ(bitmap.GetWidth(), reference.GetWidth());
			ASSERT_EQ(bitmap.GetHeight(), reference.GetHeight());
			// Counted rather than asserted one by one, so a bad decode gives one failure and the
			// symbol is still read.
			std::int32_t wrong = 0;
			for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y)
				for (std::int32_t x = 0; x < bitmap.GetWidth(); ++x)
					wrong += bitmap.GetPixel(x, y) != reference.GetPixel(x, y);
			EXPECT_EQ(wrong, 0);
		}
		ReaderOptions once;
		once.tryHarder = false;
		const ReadResult read = ReadQRCode(bitmap, once);
		EXPECT_TRUE(read.ok) << read.errorMessage;
		EXPECT_EQ(read.bytes, row.at("text"));
	}
}

TEST(FormatFiles, ThePixelLimitHoldsBeforeTheDecoderAllocates)
{
	for (const TRow& row : Fixtures()) {
		const std::string file = row.at("file");
		SCOPED_TRACE(file + " page " + row.at("page"));
		if (!Built(file))
			continue;
		TImageLoadOptions options = PageOf(row);
		// The first load, under the default limit, only finds the page's size, from which the
		// limit one pixel too low is made.
		const TBitmap bitmap = LoadImageFile(Formats(file), options);
		const std::uint64_t pixels = std::uint64_t(bitmap.GetWidth()) * bitmap.GetHeight();
		options.MaxPixels = pixels - 1;
		// Read before the watch starts, so that the buffer for the file itself is not counted.
		const TBytes bytes = FormatFixture(file);
		{
			TAllocationWatch watch;
			EXPECT_EQ(FailureCause(bytes, file, options),
					  "image of " + std::to_string(bitmap.GetWidth()) + " x " + std::to_string(bitmap.GetHeight()) +
						  " pixels exceeds the limit of " + std::to_string(pixels - 1) + " pixels");
			// Fewer bytes than pixels in any single request: not even a plane of one byte per
			// pixel was allocated.
			EXPECT_LT(watch.Largest(), pixels);
		}
		options.MaxPixels = pixels;
		EXPECT_EQ(LoadImageFile(Formats(file), options).GetWidth(), bitmap.GetWidth());
	}
}

// Sets the value of a tag of the first page of a little-endian TIFF file, held in its entry.
void SetTiffTag(TBytes& b, std::uint32_t tag, std::uint32_t value)
{
	// Bytes 4 to 7 hold the offset of the first directory. That starts with a two-byte entry
	// count, followed by entries of 12 bytes: tag at 0, type at 2, count at 4, value at 8.
	const std::size_t ifd = b.at(4) | (b.at(5) << 8) | (b.at(6) << 16) | (std::size_t{b.at(7)} << 24);
	const std::size_t entries = b.at(ifd) | (b.at(ifd + 1) << 8);
	for (std::size_t e = 0; e < entries; ++e) {
		const std::size_t at = ifd + 2 + 12 * e;
		if ((b.at(at) | (b.at(at + 1) << 8)) != tag)
			continue;
		// Type 3 is a 16-bit value, so just two bytes are written and a value above 65535 would
		// lose its upper bits.
		const bool shortValue = (b.at(at + 2) | (b.at(at + 3) << 8)) == 3;
		// Several values may not fit in the entry, which then holds an offset to them instead. A
		// failure here leaves only this helper, and the calling test goes on.
		ASSERT_EQ(b.at(at + 4) | (b.at(at + 5) << 8), 1) << "tag " << tag << " holds one value";
		for (int k = 0; k < (shortValue ? 2 : 4); ++k)
			b.at(at + 8 + static_cast<std::size_t>(k)) = static_cast<std::uint8_t>(value >> (8 * k));
		return;
	}
	ADD_FAILURE() << "no tag " << tag;
}

TEST(FormatFiles, ATiffWhoseDataLiesPastItsEndIsRefusedBeforeAllocating)
{
	if (!Built("x.tiff"))
		GTEST_SKIP() << "built without TIFF";
	TBytes tiff = FormatFixture("rgb-lzw.tiff");
	// 8000 x 8000 is 64 million pixels, below the default limit of 268435456, so the refusal has
	// to come from the missing data. The strip's claimed 60000000 bytes lie far past the end of
	// the file.
	SetTiffTag(tiff, 256, 8000);     // width
	SetTiffTag(tiff, 257, 8000);     // height
	SetTiffTag(tiff, 278, 8000);     // rows per strip: still one strip
	SetTiffTag(tiff, 279, 60000000); // its bytes
	TAllocationWatch watch;
	EXPECT_EQ(FailureCause(tiff, "past.tiff"), "truncated TIFF data");
	EXPECT_LT(watch.Largest(), std::size_t{1} << 20);
}

TEST(FormatFiles, AWebpFarLargerThanItsDataIsCheckedBeforeAllocating)
{
	if (!Built("x.webp"))
		GTEST_SKIP() << "built without WebP";
	// The lossless header's 14-bit width and height (less one) raised to 8000 x 8000,
	// its alpha and version bits kept: the picture's codes no longer fit it.
	TBytes webp = FormatFixture("symbol-lossless.webp");
	// The byte that opens a lossless stream, after 12 bytes of RIFF header and 8 of chunk header.
	// The four bytes patched below follow it.
	ASSERT_EQ(webp.at(20), 0x2F);
	std::uint32_t bits = webp[21] | (webp[22] << 8) | (webp[23] << 16) | (std::uint32_t{webp[24]} << 24);
	// Width less one fills bits 0 to 13 and height less one bits 14 to 27, hence 7999 twice. The
	// mask keeps the top four bits.
	bits = (bits & ~((std::uint32_t{1} << 28) - 1)) | 7999u | (7999u << 14);
	for (int k = 0; k < 4; ++k)
		webp[21 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits >> (8 * k));
	TAllocationWatch watch;
	const std::string cause = FailureCause(webp, "large.webp");
	EXPECT_TRUE(cause == "corrupt WebP data" || cause == "truncated WebP data") << cause;
	EXPECT_LT(watch.Largest(), std::size_t{1} << 20);
}

TEST(FormatFiles, EveryPageOfAFileIsCountedAndNoneMadeUp)
{
	if (!Built("x.tiff"))
		GTEST_SKIP() << "built without TIFF";
	const TBytes two = FormatFixture("two-pages.tiff");
	EXPECT_EQ(ImagePageCount(two.data(), two.size(), "two.tiff"), 2u);
	const TBytes one = FormatFixture("rgb-lzw.tiff");
	EXPECT_EQ(ImagePageCount(one.data(), one.size(), "one.tiff"), 1u);
	const TBytes png = FormatFixture("gif-reference.png");
	EXPECT_EQ(ImagePageCount(png.data(), png.size(), "one.png"), 1u);

	TImageLoadOptions options;
	// Pages count from 0 here and from 1 in the message, so 2 asks for page 3.
	options.Page = 2;
	EXPECT_EQ(FailureCause(two, "two.tiff", options), "no page 3 (the file has 2 pages)");
	options.Page = 1;
	EXPECT_EQ(FailureCause(one, "one.tiff", options), "no page 2 (the file has 1 page)");
	EXPECT_EQ(FailureCause(png, "one.png", options), "no page 2 (the file has 1 page)");

	// The second page's directory cut off: it is counted, and loading it says what is wrong.
	const TBytes cut(two.begin(), two.end() - 40);
	ASSERT_EQ(ImagePageCount(cut.data(), cut.size(), "cut.tiff"), 2u);
	// Damage to the second page must not stop the first from loading.
	EXPECT_EQ(Load(cut).GetWidth(), LoadImageFile(Formats("tiff-reference-1.png")).GetWidth());
	EXPECT_EQ(FailureCause(cut, "cut.tiff", options), "truncated TIFF data");
}

} // namespace
} // namespace velane::test

// The C interface must give what ReadQRCode gives on the same pixels, in every
// layout, refuse images it cannot read with NULL and a message, and hand out
// results that can be walked, read field by field and freed.
#include "capi/velane.h"

#include "imageio/ImageFile.h"
#include "reader/ReadQRCode.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velane {
namespace {

// Draws one fixture symbol into a raw pixel buffer, passes it through the C functions and compares
// the outcome with a direct ReadQRCode call on the same grey levels. FixturePixels makes the
// buffer and ImageOf wraps it in a velane_image that only points into it, so the buffer has to
// outlive each read. Result lists and options sit in unique_ptrs whose deleters call the library's
// own free functions, so an ASSERT that leaves a test early still releases them.
struct TResultsFree {
	void operator()(velane_results* r) const noexcept { velane_results_free(r); }
};
using TResults = std::unique_ptr<velane_results, TResultsFree>;

// Options and results have separate free functions, hence a second deleter. A unique_ptr does not
// call it for a null pointer.
struct TOptionsFree {
	void operator()(velane_options* o) const noexcept { velane_options_free(o); }
};
using TOptions = std::unique_ptr<velane_options, TOptionsFree>;

// The fixture's grey levels, and the same pixels in another layout with padded rows.
struct TPixels {
	std::vector<std::uint8_t> Data;
	// W and H count pixels, W over all copies side by side; Stride counts bytes from one row to
	// the next, padding included.
	std::int32_t W = 0, H = 0, Stride = 0;
};

// Each colour channel gets the same grey value, so RGB and BGR order cannot change the picture and
// one expected result serves every format. With 100 pixels, three channels and a pad of 5, a row
// takes 305 bytes.
TPixels FixturePixels(velane_pixel_format format, std::int32_t pad, std::int32_t copies = 1)
{
	const TBitmap bitmap = LoadImageFile(test::FixturePath("capi/hello_v01_M.pgm"));
	const std::int32_t channels = format == VELANE_PIXEL_GREY8 ? 1 : format == VELANE_PIXEL_RGBA8 ? 4 : 3;
	TPixels p;
	p.W = bitmap.GetWidth() * copies;
	p.H = bitmap.GetHeight();
	p.Stride = p.W * channels + pad;
	// The loops below overwrite every pixel byte, so 0x55 stays in the padding alone; a reader
	// that ignored the stride would take it for grey pixels and shift the rows.
	p.Data.assign(static_cast<std::size_t>(p.Stride) * p.H, 0x55);
	for (std::int32_t y = 0; y < p.H; ++y) {
		for (std::int32_t x = 0; x < p.W; ++x) {
			const auto v = static_cast<std::uint8_t>(bitmap.GetPixel(x % bitmap.GetWidth(), y) & 0xFF);
			std::uint8_t* px = &p.Data[static_cast<std::size_t>(y) * p.Stride + static_cast<std::size_t>(x) * channels];
			for (std::int32_t c = 0; c < channels; ++c)
				px[c] = c == 3 ? 255 : v;
		}
	}
	return p;
}

// packed passes a stride of 0, which stands for rows without gaps, so the pixels must then have
// been made with a pad of 0.
velane_image ImageOf(const TPixels& p, velane_pixel_format format, bool packed = false)
{
	return velane_image{p.Data.data(), p.W, p.H, packed ? 0 : p.Stride, format};
}

TEST(CApi, ReadsEveryLayoutAsTheReaderDoes)
{
	const TPixels grey = FixturePixels(VELANE_PIXEL_GREY8, 0);
	const ReadResult expected = ReadQRCode(ImageView{grey.Data.data(), grey.W, grey.H, PixelFormat::Grey8, 0});
	ASSERT_TRUE(expected.ok);
	ASSERT_EQ(expected.bytes, "Hello from C");

	// The pads of 5 and 1 bytes are no multiple of a 3-byte pixel, so counting rows in whole
	// pixels would drift on them.
	const struct {
		velane_pixel_format Format;
		std::int32_t Pad;
		bool Packed;
	} cases[] = {
		{VELANE_PIXEL_GREY8, 0, true}, {VELANE_PIXEL_GREY8, 7, false}, {VELANE_PIXEL_RGB8, 0, true},
		{VELANE_PIXEL_RGB8, 5, false}, {VELANE_PIXEL_RGBA8, 4, false}, {VELANE_PIXEL_BGR8, 1, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE("format " + std::to_string(c.Format) + " pad " + std::to_string(c.Pad));
		const TPixels p = FixturePixels(c.Format, c.Packed ? 0 : c.Pad);
		const velane_image image = ImageOf(p, c.Format, c.Packed);
		TResults results(velane_read(&image, nullptr));
		ASSERT_NE(results, nullptr) << velane_last_error();
		ASSERT_EQ(velane_results_size(results.get()), 1u);
		const velane_result* r = velane_results_get(results.get(), 0);
		EXPECT_EQ(velane_result_ok(r), 1);
		EXPECT_EQ(velane_result_error_code(r), 0);
		EXPECT_STREQ(velane_result_error(r), "");
		EXPECT_STREQ(velane_result_text(r), expected.text.c_str());
		std::size_t size = 0;
		// Compared over the reported size rather than as a C string, so a zero byte in the data
		// would not end the comparison early.
		const std::uint8_t* bytes = velane_result_bytes(r, &size);
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), expected.bytes);
		EXPECT_EQ(velane_result_version(r), 1);
		EXPECT_EQ(velane_result_level(r), 'M');
		velane_point corners[4];
		ASSERT_EQ(velane_result_corners(r, corners), 1);
		for (int i = 0; i < 4; ++i) {
			EXPECT_EQ(corners[i].x, expected.corners[i].X);
			EXPECT_EQ(corners[i].y, expected.corners[i].Y);
		}
		velane_point finder[3];
		ASSERT_EQ(velane_result_finder(r, finder), 1);
		EXPECT_EQ(finder[0].x, expected.finder[0].X);
		EXPECT_EQ(finder[2].y, expected.finder[2].Y);
		// An index equal to the size is the first one past the end.
		EXPECT_EQ(velane_results_get(results.get(), 1), nullptr);
	}
}

TEST(CApi, RefusesImagesItCannotReadWithAMessage)
{
	const TPixels p = FixturePixels(VELANE_PIXEL_RGB8, 0);
	const velane_image good = ImageOf(p, VELANE_PIXEL_RGB8);
	struct TCase {
		const char* Name;
		velane_image Image;
		const char* Cause;
	};
	// Each copy departs from the good image in a single field, so the message can be pinned to
	// that field. The short stride misses a full RGB row by one byte.
	velane_image noData = good, negative = good, badStride = good, shortStride = good, badFormat = good;
	noData.data = nullptr;
	negative.height = -1;
	badStride.row_stride = -3;
	shortStride.row_stride = good.width * 3 - 1;
	badFormat.format = 9;
	const TCase cases[] = {
		{"no data", noData, "no pixel data given"},
		{"negative size", negative, "negative image size"},
		{"negative stride", badStride, "negative row stride"},
		{"short stride", shortStride, "row stride shorter than a row of pixels"},
		{"unknown format", badFormat, "unknown pixel format"},
	};
	for (const TCase& c : cases) {
		SCOPED_TRACE(c.Name);
		EXPECT_EQ(velane_read(&c.Image, nullptr), nullptr);
		EXPECT_EQ(std::string(velane_last_error()), std::string("velane_read: ") + c.Cause);
		// Called right after velane_read failed on the same image, so the message must be
		// replaced, its prefix naming the later function.
		EXPECT_EQ(velane_read_all(&c.Image, nullptr), nullptr);
		EXPECT_EQ(std::string(velane_last_error()), std::string("velane_read_all: ") + c.Cause);
	}
	EXPECT_EQ(velane_read(nullptr, nullptr), nullptr);
	EXPECT_STREQ(velane_last_error(), "velane_read: no image given");

	// The message belongs to the thread whose call failed.
	std::string seen = "unset";
	// This thread still holds the message of the call above, while the new one has made no failing
	// call. The join comes before seen is read.
	std::thread([&] { seen = velane_last_error(); }).join();
	EXPECT_EQ(seen, "");
}

TEST(CApi, AFailureIsAResultWithItsCause)
{
	// A blank image, and an empty one: read, but nothing found.
	const std::vector<std::uint8_t> white(64 * 48, 255);
	// Null data is accepted here because the image is 0 x 0; with a real size it is refused, as
	// the test above expects.
	const velane_image images[] = {{white.data(), 64, 48, 0, VELANE_PIXEL_GREY8},
								   {nullptr, 0, 0, 0, VELANE_PIXEL_GREY8}};
	for (const velane_image& image : images) {
		TResults results(velane_read(&image, nullptr));
		ASSERT_NE(results, nullptr) << velane_last_error();
		ASSERT_EQ(velane_results_size(results.get()), 1u);
		const velane_result* r = velane_results_get(results.get(), 0);
		EXPECT_EQ(velane_result_ok(r), 0);
		EXPECT_GT(velane_result_error_code(r), 0);
		EXPECT_STRNE(velane_result_error(r), "");
		EXPECT_STREQ(velane_result_text(r), "");
		// Starts at a wrong value, so the zero below must have been written by the call.
		std::size_t size = 99;
		EXPECT_NE(velane_result_bytes(r, &size), nullptr);
		EXPECT_EQ(size, 0u);
		// A call that returns 0 must leave the caller's array alone, which the -7 shows.
		velane_point corners[4] = {{-7, -7}};
		EXPECT_EQ(velane_result_corners(r, corners), 0);
		EXPECT_EQ(corners[0].x, -7);

		// Finding nothing gives velane_read one failed result, but velane_read_all an empty list.
		TResults none(velane_read_all(&image, nullptr));
		ASSERT_NE(none, nullptr);
		EXPECT_EQ(velane_results_size(none.get()), 0u);
		EXPECT_EQ(velane_results_get(none.get(), 0), nullptr);
	}
}

TEST(CApi, ReadsEverySymbolAndPassesTheOptionsOn)
{
	const TPixels two = FixturePixels(VELANE_PIXEL_GREY8, 0, 2);
	const velane_image image = ImageOf(two, VELANE_PIXEL_GREY8);
	TResults all(velane_read_all(&image, nullptr));
	ASSERT_NE(all, nullptr) << velane_last_error();
	ASSERT_EQ(velane_results_size(all.get()), 2u);
	velane_point a[4], b[4];
	ASSERT_EQ(velane_result_corners(velane_results_get(all.get(), 0), a), 1);
	ASSERT_EQ(velane_result_corners(velane_results_get(all.get(), 1), b), 1);
	// The copies stand side by side, so equal x values would mean one symbol was reported twice.
	EXPECT_NE(a[0].x, b[0].x);

	TOptions options(velane_options_new());
	ASSERT_NE(options, nullptr);
	velane_options_set_max_symbols(options.get(), 1);
	TResults one(velane_read_all(&image, options.get()));
	EXPECT_EQ(velane_results_size(one.get()), 1u);

	// A wrong forced version with a single attempt fails; trying harder it reads.
	const TPixels grey = FixturePixels(VELANE_PIXEL_GREY8, 0);
	const velane_image single = ImageOf(grey, VELANE_PIXEL_GREY8);
	// The same options object is used again, so the limit of one symbol set above still holds.
	velane_options_set_force_version(options.get(), 3);
	velane_options_set_try_harder(options.get(), 0);
	TResults forced(velane_read(&single, options.get()));
	ReaderOptions same;
	same.forceVersion = 3;
	same.tryHarder = false;
	const ReadResult expected = ReadQRCode(ImageView{grey.Data.data(), grey.W, grey.H, PixelFormat::Grey8, 0}, same);
	ASSERT_FALSE(expected.ok);
	EXPECT_EQ(velane_result_ok(velane_results_get(forced.get(), 0)), 0);
	EXPECT_EQ(velane_result_error_code(velane_results_get(forced.get(), 0)), expected.errorCode);
	velane_options_set_try_harder(options.get(), 1);
	TResults harder(velane_read(&single, options.get()));
	EXPECT_EQ(velane_result_ok(velane_results_get(harder.get(), 0)), 1);
}

TEST(CApi, AccessorsTakeNull)
{
	EXPECT_EQ(velane_results_size(nullptr), 0u);
	EXPECT_EQ(velane_results_get(nullptr, 0), nullptr);
	EXPECT_EQ(velane_result_ok(nullptr), 0);
	EXPECT_STREQ(velane_result_text(nullptr), "");
	EXPECT_STREQ(velane_result_error(nullptr), "");
	// Null gives -1, apart from 0 for success and the positive codes of failed reads.
	EXPECT_EQ(velane_result_error_code(nullptr), -1);
	EXPECT_EQ(velane_result_version(nullptr), 0);
	std::size_t size = 5;
	EXPECT_NE(velane_result_bytes(nullptr, &size), nullptr);
	EXPECT_EQ(size, 0u);
	// These calls return nothing to compare; coming back from them is the check.
	velane_options_set_warp(nullptr, 3);
	velane_results_free(nullptr);
	velane_options_free(nullptr);
	EXPECT_STREQ(velane_version(), LibraryVersion());
}

} // namespace
} // namespace velane

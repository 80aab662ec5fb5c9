// The loaders under a host's deadline: one already passed stops every format's
// loading with the time-limit failure (out of libpng's and libjpeg's error paths for
// those two), and one still ahead changes nothing.
#include "imageio/ImageFile.h"

#include "ImageSamples.h"
#include "platform/Interruption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <png.h>

namespace velane::test {
namespace {

using namespace std::chrono_literals;

struct TSample {
	std::string Name;
	TBytes Bytes;
};

bool Built(const std::string& format)
{
	for (const TImageFormatSupport& f : ImageFormats())
		if (f.Name == format)
			return f.Present;
	return false;
}

// A file of every format, each with a few dozen rows of varied pixels.
std::vector<TSample> Samples()
{
	constexpr int width = 40, height = 48;
	TNumbers numbers(7);
	std::vector<TSample> samples;

	for (const bool interlaced : {false, true}) {
		TPngSpec png;
		png.Width = width;
		png.Height = height;
		png.ColourType = PNG_COLOR_TYPE_RGB;
		png.Interlaced = interlaced;
		for (int i = 0; i < width * height * 3; ++i)
			png.Samples.push_back(static_cast<std::uint16_t>(numbers.Next(256)));
		samples.push_back({interlaced ? "interlaced PNG" : "PNG", EncodePng(png)});
	}
	for (const bool progressive : {false, true}) {
		TJpegSpec jpeg;
		jpeg.Width = width;
		jpeg.Height = height;
		jpeg.Progressive = progressive;
		for (int i = 0; i < width * height * 3; ++i)
			jpeg.Samples.push_back(static_cast<std::uint8_t>(numbers.Next(256)));
		samples.push_back({progressive ? "progressive JPEG" : "JPEG", EncodeJpeg(jpeg)});
	}
	TBmpSpec bmp;
	bmp.Width = width;
	bmp.Height = height;
	for (int i = 0; i < width * height; ++i)
		bmp.Pixels.push_back(numbers.Next(1u << 24));
	samples.push_back({"BMP", BuildBmp(bmp)});
	TBytes pgm = Text("P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n");
	for (int i = 0; i < width * height; ++i)
		pgm.push_back(static_cast<std::uint8_t>(numbers.Next(256)));
	samples.push_back({"PGM", pgm});

	const std::pair<const char*, const char*> fixtures[] = {
		{"WebP", "symbol-lossless.webp"},
		{"GIF", "symbol-interlaced.gif"},
		{"TIFF", "rgb-lzw.tiff"},
		{"HEIC/HEIF", "symbol.heic"},
	};
	for (const auto& [format, file] : fixtures)
		if (Built(format))
			samples.push_back({file, FormatFixture(file)});
	return samples;
}

TEST(LoadDeadline, APassedDeadlineStopsEveryLoaderWithTheTimeLimit)
{
	for (const TSample& sample : Samples()) {
		SCOPED_TRACE(sample.Name);
		ASSERT_FALSE(sample.Bytes.empty());
		TInterruption limits(TInterruption::TClock::now() - 1ms, 0);
		try {
			const TBitmap bitmap = Load(sample.Bytes);
			ADD_FAILURE() << "loaded as " << bitmap.GetWidth() << " x " << bitmap.GetHeight() << " pixels";
		} catch (const ELimitReached& e) {
			EXPECT_EQ(e.Kind, ELimitReached::TKind::Time);
			EXPECT_STREQ(e.what(), "time limit reached");
			EXPECT_EQ(e.Stage, "loading");
			EXPECT_STREQ(limits.GetStage(), "loading");
		} catch (const std::exception& e) {
			ADD_FAILURE() << "failed otherwise: " << e.what();
		}
	}
}

// A deadline that passes while the image is decoded: images of 4 million pixels, whose
// decoding takes far longer than the millisecond given, so that the stop comes from
// inside libpng's and libjpeg's loops (a progressive file's are those that read its
// scans, before the bitmap is made).
TEST(LoadDeadline, ADeadlinePassingDuringTheRowsStopsThem)
{
	constexpr int side = 2048;
	std::vector<TSample> samples;
	for (const bool interlaced : {false, true}) {
		TPngSpec png;
		png.Width = side;
		png.Height = side;
		png.Interlaced = interlaced;
		png.Samples.resize(static_cast<std::size_t>(side) * side);
		for (std::size_t i = 0; i < png.Samples.size(); ++i)
			png.Samples[i] = static_cast<std::uint16_t>((i * 7 + i / side * 13) % 251);
		samples.push_back({interlaced ? "interlaced PNG" : "PNG", EncodePng(png)});
	}
	for (const bool progressive : {false, true}) {
		TJpegSpec jpeg;
		jpeg.Width = side;
		jpeg.Height = side;
		jpeg.Components = 1;
		jpeg.Progressive = progressive;
		jpeg.Samples.resize(static_cast<std::size_t>(side) * side);
		for (std::size_t i = 0; i < jpeg.Samples.size(); ++i)
			jpeg.Samples[i] = static_cast<std::uint8_t>((i * 7 + i / side * 13) % 251);
		samples.push_back({progressive ? "progressive JPEG" : "JPEG", EncodeJpeg(jpeg)});
	}
	for (const TSample& sample : samples) {
		SCOPED_TRACE(sample.Name);
		TInterruption limits(TInterruption::TClock::now() + 1ms, 0);
		try {
			Load(sample.Bytes);
			ADD_FAILURE() << "loaded to the end";
		} catch (const ELimitReached& e) {
			EXPECT_EQ(e.Kind, ELimitReached::TKind::Time);
			EXPECT_EQ(e.Stage, "loading");
		}
	}
}

TEST(LoadDeadline, ADeadlineAheadChangesNoPixel)
{
	for (const TSample& sample : Samples()) {
		SCOPED_TRACE(sample.Name);
		const TBitmap free = Load(sample.Bytes);
		TInterruption limits(TInterruption::TClock::now() + 1h, 0);
		const TBitmap timed = Load(sample.Bytes);
		ASSERT_EQ(timed.GetWidth(), free.GetWidth());
		ASSERT_EQ(timed.GetHeight(), free.GetHeight());
		for (std::int32_t y = 0; y < free.GetHeight(); ++y)
			ASSERT_TRUE(std::equal(free.ScanLine(y), free.ScanLine(y) + free.GetWidth(), timed.ScanLine(y)))
				<< "row " << y;
	}
}

} // namespace
} // namespace velane::test

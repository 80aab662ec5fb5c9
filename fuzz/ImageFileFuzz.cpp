// The image file readers (PNG, JPEG, BMP, PGM/PPM, WebP, GIF, TIFF, HEIC/HEIF) on arbitrary bytes, with the
// limits the tool reads files with.
#include "fuzz/FuzzInput.h"
#include "imageio/ImageFile.h"

#include <cstdint>

using namespace velane;
using namespace velane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	const TImageLoadOptions options;
	TBitmap bitmap;
	try {
		bitmap = LoadImageMemory(data, size, "input", options);
	} catch (const EImageFile& e) {
		// The one way a file is refused; its message names the file.
		if (e.FileName != "input" || e.Cause.empty())
			Fault("a refusal that does not say what and why");
		return 0;
	}
	const std::int64_t w = bitmap.GetWidth();
	const std::int64_t h = bitmap.GetHeight();
	if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w * h) > options.MaxPixels)
		Fault("an image without pixels or beyond the limit was read");
	// Every pixel is there to read.
	std::uint32_t sum = 0;
	for (std::int32_t y = 0; y < h; ++y) {
		const TColor* row = bitmap.ScanLine(y);
		for (std::int32_t x = 0; x < w; ++x)
			sum += row[x];
	}
	volatile std::uint32_t sink = sum;
	(void)sink;
	return 0;
}

// What a host may do to the image it hands the component: convert, invert,
// mirror, scale, binarise locally, paint over a found symbol.
#pragma once

#include "core/VelanerH.h"
#include "image/PixelBuffer.h"
#include "reader/ReadQRCode.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velane::reader {

// The colour plane that the component reads (red in bits 0-7, green 8-15, blue 16-23).
TPlaneInteger ColourPlaneOf(const ImageView& image);
TPlaneInteger ColourPlaneOf(const TBitmap& bitmap);
// The same pixels read in place, for the component's LoadPixels: the colours it reads are those of
// ColourPlaneOf.
TPixelBuffer PixelsOf(const ImageView& image) noexcept;
TPixelBuffer PixelsOf(const TBitmap& bitmap) noexcept;

// The component's grey level of a colour.
inline std::int32_t GreyOf(std::int32_t c) noexcept
{
	return (30 * ((c >> 16) & 0xFF) + 59 * ((c >> 8) & 0xFF) + 11 * (c & 0xFF)) / 100;
}

// Grey levels as the component weighs colours, one byte a pixel; the further
// attempts of a search read these through Grey8 pixel buffers.
using TPlaneGrey = TPlane<std::uint8_t>;

// The grey levels of a pixel buffer.
TPlaneGrey GreyPlaneOf(const TPixelBuffer& pixels);
// A grey plane read in place as Grey8 pixels.
TPixelBuffer PixelsOf(const TPlaneGrey& grey) noexcept;
// The grey levels of the pixels with every colour channel inverted.
TPlaneGrey InvertedGrey(const TPixelBuffer& pixels);
TPlaneGrey MirroredLeftRight(const TPlaneGrey& grey);
// Each pixel the grey level of the channel means of a factor x factor box.
TPlaneGrey Downscaled(const TPixelBuffer& pixels, std::int32_t factor);
// Each channel bilinear, so that module centres of small symbols fall on interpolated pixels.
TPlaneGrey Upscaled(const TPixelBuffer& pixels, std::int32_t factor);
// The rows of Upscaled one at a time, for a caller that never holds the whole copy.
class TUpscaledRows {
public:
	// The pixels must outlive the rows.
	TUpscaledRows(const TPixelBuffer& pixels, std::int32_t factor);
	std::int32_t Width() const noexcept { return SourceWidth * Factor; }
	std::int32_t Height() const noexcept { return SourceHeight * Factor; }
	// Writes the Width() grey levels of row y of the copy.
	void Row(std::int32_t y, std::uint8_t* out);

private:
	TPixelBuffer Pixels;
	std::int32_t Factor, SourceWidth, SourceHeight;
	// The two rows of the pixels the last row blended.
	std::vector<std::int32_t> Upper, Lower;
	std::int32_t UpperRow = -1, LowerRow = -1;
};
// The image inside a white frame of margin pixels, for symbols that touch the border.
TPlaneGrey Padded(const TPlaneGrey& grey, std::int32_t margin);
// Row y of Padded(grey, margin).
void PaddedRow(const TPlaneGrey& grey, std::int32_t margin, std::int32_t y, std::uint8_t* out);
// 0 (dark) where the grey level lies below the mean of the (2 radius + 1)-square window
// around the pixel (clipped to the image) by more than a small margin, 255 elsewhere.
TPlaneGrey AdaptiveBinarised(const TPlaneGrey& grey, std::int32_t radius);
// Paints the quadrilateral (corners in the order upper-left, upper-right, lower-left,
// lower-right), grown by margin pixels, white.
void PaintLight(TPlaneInteger& colours, const std::array<TPoint, 4>& corners, std::int32_t margin);

} // namespace velane::reader

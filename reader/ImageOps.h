// What a host may do to the image it hands the component: convert, invert,
// mirror, scale, binarise locally, paint over a found symbol.
#pragma once

#include "core/VelanerH.h"
#include "image/PixelBuffer.h"
#include "reader/ReadQRCode.h"

#include <array>
#include <cstdint>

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

TPlaneInteger Inverted(const TPlaneInteger& colours);
TPlaneInteger MirroredLeftRight(const TPlaneInteger& colours);
// Each pixel the mean of a factor x factor box.
TPlaneInteger Downscaled(const TPlaneInteger& colours, std::int32_t factor);
// Bilinear, so that module centres of small symbols fall on interpolated pixels.
TPlaneInteger Upscaled(const TPlaneInteger& colours, std::int32_t factor);
// The image inside a white frame of margin pixels, for symbols that touch the border.
TPlaneInteger Padded(const TPlaneInteger& colours, std::int32_t margin);
// Black where the grey level lies below the mean of the (2 radius + 1)-square window
// around the pixel by more than a small margin, white elsewhere.
TPlaneInteger AdaptiveBinarised(const TPlaneInteger& colours, std::int32_t radius);
// Paints the quadrilateral (corners in the order upper-left, upper-right, lower-left,
// lower-right), grown by margin pixels, white.
void PaintLight(TPlaneInteger& colours, const std::array<TPoint, 4>& corners, std::int32_t margin);

} // namespace velane::reader

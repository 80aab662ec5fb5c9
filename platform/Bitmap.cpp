/*
 * Sizes the pixel store and gives bounds-checked access to single pixels. Rows lie one after
 * another without gaps, so in a bitmap 4 wide, pixel (1, 2) is element 9.
 */
#include "platform/Bitmap.h"

namespace velane {

void TBitmap::SetSize(std::int32_t width, std::int32_t height)
{
	Width = width > 0 ? width : 0;
	Height = height > 0 ? height : 0;
	Pixels.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), RGB(255, 255, 255));
}

void TBitmap::SetSizeForOverwrite(std::int32_t width, std::int32_t height)
{
	Width = width > 0 ? width : 0;
	Height = height > 0 ? height : 0;
	// Emptied first, so that growing the store has no old pixels to copy.
	Pixels.clear();
	Pixels.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height));
}

TColor TBitmap::GetPixel(std::int32_t x, std::int32_t y) const noexcept
{
	if (x < 0 || y < 0 || x >= Width || y >= Height)
		return 0;
	return Pixels[static_cast<std::size_t>(y) * Width + x];
}

void TBitmap::SetPixel(std::int32_t x, std::int32_t y, TColor color) noexcept
{
	// Writes outside the bitmap are dropped silently.
	if (x < 0 || y < 0 || x >= Width || y >= Height)
		return;
	Pixels[static_cast<std::size_t>(y) * Width + x] = color;
}

} // namespace velane

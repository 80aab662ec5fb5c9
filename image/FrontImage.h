// Colours to grey levels and to black and white with one global threshold,
// taken from the middle row and biased by Resolver.
#pragma once

#include "core/VelanerH.h"
#include "image/PixelBuffer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velane {

class TFrontImage {
public:
	TFrontImage() = default;

	// Binarises a colour plane of W x H pixels; the result (true = dark) is also kept as BitPlane.
	TPlaneBoolean load(const TPlaneInteger& colours, std::int32_t W, std::int32_t H);

	// The same threshold and bits as load on the colour plane of these pixels, in one pass that
	// reads each pixel once (the middle row twice) and keeps no grey levels: GrayPlane is left
	// empty, and GreyPlaneOf gives the grey levels to a caller that wants them.
	TPlaneBoolean loadPixels(const TPixelBuffer& pixels);
	// The same threshold and bits as loadPixels on a Grey8 buffer of W x H pixels that the host makes
	// a row at a time (row(y, out) writes the W grey levels of row y; the middle row is asked for twice),
	// for an image it never holds whole. The previous image's bits are let go before these are made.
	TPlaneBoolean loadRows(std::int32_t W, std::int32_t H, const std::function<void(std::int32_t, std::uint8_t*)>& row);
	// The grey levels of the pixels, as imageToGrayScale makes them of their colour plane.
	static TPlaneInteger GreyPlaneOf(const TPixelBuffer& pixels);

	void imageToGrayScale(const TPlaneInteger& colours);
	void grayScaleToBitmap(const TPlaneInteger& grey);
	std::int32_t Avg(const TPlaneInteger& grey, std::int32_t W, std::int32_t H) const;

	TPlaneBoolean BitPlane;
	TPlaneInteger GrayPlane;
	std::int32_t Width = 0;
	std::int32_t Height = 0;
	std::int32_t Resolver = 7;
	// The threshold of the most recent load, for hosts that show it.
	std::int32_t Threshold = 0;

private:
	// The threshold from the middle row and the bits of every row, rows(y) giving the buffer that
	// holds row y and that row's index in it.
	template <class Rows>
	TPlaneBoolean LoadRowsOf(const Rows& rows);

	// Grey levels of the middle row, kept so that later loads reuse the storage.
	std::vector<std::int32_t> MiddleRow;
};

} // namespace velane

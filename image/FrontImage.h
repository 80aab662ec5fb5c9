// Colours to grey levels and to black and white with one global threshold,
// taken from the middle row and biased by Resolver.
#pragma once

#include "core/VelanerH.h"
#include "image/PixelBuffer.h"

#include <cstdint>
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
	// Grey levels of the middle row, kept so that later loads reuse the storage.
	std::vector<std::int32_t> MiddleRow;
};

} // namespace velane

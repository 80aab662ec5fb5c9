// Colours to grey levels and to black and white with one global threshold,
// taken from the middle row and biased by Resolver.
#pragma once

#include "core/VelanerH.h"

#include <cstdint>

namespace velane {

class TFrontImage {
public:
	TFrontImage() = default;

	// Binarises a colour plane of W x H pixels; the result (true = dark) is also kept as BitPlane.
	TPlaneBoolean load(const TPlaneInteger& colours, std::int32_t W, std::int32_t H);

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
};

} // namespace velane

// The images every further attempt of a search shares, each made at most once
// and one byte a pixel: the grey levels of the caller's pixels and their local
// binarisation, with the window radius of that binarisation. The caller's pixels
// are read in place for the variants that need their colours.
#pragma once

#include "image/PixelBuffer.h"
#include "platform/Interruption.h"
#include "reader/FinderCandidates.h"
#include "reader/ImageOps.h"
#include "reader/SurfaceFit.h"

#include <cstdint>
#include <optional>

namespace velane::reader {

// Radius of the local threshold window: a few modules when a finder pattern gave
// the module size (0: none did), otherwise a share of the image.
std::int32_t AdaptiveRadius(double moduleSize, std::int32_t width, std::int32_t height);

class TSearchImages {
public:
	// The pixels must outlive the images.
	TSearchImages(const TPixelBuffer& pixels, double moduleSize);

	const TPixelBuffer& Pixels() const { return Source; }
	std::int32_t Width() const { return Source.Width; }
	std::int32_t Height() const { return Source.Height; }
	std::int32_t Radius() const { return WindowRadius; }
	// The component's grey levels of the pixels.
	const TPlaneGrey& Grey();
	// Those grey levels made already (on the way of an attempt that read the pixels a row at
	// a time), with what they are charged: kept instead of made again.
	void KeepGrey(TPlaneGrey grey, TCharge charge);
	// The grey levels binarised locally: 0 dark, 255 light.
	const TPlaneGrey& Adaptive();
	// Finder patterns of either polarity in the local binarisation.
	const TFinderEvidence& Evidence();
	// Lets go of the grey plane, its binarisation and the finder evidence, for the attempts that
	// read only the pixels (a later call makes them again).
	void ReleasePlanes() noexcept;
	// The bends fitted on these grey levels (which a later call makes the same again).
	TBendFits& BendFits() { return Bends; }

private:
	TPixelBuffer Source;
	std::int32_t WindowRadius;
	// Each plane is charged against the search's memory before it is made.
	TCharge Charges;
	TCharge GreyCharge;
	std::optional<TPlaneGrey> GreyPlane;
	std::optional<TPlaneGrey> AdaptivePlane;
	std::optional<TFinderEvidence> Finders;
	TBendFits Bends;
};

} // namespace velane::reader

// Finder patterns blur or small modules hide from the local binarisation: where its
// window spans many modules, the light ring of a pattern softened by blur, or of two
// pixels a module, lies below the window's mean and reads dark, and no pattern is seen.
// Around the finder centres the component settled on (it finds patterns in blurred
// images too, if not all three) and the patterns the binarisation did show, the grey
// levels binarised again with a window of a few such modules, and at twice the size
// where the modules are small.
#pragma once

#include "reader/FinderCandidates.h"
#include "reader/Search.h"
#include "reader/SearchImages.h"

#include <vector>

namespace velane::reader {

// A region of the image (x0, y0, w, h) to binarise again, scaled up by the factor.
struct TFineRegion {
	std::int32_t x0 = 0, y0 = 0, w = 0, h = 0;
	std::int32_t factor = 1;
};

// Around the centres the component settled on, and around the finder patterns the local
// binarisation showed clearly (no triple was made of them), as many as a bound on their
// pixels allows: none where there are neither.
std::vector<TFineRegion> FineRegions(TSearch& search, TSearchImages& images);

// Finder patterns and triples in the region binarised with the fine window, in the caller's pixels.
TFinderEvidence FineEvidence(TSearchImages& images, const TFineRegion& region);

// The grey levels of a region of the plane (x0, y0, w, h within it), scaled up by the
// factor, bilinear between the pixel centres.
TPlaneGrey ScaledRegion(const TPlaneGrey& grey, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h,
						std::int32_t factor);

} // namespace velane::reader

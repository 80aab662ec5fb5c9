// Finder patterns blur or small modules hide from the local binarisation: where its
// window spans many modules, the light ring of a pattern softened by blur, or of two
// pixels a module, lies below the window's mean and reads dark, and no pattern is seen.
// Around the finder centres the component settled on (it finds patterns in blurred
// images too, if not all three), the grey levels binarised again with a window of a
// few such modules, and at twice the size where the component's modules are small.
#pragma once

#include "reader/FinderCandidates.h"
#include "reader/Search.h"
#include "reader/SearchImages.h"

#include <optional>

namespace velane::reader {

// Finder patterns and triples in that binarisation, in the caller's pixels; none where
// the component settled on no centres, or the region around them is too large to look at.
std::optional<TFinderEvidence> FineEvidence(TSearch& search, TSearchImages& images);

// The grey levels of a region of the plane (x0, y0, w, h within it), scaled up by the
// factor, bilinear between the pixel centres.
TPlaneGrey ScaledRegion(const TPlaneGrey& grey, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h,
						std::int32_t factor);

} // namespace velane::reader

// Evidence for the search: places of a binarised image where runs across a row
// go dark, light, dark, light, dark in the proportions 1:1:3:1:1 of a finder
// pattern, and the column through the middle run does too. Counted for either
// polarity (dark on light, light on dark) in one pass over the rows.
#pragma once

#include "reader/ImageOps.h"

#include <cstdint>

namespace velane::reader {

struct TFinderEvidence {
	// Candidates dark on light and light on dark, each counted up to the bound.
	std::int32_t dark = 0;
	std::int32_t light = 0;
};

// In a plane of 0 (dark) and 255 (light); stops counting a polarity at bound.
TFinderEvidence CountFinderCandidates(const TPlaneGrey& binarised, std::int32_t bound);

} // namespace velane::reader

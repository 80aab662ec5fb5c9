// The version of a symbol told by its timing patterns: between the finder patterns,
// row 6 and column 6 alternate dark and light module by module. Through a map made for
// the right version the modules sampled there alternate all along; through one made for
// a version off by one they fall out of step within a few modules.
#pragma once

#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include <cstdint>

namespace velane::reader {

// The share of the timing patterns' modules (both patterns) that the grey plane shows in
// step through the map of a symbol of the version: each module's grey level at its centre
// against the mean of the module and its two neighbours along the pattern either way.
double TimingAgreement(const TPlaneGrey& grey, const THomography& map, std::int32_t version, bool lightOnDark);

} // namespace velane::reader

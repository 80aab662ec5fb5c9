// The version of a symbol told by its timing patterns: between the finder patterns,
// row 6 and column 6 alternate dark and light module by module. Through a map made for
// the right version the modules sampled there alternate all along; through one made for
// a version off by one they fall out of step within a few modules. From version 7 the
// version information says it outright.
#pragma once

#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include <cstdint>

namespace velane::reader {

// The share of the timing patterns' modules (both patterns) that the grey plane shows in
// step through the map of a symbol of the version: each module's grey level at its centre
// against the mean of the module and its two neighbours along the pattern either way.
double TimingAgreement(const TPlaneGrey& grey, const THomography& map, std::int32_t version, bool lightOnDark);

// From version 7, the version the version information gives, read from either copy (left
// of the upper-right finder pattern, then above the lower-left one) through a map made for a
// symbol of a version near it: the copies lie beside their finder patterns, which the map
// puts right whatever its version. 0 where neither copy is within the code's reach.
std::int32_t VersionFromInformation(const TPlaneGrey& grey, const THomography& map, std::int32_t version,
									bool lightOnDark);

} // namespace velane::reader

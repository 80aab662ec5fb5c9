// Whether a symbol of a given version could lie where a map from module coordinates
// puts it: its timing patterns (row 6 and column 6 between the finder patterns),
// sampled through the map in a binarised image, alternate. Finder centres that are
// no symbol's (texture, print) rarely give such patterns; a check of a few hundred
// pixels decides before a redecode or a redrawing of the whole symbol.
#pragma once

#include "platform/Point.h"
#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include <array>
#include <cstdint>

namespace velane::reader {

// In a plane of 0 (dark) and 255 (light); with lightOnDark, for a symbol light on dark;
// with both, both patterns must alternate, and a little more clearly (either will do otherwise).
bool TimingAlternates(const TPlaneGrey& binarised, const THomography& modules, std::int32_t version,
					  bool lightOnDark = false, bool both = false);
// The share of the timing modules in phase, or all out of phase (a map a module off), the
// mean of both patterns: about 1 for the symbol's version, nearer a half for one whose
// modules are a tenth larger or smaller, whose neighbours still differ nearly everywhere.
double TimingInPhase(const TPlaneGrey& binarised, const THomography& modules, std::int32_t version, bool lightOnDark);
// In a plane of bits (true dark), as the component binarises.
bool TimingAlternates(const TPlaneBoolean& dark, const THomography& modules, std::int32_t version);

// The affine map from module coordinates to pixels that puts the three finder centres
// (pixel (x, y) centred at x + 0.5, y + 0.5; corner, then the row axis's end, then the
// column axis's end) where a symbol of the version has them.
THomography AffineModuleMap(const std::array<TPoint, 3>& centres, std::int32_t version);
// The same from centres in pixel units: a pattern found between pixels keeps its place,
// which at two pixels a module is a quarter of one.
THomography AffineModuleMap(const std::array<std::array<double, 2>, 3>& centres, std::int32_t version);

} // namespace velane::reader

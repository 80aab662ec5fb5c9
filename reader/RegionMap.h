// A map corrected region by region: from a map that puts every module within about a
// module of its place (the map bent along one direction), each alignment pattern is looked
// for near where that map puts it, walking the grid of their centres outward from the
// corner pattern, each prediction moved by what its found neighbours showed. Between the
// four centres around a module (finder centres stand for the corners' own), the map is
// moved by the bilinear blend of the differences found at them: the paper's bend where it
// is not the same across the whole symbol.
#pragma once

#include "reader/ImageOps.h"
#include "reader/SurfaceFit.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velane::reader {

class TRegionMap {
public:
	void Map(double u, double v, double& x, double& y) const;
	// The alignment patterns found.
	std::int32_t Found() const { return FoundCount; }

	// In grey levels dark on light; none where no alignment pattern is found where the map
	// puts it, or none lies a noticeable share of a module from there.
	static std::optional<TRegionMap> Fitted(const TPlaneGrey& darkOnLight, const TBentMap& bent);

private:
	explicit TRegionMap(const TBentMap& bent) : Bent(bent) {}
	TBentMap Bent;
	// The grid's lines in module coordinates (the finder and alignment centres' rows and
	// columns), and the difference found at each node, in pixels, row by row.
	std::vector<double> Lines;
	std::vector<std::array<double, 2>> Moved;
	std::int32_t FoundCount = 0;
};

} // namespace velane::reader

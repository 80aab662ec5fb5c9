// Finder centres the component found in its attempts on images of the caller's
// geometry, and what they suggest: the version from their distance and module
// size, other triples of the same attempt's centre dots shaped like finder
// patterns, and the module size for a local threshold window.
#pragma once

#include "core/VelanerH.h"
#include "finder/FindPattern.h"
#include "geometry/Coordinates.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace velane::reader {

// A version estimate beyond the largest version by more than its error is no symbol's.
inline constexpr double MostEstimate = 42;

struct TSighting {
	std::array<TPoint, 3> centres{};
	// The version estimated from their distance and module size, and the one the
	// component settled on (0 when it did not get that far).
	double estimate = 0;
	std::int32_t version = 0;
	// Other triples of that attempt's centre dots shaped like finder patterns, each with its estimate.
	std::vector<std::pair<std::array<TPoint, 3>, double>> others;
	bool redrawn = false;
};

class TSightings {
public:
	// At most this many sets of centres are kept.
	static constexpr std::size_t Capacity = 6;

	// Keeps the centres the locator settled on in an attempt that ended with this code
	// (and, from codes 4 and 5, the version it reached); the sighting, or null when the
	// attempt found no centres or the list is full.
	const TSighting* Note(const TCoordinates& locator, std::int32_t code, std::int32_t version);

	std::vector<TSighting>& List() { return Sightings; }
	// Some set of centres was found with timing patterns where a symbol has them.
	bool Verified() const { return Timed; }
	void MarkVerified() { Timed = true; }
	// The module size of the first sighting that gave one; 0 before.
	double ModuleSize() const { return Module; }

private:
	std::vector<TSighting> Sightings;
	double Module = 0;
	bool Timed = false;
};

// The module size at a finder centre from the run lines through it: a run
// across a finder pattern turned by theta spans 7 modules / max(|cos theta|, |sin theta|).
double ModuleSizeAt(const TFindPattern& finder, const TPoint& c, TExtended theta);
// The version whose finder distance fits the centres at this module size.
double VersionFor(const std::array<TPoint, 3>& c, double module);
// Other triples of centre dots than the chosen one that look like a symbol's three
// finder patterns (two about equal sides at about a right angle), ordered corner first
// and then clockwise as the component orders them, best first, each with its estimate.
std::vector<std::pair<std::array<TPoint, 3>, double>> OtherTriples(const TFindPattern& finder,
																   const std::array<TPoint, 3>& chosen);
// Versions to force, nearest to the estimate first, without the one the caller forces.
std::vector<std::int32_t> VersionCandidates(double estimate, std::int32_t forced);

} // namespace velane::reader

#include "reader/Evidence.h"

#include "reader/Framing.h"
#include "reader/TimingCheck.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// How near a finder pattern of the reader's own a centre must lie: this many of its
// modules, and never less than this many pixels.
constexpr double NearModules = 2;
constexpr double NearestPixels = 3;

// The component read a version for the centres, or both timing patterns alternate
// clearly for a version near their estimate.
bool Plausible(const TSighting& s, TSearchImages& images, std::int32_t forced)
{
	if (s.version > 0)
		return true;
	if (!(s.estimate > 0 && s.estimate <= MostEstimate))
		return false;
	for (std::int32_t v : VersionCandidates(s.estimate, forced))
		if (TimingAlternates(images.Adaptive(), AffineModuleMap(s.centres, v), v, false, true))
			return true;
	return false;
}

} // namespace

bool Seen(TEvidence needs, TSearch& search, TSearchImages& images)
{
	switch (needs) {
	case TEvidence::None:
		return true;
	case TEvidence::DarkSymbol: {
		if (search.Sightings().Verified() || images.Evidence().darkSymbol)
			return true;
		for (const TSighting& s : search.Sightings().List())
			if (Plausible(s, images, search.Options().forceVersion))
				return true;
		return false;
	}
	case TEvidence::LightSymbol:
		return images.Evidence().lightSymbol;
	case TEvidence::DarkSymbolOrBorder:
		return Seen(TEvidence::DarkSymbol, search, images) || SightedNearBorder(search, images);
	case TEvidence::DarkSymbolOrSighting:
		if (Seen(TEvidence::DarkSymbol, search, images))
			return true;
		for (const TSighting& s : search.Sightings().List())
			if (ShapedAsASymbol(s) && NearOwnFinders(images, s.centres))
				return true;
		return false;
	}
	return true;
}

bool NearOwnFinders(TSearchImages& images, const std::array<TPoint, 3>& centres)
{
	for (const TPoint& c : centres)
		for (const TFinderCandidate& f : images.Evidence().dark)
			if (std::hypot(f.x - (c.X + 0.5), f.y - (c.Y + 0.5)) < std::max(NearestPixels, NearModules * f.module))
				return true;
	return false;
}

} // namespace velane::reader

#include "reader/Evidence.h"

#include "reader/Framing.h"
#include "reader/TimingCheck.h"

namespace velane::reader {

namespace {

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
			if (ShapedAsASymbol(s))
				return true;
		return false;
	}
	return true;
}

} // namespace velane::reader

#include "reader/Redrawing.h"

#include "reader/Detection.h"
#include "reader/Evidence.h"
#include "reader/ImageOps.h"
#include "reader/TimingCheck.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// Versions redrawn for a sighting (the one the component reached first, then the
// nearest to the estimate), and for each other triple.
constexpr std::size_t SightingVersions = 5;
constexpr std::size_t OtherTripleVersions = 3;
// The redrawn image's local threshold window, in modules.
constexpr std::int32_t RedrawnWindowModules = 3;

// The symbol redrawn for a version, from the finder centres refined to the
// middle of their dark centre squares, or as found when that fails.
std::optional<TRectified> Redraw(TSearchImages& images, const std::array<TPoint, 3>& c, std::int32_t version,
								 TSightings& sightings)
{
	// A redrawing larger than the image would hold more memory than the image itself (and
	// its modules would be smaller than two of the image's pixels): not made.
	if (!RedrawingFits(images.Grey(), version))
		return std::nullopt;
	const TPlaneGrey& binarised = images.Adaptive();
	const double module = std::hypot(c[1].X - c[0].X, c[1].Y - c[0].Y) / (4.0 * version + 10);
	const auto ul = RefinedCentre(binarised, c[0], module), ur = RefinedCentre(binarised, c[1], module),
			   ll = RefinedCentre(binarised, c[2], module);
	const auto map = ModuleMap(images.Grey(), ul.first, ul.second, ur.first, ur.second, ll.first, ll.second, version);
	if (!map)
		return std::nullopt;
	if (!TimingAlternates(binarised, *map, version))
		return std::nullopt;
	// Evidence for the variants on the whole image takes both patterns, clearly.
	if (TimingAlternates(binarised, *map, version, false, true))
		sightings.MarkVerified();
	return Redrawn(images.Grey(), *map, version);
}

// Samples the module grid of the map at each module centre in the locally
// binarised image and hands the matrix to the symbol half, as the image half
// would; its transpose too, which is how a mirrored symbol reads.
bool ReadSampled(TSearch& search, const TPlaneGrey& binarised, const std::array<TPoint, 3>& centres,
				 const TRectified& map, std::int32_t version)
{
	const std::int32_t s = 4 * version + 17;
	TPlaneBoolean matrix(s, s);
	for (std::int32_t row = 0; row < s; ++row)
		for (std::int32_t column = 0; column < s; ++column) {
			double x, y;
			map.modules.Map(column + 0.5, row + 0.5, x, y);
			// Tested before the conversion, which has no value for a point far off the
			// image or for none at all (a map that sends the module to infinity).
			const bool inside = x >= 0 && y >= 0 && x < binarised.Width() && y < binarised.Height();
			matrix[column][row] = inside && binarised.At(static_cast<std::int32_t>(std::floor(x)),
														 static_cast<std::int32_t>(std::floor(y))) == 0;
		}
	TAttempt attempt;
	attempt.source = TSource::Sampled;
	attempt.version = version;
	return TryMatrixEitherWay(search, matrix, attempt, centres, map.modules, true);
}

bool ReadRedrawn(TSearch& search, TSearchImages& images, const std::array<TPoint, 3>& centres,
				 const std::vector<std::int32_t>& versions)
{
	// The component's centres on a texture or in print are no finder pattern's: their
	// redrawings (an alignment search each) are spared.
	if (!NearOwnFinders(images, centres))
		return false;
	for (std::int32_t v : versions) {
		if (!search.Budget())
			return false;
		auto rectified = Redraw(images, centres, v, search.Sightings());
		if (!rectified)
			continue;
		TTransform t;
		t.redrawn = rectified->back;
		// The redrawn symbol has the version it was drawn for, and exact corners.
		TAttempt attempt;
		attempt.source = TSource::Redrawn;
		attempt.version = v;
		if (search.TryImage(rectified->grey, t, attempt))
			return true;
		attempt.adaptive = true;
		const std::int32_t radius = RedrawnWindowModules * rectified->modulePixels;
		if (search.TryImage(AdaptiveBinarised(rectified->grey, radius), t, attempt))
			return true;
		if (ReadSampled(search, images.Adaptive(), centres, *rectified, v))
			return true;
		// Paper bent along one direction: no projective map follows it.
		if (ReadBent(search, images, centres, rectified->modules, v))
			return true;
	}
	return false;
}

} // namespace

bool ReadRedrawnSightings(TSearch& search, TSearchImages& images)
{
	auto& sightings = search.Sightings().List();
	for (std::size_t i = 0; i < sightings.size(); ++i) {
		if (sightings[i].redrawn)
			continue;
		sightings[i].redrawn = true;
		// A copy: the list is not to be read through a reference while attempts run.
		const TSighting s = sightings[i];
		std::vector<std::int32_t> versions;
		if (s.version > 0)
			versions.push_back(s.version);
		const double estimate = s.estimate <= MostEstimate ? s.estimate : 0;
		for (std::int32_t v : VersionCandidates(estimate, search.Options().forceVersion))
			if (std::find(versions.begin(), versions.end(), v) == versions.end())
				versions.push_back(v);
		if (versions.size() > SightingVersions)
			versions.resize(SightingVersions);
		if (ReadRedrawn(search, images, s.centres, versions))
			return true;
		for (const auto& [triple, estimate] : s.others) {
			if (estimate > MostEstimate)
				continue;
			auto candidates = VersionCandidates(estimate, search.Options().forceVersion);
			if (candidates.size() > OtherTripleVersions)
				candidates.resize(OtherTripleVersions);
			if (ReadRedrawn(search, images, triple, candidates))
				return true;
		}
	}
	return false;
}

} // namespace velane::reader

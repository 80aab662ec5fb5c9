// Paper bent along one direction (round a can, a page that sags): one projective map
// drifts by whole modules across such a symbol, but the drift depends on one coordinate
// only, the distance across the bend. The map here is the projective map fitted to the
// finder patterns, the module coordinates moved first by a smooth function of that
// distance, which leaves the three finder centres where they are. Its few parameters
// (the bend's direction and the function's coefficients) are chosen by what the symbol
// itself shows through them: the function patterns where they must lie, and every
// module's samples clearly dark or light rather than straddling an edge.
#pragma once

#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velane::reader {

class TBentMap {
public:
	// The projective map unbent: module coordinates to pixels as `base` puts them.
	TBentMap(const THomography& base, std::int32_t version);
	void Map(double u, double v, double& x, double& y) const;
	// How far the bend moves module point (u, v), in modules along each axis.
	void Moved(double u, double v, double& du, double& dv) const;

	// The bend across the direction at `angle` radians from the row axis, with the
	// displacement (along the row and column axes, in modules) at distance s across it
	// (-1 to 1 over half the symbol's side either side of its middle) of
	// coefficients[0..1] s^2 + coefficients[2..3] s^3 + coefficients[4..5] s^4, less
	// the affine part that would move the finder centres.
	void Bend(double angle, const std::array<double, 6>& coefficients);
	const std::array<double, 6>& Coefficients() const { return C; }
	double Angle() const { return Theta; }
	// The largest displacement the bend makes over the symbol, in modules.
	double Largest() const;
	const THomography& Base() const { return Base_; }
	std::int32_t Version() const { return Version_; }
	// The agreement the search found for it.
	double Agreed = 0;

private:
	void Displacement(double u, double v, double& du, double& dv) const;
	THomography Base_;
	std::int32_t Version_;
	double Side;
	double Theta = 0, Cos = 1, Sin = 0;
	std::array<double, 6> C{};
	// The affine part taken off: du = A[0] + A[1] u + A[2] v, dv = A[3] + A[4] u + A[5] v.
	std::array<double, 6> A{};
};

// How well the symbol of the version shows through the map, from about -1 to 1: its
// function patterns' modules dark and light where they must be, and its other modules
// far from the threshold, each by the mean of five samples over its middle, against the
// contrast of the finder patterns.
double Agreement(const TPlaneGrey& grey, const TBentMap& map, bool lightOnDark);

// The bent map that agrees best with the symbol, searched from the unbent one; none where
// no bend agrees clearly better than none.
std::optional<TBentMap> FittedBend(const TPlaneGrey& grey, const THomography& base, std::int32_t version,
								   bool lightOnDark);

// The fits made on one image, each made once: the redrawing path bends the same map of the
// same finder centres again for every version it redraws them at and every sighting of them,
// and one fit costs as much as many reads.
class TBendFits {
public:
	// FittedBend of the image's grey levels `grey`, which must stay the same image's.
	std::optional<TBentMap> Fitted(const TPlaneGrey& grey, const THomography& base, std::int32_t version,
								   bool lightOnDark);

private:
	struct TFit {
		THomography base;
		std::int32_t version;
		bool lightOnDark;
		std::optional<TBentMap> bent;
	};
	std::vector<TFit> Fits;
};

} // namespace velane::reader

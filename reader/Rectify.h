// A host's perspective correction: from the three finder centres (and the
// alignment pattern nearest the lower-right corner, where the version has
// one), a projective map from module coordinates to the image; with it the
// symbol is redrawn upright, square and at a comfortable module size, and the
// component reads the redrawn image.
#pragma once

#include "core/VelanerH.h"
#include "reader/ImageOps.h"

#include <array>
#include <cstdint>
#include <optional>

namespace velane::reader {

// x' = (a x + b y + c) / (g x + h y + 1), y' = (d x + e y + f) / (g x + h y + 1).
struct THomography {
	std::array<double, 8> m{};
	void Map(double x, double y, double& ox, double& oy) const;
	// The map taking the four source points to the four target points, when they are in general position.
	static std::optional<THomography> FromPoints(const std::array<double, 8>& source,
												 const std::array<double, 8>& target);
};

struct TRectified {
	// The redrawn symbol's grey levels.
	TPlaneGrey grey;
	// From the redrawn image's pixels to the caller's.
	THomography back;
	// From module coordinates (0 to 4 version + 17 along each side) to the caller's pixels.
	THomography modules;
	std::int32_t modulePixels = 0;
	std::int32_t quietModules = 0;
};

// The bilinear grey level at (x, y) (pixel centres at + 0.5) without clamps, for a point
// known to have x - 0.5 and y - 0.5 in [0, w - 1) and [0, h - 1): the hot loops that sample
// tens of thousands of points inside the plane.
inline double BilinearUnchecked(const TPlaneGrey& grey, double x, double y)
{
	const double fx = x - 0.5, fy = y - 0.5;
	const auto x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
	const double tx = fx - x0, ty = fy - y0;
	const std::uint8_t* p = grey.Row(y0) + x0;
	const std::uint8_t* q = p + grey.Width();
	return (double(p[0]) * (1 - tx) + double(p[1]) * tx) * (1 - ty) +
		   (double(q[0]) * (1 - tx) + double(q[1]) * tx) * ty;
}

// The map from module coordinates to the caller's pixels of a symbol of the given version
// whose finder centres lie at ul, ur, ll, as Rectify makes it, without the redrawing.
std::optional<THomography> ModuleMap(const TPlaneGrey& grey, double ulx, double uly, double urx, double ury, double llx,
									 double lly, std::int32_t version);

// Redraws a symbol of the given version whose finder centres lie at ul, ur, ll
// (pixel coordinates, the centre of pixel (x, y) at x + 0.5, y + 0.5) in the grey
// plane. The alignment pattern is looked for near where the affine map of the
// three centres puts it; without one, the map is affine.
std::optional<TRectified> Rectify(const TPlaneGrey& grey, double ulx, double uly, double urx, double ury, double llx,
								  double lly, std::int32_t version);

// The centre of an alignment pattern (dark on light) near where the map puts module point
// (u, v), looked for along the map's own axes there; none where none stands out.
std::optional<std::pair<double, double>> AlignmentNear(const TPlaneGrey& grey, const THomography& map, double u,
													   double v);

// The symbol redrawn through a map from module coordinates to the caller's pixels: at 6
// pixels a module, or at as many (not under 3) as leave it no more pixels than the image.
std::optional<TRectified> Redrawn(const TPlaneGrey& grey, const THomography& map, std::int32_t version);
// The symbol of that version redrawn at 3 pixels a module has no more pixels than the image.
bool RedrawingFits(const TPlaneGrey& grey, std::int32_t version);

// The centroid of the dark blob (0 in a binarised plane) that holds the finder centre c:
// the pattern's 3 x 3 module centre square. c itself when the blob is not that square.
std::pair<double, double> RefinedCentre(const TPlaneGrey& binarised, TPoint c, double module);

} // namespace velane::reader

#include "reader/TimingCheck.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// Enough of the modules in phase, or enough changes between neighbouring modules (which a
// map off by a module along the pattern still shows); random pixels give about half of either.
constexpr double InPhase = 0.65;
constexpr double Changes = 0.7;
// Where both patterns must alternate, from finder patterns alone: a little more of each.
constexpr double StrictInPhase = 0.75;
constexpr double StrictChanges = 0.8;

template <class IsDark>
bool Alternates(const IsDark& isDark, const THomography& map, std::int32_t version, bool both = false)
{
	const std::int32_t n = 4 * version + 17;
	std::int32_t passed = 0;
	for (bool alongRow : {true, false}) {
		std::int32_t inPhase = 0, changes = 0, count = 0;
		bool previous = false;
		for (std::int32_t k = 8; k <= n - 9; ++k, ++count) {
			double x, y;
			if (alongRow)
				map.Map(k + 0.5, 6.5, x, y);
			else
				map.Map(6.5, k + 0.5, x, y);
			const bool dark = isDark(x, y);
			if (dark == (k % 2 == 0))
				++inPhase;
			if (k > 8 && dark != previous)
				++changes;
			previous = dark;
		}
		const double phaseShare = both ? StrictInPhase : InPhase, changeShare = both ? StrictChanges : Changes;
		if (inPhase >= phaseShare * count || changes >= changeShare * (count - 1))
			++passed;
	}
	return both ? passed == 2 : passed > 0;
}

template <class Plane, class Dark>
auto Sampler(const Plane& plane, Dark dark)
{
	return [&plane, dark](double x, double y) {
		// Tested before the conversion, which has no value for a point far off the image.
		if (!(x >= 0 && y >= 0 && x < plane.Width() && y < plane.Height()))
			return false;
		return dark(plane.At(static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y))));
	};
}

} // namespace

bool TimingAlternates(const TPlaneGrey& binarised, const THomography& modules, std::int32_t version, bool lightOnDark,
					  bool both)
{
	const std::uint8_t dark = lightOnDark ? 255 : 0;
	return Alternates(Sampler(binarised, [dark](std::uint8_t v) { return v == dark; }), modules, version, both);
}

double TimingInPhase(const TPlaneGrey& binarised, const THomography& modules, std::int32_t version, bool lightOnDark)
{
	const std::uint8_t dark = lightOnDark ? 255 : 0;
	const auto isDark = Sampler(binarised, [dark](std::uint8_t v) { return v == dark; });
	const std::int32_t n = 4 * version + 17;
	double total = 0;
	for (bool alongRow : {true, false}) {
		std::int32_t inPhase = 0, count = 0;
		for (std::int32_t k = 8; k <= n - 9; ++k, ++count) {
			double x, y;
			if (alongRow)
				modules.Map(k + 0.5, 6.5, x, y);
			else
				modules.Map(6.5, k + 0.5, x, y);
			if (isDark(x, y) == (k % 2 == 0))
				++inPhase;
		}
		total += static_cast<double>(std::max(inPhase, count - inPhase)) / count;
	}
	return total / 2;
}

bool TimingAlternates(const TPlaneBoolean& dark, const THomography& modules, std::int32_t version)
{
	return Alternates(Sampler(dark, [](bool v) { return v; }), modules, version);
}

THomography AffineModuleMap(const std::array<TPoint, 3>& c, std::int32_t version)
{
	const std::array<std::array<double, 2>, 3> exact = {
		{{c[0].X + 0.5, c[0].Y + 0.5}, {c[1].X + 0.5, c[1].Y + 0.5}, {c[2].X + 0.5, c[2].Y + 0.5}}};
	return AffineModuleMap(exact, version);
}

THomography AffineModuleMap(const std::array<std::array<double, 2>, 3>& c, std::int32_t version)
{
	const double n = 4.0 * version + 17;
	// Finder centres are the centres of modules (3, 3), (n - 4, 3), (3, n - 4).
	const double a = 3.5, span = n - 7;
	const double ulx = c[0][0], uly = c[0][1];
	const double exX = (c[1][0] - c[0][0]) / span, exY = (c[1][1] - c[0][1]) / span;
	const double eyX = (c[2][0] - c[0][0]) / span, eyY = (c[2][1] - c[0][1]) / span;
	THomography h;
	h.m = {exX, eyX, ulx - a * (exX + eyX), exY, eyY, uly - a * (exY + eyY), 0, 0};
	return h;
}

} // namespace velane::reader

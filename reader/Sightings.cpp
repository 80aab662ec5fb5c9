#include "reader/Sightings.h"

#include <algorithm>
#include <cmath>

namespace velane::reader {

namespace {

// Centre dots looked at for other triples, heaviest first.
constexpr std::size_t MostDots = 200;
// A dot's distance from a finder pattern's shape (weight against its runs, and the
// difference of its two runs) below which it may be one.
constexpr double LikelyFinderScore = 0.6;
// Dots this close (pixels, either way) belong to one finder pattern.
constexpr std::int32_t SameFinderPixels = 4;
// Distinct finder-like points combined into triples.
constexpr std::size_t MostPoints = 12;
// A triple's two sides: at least this long (pixels), their ratio at most this, and the
// cosine of the angle between them at most this.
constexpr double ShortestSide = 20;
constexpr double MostSideRatio = 1.3;
constexpr double MostCosine = 0.35;
// Versions forced on either side of the estimate.
constexpr std::int32_t VersionSpread = 3;

// The length of the first run line of the list through the point.
double RunLengthAt(const TLines& lines, const TPoint& c, bool horizontal)
{
	for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
		const TLine l = lines.GetLine(i);
		if (horizontal && l.StartPoint.Y == c.Y && l.StartPoint.X <= c.X && c.X <= l.EndPoint.X)
			return l.EndPoint.X - l.StartPoint.X + 1;
		if (!horizontal && l.StartPoint.X == c.X && l.StartPoint.Y <= c.Y && c.Y <= l.EndPoint.Y)
			return l.EndPoint.Y - l.StartPoint.Y + 1;
	}
	return 0;
}

} // namespace

double ModuleSizeAt(const TFindPattern& finder, const TPoint& c, TExtended theta)
{
	const double across = static_cast<double>(std::max(std::fabs(std::cos(theta)), std::fabs(std::sin(theta))));
	double total = 0;
	std::int32_t n = 0;
	for (const double length :
		 {RunLengthAt(finder.GetHorizontalLines(), c, true), RunLengthAt(finder.GetVerticalLines(), c, false)})
		if (length > 0) {
			total += length * across / 7;
			++n;
		}
	return n ? total / n : 0.0;
}

double VersionFor(const std::array<TPoint, 3>& c, double module)
{
	const double d = (std::hypot(c[1].X - c[0].X, c[1].Y - c[0].Y) + std::hypot(c[2].X - c[0].X, c[2].Y - c[0].Y)) / 2;
	return module > 0 ? (d / module - 10) / 4 : 0;
}

const TSighting* TSightings::Note(const TCoordinates& locator, std::int32_t code, std::int32_t version)
{
	if (code == 1 || !locator.GetPrincipal())
		return nullptr;
	const std::array<TPoint, 3> c = {locator.GetUpperLeft(), locator.GetUpperRight(), locator.GetLowerLeft()};
	for (auto& s : Sightings)
		if (s.centres == c) {
			if (s.version == 0)
				s.version = version;
			return &s;
		}
	if (Sightings.size() >= Capacity)
		return nullptr;
	double total = 0;
	std::int32_t n = 0;
	for (const TPoint& p : c)
		if (const double m = ModuleSizeAt(locator.GetFinder(), p, locator.GetXRadian()); m > 0) {
			total += m;
			++n;
		}
	TSighting s;
	s.centres = c;
	s.version = version;
	s.estimate = n ? VersionFor(c, total / n) : 0;
	s.others = OtherTriples(locator.GetFinder(), c);
	if (n > 0 && Module == 0)
		Module = total / n;
	Sightings.push_back(std::move(s));
	return &Sightings.back();
}

std::vector<std::pair<std::array<TPoint, 3>, double>> OtherTriples(const TFindPattern& finder,
																   const std::array<TPoint, 3>& chosen)
{
	const TCenterDots& dots = finder.GetDotCollector();
	std::vector<TCenterDot> all;
	for (std::int32_t i = 0; i < dots.GetCount(); ++i)
		all.push_back(dots.GetDot(i));
	std::stable_sort(all.begin(), all.end(),
					 [](const TCenterDot& a, const TCenterDot& b) { return a.Weight > b.Weight; });
	if (all.size() > MostDots)
		all.resize(MostDots);
	// A finder pattern's dot has runs of about equal length across it both ways,
	// and about 3/7 of that length in lines each way (its dark centre square).
	std::vector<std::pair<double, TPoint>> likely;
	for (const auto& d : all) {
		const double h = RunLengthAt(finder.GetHorizontalLines(), d.Center, true);
		const double v = RunLengthAt(finder.GetVerticalLines(), d.Center, false);
		if (h <= 0 || v <= 0)
			continue;
		const double expected = 6.0 / 7.0 * (h + v) / 2;
		const double score = std::fabs(d.Weight - expected) / expected + std::fabs(h - v) / std::max(h, v);
		if (score < LikelyFinderScore)
			likely.push_back({score, d.Center});
	}
	std::stable_sort(likely.begin(), likely.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	std::vector<TPoint> points;
	for (const auto& scoredDot : likely) {
		// A named copy: clang 14 cannot capture a structured binding in the lambda.
		const TPoint c = scoredDot.second;
		const bool near = std::any_of(points.begin(), points.end(), [&](const TPoint& p) {
			return std::abs(p.X - c.X) <= SameFinderPixels && std::abs(p.Y - c.Y) <= SameFinderPixels;
		});
		if (!near)
			points.push_back(c);
		if (points.size() >= MostPoints)
			break;
	}
	std::vector<std::pair<double, std::array<TPoint, 3>>> scored;
	const std::size_t n = points.size();
	for (std::size_t i = 0; i < n; ++i)
		for (std::size_t j = 0; j < n; ++j)
			for (std::size_t k = j + 1; k < n; ++k) {
				if (i == j || i == k)
					continue;
				const TPoint o = points[i], a = points[j], b = points[k];
				const double ax = a.X - o.X, ay = a.Y - o.Y, bx = b.X - o.X, by = b.Y - o.Y;
				const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
				if (la < ShortestSide || lb < ShortestSide)
					continue;
				const double ratio = std::max(la, lb) / std::min(la, lb);
				const double cosine = (ax * bx + ay * by) / (la * lb);
				if (ratio > MostSideRatio || std::fabs(cosine) > MostCosine)
					continue;
				const double cross = ax * by - ay * bx;
				std::array<TPoint, 3> t = cross > 0 ? std::array<TPoint, 3>{o, a, b} : std::array<TPoint, 3>{o, b, a};
				if (t == chosen)
					continue;
				scored.push_back({(ratio - 1) + std::fabs(cosine), t});
			}
	std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
	std::vector<std::pair<std::array<TPoint, 3>, double>> out;
	for (const auto& s : scored) {
		const auto& triple = s.second;
		const TExtended theta = std::atan2(static_cast<TExtended>(triple[1].Y - triple[0].Y),
										   static_cast<TExtended>(triple[1].X - triple[0].X));
		double module = 0;
		std::int32_t m = 0;
		for (const TPoint& p : triple)
			if (const double size = ModuleSizeAt(finder, p, theta); size > 0) {
				module += size;
				++m;
			}
		if (m)
			out.push_back({triple, VersionFor(triple, module / m)});
	}
	return out;
}

std::vector<std::int32_t> VersionCandidates(double estimate, std::int32_t forced)
{
	std::vector<std::int32_t> out;
	if (estimate <= 0)
		return out;
	const std::int32_t centre = std::clamp(static_cast<std::int32_t>(std::lround(estimate)), 1, 40);
	for (std::int32_t k = 0; k <= VersionSpread; ++k)
		for (std::int32_t v : {centre + k, centre - k}) {
			if (v >= 1 && v <= 40 && v != forced && std::find(out.begin(), out.end(), v) == out.end())
				out.push_back(v);
		}
	return out;
}

} // namespace velane::reader

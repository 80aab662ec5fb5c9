#include "reader/FineEvidence.h"

#include "reader/DecodeLimits.h"
#include "reader/ImageOps.h"
#include "platform/Interruption.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velane::reader {

namespace {

// The window radius, in the image's pixels: about three modules of the small symbols
// (1.5 to 2 pixels a module), a module or two of the blurred ones.
constexpr std::int32_t FineRadius = 6;
// Scaled up by this factor where the component's modules are at most this many pixels.
constexpr std::int32_t UpFactor = 2;
constexpr double SmallModule = 3.0;
// The region: the centres' bounding box, and around it half its longer side and this
// many modules (the other finder patterns may lie beyond the centres the component chose).
constexpr double MarginModules = 8;
// Around a finder pattern the local binarisation shows in at least this many rows, this
// many of its modules either way.
constexpr std::int32_t ClearRows = 8;
constexpr double ReachModules = 30;
// At most this many pixels binarised in all, after scaling: a larger region is a texture's
// centres far apart, or a symbol large enough for the local binarisation.
constexpr std::int64_t MostPixels = 250'000;

void MoveBack(TFinderCandidate& c, double x0, double y0, double factor)
{
	c.x = x0 + c.x / factor;
	c.y = y0 + c.y / factor;
	c.module /= factor;
}

} // namespace

TPlaneGrey ScaledRegion(const TPlaneGrey& grey, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h,
						std::int32_t factor)
{
	TPlaneGrey out;
	out.SetSizeForOverwrite(w * factor, h * factor);
	if (w <= 0 || h <= 0)
		return out;
	const std::int32_t right = grey.Width() - 1, bottom = grey.Height() - 1;
	if (factor == 1) {
		for (std::int32_t y = 0; y < h; ++y)
			std::copy(grey.Row(y0 + y) + x0, grey.Row(y0 + y) + x0 + w, out.Row(y));
		return out;
	}
	// Every sample lies a multiple of 1 / (2 factor) from a pixel centre: the weights are
	// whole numbers of that share, and the levels exact sums of them.
	const std::int32_t share = 2 * factor;
	struct TTap {
		std::int32_t a, b, weight;
	};
	auto taps = [&](std::int32_t origin, std::int32_t count, std::int32_t last) {
		std::vector<TTap> out(static_cast<std::size_t>(count * factor));
		for (std::int32_t i = 0; i < count * factor; ++i) {
			// (origin + (i + 0.5) / factor - 0.5) in shares, clamped to the pixel centres.
			const std::int32_t at = std::clamp(origin * share + 2 * i + 1 - factor, 0, last * share);
			out[static_cast<std::size_t>(i)] = {at / share, std::min(at / share + 1, last), at % share};
		}
		return out;
	};
	const std::vector<TTap> columns = taps(x0, w, right), rows = taps(y0, h, bottom);
	const std::int32_t whole = share * share, half = whole / 2;
	for (std::int32_t y = 0; y < h * factor; ++y) {
		InterruptionPoint("the fine binarisation");
		const TTap& r = rows[static_cast<std::size_t>(y)];
		const std::uint8_t *upper = grey.Row(r.a), *lower = grey.Row(r.b);
		std::uint8_t* dst = out.Row(y);
		for (std::int32_t x = 0; x < w * factor; ++x) {
			const TTap& c = columns[static_cast<std::size_t>(x)];
			const std::int32_t top = upper[c.a] * (share - c.weight) + upper[c.b] * c.weight;
			const std::int32_t low = lower[c.a] * (share - c.weight) + lower[c.b] * c.weight;
			dst[x] = static_cast<std::uint8_t>((top * (share - r.weight) + low * r.weight + half) / whole);
		}
	}
	return out;
}

std::vector<TFineRegion> FineRegions(TSearch& search, TSearchImages& images)
{
	std::vector<TFineRegion> out;
	std::int64_t pixels = 0;
	// The box from left, top to right, bottom and a margin around it, scaled by the module's factor,
	// while the pixels last.
	auto add = [&](double left, double top, double right, double bottom, double margin, double module) {
		const auto x0 = std::max(static_cast<std::int32_t>(std::floor(left - margin)), 0);
		const auto y0 = std::max(static_cast<std::int32_t>(std::floor(top - margin)), 0);
		const auto x1 = std::min(static_cast<std::int32_t>(std::ceil(right + margin)) + 1, images.Width());
		const auto y1 = std::min(static_cast<std::int32_t>(std::ceil(bottom + margin)) + 1, images.Height());
		const std::int32_t factor = module <= SmallModule ? UpFactor : 1;
		const std::int64_t size = std::int64_t{x1 - x0} * (y1 - y0) * factor * factor;
		if (x1 <= x0 || y1 <= y0 || pixels + size > MostPixels)
			return;
		pixels += size;
		out.push_back({x0, y0, x1 - x0, y1 - y0, factor});
	};
	const double module = search.Sightings().ModuleSize();
	const auto& list = search.Sightings().List();
	if (!list.empty() && module > 0) {
		const auto& c = list.front().centres;
		const double left = std::min({c[0].X, c[1].X, c[2].X}), right = std::max({c[0].X, c[1].X, c[2].X});
		const double top = std::min({c[0].Y, c[1].Y, c[2].Y}), bottom = std::max({c[0].Y, c[1].Y, c[2].Y});
		add(left, top, right, bottom, std::max(right - left, bottom - top) / 2.0 + MarginModules * module, module);
	}
	// Around each finder pattern the local binarisation did show clearly, the reach of a symbol's
	// other patterns: the component may have settled on centres elsewhere.
	for (const TFinderCandidate& f : images.Evidence().dark) {
		if (f.rows < ClearRows)
			continue;
		const bool seen = std::any_of(out.begin(), out.end(), [&](const TFineRegion& r) {
			return f.x >= r.x0 && f.x < r.x0 + r.w && f.y >= r.y0 && f.y < r.y0 + r.h;
		});
		if (!seen)
			add(f.x, f.y, f.x, f.y, ReachModules * f.module, f.module);
	}
	return out;
}

TFinderEvidence FineEvidence(TSearchImages& images, const TFineRegion& r)
{
	const std::int64_t w = std::int64_t{r.w} * r.factor, h = std::int64_t{r.h} * r.factor;
	const TCharge region(PlaneBytes(w, h, 1), "the fine region");
	const TCharge sums = ChargeWindowSums(w, h);
	const TCharge binarised(PlaneBytes(w, h, 1), "the fine binarisation");
	TFinderEvidence e = FindFinderEvidence(
		AdaptiveBinarised(ScaledRegion(images.Grey(), r.x0, r.y0, r.w, r.h, r.factor), FineRadius * r.factor));
	for (auto* patterns : {&e.dark, &e.light})
		for (auto& p : *patterns)
			MoveBack(p, r.x0, r.y0, r.factor);
	for (auto* triples : {&e.darkTriples, &e.lightTriples})
		for (auto& t : *triples)
			for (auto& p : t.finders)
				MoveBack(p, r.x0, r.y0, r.factor);
	return e;
}

} // namespace velane::reader

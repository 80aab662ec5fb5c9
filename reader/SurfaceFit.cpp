#include "reader/SurfaceFit.h"

#include "geometry/SeedModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace velane::reader {

namespace {

// Samples of a module: its centre and four points this share of a module from it.
constexpr double SampleSpread = 0.25;
// The function patterns' share of the agreement; the other modules' is the rest.
constexpr double FunctionWeight = 0.5;
// Directions of the bend tried, over half a turn; then the best refined by halves of the step.
constexpr std::int32_t Directions = 12;
constexpr std::int32_t DirectionRefinements = 2;
// The coefficients' steps, in modules, from the coarsest.
constexpr double Steps[] = {2, 1, 0.5};
constexpr double FineSteps[] = {0.25, 0.125};
// Passes over the coefficients at one step, at most.
constexpr std::int32_t Passes = 3;
// The coarse steps score one data module in this many, the fine ones one in FineSparse;
// of a symbol with more data modules than this many times as many, one in as many as
// leaves about that many: some hundreds of modules already tell one bend from another,
// and a large symbol's fit would otherwise cost as much as many reads.
constexpr std::int32_t Sparse = 7;
constexpr std::int32_t FineSparse = 2;
constexpr std::int32_t CoarseData = 400;
constexpr std::int32_t FineData = 1500;
// A score looks every this many modules whether it can still beat the one to beat; by
// this much less than that score it gives up.
constexpr std::size_t BoundEvery = 32;
constexpr double BoundMargin = 1e-9;
// A bend is taken where it agrees better than none by this much, and moves no module
// further than this share of the side (plus two modules).
constexpr double Better = 0.04;
constexpr double LargestShare = 0.2;
// Fits one image's memo holds at most.
constexpr std::size_t MostFitsHeld = 256;

enum class TKnown : std::int8_t { Data, Light, Dark };

// What each module of the version must be, row by row: the finder patterns with their
// separators, the timing patterns and the alignment patterns; the rest data.
std::vector<TKnown> Pattern(std::int32_t version)
{
	const std::int32_t n = 4 * version + 17;
	std::vector<TKnown> p(static_cast<std::size_t>(n) * n, TKnown::Data);
	auto set = [&](std::int32_t u, std::int32_t v, bool dark) {
		if (u >= 0 && v >= 0 && u < n && v < n)
			p[static_cast<std::size_t>(v) * n + u] = dark ? TKnown::Dark : TKnown::Light;
	};
	for (std::int32_t k = 8; k < n - 8; ++k) {
		set(k, 6, k % 2 == 0);
		set(6, k, k % 2 == 0);
	}
	const std::int32_t corners[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
	for (const auto& c : corners)
		for (std::int32_t j = -1; j <= 7; ++j)
			for (std::int32_t i = -1; i <= 7; ++i) {
				const std::int32_t ring = std::max(std::abs(2 * i - 6), std::abs(2 * j - 6)) / 2;
				set(c[0] + i, c[1] + j, ring != 2 && ring != 4);
			}
	if (version >= 2) {
		const TSeedModule seeds(version);
		for (std::int32_t a = 0; a < seeds.SeedCount; ++a)
			for (std::int32_t b = 0; b < seeds.SeedCount; ++b) {
				const std::int32_t x = seeds.GetSeed(a), y = seeds.GetSeed(b);
				// Not where a finder pattern stands.
				if ((x <= 8 && y <= 8) || (x >= n - 9 && y <= 8) || (x <= 8 && y >= n - 9))
					continue;
				for (std::int32_t j = -2; j <= 2; ++j)
					for (std::int32_t i = -2; i <= 2; ++i)
						set(x + i, y + j, std::max(std::abs(i), std::abs(j)) != 1);
			}
	}
	return p;
}

inline double Level(const TPlaneGrey& grey, double x, double y, bool& inside)
{
	const double fx = x - 0.5, fy = y - 0.5;
	if (!(fx >= 0 && fy >= 0 && fx < grey.Width() - 1 && fy < grey.Height() - 1)) {
		inside = false;
		return 0;
	}
	return BilinearUnchecked(grey, x, y);
}

// Scores maps of one symbol against what it must show.
class TScorer {
public:
	TScorer(const TPlaneGrey& grey, const TBentMap& unbent, bool lightOnDark)
		: Grey(grey), N(4 * unbent.Version() + 17), Known(Pattern(unbent.Version())), LightOnDark(lightOnDark)
	{
		// The unbent map's products of the module coordinates, one row and one column of
		// them: a centre is then a few sums and two divisions, the same to the bit as the map
		// gives, and no table of (N + 1)^2 centres is held while the search runs.
		const auto& m = unbent.Base().m;
		Along.resize(static_cast<std::size_t>(N) + 1);
		Across.resize(static_cast<std::size_t>(N) + 1);
		for (std::int32_t k = 0; k <= N; ++k) {
			const double t = k + 0.5;
			Along[static_cast<std::size_t>(k)] = {m[0] * t, m[3] * t, m[6] * t};
			Across[static_cast<std::size_t>(k)] = {m[1] * t, m[4] * t, m[7] * t};
		}
		Offset = {m[2], m[5]};
		// The threshold and contrast from the finder patterns through the unbent map,
		// which the finder patterns fit best.
		double dark = 0, light = 0;
		std::int32_t nd = 0, nl = 0;
		for (std::int32_t v = 0; v < N; ++v)
			for (std::int32_t u = 0; u < N; ++u) {
				const TKnown k = Known[static_cast<std::size_t>(v) * N + u];
				if (!InFinder(u, v) || k == TKnown::Data)
					continue;
				double g;
				if (!ModuleLevel(unbent, PlaceOf(u, v), u, v, g))
					continue;
				if ((k == TKnown::Dark) != lightOnDark) {
					dark += g;
					++nd;
				} else {
					light += g;
					++nl;
				}
			}
		if (nd && nl) {
			dark /= nd;
			light /= nl;
			Threshold = (dark + light) / 2;
			Contrast = (light - dark) / 2;
		}
		const auto data = static_cast<std::int32_t>(std::count(Known.begin(), Known.end(), TKnown::Data));
		const std::int32_t coarseEvery = std::max(Sparse, data / CoarseData);
		const std::int32_t fineEvery = std::max(FineSparse, data / FineData);
		// Each list made at its size: grown by doubling, it held up to three times its modules at once.
		auto sampled = [this](std::int32_t u, std::int32_t v, TKnown k, std::int32_t sparse) {
			return k == TKnown::Data ? (u + 2 * v) % sparse == 0 : !InFinder(u, v);
		};
		std::size_t coarse = 0, fine = 0;
		for (std::int32_t v = 0; v < N; ++v)
			for (std::int32_t u = 0; u < N; ++u) {
				const TKnown k = Known[static_cast<std::size_t>(v) * N + u];
				coarse += sampled(u, v, k, coarseEvery);
				fine += sampled(u, v, k, fineEvery);
			}
		AllData = data;
		AllFunctions = N * N - data;
		CoarseModules.modules.reserve(coarse);
		FineModules.modules.reserve(fine);
		for (std::int32_t v = 0; v < N; ++v)
			for (std::int32_t u = 0; u < N; ++u) {
				const TKnown k = Known[static_cast<std::size_t>(v) * N + u];
				const TModule m{static_cast<std::int16_t>(u), static_cast<std::int16_t>(v), k};
				if (sampled(u, v, k, coarseEvery))
					CoarseModules.Add(m);
				if (sampled(u, v, k, fineEvery))
					FineModules.Add(m);
			}
	}

	bool Usable() const { return Contrast > 4; }

	bool InFinder(std::int32_t u, std::int32_t v) const
	{
		return (u < 8 && v < 8) || (u >= N - 8 && v < 8) || (u < 8 && v >= N - 8);
	}

	// Every module, or one data module in `sparse` and no finder pattern's (the bend
	// barely moves them): the steps of the search. `sparse` is 1, Sparse or FineSparse.
	// Where the score cannot come above `beat`, however the modules not yet seen agree, it
	// stops early and gives minus infinity.
	double Score(const TBentMap& map, std::int32_t sparse = 1,
				 double beat = -std::numeric_limits<double>::infinity()) const
	{
		// Every module is the pattern walked row by row, not a list: it would be the largest.
		if (sparse == Sparse || sparse == FineSparse) {
			const TModules& list = sparse == Sparse ? CoarseModules : FineModules;
			return Scored(map, beat, list.functions, list.data, list.modules.size(),
						  [&list](std::size_t i) { return list.modules[i]; });
		}
		// Asked for in order: the i-th module is the one after the (i - 1)-th.
		std::int16_t u = 0, v = 0;
		return Scored(map, beat, AllFunctions, AllData, Known.size(), [this, &u, &v](std::size_t i) {
			const TModule m{u, v, Known[i]};
			if (++u == N) {
				u = 0;
				++v;
			}
			return m;
		});
	}

private:
	// A module a score visits, with what it must be; the lists row by row.
	struct TModule {
		std::int16_t u, v;
		TKnown known;
	};

	// The score over `count` modules, the i-th of them `module(i)` (asked in order), of which `functions`
	// are function patterns' and `datas` data modules.
	template <class TModuleAt>
	double Scored(const TBentMap& map, double beat, std::int32_t functions, std::int32_t datas, std::size_t count,
				  const TModuleAt& module) const
	{
		const double perFunction = FunctionWeight / std::max(functions, 1);
		const double perData = (1 - FunctionWeight) / std::max(datas, 1);
		double function = 0, data = 0;
		std::int32_t nf = 0, nd = 0;
		for (std::size_t i = 0; i < count; ++i) {
			// Each module adds at most 1 to its sum; the margin covers the rounding.
			if (i % BoundEvery == 0 && i > 0 &&
				perFunction * (function + (functions - nf)) + perData * (data + (datas - nd)) < beat - BoundMargin)
				return -std::numeric_limits<double>::infinity();
			const TModule m = module(i);
			double g, x = 0;
			if (ModuleLevel(map, PlaceOf(m.u, m.v), m.u, m.v, g))
				x = std::clamp((Threshold - g) / Contrast, -1.0, 1.0);
			if (m.known == TKnown::Data) {
				data += std::fabs(x);
				++nd;
			} else {
				// Dark in the symbol's own polarity.
				const bool dark = (m.known == TKnown::Dark) != LightOnDark;
				function += dark ? x : -x;
				++nf;
			}
		}
		return FunctionWeight * function / std::max(nf, 1) + (1 - FunctionWeight) * data / std::max(nd, 1);
	}

	// A module's centre through the unbent map, and the map's steps there along the
	// two axes: a bend of a few modules moves the samples by those steps, near enough
	// for the search (the read samples through the bent map itself).
	struct TPlace {
		double x, y, ux, uy, vx, vy;
	};
	struct TCentre {
		double x, y;
	};
	// One coordinate's products with the map's x, y and w rows.
	struct TProducts {
		double x, y, w;
	};
	struct TModules {
		std::vector<TModule> modules;
		std::int32_t functions = 0, data = 0;
		void Add(const TModule& m)
		{
			modules.push_back(m);
			++(m.known == TKnown::Data ? data : functions);
		}
	};

	// The centre of module (u, v) through the unbent map, as THomography::Map makes it
	// (the unbent map moves no coordinate).
	TCentre CentreOf(std::int32_t u, std::int32_t v) const
	{
		const TProducts& a = Along[static_cast<std::size_t>(u)];
		const TProducts& b = Across[static_cast<std::size_t>(v)];
		const double w = a.w + b.w + 1;
		return {(a.x + b.x + Offset.x) / w, (a.y + b.y + Offset.y) / w};
	}

	// A module's steps are its neighbours' centres less its own.
	TPlace PlaceOf(std::int32_t u, std::int32_t v) const
	{
		const TCentre c = CentreOf(u, v);
		const TCentre r = CentreOf(u + 1, v);
		const TCentre d = CentreOf(u, v + 1);
		return {c.x, c.y, r.x - c.x, r.y - c.y, d.x - c.x, d.y - c.y};
	}

	// The mean of the module's five samples; false where one lies off the image.
	bool ModuleLevel(const TBentMap& map, const TPlace& p, std::int32_t u, std::int32_t v, double& g) const
	{
		double du, dv;
		map.Moved(u + 0.5, v + 0.5, du, dv);
		const double x = p.x + du * p.ux + dv * p.vx, y = p.y + du * p.uy + dv * p.vy;
		const double su = SampleSpread, sv = SampleSpread;
		bool inside = true;
		const double total = Level(Grey, x, y, inside) + Level(Grey, x - su * p.ux, y - su * p.uy, inside) +
							 Level(Grey, x + su * p.ux, y + su * p.uy, inside) +
							 Level(Grey, x - sv * p.vx, y - sv * p.vy, inside) +
							 Level(Grey, x + sv * p.vx, y + sv * p.vy, inside);
		g = total / 5;
		return inside;
	}

	const TPlaneGrey& Grey;
	std::int32_t N;
	std::vector<TProducts> Along, Across;
	TCentre Offset;
	std::vector<TKnown> Known;
	// The sampled steps' lists; of all modules only the counts.
	TModules CoarseModules, FineModules;
	std::int32_t AllFunctions = 0, AllData = 0;
	bool LightOnDark;
	double Threshold = 128, Contrast = 0;
};

} // namespace

TBentMap::TBentMap(const THomography& base, std::int32_t version)
	: Base_(base), Version_(version), Side(4.0 * version + 17)
{
}

void TBentMap::Displacement(double u, double v, double& du, double& dv) const
{
	const double h = Side / 2;
	const double s = ((u - h) * Cos + (v - h) * Sin) / h;
	const double s2 = s * s, s3 = s2 * s, s4 = s2 * s2;
	du = C[0] * s2 + C[2] * s3 + C[4] * s4;
	dv = C[1] * s2 + C[3] * s3 + C[5] * s4;
}

void TBentMap::Bend(double angle, const std::array<double, 6>& coefficients)
{
	Theta = angle;
	Cos = std::cos(angle);
	Sin = std::sin(angle);
	C = coefficients;
	A = {};
	// The affine part through the three finder centres, taken off so that they stay.
	const double a = 3.5, b = Side - 3.5;
	double u0, v0, u1, v1, u2, v2;
	Displacement(a, a, u0, v0);
	Displacement(b, a, u1, v1);
	Displacement(a, b, u2, v2);
	A[1] = (u1 - u0) / (b - a);
	A[2] = (u2 - u0) / (b - a);
	A[0] = u0 - (A[1] + A[2]) * a;
	A[4] = (v1 - v0) / (b - a);
	A[5] = (v2 - v0) / (b - a);
	A[3] = v0 - (A[4] + A[5]) * a;
}

void TBentMap::Moved(double u, double v, double& du, double& dv) const
{
	Displacement(u, v, du, dv);
	du -= A[0] + A[1] * u + A[2] * v;
	dv -= A[3] + A[4] * u + A[5] * v;
}

void TBentMap::Map(double u, double v, double& x, double& y) const
{
	double du, dv;
	Moved(u, v, du, dv);
	Base_.Map(u + du, v + dv, x, y);
}

double TBentMap::Largest() const
{
	double most = 0;
	for (double u : {0.0, Side / 2, Side})
		for (double v : {0.0, Side / 2, Side}) {
			double du, dv;
			Moved(u, v, du, dv);
			most = std::max(most, std::hypot(du, dv));
		}
	return most;
}

double Agreement(const TPlaneGrey& grey, const TBentMap& map, bool lightOnDark)
{
	const TBentMap unbent(map.Base(), map.Version());
	return TScorer(grey, unbent, lightOnDark).Score(map);
}

std::optional<TBentMap> FittedBend(const TPlaneGrey& grey, const THomography& base, std::int32_t version,
								   bool lightOnDark)
{
	if (version < 1 || version > 40 || grey.Empty())
		return std::nullopt;
	const TBentMap unbent(base, version);
	const TScorer scorer(grey, unbent, lightOnDark);
	if (!scorer.Usable())
		return std::nullopt;
	const double none = scorer.Score(unbent);
	const double limit = LargestShare * (4.0 * version + 17) + 2;
	// Coordinate by coordinate, each moved by the step either way while that agrees better.
	auto descend = [&](TBentMap& map, double& score, double angle, std::array<double, 6> c, std::int32_t coefficients,
					   const auto& steps, std::int32_t sparse) {
		for (double step : steps) {
			// The last move, undone, is the map before it, which scored less: not scored again
			// (the steps are powers of two, the coefficients their sums, exactly).
			std::int32_t lastK = -1;
			double lastSign = 0;
			for (std::int32_t pass = 0; pass < Passes; ++pass) {
				bool moved = false;
				for (std::int32_t k = 0; k < coefficients; ++k)
					for (double sign : {1.0, -1.0}) {
						if (k == lastK && sign == -lastSign)
							continue;
						std::array<double, 6> tried = c;
						tried[static_cast<std::size_t>(k)] += sign * step;
						TBentMap candidate = map;
						candidate.Bend(angle, tried);
						if (candidate.Largest() > limit)
							continue;
						const double s = scorer.Score(candidate, sparse, score);
						if (s > score) {
							score = s;
							c = tried;
							map = candidate;
							moved = true;
							lastK = k;
							lastSign = sign;
							break;
						}
					}
				if (!moved)
					break;
			}
		}
	};
	const double noneSparse = scorer.Score(unbent, Sparse);
	TBentMap best = unbent;
	double bestScore = noneSparse;
	double bestAngle = 0;
	for (std::int32_t d = 0; d < Directions; ++d) {
		const double angle = std::numbers::pi * d / Directions;
		TBentMap map = unbent;
		double score = noneSparse;
		descend(map, score, angle, {}, 4, Steps, Sparse);
		if (score > bestScore) {
			bestScore = score;
			best = map;
			bestAngle = angle;
		}
	}
	if (!(bestScore > noneSparse))
		return std::nullopt;
	bestScore = scorer.Score(best, FineSparse);
	// The best direction refined, then the fourth power let in.
	double step = std::numbers::pi / Directions / 2;
	for (std::int32_t r = 0; r < DirectionRefinements; ++r, step /= 2)
		for (double sign : {1.0, -1.0}) {
			TBentMap map = best;
			map.Bend(bestAngle + sign * step, best.Coefficients());
			double score = scorer.Score(map, FineSparse);
			descend(map, score, bestAngle + sign * step, best.Coefficients(), 4, FineSteps, FineSparse);
			if (score > bestScore) {
				bestScore = score;
				best = map;
				bestAngle += sign * step;
				break;
			}
		}
	descend(best, bestScore, bestAngle, best.Coefficients(), 6, FineSteps, FineSparse);
	bestScore = scorer.Score(best);
	if (bestScore < none + Better)
		return std::nullopt;
	best.Agreed = bestScore;
	return best;
}

std::optional<TBentMap> TBendFits::Fitted(const TPlaneGrey& grey, const THomography& base, std::int32_t version,
											bool lightOnDark)
{
	for (const TFit& f : Fits)
		if (f.version == version && f.lightOnDark == lightOnDark && f.base.m == base.m)
			return f.bent;
	auto bent = FittedBend(grey, base, version, lightOnDark);
	// A bound on what a hostile image can make it hold; past it, fits are made afresh.
	if (Fits.size() < MostFitsHeld)
		Fits.push_back({base, version, lightOnDark, bent});
	return bent;
}

} // namespace velane::reader

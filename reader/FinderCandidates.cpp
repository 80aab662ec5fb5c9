#include "reader/FinderCandidates.h"

#include "platform/Processor.h"
#include "reader/FinderEdges.h"
#include "reader/Sightings.h"
#include "reader/TimingCheck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#if VELANE_X86_KERNELS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velane::reader {

namespace {

// A run of one module may be this far from the module size (a share of it), the middle
// run this far from three; blur and thresholds make them uneven.
constexpr double ModuleTolerance = 0.7;
constexpr double CentreTolerance = 0.5;
// The fewest pixels the five runs span.
constexpr std::int32_t ShortestPattern = 7;
// The column's module size within this factor of the row's either way.
constexpr double ColumnToRow = 2.0;

// Five runs from `runs` on, `total` pixels together.
[[gnu::always_inline]] inline bool Proportioned(const std::int32_t* runs, std::int32_t total)
{
	if (total < ShortestPattern)
		return false;
	const double module = total / 7.0;
	for (int i : {0, 1, 3, 4})
		if (std::fabs(runs[i] - module) > ModuleTolerance * module)
			return false;
	return std::fabs(runs[2] - 3 * module) <= CentreTolerance * 3 * module;
}

bool Proportioned(const std::array<std::int32_t, 5>& runs)
{
	return Proportioned(runs.data(), runs[0] + runs[1] + runs[2] + runs[3] + runs[4]);
}

#if VELANE_X86_KERNELS
// The eight windows of five runs from starts[0], ..., starts[7] on: a bit for each that may be
// proportioned, none for one that cannot. In whole numbers, with a run of one module
// proportioned when 3 total <= 70 run <= 17 total and the middle when 15 total <= 70 run
// <= 45 total: a window outside these bounds fails Proportioned's tests by at least 1/70 of a
// pixel, far more than their rounding. Those on a bound are left to Proportioned.
[[gnu::always_inline]] inline __attribute__((target("avx2"))) std::uint32_t
MayBeProportioned(const std::int32_t* starts) noexcept
{
	__m256i s[6];
	for (int k = 0; k < 6; ++k)
		s[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(starts + k));
	const __m256i total = _mm256_sub_epi32(s[5], s[0]);
	const __m256i low = _mm256_mullo_epi32(total, _mm256_set1_epi32(3));
	const __m256i high = _mm256_mullo_epi32(total, _mm256_set1_epi32(17));
	const __m256i middleLow = _mm256_mullo_epi32(total, _mm256_set1_epi32(15));
	const __m256i middleHigh = _mm256_mullo_epi32(total, _mm256_set1_epi32(45));
	const __m256i seventy = _mm256_set1_epi32(70);
	__m256i fails = _mm256_cmpgt_epi32(_mm256_set1_epi32(ShortestPattern), total);
	for (int k = 0; k < 5; ++k) {
		const __m256i run = _mm256_mullo_epi32(_mm256_sub_epi32(s[k + 1], s[k]), seventy);
		const __m256i lo = k == 2 ? middleLow : low, hi = k == 2 ? middleHigh : high;
		fails = _mm256_or_si256(fails, _mm256_or_si256(_mm256_cmpgt_epi32(lo, run), _mm256_cmpgt_epi32(run, hi)));
	}
	return ~static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(fails))) & 0xFFu;
}

__attribute__((target("avx2"))) std::uint32_t MayBeProportionedOnce(const std::int32_t* starts) noexcept
{
	return MayBeProportioned(starts);
}

// The windows of a row from the first on, eight at a time while thirteen starts are there: each
// that may be proportioned to `window`, in order. Returns the first window not sifted.
template <class Window>
__attribute__((target("avx2"))) std::size_t SiftedWindows(const std::int32_t* starts, std::size_t count,
														  Window& window)
{
	std::size_t i = 0;
	for (; i + 13 <= count; i += 8)
		for (std::uint32_t maybe = MayBeProportioned(starts + i); maybe != 0; maybe &= maybe - 1)
			window(i + static_cast<std::size_t>(std::countr_zero(maybe)));
	return i;
}
#endif

} // namespace

bool RunsProportioned(const std::int32_t* runs, std::int32_t total)
{
	return Proportioned(runs, total);
}

std::uint32_t WindowsThatMayBeProportioned(const std::int32_t* starts) noexcept
{
#if VELANE_X86_KERNELS
	if (HasAvx2())
		return MayBeProportionedOnce(starts);
#endif
	(void)starts;
	return 0xFF;
}

namespace {

// From the pixel at p, steps of next at most `steps` of them while the colour changes fewer than
// three times: into runs[k] the steps walked in the k-th colour (the last, cut off where the walk
// ends, when fewer than three changes were met); returns k, the changes met. Four pixels a test
// of the bound: most of a walk lies inside runs.
std::int32_t WalkedRuns(const std::uint8_t* p, std::ptrdiff_t next, std::int32_t steps, std::uint8_t colour,
						std::int32_t* runs) noexcept
{
	// The first step from `step` on whose pixel is not of the colour, or steps.
	auto change = [&](std::int32_t step) {
		const std::uint8_t* q = p + (step + 1) * next;
		for (; step + 4 <= steps; step += 4, q += 4 * next) {
			if (q[0] != colour)
				return step;
			if (q[next] != colour)
				return step + 1;
			if (q[2 * next] != colour)
				return step + 2;
			if (q[3 * next] != colour)
				return step + 3;
		}
		for (; step < steps; ++step, q += next)
			if (*q != colour)
				return step;
		return steps;
	};
	std::int32_t k = 0, from = 0;
	for (std::int32_t step = 0;;) {
		step = change(step);
		runs[k] = step - from;
		if (step == steps)
			return k;
		from = step;
		if (++k >= 3)
			return k;
		colour = p[(step + 1) * next];
		++step;
	}
}

// The runs of the column at x through row y from the middle run outwards: does it
// show the pattern of the polarity whose middle is `middle`, at a module size near rowModule?
// Its module size when it does, 0 when not.
double ColumnConfirms(const TPlaneGrey& b, std::int32_t x, std::int32_t y, std::uint8_t middle, double rowModule)
{
	const std::int32_t h = b.Height();
	const std::int32_t reach = static_cast<std::int32_t>(std::ceil(7 * rowModule * ColumnToRow)) + 2;
	// Runs upwards and downwards from y: [0] the rest of the middle run, [1] the ring, [2] the outer ring.
	std::array<std::int32_t, 3> up{}, down{};
	const std::ptrdiff_t stride = b.Width();
	for (int dir : {-1, 1}) {
		auto& runs = dir < 0 ? up : down;
		// The steps inside the plane, so that the walk tests no border.
		const std::int32_t inside = dir < 0 ? y : h - 1 - y;
		const std::int32_t steps = std::min(reach, inside);
		const std::uint8_t* p = &b.At(x, y);
		const std::ptrdiff_t next = dir * stride;
		std::int32_t k = WalkedRuns(p, next, steps, middle, runs.data());
		// The outer ring may end at the border: a symbol without its quiet zone.
		if (k == 2 && inside < reach)
			k = 3;
		if (k < 3)
			return 0;
	}
	const std::array<std::int32_t, 5> runs = {up[2], up[1], up[0] + down[0] + 1, down[1], down[2]};
	if (!Proportioned(runs))
		return 0;
	const double module = (runs[0] + runs[1] + runs[2] + runs[3] + runs[4]) / 7.0;
	return module <= rowModule * ColumnToRow && module * ColumnToRow >= rowModule ? module : 0;
}

// Places kept per polarity; an image with more is a texture, and the first are enough.
constexpr std::size_t MostPlaces = 4000;
// Groups looked at for triples, most confirmed first.
constexpr std::size_t MostGroups = 40;
// A place joins a group within this many of its modules either way; the groups made
// most recently are looked at, this many of them (the places come row by row).
constexpr double GroupReach = 1.5;
constexpr std::size_t RecentGroups = 64;
// A triple: sides within this ratio, the cosine of the corner within this, module sizes
// within this factor, and at most this many timing checks.
constexpr double MostSideRatio = 1.6;
constexpr double MostCosine = 0.5;
constexpr double MostModuleRatio = 2.0;
constexpr std::int32_t MostTimingChecks = 100;
// Triples kept per polarity.
constexpr std::size_t MostTriples = 6;
// A pattern's module size is measured along the side towards each other pattern of a
// triple (a tilted pattern is wider along a row than along the side), for at most this
// many pairs of patterns; the row's size stands for it past that.
constexpr std::int32_t MostSideMeasures = 96;
// The row's module size (corrected for the turn) may be this much larger than the side's
// under a perspective: the estimate from it is taken this far under the least version
// before the sides are measured.
constexpr double RowOverSide = 1.5;
// Triples whose patterns' edges are found for the timing check where the affine map fails.
constexpr std::int32_t MostFittedChecks = 8;
// A third pattern is looked for from pairs of the most confirmed groups, this many of them,
// whose module sizes are within this factor; at most this many places in all, each over a
// square this many modules either way, in steps of this share of a module.
constexpr std::size_t MostPairGroups = 8;
constexpr double PairModuleRatio = 1.5;
constexpr std::int32_t MostThirdLooks = 48;
constexpr double ThirdReach = 1.0;
constexpr double ThirdStep = 0.5;
// A finder pattern's middle square spans three modules of rows: at least this share of
// them, and at least this many, confirm a group.
constexpr double ConfirmedShare = 0.5;
constexpr std::int32_t FewestRows = 2;

std::vector<TFinderCandidate> Grouped(std::vector<TFinderCandidate> places)
{
	std::vector<TFinderCandidate> groups;
	std::vector<double> sx, sy, sm, sc;
	for (const auto& p : places) {
		std::size_t k = groups.size();
		for (std::size_t back = 0; back < std::min(groups.size(), RecentGroups); ++back) {
			const std::size_t g = groups.size() - 1 - back;
			const double reach = GroupReach * std::max(p.module, groups[g].module);
			if (std::fabs(p.x - groups[g].x) <= reach && std::fabs(p.y - groups[g].y) <= reach) {
				k = g;
				break;
			}
		}
		if (k == groups.size()) {
			groups.push_back(p);
			sx.push_back(p.x);
			sy.push_back(p.y);
			sm.push_back(p.module);
			sc.push_back(p.columnModule);
			continue;
		}
		auto& g = groups[k];
		++g.rows;
		sx[k] += p.x;
		sy[k] += p.y;
		sm[k] += p.module;
		sc[k] += p.columnModule;
		g.x = sx[k] / g.rows;
		g.y = sy[k] / g.rows;
		g.module = sm[k] / g.rows;
		g.columnModule = sc[k] / g.rows;
	}
	// The middle square spans three modules of the column's size: a symbol seen at a slant
	// shows fewer rows of it than its row runs' module size says.
	std::erase_if(groups, [](const TFinderCandidate& g) {
		const double down = g.columnModule > 0 ? std::min(g.module, g.columnModule) : g.module;
		return g.rows < FewestRows || g.rows < ConfirmedShare * 3 * down;
	});
	std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.rows > b.rows; });
	return groups;
}

// The triples of groups that sit as a symbol's finder patterns do, with timing patterns
// between them that alternate for a version near the estimate.
std::vector<TFinderTriple> SymbolsAmong(const std::vector<TFinderCandidate>& groups, const TPlaneGrey& binarised,
										bool lightOnDark)
{
	std::vector<TFinderTriple> out;
	const std::size_t n = std::min(groups.size(), MostGroups);
	std::int32_t checks = 0, measures = 0, fits = 0;
	// The module size of pattern i along the side to pattern j, measured once.
	std::vector<double> along(n * n, 0);
	auto side = [&](std::size_t i, std::size_t j) {
		double& m = along[i * n + j];
		if (m == 0) {
			const auto &f = groups[i], &t = groups[j];
			m = ++measures > MostSideMeasures ? f.module : ModuleAlong(binarised, f, t.x, t.y, lightOnDark);
		}
		return m;
	};
	auto pixel = [](double v) { return static_cast<std::int32_t>(std::floor(v)); };
	// The shape of the triple with corner i and ends j, k, where it could be a symbol's:
	// how far it is from one seen face on (the corner's cosine, the sides' and the module
	// sizes' ratios), or none.
	auto shape = [&](std::size_t i, std::size_t j, std::size_t k) -> std::optional<double> {
		const auto &o = groups[i], &a = groups[j], &b = groups[k];
		const double small = std::min({o.module, a.module, b.module});
		const double large = std::max({o.module, a.module, b.module});
		if (large > MostModuleRatio * small)
			return std::nullopt;
		const double ax = a.x - o.x, ay = a.y - o.y, bx = b.x - o.x, by = b.y - o.y;
		const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
		if (la <= 0 || lb <= 0 || std::max(la, lb) > MostSideRatio * std::min(la, lb))
			return std::nullopt;
		const double cosine = std::fabs(ax * bx + ay * by) / (la * lb);
		if (cosine > MostCosine)
			return std::nullopt;
		return cosine + std::fabs(std::log(la / lb)) + std::log(large / small);
	};
	// Where several symbols lie side by side, their finder patterns also make triples across
	// symbols, which can take the checks before a symbol's own: the triples are checked
	// nearest a symbol's shape first, the most confirmed patterns first among equals.
	struct TCombination {
		std::size_t i, j, k;
		double shape;
	};
	std::vector<TCombination> combinations;
	for (std::size_t i = 0; i < n; ++i)
		for (std::size_t j = 0; j < n; ++j)
			for (std::size_t k = j + 1; k < n; ++k)
				if (i != j && i != k)
					if (const auto sh = shape(i, j, k))
						combinations.push_back({i, j, k, *sh});
	std::stable_sort(combinations.begin(), combinations.end(),
					 [](const TCombination& p, const TCombination& q) { return p.shape < q.shape; });
	for (const TCombination& combination : combinations) {
		const std::size_t i = combination.i, j = combination.j, k = combination.k;
		const auto &o = groups[i], &a = groups[j], &b = groups[k];
		const double modules[3] = {o.module, a.module, b.module};
		const double ax = a.x - o.x, ay = a.y - o.y, bx = b.x - o.x, by = b.y - o.y;
		const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
		// The runs cross a pattern turned by the sides' angle: a row across its middle
		// spans 7 modules / max(|cos|, |sin|) of that angle, and less where blur
		// takes the tips of a turned pattern's rings.
		const double across = std::max(std::fabs(ax), std::fabs(ay)) / la;
		const double module = (modules[0] + modules[1] + modules[2]) / 3 * across;
		const double rough = ((la + lb) / 2 / module - 10) / 4;
		if (rough > MostEstimate || (la + lb) / 2 / (module / RowOverSide) < 10 + 4 * 0.5)
			continue;
		// Under a perspective the turn does not tell it all: modules along each side,
		// measured from both of its patterns.
		const double ma = (side(i, j) + side(j, i)) / 2, mb = (side(i, k) + side(k, i)) / 2;
		const double estimate = ((la / ma + lb / mb) / 2 - 10) / 4;
		// From the runs as measured, unturned: where blur took the tips, the version is
		// between this and the turned runs' estimate.
		const double fewest = ((la + lb) / 2 / (module / across) - 10) / 4;
		if (estimate > MostEstimate || std::max({estimate, rough}) < 0.5)
			continue;
		// Corner, then the end of the row axis (clockwise in image coordinates).
		const bool clockwise = ax * by - ay * bx > 0;
		const auto& r = clockwise ? a : b;
		const auto& c = clockwise ? b : a;
		const std::array<std::array<double, 2>, 3> exact = {{{o.x, o.y}, {r.x, r.y}, {c.x, c.y}}};
		const std::array<TPoint, 3> centres = {TPoint{pixel(o.x), pixel(o.y)}, TPoint{pixel(r.x), pixel(r.y)},
											   TPoint{pixel(c.x), pixel(c.y)}};
		auto rounded = [](double e) { return static_cast<std::int32_t>(std::lround(e)); };
		// Of the versions from..to whose timing patterns alternate through the map
		// of these centres, the one most in phase (the first of equals); 0 for none.
		auto mostInPhase = [&](std::int32_t from, std::int32_t to, const auto& at, bool nearest) {
			std::array<std::int32_t, 40> versions{};
			const std::int32_t count = std::max(to - from + 1, 0);
			for (std::int32_t v = from; v <= to; ++v)
				versions[static_cast<std::size_t>(v - from)] = v;
			if (nearest)
				std::stable_sort(versions.begin(), versions.begin() + count, [&](std::int32_t p, std::int32_t q) {
					return std::fabs(p - estimate) < std::fabs(q - estimate);
				});
			std::int32_t best = 0;
			double bestPhase = 0;
			for (std::int32_t t = 0; t < count && checks < MostTimingChecks; ++t) {
				const std::int32_t v = versions[static_cast<std::size_t>(t)];
				++checks;
				const THomography map = AffineModuleMap(at, v);
				if (!TimingAlternates(binarised, map, v, lightOnDark, true))
					continue;
				if (const double phase = TimingInPhase(binarised, map, v, lightOnDark); phase > bestPhase) {
					best = v;
					bestPhase = phase;
				}
			}
			return best;
		};
		const std::int32_t centre = std::clamp(rounded(estimate), 1, 40);
		std::int32_t version = mostInPhase(std::max(centre - 1, 1), std::min(centre + 1, 40), centres, false);
		// Under a strong perspective the affine map of the centres misses the timing
		// patterns; the map fitted to the patterns' edges follows them.
		if (version == 0 && ++fits <= MostFittedChecks)
			if (const auto edges = TFinderEdges::Found(binarised, {o, r, c}, lightOnDark))
				for (std::int32_t v = std::max(centre - 1, 1); v <= std::min(centre + 1, 40) && version == 0; ++v) {
					const auto map = edges->MapFor(v);
					if (map && TimingAlternates(binarised, *map, v, lightOnDark, true))
						version = v;
				}
		// Small or blurred patterns: every version the runs allow, through the centres
		// as found between pixels (at two pixels a module a pixel's corner is a quarter
		// module off).
		if (version == 0) {
			const std::int32_t low = std::min({rounded(estimate), rounded(fewest), rounded(rough)}) - 1;
			const std::int32_t high = std::max({rounded(estimate), rounded(rough)}) + 1;
			version = mostInPhase(std::clamp(low, 1, 40), std::clamp(high, 1, 40), exact, true);
		}
		if (version > 0)
			out.push_back({{o, r, c}, version});
		if (checks >= MostTimingChecks || out.size() >= MostTriples)
			return out;
	}
	return out;
}

// Two patterns could be two corners of a symbol, the third where they put it: at a right
// angle to their side, from either end or from the middle when they are diagonal. Where
// the rows missed it (small modules turned, a JPEG's blocks), it is looked for there in the
// concentric shape itself: the rings crossed along both of the symbol's axes.
std::vector<TFinderCandidate> ThirdPatterns(const std::vector<TFinderCandidate>& groups, const TPlaneGrey& binarised,
											bool lightOnDark)
{
	std::vector<TFinderCandidate> out;
	const std::size_t n = std::min(groups.size(), MostPairGroups);
	const std::uint8_t middle = lightOnDark ? 255 : 0;
	std::int32_t looks = 0;
	for (std::size_t i = 0; i < n; ++i)
		for (std::size_t j = i + 1; j < n; ++j) {
			const auto &p = groups[i], &q = groups[j];
			if (std::max(p.module, q.module) > PairModuleRatio * std::min(p.module, q.module))
				continue;
			const double m = (p.module + q.module) / 2, dx = q.x - p.x, dy = q.y - p.y, d = std::hypot(dx, dy);
			if (d < 10 * m || d > (4 * 40 + 10) * m * RowOverSide)
				continue;
			const double ux = dx / d, uy = dy / d;
			// Corner at p, at q, or the two diagonal ends: either side of the line.
			const double places[6][2] = {{p.x - dy, p.y + dx},
										 {p.x + dy, p.y - dx},
										 {q.x - dy, q.y + dx},
										 {q.x + dy, q.y - dx},
										 {(p.x + q.x - dy) / 2, (p.y + q.y + dx) / 2},
										 {(p.x + q.x + dy) / 2, (p.y + q.y - dx) / 2}};
			for (std::size_t k = 0; k < 6; ++k) {
				const double* place = places[k];
				// Not where a pattern was found already: those triples were refused on their merits.
				const bool known = std::any_of(groups.begin(), groups.end(), [&](const TFinderCandidate& g) {
					return std::hypot(g.x - place[0], g.y - place[1]) < 2 * m;
				});
				if (known || ++looks > MostThirdLooks)
					continue;
				// The axes there: along the side and across it (a diagonal's at 45 degrees).
				const bool diagonal = k >= 4;
				const double ax = diagonal ? (ux - uy) / std::sqrt(2.0) : ux;
				const double ay = diagonal ? (uy + ux) / std::sqrt(2.0) : uy;
				bool found = false;
				for (double oy = -ThirdReach; oy <= ThirdReach && !found; oy += ThirdStep)
					for (double ox = -ThirdReach; ox <= ThirdReach && !found; ox += ThirdStep) {
						const double x = place[0] + ox * m, y = place[1] + oy * m;
						const auto px = static_cast<std::int32_t>(std::floor(x));
						const auto py = static_cast<std::int32_t>(std::floor(y));
						if (!binarised.Contains(px, py) || binarised.At(px, py) != middle)
							continue;
						const auto along = CrossingsAlong(binarised, x, y, ax, ay, m, lightOnDark);
						if (!along)
							continue;
						const auto across = CrossingsAlong(binarised, x, y, -ay, ax, m, lightOnDark);
						if (!across)
							continue;
						// The centre halfway between the outer edges both ways.
						const double cx = x + along->Middle() * ax - across->Middle() * ay;
						const double cy = y + along->Middle() * ay + across->Middle() * ax;
						const double module = (along->Module() + across->Module()) / 2;
						out.push_back({cx, cy, module, static_cast<std::int32_t>(std::ceil(3 * module)), module});
						found = true;
					}
			}
		}
	return out;
}

} // namespace

// Many pixels are compared with their left neighbours in one test: most of a row lies inside runs.
// Where the processor compares sixteen bytes at once, a mask of 64 pixels' changes is made from
// four such tests; otherwise eight pixels are compared as the bytes of one word.
std::size_t RunStarts(const std::uint8_t* row, std::int32_t w, std::int32_t* out) noexcept
{
	std::size_t n = 0;
	if (w > 0)
		out[n++] = 0;
	std::int32_t x = 1;
#if defined(__SSE2__)
	for (; x + 64 <= w; x += 64) {
		std::uint64_t same = 0;
		for (int k = 0; k < 4; ++k) {
			const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * k));
			const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * k - 1));
			same |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, left)))}
					<< (16 * k);
		}
		for (std::uint64_t changed = ~same; changed != 0; changed &= changed - 1)
			out[n++] = x + std::countr_zero(changed);
	}
#endif
	if constexpr (std::endian::native == std::endian::little) {
		constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full, High = 0x8080808080808080ull;
		for (; x + 8 <= w; x += 8) {
			std::uint64_t here, left;
			std::memcpy(&here, row + x, 8);
			std::memcpy(&left, row + x - 1, 8);
			// One byte a pixel, the lowest byte the leftmost pixel; the top bit of each byte set
			// where the pixel differs from its left neighbour.
			const std::uint64_t d = here ^ left;
			for (std::uint64_t changed = (((d & Low7) + Low7) | d) & High; changed != 0; changed &= changed - 1)
				out[n++] = x + std::countr_zero(changed) / 8;
		}
	}
	for (; x < w; ++x)
		if (row[x] != row[x - 1])
			out[n++] = x;
	out[n++] = w;
	return n;
}

TFinderEvidence FindFinderEvidence(const TPlaneGrey& binarised)
{
	std::vector<TFinderCandidate> places[2]; // dark on light, light on dark
	const std::int32_t w = binarised.Width(), h = binarised.Height();
	std::vector<std::int32_t> room(static_cast<std::size_t>(std::max(w, 0)) + 1);
	// The runs' lengths, once a row: each is in five windows.
	std::vector<std::int32_t> lengths(room.size());
	const std::int32_t* starts = room.data();
#if VELANE_X86_KERNELS
	// 70 times a run fits 32 bits.
	const bool sift = w <= (1 << 24) && HasAvx2();
#endif
	for (std::int32_t y = 0; y < h; ++y) {
		const std::uint8_t* row = binarised.Row(y);
		const std::size_t count = RunStarts(row, w, room.data());
		std::int32_t* runs = lengths.data();
		for (std::size_t i = 0; i + 1 < count; ++i)
			runs[i] = starts[i + 1] - starts[i];
		// Windows of five runs; the outer ones may end at the border, as they do
		// where a symbol has no quiet zone.
		auto window = [&](std::size_t i) {
			if (!Proportioned(runs + i, starts[i + 5] - starts[i]))
				return;
			const std::uint8_t middle = row[starts[i + 2]];
			auto& list = places[middle == 0 ? 0 : 1];
			if (list.size() >= MostPlaces)
				return;
			const std::int32_t cx = (starts[i + 2] + starts[i + 3]) / 2;
			const double module = (starts[i + 5] - starts[i]) / 7.0;
			if (const double column = ColumnConfirms(binarised, cx, y, middle, module); column > 0)
				list.push_back({(starts[i + 2] + starts[i + 3]) / 2.0, y + 0.5, module, 1, column});
		};
		std::size_t i = 0;
#if VELANE_X86_KERNELS
		// Eight windows are sifted at once; only those that may pass are tested one by one.
		if (sift)
			i = SiftedWindows(starts, count, window);
#endif
		for (; i + 5 < count; ++i)
			window(i);
	}
	TFinderEvidence out;
	out.dark = Grouped(std::move(places[0]));
	out.light = Grouped(std::move(places[1]));
	out.darkTriples = SymbolsAmong(out.dark, binarised, false);
	out.lightTriples = SymbolsAmong(out.light, binarised, true);
	// Where no three patterns make a symbol, the third may be one the rows missed.
	for (bool lightOnDark : {false, true}) {
		auto& groups = lightOnDark ? out.light : out.dark;
		auto& triples = lightOnDark ? out.lightTriples : out.darkTriples;
		if (!triples.empty())
			continue;
		const std::vector<TFinderCandidate> thirds = ThirdPatterns(groups, binarised, lightOnDark);
		if (thirds.empty())
			continue;
		groups.insert(groups.end(), thirds.begin(), thirds.end());
		triples = SymbolsAmong(groups, binarised, lightOnDark);
	}
	out.darkSymbol = !out.darkTriples.empty();
	out.lightSymbol = !out.lightTriples.empty();
	return out;
}

} // namespace velane::reader

#include "reader/FinderEdges.h"

#include "platform/Processor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if VELANE_X86_KERNELS
#include <immintrin.h>
#endif

namespace velane::reader {

namespace {

// Samples per pixel along a line, at most this far apart in modules too.
constexpr double StepPixels = 0.34;
constexpr double StepModules = 0.2;
// The line is followed this many modules out from the centre (the outer edge lies at 3.5;
// twice as far for a pattern twice the size expected).
constexpr double ReachModules = 7;
// Dark and light must differ by at least this many grey levels.
constexpr double FewestLevels = 20;
// Widths: each ring this far from a module (a share of it), the middle square this far
// from three; the module size within this factor of the one expected either way.
constexpr double RingTolerance = 0.6;
constexpr double MiddleTolerance = 0.45;
constexpr double ModuleFactor = 1.8;
// Lines across each pattern along each axis, this many modules apart; a pattern needs
// at least this many along each axis for the map.
constexpr double LineOffsets[] = {-1.0, -0.5, 0.0, 0.5, 1.0};
constexpr std::int32_t FewestLines = 2;
// Edges further from the fitted map than this (modules) are dropped and the map fitted
// again; the edges left must lie this close to it on average (root mean square).
constexpr double OutlierModules = 0.3;
constexpr double MostResidual = 0.2;

// Solves the n x n system (the last column of a holds the right side) by Gaussian
// elimination with partial pivoting.
template <std::size_t N>
bool Solve(std::array<std::array<double, N + 1>, N>& a, std::array<double, N>& x)
{
	for (std::size_t col = 0; col < N; ++col) {
		std::size_t pivot = col;
		for (std::size_t r = col + 1; r < N; ++r)
			if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
				pivot = r;
		if (!(std::fabs(a[pivot][col]) > 1e-12))
			return false;
		std::swap(a[col], a[pivot]);
		for (std::size_t r = 0; r < N; ++r) {
			if (r == col)
				continue;
			const double f = a[r][col] / a[col][col];
			for (std::size_t c = col; c <= N; ++c)
				a[r][c] -= f * a[col][c];
		}
	}
	for (std::size_t i = 0; i < N; ++i)
		x[i] = a[i][N] / a[i][i];
	return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

// An edge point and the module line it lies on: u = value along the row axis, or v = value.
struct TEdgePoint {
	double x, y, value;
	bool alongRow;
};

// The map from normalised pixels to normalised module coordinates,
// u = (a x + b y + c) / (g x + h y + 1), v = (d x + e y + f) / (g x + h y + 1), by least squares.
std::optional<std::array<double, 8>> Fit(const std::vector<TEdgePoint>& points, const std::vector<bool>& used)
{
	std::array<std::array<double, 9>, 8> normal{};
	std::size_t n = 0;
	for (std::size_t i = 0; i < points.size(); ++i) {
		if (!used[i])
			continue;
		const auto& p = points[i];
		// The row of the design matrix is zero but for these five columns; the normal
		// matrix is symmetric, so only its upper half is summed here.
		const std::size_t o = p.alongRow ? 0 : 3;
		const std::size_t column[5] = {o, o + 1, o + 2, 6, 7};
		const double row[5] = {p.x, p.y, 1, -p.value * p.x, -p.value * p.y};
		for (std::size_t r = 0; r < 5; ++r) {
			for (std::size_t c = r; c < 5; ++c)
				normal[column[r]][column[c]] += row[r] * row[c];
			normal[column[r]][8] += row[r] * p.value;
		}
		++n;
	}
	if (n < 8)
		return std::nullopt;
	for (std::size_t r = 1; r < 8; ++r)
		for (std::size_t c = 0; c < r; ++c)
			normal[r][c] = normal[c][r];
	std::array<double, 8> m{};
	if (!Solve<8>(normal, m))
		return std::nullopt;
	return m;
}

double Residual(const std::array<double, 8>& m, const TEdgePoint& p)
{
	const double w = m[6] * p.x + m[7] * p.y + 1;
	const std::size_t o = p.alongRow ? 0 : 3;
	return (m[o] * p.x + m[o + 1] * p.y + m[o + 2]) / w - p.value;
}

} // namespace

namespace {

// The bilinear level at (x, y) for a point known to lie where LevelAt gives one: the same
// arithmetic, without the test.
inline double LevelInside(const TPlaneGrey& plane, double x, double y)
{
	const double fx = x - 0.5, fy = y - 0.5;
	const auto x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
	const std::int32_t x1 = std::min(x0 + 1, plane.Width() - 1), y1 = std::min(y0 + 1, plane.Height() - 1);
	const double tx = fx - x0, ty = fy - y0;
	const std::uint8_t* r0 = plane.Row(y0);
	const std::uint8_t* r1 = plane.Row(y1);
	return (r0[x0] * (1 - tx) + r0[x1] * tx) * (1 - ty) + (r1[x0] * (1 - tx) + r1[x1] * tx) * ty;
}

inline bool HasLevel(const TPlaneGrey& plane, double x, double y)
{
	const double fx = x - 0.5, fy = y - 0.5;
	return fx >= 0 && fy >= 0 && fx <= plane.Width() - 1 && fy <= plane.Height() - 1;
}

// Samples kept on the stack for a line this long; a longer one (a very large pattern) on the heap.
constexpr std::size_t StackSamples = 1024;

#if VELANE_X86_KERNELS
// The levels of samples i, i + 1, ... four at a time, each lane the operations of one sample
// in LevelsAlong's scalar loop in the same order (no fused multiply-add: the target has
// none): the same levels. Each sample's two pixels of a row come from one word gathered
// from the pixel before them; where the first is the row's last, the second is the next
// row's first, weighed by 0 as the repeated pixel would be. Every sample lies on the plane
// below its first row and above its last two, so no word reaches outside it; the pixel
// count fits an int. Returns the first sample not done.
__attribute__((target("avx2"))) std::int32_t LevelsAvx2(const TPlaneGrey& plane, double x, double y, double step,
														 double dx, double dy, bool lightOnDark, std::int32_t i,
														 std::int32_t count, double* level)
{
	const __m256d half = _mm256_set1_pd(0.5), paper = _mm256_set1_pd(255);
	const __m256d mx = _mm256_set1_pd(x), my = _mm256_set1_pd(y), mStep = _mm256_set1_pd(step),
				  mDx = _mm256_set1_pd(dx), mDy = _mm256_set1_pd(dy);
	const __m128i width = _mm_set1_epi32(plane.Width());
	const int* const pixels = reinterpret_cast<const int*>(plane.data());
	for (; i + 3 <= count; i += 4) {
		const __m256d t = _mm256_mul_pd(_mm256_set_pd(i + 3, i + 2, i + 1, i), mStep);
		const __m256d fx = _mm256_sub_pd(_mm256_add_pd(mx, _mm256_mul_pd(t, mDx)), half);
		const __m256d fy = _mm256_sub_pd(_mm256_add_pd(my, _mm256_mul_pd(t, mDy)), half);
		const __m256d v = LevelQuadInside(pixels, width, fx, fy);
		_mm256_storeu_pd(level + (i + count), lightOnDark ? _mm256_sub_pd(paper, v) : v);
	}
	return i;
}
#endif

} // namespace

std::optional<double> LevelAt(const TPlaneGrey& plane, double x, double y)
{
	if (!HasLevel(plane, x, y))
		return std::nullopt;
	return LevelInside(plane, x, y);
}

void LevelsAlong(const TPlaneGrey& plane, double x, double y, double dx, double dy, double step, std::int32_t count,
				 bool lightOnDark, double* level)
{
	std::int32_t i = -count;
#if VELANE_X86_KERNELS
	// The samples move monotonically along the line, so its ends bound every sample's row.
	const double top = std::min(y - count * step * dy, y + count * step * dy) - 0.5,
				 bottom = std::max(y - count * step * dy, y + count * step * dy) - 0.5;
	if (static_cast<std::int64_t>(plane.Width()) * plane.Height() <= std::numeric_limits<std::int32_t>::max() &&
		plane.Width() >= 2 && top >= 1 && bottom < plane.Height() - 2 && HasAvx2())
		i = LevelsAvx2(plane, x, y, step, dx, dy, lightOnDark, i, count, level);
#endif
#if defined(__SSE2__)
	// Two samples at a time, each lane the operations of one sample below in the same order
	// (no fused multiply-add): the same levels.
	{
		const __m128d half = _mm_set1_pd(0.5), paper = _mm_set1_pd(255);
		const __m128d mx = _mm_set1_pd(x), my = _mm_set1_pd(y), mStep = _mm_set1_pd(step), mDx = _mm_set1_pd(dx),
					  mDy = _mm_set1_pd(dy);
		const std::int32_t width = plane.Width(), height = plane.Height();
		const std::uint8_t* const pixels = plane.data();
		for (; i + 1 <= count; i += 2) {
			const __m128d t = _mm_mul_pd(_mm_set_pd(i + 1, i), mStep);
			const __m128d fx = _mm_sub_pd(_mm_add_pd(mx, _mm_mul_pd(t, mDx)), half);
			const __m128d fy = _mm_sub_pd(_mm_add_pd(my, _mm_mul_pd(t, mDy)), half);
			const __m128d v = LevelPairInside(pixels, width, height, fx, fy);
			_mm_storeu_pd(level + (i + count), lightOnDark ? _mm_sub_pd(paper, v) : v);
		}
	}
#endif
	for (; i <= count; ++i) {
		const double v = LevelInside(plane, x + i * step * dx, y + i * step * dy);
		level[static_cast<std::size_t>(i + count)] = lightOnDark ? 255 - v : v;
	}
}

std::optional<TFinderCrossings> CrossingsAlong(const TPlaneGrey& plane, double x, double y, double dx, double dy,
											   double module, bool lightOnDark)
{
	if (!(module > 0) || !std::isfinite(x) || !std::isfinite(y))
		return std::nullopt;
	const double step = std::min(StepPixels, StepModules * module);
	const double reach = std::ceil(ReachModules * module / step);
	// Far more samples than any plane holds pixels along a line: the line leaves it.
	if (!(reach <= std::numeric_limits<std::int32_t>::max() / 4))
		return std::nullopt;
	const auto count = static_cast<std::int32_t>(reach);
	// The sample points move monotonically along the line, so every one lies on the plane
	// when both ends do; where an end does not, the line leaves it.
	if (!HasLevel(plane, x + -count * step * dx, y + -count * step * dy) ||
		!HasLevel(plane, x + count * step * dx, y + count * step * dy))
		return std::nullopt;
	// The levels from the far end behind to the far end ahead, turned over for light on dark
	// so that the pattern's middle is always the low side.
	const auto n = static_cast<std::size_t>(2 * count + 1);
	std::array<double, StackSamples> stack;
	std::vector<double> heap;
	if (n > StackSamples)
		heap.resize(n);
	double* const level = n > StackSamples ? heap.data() : stack.data();
	LevelsAlong(plane, x, y, dx, dy, step, count, lightOnDark, level);
	auto at = [&](std::int32_t i) { return level[static_cast<std::size_t>(i + count)]; };
	// Dark from the middle square around the centre, light the lightest out to the outer ring.
	const auto middle = static_cast<std::int32_t>(0.5 * module / step);
	double dark = 0;
	for (std::int32_t i = -middle; i <= middle; ++i)
		dark += at(i);
	dark /= 2 * middle + 1;
	double light = dark;
	std::int32_t next = -count;
#if defined(__SSE2__)
	// Two at a time: the levels are numbers and none is -0 (both ends lie on the plane), so
	// the largest is the same taken in any order.
	{
		__m128d most = _mm_set1_pd(dark);
		for (; next + 1 <= count; next += 2)
			most = _mm_max_pd(most, _mm_loadu_pd(level + (next + count)));
		light = std::max(_mm_cvtsd_f64(most), _mm_cvtsd_f64(_mm_unpackhi_pd(most, most)));
	}
#endif
	for (; next <= count; ++next)
		light = std::max(light, at(next));
	if (light - dark < FewestLevels)
		return std::nullopt;
	const double threshold = (dark + light) / 2;
	TFinderCrossings out;
	for (int side : {-1, 1}) {
		// Light, dark, light again: the edges met going out from the centre.
		std::int32_t found = 0;
		bool wantLight = true;
		for (std::int32_t i = 0; i < count && found < 3; ++i) {
			const double a = at(side * i), b = at(side * (i + 1));
			const bool crosses = wantLight ? (a < threshold && b >= threshold) : (a >= threshold && b < threshold);
			if (!crosses)
				continue;
			const double t = (i + (threshold - a) / (b - a)) * step * side;
			out.at[static_cast<std::size_t>(side < 0 ? 2 - found : 3 + found)] = t;
			++found;
			wantLight = !wantLight;
		}
		if (found < 3)
			return std::nullopt;
	}
	const double m = out.Module();
	if (!(m * ModuleFactor >= module && m <= module * ModuleFactor))
		return std::nullopt;
	const double rings[4] = {out.at[1] - out.at[0], out.at[2] - out.at[1], out.at[4] - out.at[3],
							 out.at[5] - out.at[4]};
	for (double r : rings)
		if (std::fabs(r - m) > RingTolerance * m)
			return std::nullopt;
	if (std::fabs(out.at[3] - out.at[2] - 3 * m) > MiddleTolerance * 3 * m)
		return std::nullopt;
	return out;
}

double ModuleAlong(const TPlaneGrey& plane, const TFinderCandidate& f, double tx, double ty, bool lightOnDark)
{
	const double length = std::hypot(tx - f.x, ty - f.y);
	if (!(length > 0))
		return f.module;
	const double dx = (tx - f.x) / length, dy = (ty - f.y) / length;
	double total = 0;
	std::int32_t n = 0;
	for (double s : {0.0, -0.5, 0.5}) {
		const auto c =
			CrossingsAlong(plane, f.x - s * f.module * dy, f.y + s * f.module * dx, dx, dy, f.module, lightOnDark);
		if (c) {
			total += c->Module();
			++n;
		}
	}
	return n ? total / n : f.module;
}

std::optional<TFinderEdges> TFinderEdges::Found(const TPlaneGrey& grey, const std::array<TFinderCandidate, 3>& finders,
												bool lightOnDark)
{
	if (grey.Empty())
		return std::nullopt;
	const auto &o = finders[0], &r = finders[1], &c = finders[2];
	// The symbol's axes from the centres; the same directions for every version.
	const double rx = r.x - o.x, ry = r.y - o.y, cx = c.x - o.x, cy = c.y - o.y;
	const double lr = std::hypot(rx, ry), lc = std::hypot(cx, cy);
	if (!(lr > 0 && lc > 0) || !std::isfinite(lr + lc))
		return std::nullopt;
	TFinderEdges out;
	out.Span = std::max(lr, lc);
	out.ShortSpan = std::min(lr, lc);
	out.CornerX = o.x;
	out.CornerY = o.y;
	for (std::size_t i = 0; i < 3; ++i) {
		const TFinderCandidate& f = finders[i];
		for (bool alongRow : {true, false}) {
			// Lines along the axis, moved along the other one by a share of the pattern's modules.
			const double ax = alongRow ? rx / lr : cx / lc, ay = alongRow ? ry / lr : cy / lc;
			const double bx = alongRow ? cx / lc : rx / lr, by = alongRow ? cy / lc : ry / lr;
			std::int32_t lines = 0;
			for (double s : LineOffsets) {
				const double sx = f.x + s * f.module * bx, sy = f.y + s * f.module * by;
				// The pattern's own module size: a tilted symbol's patterns differ in size.
				const auto cross = CrossingsAlong(grey, sx, sy, ax, ay, f.module, lightOnDark);
				if (!cross)
					continue;
				++lines;
				for (std::size_t k = 0; k < 6; ++k)
					out.Points.push_back({sx + cross->at[k] * ax - o.x, sy + cross->at[k] * ay - o.y,
										  static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(k), alongRow});
			}
			if (lines < FewestLines)
				return std::nullopt;
		}
	}
	return out;
}

std::optional<THomography> EdgeFittedMap(const TPlaneGrey& grey, const std::array<TFinderCandidate, 3>& finders,
										 std::int32_t version, bool lightOnDark)
{
	const auto edges = TFinderEdges::Found(grey, finders, lightOnDark);
	return edges ? edges->MapFor(version) : std::nullopt;
}

std::optional<THomography> TFinderEdges::MapFor(std::int32_t version) const
{
	if (version < 1 || version > 40)
		return std::nullopt;
	const double n = 4.0 * version + 17;
	if (!(ShortSpan / (n - 7) > 0.5))
		return std::nullopt;
	// Normalised pixels: about the symbol's size across, around the corner pattern.
	const double scale = (n - 7) / (n * Span);
	const double o_x = CornerX, o_y = CornerY;
	const double centres[3][2] = {{3.5, 3.5}, {n - 3.5, 3.5}, {3.5, n - 3.5}};
	const double offsets[6] = {-3.5, -2.5, -1.5, 1.5, 2.5, 3.5};
	std::vector<TEdgePoint> points;
	points.reserve(Points.size());
	for (const TPlace& p : Points)
		points.push_back(
			{p.x * scale, p.y * scale, (centres[p.finder][p.alongRow ? 0 : 1] + offsets[p.edge]) / n, p.alongRow});
	std::vector<bool> used(points.size(), true);
	auto m = Fit(points, used);
	if (!m)
		return std::nullopt;
	bool dropped = false;
	for (std::size_t i = 0; i < points.size(); ++i)
		if (std::fabs(Residual(*m, points[i])) * n > OutlierModules) {
			used[i] = false;
			dropped = true;
		}
	if (dropped && !(m = Fit(points, used)))
		return std::nullopt;
	double squares = 0;
	std::size_t kept = 0;
	for (std::size_t i = 0; i < points.size(); ++i)
		if (used[i]) {
			const double e = Residual(*m, points[i]) * n;
			squares += e * e;
			++kept;
		}
	if (!(kept >= 8 && std::sqrt(squares / kept) <= MostResidual))
		return std::nullopt;
	// Module coordinates from pixels, as a 3 x 3 matrix: the normalised map between the
	// normalisations (pixels moved to the corner pattern and scaled; modules over n).
	const auto& k = *m;
	const double p[3][3] = {{k[0], k[1], k[2]}, {k[3], k[4], k[5]}, {k[6], k[7], 1}};
	const double pre[3][3] = {{scale, 0, -scale * o_x}, {0, scale, -scale * o_y}, {0, 0, 1}};
	double full[3][3] = {};
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			for (int l = 0; l < 3; ++l)
				full[i][j] += (i < 2 ? n : 1) * p[i][l] * pre[l][j];
	// Its inverse: pixels from module coordinates.
	const double det = full[0][0] * (full[1][1] * full[2][2] - full[1][2] * full[2][1]) -
					   full[0][1] * (full[1][0] * full[2][2] - full[1][2] * full[2][0]) +
					   full[0][2] * (full[1][0] * full[2][1] - full[1][1] * full[2][0]);
	if (!(std::fabs(det) > 0) || !std::isfinite(det))
		return std::nullopt;
	double inv[3][3];
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j) {
			const int a = (j + 1) % 3, b = (j + 2) % 3, cI = (i + 1) % 3, d = (i + 2) % 3;
			inv[i][j] = (full[a][cI] * full[b][d] - full[a][d] * full[b][cI]) / det;
		}
	if (!(std::fabs(inv[2][2]) > 0))
		return std::nullopt;
	THomography h;
	h.m = {inv[0][0] / inv[2][2], inv[0][1] / inv[2][2], inv[0][2] / inv[2][2], inv[1][0] / inv[2][2],
		   inv[1][1] / inv[2][2], inv[1][2] / inv[2][2], inv[2][0] / inv[2][2], inv[2][1] / inv[2][2]};
	// The symbol must lie on one side of the horizon: the denominator keeps its sign over it.
	for (double u : {0.0, n})
		for (double v : {0.0, n})
			if (!(h.m[6] * u + h.m[7] * v + 1 > 0))
				return std::nullopt;
	return h;
}

std::optional<THomography> AlignedMap(const TPlaneGrey& darkOnLight, const THomography& fitted, std::int32_t version)
{
	if (version < 2 || version > 40)
		return std::nullopt;
	const double n = 4.0 * version + 17, a = 3.5, b = n - 3.5, c = n - 6.5;
	const auto found = AlignmentNear(darkOnLight, fitted, c, c);
	if (!found)
		return std::nullopt;
	std::array<double, 8> image{};
	fitted.Map(a, a, image[0], image[1]);
	fitted.Map(b, a, image[2], image[3]);
	fitted.Map(a, b, image[4], image[5]);
	image[6] = found->first;
	image[7] = found->second;
	return THomography::FromPoints({a, a, b, a, a, b, c, c}, image);
}

} // namespace velane::reader

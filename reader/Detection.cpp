#include "reader/Detection.h"

#include "platform/Processor.h"
#include "reader/ColumnEvidence.h"
#include "reader/DecodeLimits.h"
#include "reader/FineEvidence.h"
#include "reader/FinderEdges.h"
#include "reader/Rectify.h"
#include "reader/RegionMap.h"
#include "reader/SurfaceFit.h"
#include "reader/VersionReading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if VELANE_X86_KERNELS
#include <immintrin.h>
#endif

namespace velane::reader {

namespace {

// Samples of a module: its centre and four points this share of a module from it; the
// threshold of a module the mean of the modules this many modules around it either way.
constexpr double SampleSpread = 0.2;
// Blur spreads each module into its neighbours: a module's level is pushed away from the
// mean of its four neighbours by this share of the difference, so that a lone dark module
// among light ones still lies below the mean of the modules around it.
constexpr double Sharpening = 0.5;
constexpr std::int32_t WindowModules = 4;
// Shifts of the map tried after it, in modules.
constexpr double ShiftModules = 0.35;
// Triples read per polarity, in the order found.
constexpr std::size_t MostTriples = 3;
// A neighbouring version is read before the estimate when this much larger a share of the
// timing patterns' modules is in step through its map.
constexpr double BetterTiming = 0.15;
// The version information is read where the estimate is this version or one below it.
constexpr std::int32_t FirstInformedVersion = 7;
// On bent paper the version information is read where the estimate is this many versions
// below 7 or more, and taken where it is within this many of the estimate.
constexpr std::int32_t BentVersionReach = 4;
// Where no triple shows, the whole image binarised again with a window of this radius, when
// the search's own is at least this many times as wide: a window spanning many blurred
// modules of a few pixels reads a finder pattern's light ring dark.
constexpr std::int32_t MidRadius = 10;
constexpr double WiderRadius = 1.5;
// Triples read per polarity and direction there: a texture's blotches make many. And only
// in images of at most this many pixels: the pass costs about 40 instructions a pixel.
constexpr std::size_t MidTriples = 1;
constexpr std::int64_t MostMidPixels = 500'000;
constexpr double Shifts[][2] = {{0, 0}, {ShiftModules, 0}, {-ShiftModules, 0}, {0, ShiftModules}, {0, -ShiftModules}};

#if VELANE_X86_KERNELS
// One module row's levels four columns at a time from column `column` on, each lane the
// operations of one column in Sampled's scalar loop in the same order (no fused
// multiply-add: the target has none), so the same levels. Where all four samples of a step
// lie a pixel and a half inside the plane's sides and half a pixel inside its top and
// bottom, no pixel is clamped and each one's two pixels of a row come from one word
// gathered from the pixel before them, wholly on the plane; otherwise each lane reads as
// the scalar loop does. The plane's pixel count fits an int. Returns the first column not done.
__attribute__((target("avx2"))) std::int32_t SampledRowAvx2(const std::uint8_t* pixels, std::int32_t width,
															  std::int32_t height, const double (&k)[8],
															  const double (&offsets)[5][2], const double (&across)[5],
															  const double (&upper)[5], const double (&lower)[5],
															  double dx, std::int32_t column, std::int32_t s,
															  bool lightOnDark, double* out)
{
	const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5), one = _mm256_set1_pd(1.0);
	const __m256d m0 = _mm256_set1_pd(k[0]), m2 = _mm256_set1_pd(k[2]), m3 = _mm256_set1_pd(k[3]),
				  m5 = _mm256_set1_pd(k[5]), m6 = _mm256_set1_pd(k[6]), mRight = _mm256_set1_pd(width),
				  mBottom = _mm256_set1_pd(height), mDx = _mm256_set1_pd(dx);
	const __m256d safeLeft = _mm256_set1_pd(1.5), safeRight = _mm256_set1_pd(width - 2.0),
				  safeTop = _mm256_set1_pd(0.5), safeBottom = _mm256_set1_pd(height - 0.5);
	const __m128i mWidth = _mm_set1_epi32(width);
	const int* const words = reinterpret_cast<const int*>(pixels);
	for (; column + 3 < s; column += 4) {
		const __m256d along = _mm256_add_pd(_mm256_add_pd(_mm256_set_pd(column + 3, column + 2, column + 1, column), half), mDx);
		__m256d total = zero;
		std::int32_t n[4] = {0, 0, 0, 0};
		for (std::size_t i = 0; i < 5; ++i) {
			const __m256d u = _mm256_add_pd(along, _mm256_set1_pd(offsets[i][0]));
			const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m6, u), _mm256_set1_pd(across[i])), one);
			const __m256d x =
				_mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m0, u), _mm256_set1_pd(upper[i])), m2), w);
			const __m256d y =
				_mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m3, u), _mm256_set1_pd(lower[i])), m5), w);
			// Not a number compares false: off the image.
			const __m256d inside =
				_mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, zero, _CMP_GE_OQ)),
							  _mm256_and_pd(_mm256_cmp_pd(x, mRight, _CMP_LT_OQ), _mm256_cmp_pd(y, mBottom, _CMP_LT_OQ)));
			const int lanes = _mm256_movemask_pd(inside);
			if (!lanes)
				continue;
			const __m256d safe = _mm256_and_pd(
				_mm256_and_pd(_mm256_cmp_pd(x, safeLeft, _CMP_GE_OQ), _mm256_cmp_pd(x, safeRight, _CMP_LT_OQ)),
				_mm256_and_pd(_mm256_cmp_pd(y, safeTop, _CMP_GE_OQ), _mm256_cmp_pd(y, safeBottom, _CMP_LT_OQ)));
			// A lane off the image samples its corner instead, and adds nothing.
			const __m256d fx = _mm256_max_pd(_mm256_sub_pd(_mm256_and_pd(x, inside), half), zero);
			const __m256d fy = _mm256_max_pd(_mm256_sub_pd(_mm256_and_pd(y, inside), half), zero);
			for (int lane = 0; lane < 4; ++lane)
				n[lane] += (lanes >> lane) & 1;
			__m256d g;
			if (_mm256_movemask_pd(safe) == 0xf) {
				g = LevelQuadInside(words, mWidth, fx, fy);
			} else {
				// Near a side: two lanes at a time as the two-lane loop reads them, with the clamps.
				g = _mm256_set_m128d(LevelPairInside(pixels, width, height, _mm256_extractf128_pd(fx, 1),
													 _mm256_extractf128_pd(fy, 1)),
									 LevelPairInside(pixels, width, height, _mm256_castpd256_pd128(fx),
													 _mm256_castpd256_pd128(fy)));
			}
			total = _mm256_add_pd(total, _mm256_and_pd(g, inside));
		}
		double sums[4];
		_mm256_storeu_pd(sums, total);
		for (int lane = 0; lane < 4; ++lane)
			out[column + lane] = n[lane] ? sums[lane] / n[lane] : (lightOnDark ? 0 : 255);
	}
	return column;
}
#endif

// One module row of the matrix through the map moved by (dx, dy) modules: each module's grey
// level the mean of its samples; off the image reads as paper does. Through the bent map
// where one is given.
template <class TBend = std::nullptr_t>
void RowLevels(const TPlaneGrey& grey, const THomography& map, std::int32_t row, std::int32_t s, double dx, double dy,
			   bool lightOnDark, const TBend* bent, double* out)
{
	const double offsets[5][2] = {{0, 0}, {-SampleSpread, 0}, {SampleSpread, 0}, {0, -SampleSpread}, {0, SampleSpread}};
	// Locals, not the map's and the plane's members: the levels written below are doubles too,
	// and would otherwise make every one of them be read again.
	const double k0 = map.m[0], k1 = map.m[1], k2 = map.m[2], k3 = map.m[3], k4 = map.m[4], k5 = map.m[5],
				 k6 = map.m[6], k7 = map.m[7];
	const std::int32_t width = grey.Width(), height = grey.Height();
	const double right = width, bottom = height;
	const std::uint8_t* const pixels = grey.data();
#if VELANE_X86_KERNELS
	const double k[8] = {k0, k1, k2, k3, k4, k5, k6, k7};
	const bool avx2 = static_cast<std::int64_t>(width) * height <= std::numeric_limits<std::int32_t>::max() &&
					  width >= 4 && height >= 2 && HasAvx2();
#endif
	// What the map's terms in the module row are for each sample: the same products
	// for every column.
	double across[5], upper[5], lower[5];
	for (std::size_t i = 0; i < 5; ++i) {
		const double v = row + 0.5 + dy + offsets[i][1];
		across[i] = k7 * v;
		upper[i] = k1 * v;
		lower[i] = k4 * v;
	}
	std::int32_t column = 0;
#if defined(__SSE2__)
	// Two columns at a time, each lane the same operations in the same order as one
	// column below (no fused multiply-add), so the same levels.
	if constexpr (std::is_same_v<TBend, std::nullptr_t>) {
#if VELANE_X86_KERNELS
		if (avx2)
			column = SampledRowAvx2(pixels, width, height, k, offsets, across, upper, lower, dx, column, s,
									lightOnDark, out);
#endif
		const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5), one = _mm_set1_pd(1.0);
		const __m128d m0 = _mm_set1_pd(k0), m2 = _mm_set1_pd(k2), m3 = _mm_set1_pd(k3), m5 = _mm_set1_pd(k5),
					  m6 = _mm_set1_pd(k6), mRight = _mm_set1_pd(right), mBottom = _mm_set1_pd(bottom),
					  mDx = _mm_set1_pd(dx);
		for (; column + 1 < s; column += 2) {
			const __m128d along = _mm_add_pd(_mm_add_pd(_mm_set_pd(column + 1, column), half), mDx);
			__m128d total = zero;
			std::int32_t n[2] = {0, 0};
			for (std::size_t i = 0; i < 5; ++i) {
				const __m128d u = _mm_add_pd(along, _mm_set1_pd(offsets[i][0]));
				const __m128d w = _mm_add_pd(_mm_add_pd(_mm_mul_pd(m6, u), _mm_set1_pd(across[i])), one);
				const __m128d x =
					_mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(m0, u), _mm_set1_pd(upper[i])), m2), w);
				const __m128d y =
					_mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(m3, u), _mm_set1_pd(lower[i])), m5), w);
				// Not a number compares false: off the image, as below.
				const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(x, zero), _mm_cmpge_pd(y, zero)),
												  _mm_and_pd(_mm_cmplt_pd(x, mRight), _mm_cmplt_pd(y, mBottom)));
				const int lanes = _mm_movemask_pd(inside);
				if (!lanes)
					continue;
				// A lane off the image samples its corner instead, and adds nothing.
				const __m128d fx = _mm_max_pd(_mm_sub_pd(_mm_and_pd(x, inside), half), zero);
				const __m128d fy = _mm_max_pd(_mm_sub_pd(_mm_and_pd(y, inside), half), zero);
				n[0] += lanes & 1;
				n[1] += (lanes >> 1) & 1;
				const __m128d g = LevelPairInside(pixels, width, height, fx, fy);
				total = _mm_add_pd(total, _mm_and_pd(g, inside));
			}
			double sums[2];
			_mm_storeu_pd(sums, total);
			for (int lane = 0; lane < 2; ++lane)
				out[column + lane] = n[lane] ? sums[lane] / n[lane] : (lightOnDark ? 0 : 255);
		}
	}
#endif
	for (; column < s; ++column) {
		double total = 0;
		std::int32_t n = 0;
		const double along = column + 0.5 + dx;
		for (std::size_t i = 0; i < 5; ++i) {
			// As THomography::Map, term by term.
			const double u = along + offsets[i][0];
			double x, y;
			if constexpr (!std::is_same_v<TBend, std::nullptr_t>) {
				bent->Map(u, row + 0.5 + dy + offsets[i][1], x, y);
			} else {
				const double w = k6 * u + across[i] + 1;
				x = (k0 * u + upper[i] + k2) / w;
				y = (k3 * u + lower[i] + k5) / w;
			}
			if (!(x >= 0 && y >= 0 && x < right && y < bottom))
				continue;
			// The grey level there, bilinear between the pixel centres.
			const double fx = std::max(x - 0.5, 0.0), fy = std::max(y - 0.5, 0.0);
			const auto x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
			const std::int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
			const double tx = fx - x0, ty = fy - y0;
			const std::uint8_t* r0 = pixels + static_cast<std::ptrdiff_t>(y0) * width;
			const std::uint8_t* r1 = pixels + static_cast<std::ptrdiff_t>(y1) * width;
			total += (r0[x0] * (1 - tx) + r0[x1] * tx) * (1 - ty) + (r1[x0] * (1 - tx) + r1[x1] * tx) * ty;
			++n;
		}
		// Off the image reads as paper does: light, or dark for a symbol light on dark.
		out[column] = n ? total / n : (lightOnDark ? 0 : 255);
	}
}

} // namespace

void ModuleRowLevels(const TPlaneGrey& grey, const THomography& map, std::int32_t row, std::int32_t s, double dx,
					 double dy, bool lightOnDark, double* out)
{
	RowLevels<std::nullptr_t>(grey, map, row, s, dx, dy, lightOnDark, nullptr, out);
}

namespace {

// The matrix through the map moved by (dx, dy) modules: each module's grey level the mean
// of its samples, dark (in the polarity asked for) where it lies below the mean of the
// modules around it, so that light changing across the symbol is followed. The window
// means come from a summed table of the levels made row by row, of which only the rows a
// window spans are kept: memory in the symbol's side, not its area, which for a symbol of
// small modules can exceed the image's. Through the bent map where one is given.
template <class TBend = std::nullptr_t>
TPlaneBoolean Sampled(const TPlaneGrey& grey, const THomography& map, std::int32_t s, double dx, double dy,
					  bool lightOnDark, const TBend* bent = nullptr)
{
	constexpr std::int32_t Kept = 2 * WindowModules + 2;
	std::vector<double> levels(static_cast<std::size_t>(Kept) * s);
	std::vector<double> sums(static_cast<std::size_t>(Kept) * (s + 1), 0);
	auto level = [&](std::int32_t row) { return &levels[static_cast<std::size_t>(row % Kept) * s]; };
	// Row r of the table: the sums over the levels of rows below r and columns below c.
	auto sum = [&](std::int32_t r) { return &sums[static_cast<std::size_t>(r % Kept) * (s + 1)]; };
	std::int32_t made = 0; // rows of the table made after row 0 (all zeros)
	auto makeRow = [&]() {
		const std::int32_t row = made;
		double* out = level(row);
		RowLevels(grey, map, row, s, dx, dy, lightOnDark, bent, out);
		double* below = sum(row);
		double* next = sum(row + 1);
		next[0] = 0;
		for (std::int32_t column = 0; column < s; ++column)
			next[column + 1] = out[column] + next[column] + below[column + 1] - below[column];
		++made;
	};
	TPlaneBoolean m(s, s);
	for (std::int32_t row = 0; row < s; ++row) {
		const std::int32_t r0 = std::max(row - WindowModules, 0), r1 = std::min(row + WindowModules + 1, s);
		while (made < r1)
			makeRow();
		const double* top = sum(r0);
		const double* bottom = sum(r1);
		const double* levelRow = level(row);
		// The rows either side, if any, found once: the matrix's stores could be any memory.
		const double* above = row > 0 ? level(row - 1) : nullptr;
		const double* beneath = row + 1 < s ? level(row + 1) : nullptr;
		const auto put = [&](std::int32_t column) {
			const std::int32_t c0 = std::max(column - WindowModules, 0), c1 = std::min(column + WindowModules + 1, s);
			const double mean = (bottom[c1] - bottom[c0] - top[c1] + top[c0]) / ((c1 - c0) * (r1 - r0));
			const double c = levelRow[column];
			const double l = column > 0 ? levelRow[column - 1] : c, r = column + 1 < s ? levelRow[column + 1] : c;
			const double u = above ? above[column] : c, d = beneath ? beneath[column] : c;
			const double v = c + Sharpening * (c - (l + r + u + d) / 4);
			m[column][row] = lightOnDark ? v > mean : v < mean;
		};
		std::int32_t column = 0;
		for (; column < std::min(WindowModules, s); ++column)
			put(column);
#if defined(__SSE2__)
		// Two columns at a time where the window and both neighbours lie within the row, each
		// lane the operations of one column above in the same order: the same modules.
		{
			const __m128d area = _mm_set1_pd((2 * WindowModules + 1) * (r1 - r0)), quarter = _mm_set1_pd(4),
						  sharpening = _mm_set1_pd(Sharpening);
			for (; column + 1 + WindowModules < s; column += 2) {
				const __m128d mean = _mm_div_pd(
					_mm_add_pd(_mm_sub_pd(_mm_sub_pd(_mm_loadu_pd(bottom + column + WindowModules + 1),
													 _mm_loadu_pd(bottom + column - WindowModules)),
										  _mm_loadu_pd(top + column + WindowModules + 1)),
							   _mm_loadu_pd(top + column - WindowModules)),
					area);
				const __m128d c = _mm_loadu_pd(levelRow + column);
				const __m128d l = _mm_loadu_pd(levelRow + column - 1), r = _mm_loadu_pd(levelRow + column + 1);
				const __m128d u = above ? _mm_loadu_pd(above + column) : c;
				const __m128d d = beneath ? _mm_loadu_pd(beneath + column) : c;
				const __m128d v = _mm_add_pd(
					c, _mm_mul_pd(sharpening,
								  _mm_sub_pd(c, _mm_div_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(l, r), u), d), quarter))));
				const int dark = _mm_movemask_pd(lightOnDark ? _mm_cmpgt_pd(v, mean) : _mm_cmplt_pd(v, mean));
				m[column][row] = (dark & 1) != 0;
				m[column + 1][row] = (dark & 2) != 0;
			}
		}
#endif
		for (; column < s; ++column)
			put(column);
	}
	return m;
}

TPlaneBoolean Transposed(const TPlaneBoolean& m)
{
	const std::int32_t s = m.Width();
	TPlaneBoolean t(s, s);
	for (std::int32_t row = 0; row < s; ++row)
		for (std::int32_t column = 0; column < s; ++column)
			t[column][row] = m[row][column];
	return t;
}

} // namespace

bool TryMatrixEitherWay(TSearch& search, const TPlaneBoolean& matrix, TAttempt attempt,
						const std::array<TPoint, 3>& centres, const THomography& modules, bool mirrored)
{
	for (bool transposed : {false, true}) {
		if (transposed && !mirrored)
			break;
		if (!search.Budget())
			return false;
		attempt.transposed = transposed;
		if (search.TryMatrix(transposed ? Transposed(matrix) : matrix, attempt, centres, modules))
			return true;
	}
	return false;
}

namespace {

// The matrix through a bent map, and its transpose; then through that map corrected region
// by region by the alignment patterns found where it puts them (dark on light).
bool ReadBentMap(TSearch& search, TSearchImages& images, const TPlaneGrey& darkOnLight, const TBentMap& bent,
				 const std::array<TPoint, 3>& centres, bool lightOnDark, bool edgeFitted,
				 TSource source = TSource::Detected)
{
	const std::int32_t version = bent.Version();
	auto read = [&](const auto& map, bool aligned) {
		const TPlaneBoolean m = Sampled(images.Grey(), bent.Base(), 4 * version + 17, 0, 0, lightOnDark, &map);
		TAttempt attempt;
		attempt.source = source;
		attempt.version = version;
		attempt.lightOnDark = lightOnDark;
		attempt.edgeFitted = edgeFitted;
		attempt.aligned = aligned;
		attempt.bent = true;
		// A mirrored symbol through the bent map, not again through its correction.
		return TryMatrixEitherWay(search, m, attempt, centres, bent.Base(), !aligned);
	};
	if (read(bent, false))
		return true;
	const auto regions = TRegionMap::Fitted(darkOnLight, bent);
	return regions && read(*regions, true);
}

// A triple of the component's centres (Sighted) is read only through the maps fitted to the
// finder patterns' edges (and the alignment pattern), not through the centres' map shifted
// nor bent: the own triples that follow try those.
bool ReadTriple(TSearch& search, TSearchImages& images, const TFinderTriple& triple, bool lightOnDark,
				TSource source = TSource::Detected)
{
	const auto& f = triple.finders;
	const std::int32_t v = triple.version;
	// The alignment pattern is looked for as dark on light: in the grey levels turned over
	// for a symbol light on dark.
	std::optional<TCharge> charge;
	TPlaneGrey turned;
	if (lightOnDark) {
		const TPlaneGrey& grey = images.Grey();
		charge.emplace(PlaneBytes(grey.Width(), grey.Height(), 1), "the inverted grey plane");
		turned.SetSizeForOverwrite(grey.Width(), grey.Height());
		const std::size_t n = static_cast<std::size_t>(grey.Width()) * grey.Height();
		for (std::size_t i = 0; i < n; ++i)
			turned.data()[i] = static_cast<std::uint8_t>(255 - grey.data()[i]);
	}
	const TPlaneGrey& darkOnLight = lightOnDark ? turned : images.Grey();
	auto pixel = [](double c) { return static_cast<std::int32_t>(std::floor(c)); };
	const std::array<TPoint, 3> centres = {TPoint{pixel(f[0].x), pixel(f[0].y)}, TPoint{pixel(f[1].x), pixel(f[1].y)},
										   TPoint{pixel(f[2].x), pixel(f[2].y)}};
	const std::int32_t s = 4 * v + 17;
	// The map fitted to the finder patterns' edges first, then through the alignment pattern
	// found where that map puts it: under a perspective the centres alone do not show, they
	// still land on the modules far from the finder patterns.
	auto readFitted = [&](std::int32_t version, const std::optional<THomography>& fitted) {
		if (!fitted)
			return false;
		// The aligned map only where the fitted one does not read: its search costs more
		// than the fitted map's reading.
		std::optional<THomography> maps[2] = {fitted, std::nullopt};
		for (auto& fit : maps) {
			if (&fit == &maps[1])
				fit = AlignedMap(darkOnLight, *fitted, version);
			if (!fit)
				continue;
			const TPlaneBoolean m = Sampled(images.Grey(), *fit, 4 * version + 17, 0, 0, lightOnDark);
			TAttempt attempt;
			attempt.source = source;
			attempt.version = version;
			attempt.lightOnDark = lightOnDark;
			attempt.edgeFitted = true;
			attempt.aligned = &fit == &maps[1];
			if (TryMatrixEitherWay(search, m, attempt, centres, *fit, true))
				return true;
			if (!search.Budget())
				return false;
		}
		return false;
	};
	const auto edges = TFinderEdges::Found(images.Grey(), f, lightOnDark);
	auto fittedFor = [&](std::int32_t version) { return edges ? edges->MapFor(version) : std::nullopt; };
	const auto fitted = fittedFor(v);
	// The estimate from the finder distances can be a version off under a perspective: the
	// version the version information gives is read first, then a neighbouring version where
	// its timing patterns fit clearly better, the best fitting first. Where the edges fit no
	// map of the estimate's size at all, a neighbour's may still fit them: its timing then
	// need only agree at all.
	if (edges) {
		const double own = fitted ? TimingAgreement(images.Grey(), *fitted, v, lightOnDark) : 0;
		struct TOther {
			std::int32_t version;
			std::optional<THomography> map;
			double agreement;
		};
		std::vector<TOther> others;
		// From version 7 the version information says it, where either copy reads: first.
		const std::int32_t told = fitted && v + 1 >= FirstInformedVersion
									  ? VersionFromInformation(images.Grey(), *fitted, v, lightOnDark)
									  : 0;
		if (told && told != v)
			if (auto refit = fittedFor(told))
				others.push_back({told, refit, 2});
		// Agreement is a share, at most 1: timing already in step this well leaves no
		// neighbour room to fit clearly better, and its map need not be fitted.
		const bool roomForBetter = own + BetterTiming <= 1;
		for (std::int32_t other : {v - 1, v + 1})
			if (roomForBetter && other >= 1 && other <= 40 && other != told)
				if (auto refit = fittedFor(other)) {
					const double agreement = TimingAgreement(images.Grey(), *refit, other, lightOnDark);
					if (agreement >= own + BetterTiming)
						others.push_back({other, refit, agreement});
				}
		std::stable_sort(others.begin(), others.end(),
						 [](const TOther& a, const TOther& b) { return a.agreement > b.agreement; });
		for (const TOther& o : others)
			if (readFitted(o.version, o.map))
				return true;
	}
	if (readFitted(v, fitted))
		return true;
	if (source == TSource::Sighted)
		return false;
	auto readBentMap = [&](const TBentMap& bent) {
		return ReadBentMap(search, images, darkOnLight, bent, centres, lightOnDark, fitted.has_value());
	};
	// The finder distances tell the version less well on bent paper: the neighbouring
	// versions are bent too, the best agreeing read first.
	auto readBent = [&](const std::optional<THomography>& base) {
		std::vector<TBentMap> bents;
		for (std::int32_t version : {v, v - 1, v + 1}) {
			if (version < 1 || version > 40)
				continue;
			const auto own = version == v ? base : fittedFor(version);
			if (auto bent = own ? images.BendFits().Fitted(images.Grey(), *own, version, lightOnDark) : std::nullopt)
				bents.push_back(*bent);
		}
		std::stable_sort(bents.begin(), bents.end(),
						 [](const TBentMap& a, const TBentMap& b) { return a.Agreed > b.Agreed; });
		for (const TBentMap& bent : bents)
			if (readBentMap(bent))
				return true;
		return false;
	};
	const std::optional<THomography> map = ModuleMap(darkOnLight, f[0].x, f[0].y, f[1].x, f[1].y, f[2].x, f[2].y, v);
	if (!map)
		return readBent(fitted);
	for (std::int32_t k = 0; k < static_cast<std::int32_t>(std::size(Shifts)); ++k) {
		const TPlaneBoolean m = Sampled(images.Grey(), *map, s, Shifts[k][0], Shifts[k][1], lightOnDark);
		TAttempt attempt;
		attempt.source = TSource::Detected;
		attempt.version = v;
		attempt.lightOnDark = lightOnDark;
		attempt.shift = k;
		// A mirrored symbol is tried through the map as found, not through every shift.
		if (TryMatrixEitherWay(search, m, attempt, centres, *map, k == 0))
			return true;
		if (!search.Budget())
			return false;
	}
	return readBent(fitted ? fitted : map);
}

bool ReadTriples(TSearch& search, TSearchImages& images, const TFinderEvidence& evidence,
				 std::size_t most = MostTriples)
{
	for (bool lightOnDark : {false, true}) {
		const auto& triples = lightOnDark ? evidence.lightTriples : evidence.darkTriples;
		for (std::size_t i = 0; i < triples.size() && i < most; ++i)
			if (ReadTriple(search, images, triples[i], lightOnDark))
				return true;
	}
	return false;
}

} // namespace

bool ReadSighted(TSearch& search, TSearchImages& images)
{
	// A copy: the list is not to be read through a reference while attempts run.
	const std::vector<TSighting> sightings = search.Sightings().List();
	std::vector<std::array<TPoint, 3>> read;
	for (const TSighting& s : sightings) {
		if (s.version <= 0 || std::find(read.begin(), read.end(), s.centres) != read.end())
			continue;
		read.push_back(s.centres);
		const auto& c = s.centres;
		// The row axis spans the symbol's side less a finder pattern's width.
		const double module = std::hypot(c[1].X - c[0].X, c[1].Y - c[0].Y) / (4.0 * s.version + 10);
		if (!(module > 0))
			continue;
		TFinderTriple triple;
		for (std::size_t i = 0; i < 3; ++i)
			triple.finders[i] = TFinderCandidate{c[i].X + 0.5, c[i].Y + 0.5, module};
		triple.version = s.version;
		if (ReadTriple(search, images, triple, false, TSource::Sighted))
			return true;
	}
	return false;
}

bool ReadBent(TSearch& search, TSearchImages& images, const std::array<TPoint, 3>& centres, const THomography& map,
			  std::int32_t version)
{
	auto read = [&](const THomography& base, std::int32_t v) {
		const auto bent = images.BendFits().Fitted(images.Grey(), base, v, false);
		return bent && ReadBentMap(search, images, images.Grey(), *bent, centres, false, false, TSource::Sampled);
	};
	// The finder distances misjudge the version of a bent symbol by a few; from version 7
	// the version information, beside the finder patterns where a bend barely moves them,
	// tells it: that version is bent first, through the map of the same finder centres.
	if (version + BentVersionReach >= FirstInformedVersion) {
		const std::int32_t told = VersionFromInformation(images.Grey(), map, version, false);
		if (told && told != version && std::abs(told - version) <= BentVersionReach) {
			const double n = 4.0 * version + 17;
			double ulx, uly, urx, ury, llx, lly;
			map.Map(3.5, 3.5, ulx, uly);
			map.Map(n - 3.5, 3.5, urx, ury);
			map.Map(3.5, n - 3.5, llx, lly);
			if (const auto other = ModuleMap(images.Grey(), ulx, uly, urx, ury, llx, lly, told))
				if (read(*other, told))
					return true;
		}
	}
	return read(map, version);
}

bool ReadDetected(TSearch& search, TSearchImages& images)
{
	const TFinderEvidence& evidence = images.Evidence();
	if (ReadTriples(search, images, evidence))
		return true;
	// No triple at all: the patterns may be there at a finer scale.
	if (!evidence.darkTriples.empty() || !evidence.lightTriples.empty())
		return false;
	for (const TFineRegion& region : FineRegions(search, images))
		if (ReadTriples(search, images, FineEvidence(images, region)))
			return true;
	// Nothing of a symbol seen anywhere, or a window already as narrow: no more.
	const bool seen = !search.Sightings().List().empty() || !evidence.dark.empty() || !evidence.light.empty();
	if (!seen || images.Radius() < WiderRadius * MidRadius ||
		std::int64_t{images.Width()} * images.Height() > MostMidPixels)
		return false;
	TPlaneGrey mid;
	{
		const TCharge sums = ChargeWindowSums(images.Width(), images.Height());
		mid = AdaptiveBinarised(images.Grey(), MidRadius);
	}
	const TCharge plane(PlaneBytes(images.Width(), images.Height(), 1), "the narrower binarisation");
	const TFinderEvidence rows = FindFinderEvidence(mid);
	if (ReadTriples(search, images, rows, MidTriples))
		return true;
	// Blur along the rows smears the patterns' runs there; the columns across it stay sharp:
	// where the rows showed a pattern at all.
	if (rows.dark.empty() && rows.light.empty())
		return false;
	return ReadTriples(search, images, ColumnEvidence(mid), MidTriples);
}

} // namespace velane::reader

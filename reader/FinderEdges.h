// The edges of a finder pattern, found at sub-pixel precision along lines through its
// centre: the middle square's, the inner ring's and the outer ring's, where the grey
// level crosses halfway between the pattern's dark and light. They give the module size
// along a direction (a tilted symbol's finder patterns are not as wide along a row as
// along the symbol's side), and a projective map fitted to the edges of all three
// patterns, which follows a perspective that the three centres alone cannot show: at
// version 1 there is no alignment pattern to show it either.
#pragma once

#include "reader/FinderCandidates.h"
#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Processor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if VELANE_X86_KERNELS
#include <immintrin.h>
#endif

namespace velane::reader {

// The level at a point, bilinear between the pixel centres; none off the image.
std::optional<double> LevelAt(const TPlaneGrey& plane, double x, double y);

#if defined(__SSE2__)
// LevelAt's bilinear level at two points at once (low lane, high lane), from fx = x - 0.5 and
// fy = y - 0.5, both at least 0 and on the plane: each lane does the scalar operations in the
// same order (no fused multiply-add), so the same levels.
inline __m128d LevelPairInside(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, __m128d fx,
							   __m128d fy)
{
	const __m128d one = _mm_set1_pd(1.0);
	const __m128i ix = _mm_cvttpd_epi32(fx), iy = _mm_cvttpd_epi32(fy);
	const __m128d tx = _mm_sub_pd(fx, _mm_cvtepi32_pd(ix)), ty = _mm_sub_pd(fy, _mm_cvtepi32_pd(iy));
	std::int32_t p[4][2];
	for (int lane = 0; lane < 2; ++lane) {
		const std::int32_t x0 = _mm_cvtsi128_si32(lane ? _mm_srli_si128(ix, 4) : ix);
		const std::int32_t y0 = _mm_cvtsi128_si32(lane ? _mm_srli_si128(iy, 4) : iy);
		const std::int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
		const std::uint8_t* r0 = pixels + static_cast<std::ptrdiff_t>(y0) * width;
		const std::uint8_t* r1 = pixels + static_cast<std::ptrdiff_t>(y1) * width;
		p[0][lane] = r0[x0];
		p[1][lane] = r0[x1];
		p[2][lane] = r1[x0];
		p[3][lane] = r1[x1];
	}
	auto levels = [&](int k) { return _mm_cvtepi32_pd(_mm_set_epi32(0, 0, p[k][1], p[k][0])); };
	const __m128d sx = _mm_sub_pd(one, tx), sy = _mm_sub_pd(one, ty);
	const __m128d upper = _mm_add_pd(_mm_mul_pd(levels(0), sx), _mm_mul_pd(levels(1), tx));
	const __m128d lower = _mm_add_pd(_mm_mul_pd(levels(2), sx), _mm_mul_pd(levels(3), tx));
	return _mm_add_pd(_mm_mul_pd(upper, sy), _mm_mul_pd(lower, ty));
}
#endif

#if VELANE_X86_KERNELS
// The same at four points (lanes 0 to 3), where each point's pixel, the one after it and the
// two below lie on the plane, whose pixel count fits an int: two gathers of the word from the
// pixel before each (the offset, not the pointer, moved back), the lanes' operations those of
// LevelPairInside in the same order, so the same levels.
__attribute__((target("avx2"), always_inline)) inline __m256d LevelQuadInside(const int* words, __m128i width,
																			  __m256d fx, __m256d fy)
{
	const __m256d one = _mm256_set1_pd(1.0);
	const __m128i low = _mm_set1_epi32(0xff), unit = _mm_set1_epi32(1);
	const __m128i ix = _mm256_cvttpd_epi32(fx), iy = _mm256_cvttpd_epi32(fy);
	const __m256d tx = _mm256_sub_pd(fx, _mm256_cvtepi32_pd(ix)), ty = _mm256_sub_pd(fy, _mm256_cvtepi32_pd(iy));
	const __m128i before = _mm_add_epi32(_mm_mullo_epi32(iy, width), _mm_sub_epi32(ix, unit));
	const __m128i upperWords = _mm_i32gather_epi32(words, before, 1);
	const __m128i lowerWords = _mm_i32gather_epi32(words, _mm_add_epi32(before, width), 1);
	const __m256d p00 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(upperWords, 8), low));
	const __m256d p01 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(upperWords, 16), low));
	const __m256d p10 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(lowerWords, 8), low));
	const __m256d p11 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(lowerWords, 16), low));
	const __m256d sx = _mm256_sub_pd(one, tx), sy = _mm256_sub_pd(one, ty);
	const __m256d upper = _mm256_add_pd(_mm256_mul_pd(p00, sx), _mm256_mul_pd(p01, tx));
	const __m256d lower = _mm256_add_pd(_mm256_mul_pd(p10, sx), _mm256_mul_pd(p11, tx));
	return _mm256_add_pd(_mm256_mul_pd(upper, sy), _mm256_mul_pd(lower, ty));
}
#endif

// Where a line through a finder pattern's centre crosses its edges, in pixels from the
// point it starts at along the unit direction: the middle square's, the inner ring's and
// the outer ring's edges behind it (negative), then those ahead of it.
struct TFinderCrossings {
	std::array<double, 6> at{};
	// The module size along the line: the outer ring's width over seven.
	double Module() const { return (at[5] - at[0]) / 7; }
	// The point halfway between the outer edges, from the start.
	double Middle() const { return (at[5] + at[0]) / 2; }
};

// The bilinear levels (LevelAt's, turned over for light on dark) at the samples
// (x + i step dx, y + i step dy) for i from -count to count, into level[0 .. 2 count]; both
// ends, and so every sample between them, must lie where LevelAt gives one.
void LevelsAlong(const TPlaneGrey& plane, double x, double y, double dx, double dy, double step, std::int32_t count,
				 bool lightOnDark, double* level);

// In a grey plane (or a binarised one: its bilinear levels cross halfway at the pixels'
// edges), from (x, y) along the unit direction (dx, dy), for a pattern of about the given
// module size, dark on light or light on dark. None where the level does not go dark,
// light, dark, light in widths near 1.5 : 1 : 1 modules on both sides.
std::optional<TFinderCrossings> CrossingsAlong(const TPlaneGrey& plane, double x, double y, double dx, double dy,
											   double module, bool lightOnDark);

// The module size of the finder pattern at f along the direction towards (tx, ty), from
// the line through its centre and the lines half a module either side of it; f's own size
// where none of them shows the pattern.
double ModuleAlong(const TPlaneGrey& plane, const TFinderCandidate& f, double tx, double ty, bool lightOnDark);

// The edges of three finder patterns (corner, end of the row axis, end of the column axis)
// found along lines across each of them, along both of the symbol's axes: found once, they
// fit the map of any version.
class TFinderEdges {
public:
	// None where a pattern shows too few of its edges along either axis.
	static std::optional<TFinderEdges> Found(const TPlaneGrey& grey, const std::array<TFinderCandidate, 3>& finders,
											 bool lightOnDark);
	// The map from module coordinates to pixels of a symbol of the version, fitted by least
	// squares to the edges; none where they do not fit one map of its size.
	std::optional<THomography> MapFor(std::int32_t version) const;

private:
	// An edge where it was found (pixels from the corner pattern's centre): which pattern,
	// which of its six edges along the line, and along which axis.
	struct TPlace {
		double x, y;
		std::uint8_t finder, edge;
		bool alongRow;
	};
	std::vector<TPlace> Points;
	double CornerX = 0, CornerY = 0;
	// The longer and the shorter of the distances from the corner pattern to the other two.
	double Span = 0, ShortSpan = 0;
};

// The map from module coordinates to pixels of a symbol of the version whose finder
// patterns are the three given (corner, end of the row axis, end of the column axis),
// fitted by least squares to the edges of all three; none where too few edges are found
// or they do not fit one map.
std::optional<THomography> EdgeFittedMap(const TPlaneGrey& grey, const std::array<TFinderCandidate, 3>& finders,
										 std::int32_t version, bool lightOnDark);

// From version 2, the map through the three finder centres that the fitted map gives and
// the alignment pattern nearest the lower-right corner, looked for (dark on light) where
// the fitted map puts it; none where it is not found.
std::optional<THomography> AlignedMap(const TPlaneGrey& darkOnLight, const THomography& fitted, std::int32_t version);

} // namespace velane::reader

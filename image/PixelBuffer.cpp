#include "image/PixelBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if VELANE_X86_KERNELS
#include <immintrin.h>
#endif

namespace velane {

namespace {

// The kernel written for AVX2 where the processor has it, else the plain one (the only one
// where there are no hand-written kernels).
#if VELANE_X86_KERNELS
#define VELANE_AVX2_OR(wide, plain) (HasAvx2() ? (wide) : (plain))
#else
#define VELANE_AVX2_OR(wide, plain) (plain)
#endif

const std::uint8_t* RowStart(const TPixelBuffer& pixels, std::int32_t y) noexcept
{
	const std::ptrdiff_t stride = pixels.RowStride > 0
									  ? pixels.RowStride
									  : static_cast<std::ptrdiff_t>(pixels.Width) * BytesPerPixel(pixels.Layout);
	return static_cast<const std::uint8_t*>(pixels.Data) + stride * y;
}

// Alpha over white, per channel, rounded.
std::uint32_t OverWhite(std::uint32_t v, std::uint32_t a) noexcept
{
	return (v * a + 255 * (255 - a) + 127) / 255;
}

std::uint32_t ColourOf(const TPixelBuffer& pixels, const std::uint8_t* p, std::int32_t x) noexcept
{
	switch (pixels.Layout) {
	case TPixelLayout::Colour32: {
		std::uint32_t c;
		std::copy_n(p + 4 * static_cast<std::ptrdiff_t>(x), 4, reinterpret_cast<std::uint8_t*>(&c));
		return c & 0xFFFFFFu;
	}
	case TPixelLayout::Grey8: {
		const std::uint32_t g = p[x];
		return g | (g << 8) | (g << 16);
	}
	case TPixelLayout::RGB8:
		p += 3 * static_cast<std::ptrdiff_t>(x);
		return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
	case TPixelLayout::BGR8:
		p += 3 * static_cast<std::ptrdiff_t>(x);
		return p[2] | (p[1] << 8) | (static_cast<std::uint32_t>(p[0]) << 16);
	case TPixelLayout::RGBA8: {
		p += 4 * static_cast<std::ptrdiff_t>(x);
		const std::uint32_t a = p[3];
		return OverWhite(p[0], a) | (OverWhite(p[1], a) << 8) | (OverWhite(p[2], a) << 16);
	}
	}
	return 0;
}

// out[x] = first * p[3x] + 59 p[3x + 1] + third * p[3x + 2] < lim100, the sum in 16 bits (at most 25500);
// inlined into each variant of the kernels below.
template <std::uint32_t First, std::uint32_t Third>
[[gnu::always_inline]] inline void TripletBits(const std::uint8_t* __restrict p, std::int32_t w, std::uint32_t lim100,
											   bool* __restrict out) noexcept
{
	// lim100 is at most 25600.
	const auto lim = static_cast<std::uint16_t>(lim100);
	for (std::int32_t x = 0; x < w; ++x) {
		const auto s = static_cast<std::uint16_t>(First * p[3 * x] + 59u * p[3 * x + 1] + Third * p[3 * x + 2]);
		out[x] = s < lim;
	}
}

// The same sum over four-byte pixels, the fourth byte left out: the colour plane's layout on a
// little-endian machine, and RGBA whose alpha is 255 throughout (over white an opaque channel keeps
// its value: (255 v + 127) / 255 is v).
VELANE_PIXEL_KERNEL void PlainQuadBits(const std::uint8_t* __restrict p, std::int32_t w, std::uint32_t lim100,
									   bool* __restrict out) noexcept
{
	// A pixel as one little-endian word c: (c & 0xFF00FF) is p[0] + p[2] 2^16, whose product with
	// 30 + 11 2^16 holds 11 p[0] + 30 p[2] (at most 10455) in its upper half, with nothing carried
	// into it from 30 p[0] below and 11 p[2] 2^32 beyond the word. Lanes of 32 bits, no shuffles.
	for (std::int32_t x = 0; x < w; ++x) {
		std::uint32_t c;
		std::memcpy(&c, p + 4 * static_cast<std::ptrdiff_t>(x), 4);
		const std::uint32_t s = (((c & 0xFF00FFu) * (30u + (11u << 16))) >> 16) + 59u * ((c >> 8) & 0xFFu);
		// Both below 2^15: compared as signed values, which the vector units compare directly.
		out[x] = static_cast<std::int32_t>(s) < static_cast<std::int32_t>(lim100);
	}
}

#if VELANE_X86_KERNELS
// Eight pixels at pixel x as eight four-byte pixels (red, green, blue, one byte left out). Three-byte
// pixels are spread so in each 128-bit lane: four pixels' twelve bytes loaded with the four after
// them (which are not used, and must lie in the row: Overread), a blue-first pixel turned round.
template <std::int32_t Step, bool BlueFirst>
__attribute__((target("avx2"), always_inline)) inline __m256i EightPixels(const std::uint8_t* p, std::int32_t x)
{
	if constexpr (Step == 4) {
		return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * static_cast<std::ptrdiff_t>(x)));
	} else {
		const std::uint8_t* q = p + 3 * static_cast<std::ptrdiff_t>(x);
		const __m256i v =
			_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
									_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 12)), 1);
		const __m256i spread = BlueFirst ? _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1,
															0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
										 : _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
															2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
		return _mm256_shuffle_epi8(v, spread);
	}
}

// Pixels past a group of eight that its loads touch: three-byte pixels read four bytes beyond.
template <std::int32_t Step>
constexpr std::int32_t Overread = Step == 4 ? 0 : 2;

// Each pixel's sum 11 red + 59 green + 30 blue in a 32-bit lane: the bytes weighed 11, 59, 30 and 0
// and summed in pairs (at most 59 * 255 + 11 * 255, no saturation), then the pairs.
__attribute__((target("avx2"), always_inline)) inline __m256i QuadSums(__m256i v)
{
	return _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(11 | 59 << 8 | 30 << 16)), _mm256_set1_epi16(1));
}

// Eight pixels a vector, their sums compared with lim100; 32 pixels' answers packed to bytes at a
// time, put back in pixel order, as 0 or 1. Then the plain kernel for the last pixels.
template <std::int32_t Step, bool BlueFirst, class TPlain>
__attribute__((target("avx2"), always_inline)) inline void
Avx2Bits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100, bool* out, TPlain plain) noexcept
{
	const __m256i limit = _mm256_set1_epi32(static_cast<std::int32_t>(lim100));
	const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
	const __m256i one = _mm256_set1_epi8(1);
	std::int32_t x = 0;
	for (; x + 32 + Overread<Step> <= w; x += 32) {
		__m256i below[4];
		for (int k = 0; k < 4; ++k)
			below[k] = _mm256_cmpgt_epi32(limit, QuadSums(EightPixels<Step, BlueFirst>(p, x + 8 * k)));
		const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(below[0], below[1]),
												 _mm256_packs_epi32(below[2], below[3]));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
							_mm256_and_si256(_mm256_permutevar8x32_epi32(bytes, order), one));
	}
	// Then eight at a time: the answers of one vector packed into its lowest eight bytes.
	for (; x + 8 + Overread<Step> <= w; x += 8) {
		const __m256i below = _mm256_cmpgt_epi32(limit, QuadSums(EightPixels<Step, BlueFirst>(p, x)));
		const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(below), _mm256_extracti128_si256(below, 1));
		_mm_storel_epi64(reinterpret_cast<__m128i*>(out + x),
						 _mm_and_si128(_mm_packs_epi16(words, words), _mm256_castsi256_si128(one)));
	}
	plain(p + Step * static_cast<std::ptrdiff_t>(x), w - x, lim100, out + x);
}

__attribute__((target("avx2"))) void Avx2QuadBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100,
												  bool* out) noexcept
{
	Avx2Bits<4, false>(p, w, lim100, out, PlainQuadBits);
}
#endif

void QuadBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100, bool* out) noexcept
{
	VELANE_AVX2_OR(Avx2QuadBits, PlainQuadBits)(p, w, lim100, out);
}

bool Opaque(const std::uint8_t* p, std::int32_t w) noexcept
{
	std::uint8_t all = 0xFF;
	for (std::int32_t x = 0; x < w; ++x)
		all &= p[4 * x + 3];
	return all == 0xFF;
}

VELANE_PIXEL_KERNEL void PlainRgbBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100, bool* out) noexcept
{
	TripletBits<11, 30>(p, w, lim100, out);
}

VELANE_PIXEL_KERNEL void PlainBgrBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100, bool* out) noexcept
{
	TripletBits<30, 11>(p, w, lim100, out);
}

#if VELANE_X86_KERNELS
__attribute__((target("avx2"))) void Avx2RgbBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100,
												 bool* out) noexcept
{
	Avx2Bits<3, false>(p, w, lim100, out, PlainRgbBits);
}

__attribute__((target("avx2"))) void Avx2BgrBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100,
												 bool* out) noexcept
{
	Avx2Bits<3, true>(p, w, lim100, out, PlainBgrBits);
}
#endif

void RgbBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100, bool* out) noexcept
{
	VELANE_AVX2_OR(Avx2RgbBits, PlainRgbBits)(p, w, lim100, out);
}

void BgrBits(const std::uint8_t* p, std::int32_t w, std::uint32_t lim100, bool* out) noexcept
{
	VELANE_AVX2_OR(Avx2BgrBits, PlainBgrBits)(p, w, lim100, out);
}

// Grey bytes below a limit of 0..256: one byte compare a pixel, which vectorises.
VELANE_PIXEL_KERNEL void GreyBits(const std::uint8_t* __restrict p, std::int32_t w, std::uint32_t lim,
								  bool* __restrict out) noexcept
{
	if (lim == 0 || lim > 255) {
		std::fill_n(out, w, lim != 0);
		return;
	}
	const auto below = static_cast<std::uint8_t>(lim);
	for (std::int32_t x = 0; x < w; ++x)
		out[x] = p[x] < below;
}

// The grey level, first * p[3x] + 59 p[3x + 1] + third * p[3x + 2] div 100, over Step-byte pixels
// (the fourth byte of four left out, as in QuadBits); the sum fits in 16 bits, where the division
// by a constant vectorises.
template <std::int32_t Step, std::uint32_t First, std::uint32_t Third>
[[gnu::always_inline]] inline void WeighedGrey(const std::uint8_t* __restrict p, std::int32_t w,
											   std::uint8_t* __restrict out) noexcept
{
	for (std::int32_t x = 0; x < w; ++x) {
		const auto s = static_cast<std::uint16_t>(First * p[Step * x] + 59u * p[Step * x + 1] + Third * p[Step * x + 2]);
		out[x] = static_cast<std::uint8_t>(s / 100u);
	}
}

VELANE_PIXEL_KERNEL void PlainRgbGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	WeighedGrey<3, 11, 30>(p, w, out);
}

VELANE_PIXEL_KERNEL void PlainBgrGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	WeighedGrey<3, 30, 11>(p, w, out);
}

VELANE_PIXEL_KERNEL void PlainQuadGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	WeighedGrey<4, 11, 30>(p, w, out);
}

#if VELANE_X86_KERNELS
// The sums narrowed to 16 bits (at most 25500) and divided by 100 as the high half of a product
// with 41944, shifted by 6: floor(s 41944 / 2^22) is s div 100 for every s up to 25500 (checked
// for each). 32 pixels a store, then 8, then the plain kernel.
__attribute__((target("avx2"), always_inline)) inline __m256i Hundredths(__m256i narrowed)
{
	return _mm256_srli_epi16(_mm256_mulhi_epu16(narrowed, _mm256_set1_epi16(static_cast<short>(41944))), 6);
}

template <std::int32_t Step, bool BlueFirst, class TPlain>
__attribute__((target("avx2"), always_inline)) inline void Avx2Grey(const std::uint8_t* p, std::int32_t w,
																	std::uint8_t* out, TPlain plain) noexcept
{
	const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
	std::int32_t x = 0;
	for (; x + 32 + Overread<Step> <= w; x += 32) {
		const __m256i low = Hundredths(_mm256_packus_epi32(QuadSums(EightPixels<Step, BlueFirst>(p, x)),
														   QuadSums(EightPixels<Step, BlueFirst>(p, x + 8))));
		const __m256i high = Hundredths(_mm256_packus_epi32(QuadSums(EightPixels<Step, BlueFirst>(p, x + 16)),
															QuadSums(EightPixels<Step, BlueFirst>(p, x + 24))));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
							_mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
	}
	for (; x + 8 + Overread<Step> <= w; x += 8) {
		const __m256i s = QuadSums(EightPixels<Step, BlueFirst>(p, x));
		const __m256i g = Hundredths(_mm256_castsi128_si256(
			_mm_packus_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1))));
		const __m128i low = _mm256_castsi256_si128(g);
		_mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, low));
	}
	plain(p + Step * static_cast<std::ptrdiff_t>(x), w - x, out + x);
}

__attribute__((target("avx2"))) void Avx2QuadGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	Avx2Grey<4, false>(p, w, out, PlainQuadGrey);
}

__attribute__((target("avx2"))) void Avx2RgbGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	Avx2Grey<3, false>(p, w, out, PlainRgbGrey);
}

__attribute__((target("avx2"))) void Avx2BgrGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	Avx2Grey<3, true>(p, w, out, PlainBgrGrey);
}
#endif

void RgbGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	VELANE_AVX2_OR(Avx2RgbGrey, PlainRgbGrey)(p, w, out);
}

void BgrGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	VELANE_AVX2_OR(Avx2BgrGrey, PlainBgrGrey)(p, w, out);
}

void QuadGrey(const std::uint8_t* p, std::int32_t w, std::uint8_t* out) noexcept
{
	VELANE_AVX2_OR(Avx2QuadGrey, PlainQuadGrey)(p, w, out);
}

// 100 times the grey level, exactly: the grey level is this sum div 100.
std::uint32_t WeightedSum(std::uint32_t c) noexcept
{
	return 30 * ((c >> 16) & 0xFFu) + 59 * ((c >> 8) & 0xFFu) + 11 * (c & 0xFFu);
}

} // namespace

std::int32_t BytesPerPixel(TPixelLayout layout) noexcept
{
	switch (layout) {
	case TPixelLayout::Colour32:
	case TPixelLayout::RGBA8:
		return 4;
	case TPixelLayout::Grey8:
		return 1;
	case TPixelLayout::RGB8:
	case TPixelLayout::BGR8:
		return 3;
	}
	return 4;
}

TPixelBuffer PixelsOf(const TPlaneInteger& colours) noexcept
{
	TPixelBuffer pixels;
	pixels.Data = colours.data();
	pixels.Width = colours.Width();
	pixels.Height = colours.Height();
	pixels.Layout = TPixelLayout::Colour32;
	return pixels;
}

void ColourRow(const TPixelBuffer& pixels, std::int32_t y, std::int32_t* out)
{
	if (!pixels.Data) {
		std::fill_n(out, std::max(pixels.Width, 0), 0);
		return;
	}
	const std::uint8_t* p = RowStart(pixels, y);
	for (std::int32_t x = 0; x < pixels.Width; ++x)
		out[x] = static_cast<std::int32_t>(ColourOf(pixels, p, x));
}

void GreyRow(const TPixelBuffer& pixels, std::int32_t y, std::int32_t* out)
{
	if (!pixels.Data) {
		std::fill_n(out, std::max(pixels.Width, 0), 0);
		return;
	}
	const std::uint8_t* p = RowStart(pixels, y);
	for (std::int32_t x = 0; x < pixels.Width; ++x)
		out[x] = static_cast<std::int32_t>(WeightedSum(ColourOf(pixels, p, x)) / 100);
}

void GreyByteRow(const TPixelBuffer& pixels, std::int32_t y, std::uint8_t* out)
{
	const std::int32_t w = std::max(pixels.Width, 0);
	if (!pixels.Data) {
		std::fill_n(out, w, std::uint8_t{0});
		return;
	}
	const std::uint8_t* p = RowStart(pixels, y);
	switch (pixels.Layout) {
	case TPixelLayout::Grey8:
		// (30 + 59 + 11) g div 100 is g.
		std::copy_n(p, w, out);
		return;
	case TPixelLayout::RGB8:
		RgbGrey(p, w, out);
		return;
	case TPixelLayout::BGR8:
		BgrGrey(p, w, out);
		return;
	case TPixelLayout::Colour32:
		if constexpr (std::endian::native == std::endian::little) {
			QuadGrey(p, w, out);
			return;
		}
		break;
	case TPixelLayout::RGBA8:
		if (Opaque(p, w)) {
			QuadGrey(p, w, out);
			return;
		}
		break;
	}
	for (std::int32_t x = 0; x < w; ++x)
		out[x] = static_cast<std::uint8_t>(WeightedSum(ColourOf(pixels, p, x)) / 100);
}

void BitRow(const TPixelBuffer& pixels, std::int32_t y, std::int32_t threshold, std::int32_t resolver, bool* out)
{
	const std::int32_t w = std::max(pixels.Width, 0);
	// grey + resolver < threshold, that is grey < limit; grey lies in 0..255, so a limit
	// clamped to 0..256 decides alike, and grey < limit is sum < 100 limit for the sum that
	// the grey level is the hundredth of: no division per pixel.
	const std::int64_t limit = std::clamp<std::int64_t>(std::int64_t{threshold} - resolver, 0, 256);
	if (!pixels.Data) {
		std::fill_n(out, w, 0 < limit);
		return;
	}
	const std::uint8_t* p = RowStart(pixels, y);
	const auto lim = static_cast<std::uint32_t>(limit);
	const std::uint32_t lim100 = 100 * lim;
	switch (pixels.Layout) {
	case TPixelLayout::Grey8:
		GreyBits(p, w, lim, out);
		break;
	case TPixelLayout::RGB8:
		RgbBits(p, w, lim100, out);
		break;
	case TPixelLayout::BGR8:
		BgrBits(p, w, lim100, out);
		break;
	case TPixelLayout::Colour32:
		if constexpr (std::endian::native == std::endian::little) {
			QuadBits(p, w, lim100, out);
			break;
		}
		for (std::int32_t x = 0; x < w; ++x) {
			const std::uint8_t* q = p + 4 * static_cast<std::ptrdiff_t>(x);
			std::uint32_t c;
			std::copy_n(q, 4, reinterpret_cast<std::uint8_t*>(&c));
			out[x] = WeightedSum(c) < lim100;
		}
		break;
	case TPixelLayout::RGBA8:
		if (Opaque(p, w)) {
			QuadBits(p, w, lim100, out);
			break;
		}
		for (std::int32_t x = 0; x < w; ++x)
			out[x] = WeightedSum(ColourOf(pixels, p, x)) < lim100;
		break;
	}
}

} // namespace velane

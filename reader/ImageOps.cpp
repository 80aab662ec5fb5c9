#include "reader/ImageOps.h"

#include "platform/Interruption.h"
#include "platform/Processor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if VELANE_X86_KERNELS
#include <immintrin.h>
#endif

namespace velane::reader {

namespace {

std::int32_t Pack(std::int32_t r, std::int32_t g, std::int32_t b) noexcept
{
	return r | (g << 8) | (b << 16);
}

} // namespace

TPlaneInteger ColourPlaneOf(const ImageView& image)
{
	const std::int32_t w = std::max(image.width, 0), h = std::max(image.height, 0);
	TPlaneInteger out(w, h);
	if (!image.data || w == 0 || h == 0)
		return out;
	const std::int32_t bpp = image.format == PixelFormat::Grey8 ? 1 : image.format == PixelFormat::RGBA8 ? 4 : 3;
	const std::ptrdiff_t stride = image.rowStride > 0 ? image.rowStride : static_cast<std::ptrdiff_t>(w) * bpp;
	for (std::int32_t y = 0; y < h; ++y) {
		InterruptionPoint("the colour plane");
		const std::uint8_t* src = image.data + stride * y;
		std::int32_t* dst = out.Row(y);
		switch (image.format) {
		case PixelFormat::Grey8:
			for (std::int32_t x = 0; x < w; ++x)
				dst[x] = Pack(src[x], src[x], src[x]);
			break;
		case PixelFormat::RGB8:
			for (std::int32_t x = 0; x < w; ++x)
				dst[x] = Pack(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
			break;
		case PixelFormat::RGBA8:
			// Alpha is composited on white, as image files are.
			for (std::int32_t x = 0; x < w; ++x) {
				const std::int32_t a = src[4 * x + 3];
				auto over = [a](std::int32_t v) { return (v * a + 255 * (255 - a) + 127) / 255; };
				dst[x] = Pack(over(src[4 * x]), over(src[4 * x + 1]), over(src[4 * x + 2]));
			}
			break;
		case PixelFormat::BGR8:
			for (std::int32_t x = 0; x < w; ++x)
				dst[x] = Pack(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
			break;
		}
	}
	return out;
}

TPlaneInteger ColourPlaneOf(const TBitmap& bitmap)
{
	const std::int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
	TPlaneInteger out(w, h);
	for (std::int32_t y = 0; y < h; ++y) {
		InterruptionPoint("the colour plane");
		const TColor* src = bitmap.ScanLine(y);
		std::int32_t* dst = out.Row(y);
		for (std::int32_t x = 0; x < w; ++x)
			dst[x] = static_cast<std::int32_t>(src[x] & 0xFFFFFF);
	}
	return out;
}

TPixelBuffer PixelsOf(const ImageView& image) noexcept
{
	TPixelBuffer pixels;
	pixels.Data = image.data;
	pixels.Width = std::max(image.width, 0);
	pixels.Height = std::max(image.height, 0);
	switch (image.format) {
	case PixelFormat::Grey8:
		pixels.Layout = TPixelLayout::Grey8;
		break;
	case PixelFormat::RGB8:
		pixels.Layout = TPixelLayout::RGB8;
		break;
	case PixelFormat::RGBA8:
		pixels.Layout = TPixelLayout::RGBA8;
		break;
	case PixelFormat::BGR8:
		pixels.Layout = TPixelLayout::BGR8;
		break;
	}
	pixels.RowStride = image.rowStride > 0 ? image.rowStride : 0;
	// ColourPlaneOf reads no pixel of an empty view.
	if (pixels.Width == 0 || pixels.Height == 0)
		pixels.Data = nullptr;
	return pixels;
}

TPixelBuffer PixelsOf(const TBitmap& bitmap) noexcept
{
	TPixelBuffer pixels;
	pixels.Data = bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0 ? bitmap.ScanLine(0) : nullptr;
	pixels.Width = bitmap.GetWidth();
	pixels.Height = bitmap.GetHeight();
	pixels.Layout = TPixelLayout::Colour32;
	return pixels;
}

TPlaneGrey GreyPlaneOf(const TPixelBuffer& pixels)
{
	TPlaneGrey out;
	out.SetSizeForOverwrite(std::max(pixels.Width, 0), std::max(pixels.Height, 0));
	for (std::int32_t y = 0; y < out.Height(); ++y) {
		InterruptionPoint("the grey plane");
		GreyByteRow(pixels, y, out.Row(y));
	}
	return out;
}

TPixelBuffer PixelsOf(const TPlaneGrey& grey) noexcept
{
	TPixelBuffer pixels;
	pixels.Data = grey.Empty() ? nullptr : grey.data();
	pixels.Width = grey.Width();
	pixels.Height = grey.Height();
	pixels.Layout = TPixelLayout::Grey8;
	return pixels;
}

TPlaneGrey InvertedGrey(const TPixelBuffer& pixels)
{
	TPlaneGrey out;
	out.SetSizeForOverwrite(std::max(pixels.Width, 0), std::max(pixels.Height, 0));
	std::vector<std::int32_t> row(static_cast<std::size_t>(out.Width()));
	for (std::int32_t y = 0; y < out.Height(); ++y) {
		InterruptionPoint("a copy of the image");
		ColourRow(pixels, y, row.data());
		std::uint8_t* dst = out.Row(y);
		for (std::int32_t x = 0; x < out.Width(); ++x)
			dst[x] = static_cast<std::uint8_t>(GreyOf((~row[x]) & 0xFFFFFF));
	}
	return out;
}

TPlaneGrey MirroredLeftRight(const TPlaneGrey& grey)
{
	const std::int32_t w = grey.Width(), h = grey.Height();
	TPlaneGrey out;
	out.SetSizeForOverwrite(w, h);
	for (std::int32_t y = 0; y < h; ++y) {
		InterruptionPoint("a copy of the image");
		std::reverse_copy(grey.Row(y), grey.Row(y) + w, out.Row(y));
	}
	return out;
}

TPlaneGrey Downscaled(const TPixelBuffer& pixels, std::int32_t factor)
{
	const std::int32_t w = pixels.Width / factor, h = pixels.Height / factor;
	TPlaneGrey out;
	out.SetSizeForOverwrite(w, h);
	const std::int32_t n = factor * factor;
	std::vector<std::int32_t> row(static_cast<std::size_t>(std::max(pixels.Width, 0)));
	std::vector<std::int32_t> r(static_cast<std::size_t>(w)), g(r.size()), b(r.size());
	for (std::int32_t y = 0; y < h; ++y) {
		InterruptionPoint("a copy of the image");
		std::fill(r.begin(), r.end(), 0);
		std::fill(g.begin(), g.end(), 0);
		std::fill(b.begin(), b.end(), 0);
		for (std::int32_t dy = 0; dy < factor; ++dy) {
			ColourRow(pixels, y * factor + dy, row.data());
			for (std::int32_t x = 0; x < w; ++x)
				for (std::int32_t dx = 0; dx < factor; ++dx) {
					const std::int32_t c = row[static_cast<std::size_t>(x * factor + dx)];
					r[x] += c & 0xFF;
					g[x] += (c >> 8) & 0xFF;
					b[x] += (c >> 16) & 0xFF;
				}
		}
		std::uint8_t* dst = out.Row(y);
		for (std::int32_t x = 0; x < w; ++x)
			dst[x] = static_cast<std::uint8_t>(GreyOf(Pack(r[x] / n, g[x] / n, b[x] / n)));
	}
	return out;
}

TUpscaledRows::TUpscaledRows(const TPixelBuffer& pixels, std::int32_t factor)
	: Pixels(pixels), Factor(factor), SourceWidth(std::max(pixels.Width, 0)), SourceHeight(std::max(pixels.Height, 0)),
	  Upper(static_cast<std::size_t>(SourceWidth)), Lower(Upper.size())
{
}

void TUpscaledRows::Row(std::int32_t y, std::uint8_t* dst)
{
	const std::int32_t sw = SourceWidth, sh = SourceHeight, w = Width();
	if (sw == 0 || sh == 0)
		return;
	const double fy = std::clamp((y + 0.5) / Factor - 0.5, 0.0, static_cast<double>(sh - 1));
	const std::int32_t y0 = static_cast<std::int32_t>(fy), y1 = std::min(y0 + 1, sh - 1);
	const double ty = fy - y0;
	// Neighbouring rows of the copy blend the same two rows of the pixels.
	if (y0 != UpperRow) {
		ColourRow(Pixels, y0, Upper.data());
		UpperRow = y0;
	}
	if (y1 != LowerRow) {
		ColourRow(Pixels, y1, Lower.data());
		LowerRow = y1;
	}
	const std::int32_t factor = Factor;
	for (std::int32_t x = 0; x < w; ++x) {
		const double fx = std::clamp((x + 0.5) / factor - 0.5, 0.0, static_cast<double>(sw - 1));
		const std::int32_t x0 = static_cast<std::int32_t>(fx), x1 = std::min(x0 + 1, sw - 1);
		const double tx = fx - x0;
		std::int32_t c = 0;
		for (int shift = 0; shift <= 16; shift += 8) {
			auto ch = [shift](const std::vector<std::int32_t>& row, std::int32_t xx) {
				return (row[static_cast<std::size_t>(xx)] >> shift) & 0xFF;
			};
			const double v = (ch(Upper, x0) * (1 - tx) + ch(Upper, x1) * tx) * (1 - ty) +
							 (ch(Lower, x0) * (1 - tx) + ch(Lower, x1) * tx) * ty;
			c |= static_cast<std::int32_t>(std::lround(v)) << shift;
		}
		dst[x] = static_cast<std::uint8_t>(GreyOf(c));
	}
}

TPlaneGrey Upscaled(const TPixelBuffer& pixels, std::int32_t factor)
{
	TUpscaledRows rows(pixels, factor);
	TPlaneGrey out;
	out.SetSizeForOverwrite(rows.Width(), rows.Height());
	for (std::int32_t y = 0; y < rows.Height(); ++y) {
		InterruptionPoint("a copy of the image");
		rows.Row(y, out.Row(y));
	}
	return out;
}

void PaddedRow(const TPlaneGrey& grey, std::int32_t margin, std::int32_t y, std::uint8_t* out)
{
	const std::int32_t w = grey.Width(), inside = y - margin;
	const std::size_t width = static_cast<std::size_t>(w) + 2 * static_cast<std::size_t>(margin);
	if (inside < 0 || inside >= grey.Height()) {
		std::fill(out, out + width, std::uint8_t{255});
		return;
	}
	std::fill(out, out + margin, std::uint8_t{255});
	std::copy(grey.Row(inside), grey.Row(inside) + w, out + margin);
	std::fill(out + margin + w, out + width, std::uint8_t{255});
}

TPlaneGrey Padded(const TPlaneGrey& grey, std::int32_t margin)
{
	TPlaneGrey out;
	out.SetSizeForOverwrite(grey.Width() + 2 * margin, grey.Height() + 2 * margin);
	for (std::int32_t y = 0; y < out.Height(); ++y) {
		InterruptionPoint("a copy of the image");
		PaddedRow(grey, margin, y, out.Row(y));
	}
	return out;
}

namespace {

// The row's pixels whose window is whole: dark where (grey + 4) * area < the window's sum. Sum is
// 32 bits where every window's sum and (255 + 4) * area fit in it (prefix sums may wrap: their
// differences are still exact), 64 bits otherwise.
template <class Sum>
[[gnu::always_inline]] inline void WholeWindows(const std::uint8_t* __restrict src, const Sum* __restrict prefix,
												std::int32_t x0, std::int32_t x1, std::int32_t radius, Sum area,
												std::uint8_t* __restrict dst) noexcept
{
	for (std::int32_t x = x0; x < x1; ++x)
		dst[x] = static_cast<Sum>(src[x] + 4) * area < static_cast<Sum>(prefix[x + radius + 1] - prefix[x - radius])
					 ? 0
					 : 255;
}

VELANE_PIXEL_KERNEL void WholeWindows32(const std::uint8_t* src, const std::uint32_t* prefix, std::int32_t x0,
										std::int32_t x1, std::int32_t radius, std::uint32_t area,
										std::uint8_t* dst) noexcept
{
	WholeWindows<std::uint32_t>(src, prefix, x0, x1, radius, area, dst);
}

VELANE_PIXEL_KERNEL void AddRow(std::uint32_t* __restrict column, const std::uint8_t* __restrict src,
								std::int32_t w) noexcept
{
	for (std::int32_t x = 0; x < w; ++x)
		column[x] += src[x];
}

VELANE_PIXEL_KERNEL void SubtractRow(std::uint32_t* __restrict column, const std::uint8_t* __restrict src,
									 std::int32_t w) noexcept
{
	for (std::int32_t x = 0; x < w; ++x)
		column[x] -= src[x];
}

// prefix[x + 1] = column[0] + ... + column[x] (prefix[0] stays 0), four at a time: the sums
// depend on each other, the loop's own work need not.
template <class Sum>
void PrefixSums(const std::uint32_t* __restrict column, std::int32_t w, Sum* __restrict prefix) noexcept
{
	Sum sum = 0;
	std::int32_t x = 0;
	for (; x + 4 <= w; x += 4) {
		prefix[x + 1] = sum = static_cast<Sum>(sum + column[x]);
		prefix[x + 2] = sum = static_cast<Sum>(sum + column[x + 1]);
		prefix[x + 3] = sum = static_cast<Sum>(sum + column[x + 2]);
		prefix[x + 4] = sum = static_cast<Sum>(sum + column[x + 3]);
	}
	for (; x < w; ++x)
		prefix[x + 1] = sum = static_cast<Sum>(sum + column[x]);
}

#if VELANE_X86_KERNELS
// Eight column sums a step: each brought up to date by the row that enters the window and the
// row that leaves it, then their prefix sums (within each half of the register, then across,
// then onto the sums of the steps before). The same sums as AddRow, SubtractRow and PrefixSums,
// modulo 2^32.
__attribute__((target("avx2"))) void RowSumsAvx2(std::uint32_t* __restrict column, const std::uint8_t* __restrict in,
												 const std::uint8_t* __restrict out, std::int32_t w,
												 std::uint32_t* __restrict prefix) noexcept
{
	__m256i carry = _mm256_setzero_si256();
	const __m256i last = _mm256_set1_epi32(7);
	std::int32_t x = 0;
	for (; x + 8 <= w; x += 8) {
		const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
		const __m256i s = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + x)));
		__m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + x));
		c = _mm256_sub_epi32(_mm256_add_epi32(c, a), s);
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(column + x), c);
		c = _mm256_add_epi32(c, _mm256_slli_si256(c, 4));
		c = _mm256_add_epi32(c, _mm256_slli_si256(c, 8));
		const __m256i top = _mm256_shuffle_epi32(c, 0xFF);
		c = _mm256_add_epi32(c, _mm256_permute2x128_si256(top, top, 0x08));
		c = _mm256_add_epi32(c, carry);
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(prefix + x + 1), c);
		carry = _mm256_permutevar8x32_epi32(c, last);
	}
	std::uint32_t sum = prefix[x];
	for (; x < w; ++x) {
		column[x] = column[x] + in[x] - out[x];
		prefix[x + 1] = sum = sum + column[x];
	}
}

// WholeWindowsAvx2's step: the 32 pixels from x.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void WholeStepAvx2(
	const std::uint8_t* __restrict src, const std::uint32_t* __restrict prefix, std::int32_t x, std::int32_t radius,
	__m256i times, std::uint8_t* __restrict dst) noexcept
{
	const __m256i four = _mm256_set1_epi32(4), light = _mm256_set1_epi8(-1);
	// packs interleave the halves of their registers: four bytes at a time back in pixel order.
	const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
	__m256i dark[4];
	for (int k = 0; k < 4; ++k) {
		const std::int32_t at = x + 8 * k;
		const __m256i g = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at)));
		const __m256i level = _mm256_mullo_epi32(_mm256_add_epi32(g, four), times);
		const __m256i total =
			_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + at + radius + 1)),
							 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + at - radius)));
		dark[k] = _mm256_cmpgt_epi32(total, level);
	}
	const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(dark[0], dark[1]), _mm256_packs_epi32(dark[2], dark[3]));
	_mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x),
						_mm256_xor_si256(_mm256_permutevar8x32_epi32(bytes, order), light));
}

// WholeWindows for 32 pixels a step, where (255 + 4) * area and every window's sum lie below
// 2^31 so that the comparison may be signed.
__attribute__((target("avx2"))) void WholeWindowsAvx2(const std::uint8_t* __restrict src,
													  const std::uint32_t* __restrict prefix, std::int32_t x0,
													  std::int32_t x1, std::int32_t radius, std::uint32_t area,
													  std::uint8_t* __restrict dst) noexcept
{
	const __m256i times = _mm256_set1_epi32(static_cast<std::int32_t>(area));
	std::int32_t x = x0;
	for (; x + 32 <= x1; x += 32)
		WholeStepAvx2(src, prefix, x, radius, times, dst);
	// The last few, where there are enough of them: one more step ending at x1, again over some
	// already done (the same bytes).
	if (x > x0 && x + 8 <= x1) {
		WholeStepAvx2(src, prefix, x1 - 32, radius, times, dst);
		x = x1;
	}
	WholeWindows<std::uint32_t>(src, prefix, x, x1, radius, area, dst);
}

// The pixels x0..x1 whose window the row clips at one side: [0, x + radius + 1) on the left (each
// within the row), [x - radius, w) on the right (each from 0 on), eight a step, with the
// comparison signed as in WholeWindowsAvx2. Returns where it stopped: fewer than eight are left.
__attribute__((target("avx2"))) std::int32_t ClippedWindowsAvx2(const std::uint8_t* __restrict src,
																 const std::uint32_t* __restrict prefix, std::int32_t x0,
																 std::int32_t x1, std::int32_t radius, std::int32_t w,
																 std::int32_t rows, bool left,
																 std::uint8_t* __restrict dst) noexcept
{
	const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), four = _mm256_set1_epi32(4);
	const __m256i height = _mm256_set1_epi32(rows), light = _mm256_set1_epi8(-1);
	// After the packs, pixels 0-3 are the first four bytes of the lower half, 4-7 of the upper.
	const __m256i order = _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1);
	const __m256i first = _mm256_set1_epi32(static_cast<std::int32_t>(prefix[0]));
	const __m256i all = _mm256_set1_epi32(static_cast<std::int32_t>(prefix[w]));
	std::int32_t x = x0;
	for (; x + 8 <= x1; x += 8) {
		const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
		__m256i width, total;
		if (left) {
			width = _mm256_add_epi32(xs, _mm256_set1_epi32(radius + 1));
			total = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + x + radius + 1)), first);
		} else {
			width = _mm256_sub_epi32(_mm256_set1_epi32(w + radius), xs);
			total = _mm256_sub_epi32(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prefix + x - radius)));
		}
		const __m256i g = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
		const __m256i level = _mm256_mullo_epi32(_mm256_add_epi32(g, four), _mm256_mullo_epi32(width, height));
		const __m256i dark = _mm256_cmpgt_epi32(total, level);
		const __m256i words = _mm256_packs_epi32(dark, dark);
		const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(words, words), order);
		_mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm256_castsi256_si128(_mm256_xor_si256(bytes, light)));
	}
	return x;
}
#endif

// Wide: the 32-bit sums with every window's sum and (255 + 4) * area below 2^31, eight and
// thirty-two pixels a step where the processor has the instructions.
template <class Sum>
void Binarise(const TPlaneGrey& grey, std::int32_t radius, TPlaneGrey& out, bool wide)
{
	const std::int32_t w = grey.Width(), h = grey.Height();
	// The window sums come from running column sums over the window's rows and, along
	// each row, their prefix sums: the sums of a summed-area table with a few rows of
	// memory instead of a table of the whole image.
	std::vector<std::uint32_t> column(static_cast<std::size_t>(w), 0);
	std::vector<Sum> prefix(static_cast<std::size_t>(w) + 1, 0);
#if VELANE_X86_KERNELS
	wide = wide && HasAvx2();
	// Stands for a row entering or leaving where none does.
	const std::vector<std::uint8_t> none(wide ? static_cast<std::size_t>(w) : 0, 0);
#else
	wide = false;
#endif
	std::int32_t top = 0, bottom = 0; // rows [top, bottom) are in the column sums
	for (std::int32_t y = 0; y < h; ++y) {
		InterruptionPoint("the local binarisation");
		const std::int32_t y0 = std::max(y - radius, 0), y1 = std::min(y + radius + 1, h);
#if VELANE_X86_KERNELS
		if constexpr (sizeof(Sum) == 4)
			if (wide) {
				// All but the last row in and out as before; those two with the prefix sums.
				for (; bottom + 1 < y1; ++bottom)
					AddRow(column.data(), grey.Row(bottom), w);
				for (; top + 1 < y0; ++top)
					SubtractRow(column.data(), grey.Row(top), w);
				const std::uint8_t* in = bottom < y1 ? grey.Row(bottom++) : none.data();
				const std::uint8_t* gone = top < y0 ? grey.Row(top++) : none.data();
				RowSumsAvx2(column.data(), in, gone, w, prefix.data());
			}
#endif
		if (!wide) {
			for (; bottom < y1; ++bottom)
				AddRow(column.data(), grey.Row(bottom), w);
			for (; top < y0; ++top)
				SubtractRow(column.data(), grey.Row(top), w);
			PrefixSums(column.data(), w, prefix.data());
		}
		const std::uint8_t* src = grey.Row(y);
		std::uint8_t* dst = out.Row(y);
		const std::int64_t rows = y1 - y0;
		// A pixel is dark when it lies a little below its neighbourhood's mean;
		// flat areas (paper, the inside of a module) stay light.
		auto at = [&](std::int32_t x, std::int32_t x0, std::int32_t x1) {
			const std::int64_t area = static_cast<std::int64_t>(x1 - x0) * rows;
			const auto total = static_cast<std::int64_t>(static_cast<Sum>(prefix[x1] - prefix[x0]));
			dst[x] = static_cast<std::int64_t>(src[x] + 4) * area < total ? 0 : 255;
		};
		// Away from the sides the window is whole: the same test without its clamps. Before them
		// the window begins at the left edge, after them it ends at the right one.
		const std::int32_t inner0 = std::min(radius, w), inner1 = std::max(inner0, w - radius - 1);
		std::int32_t x = 0;
		// Where the whole windows are wide enough, the clipped steps at either side run on into
		// them by up to seven pixels instead of leaving a few to one at a time: the whole
		// windows' pass, after them, writes those pixels again.
		bool rightDone = false;
#if VELANE_X86_KERNELS
		if constexpr (sizeof(Sum) == 4)
			if (wide) {
				// (Only where it leaves three or more: fewer cost less one at a time.)
				const std::int32_t leftEnd = (inner0 + 7) / 8 * 8;
				x = ClippedWindowsAvx2(src, prefix.data(), 0,
									   leftEnd <= inner1 && leftEnd <= w - radius && inner0 % 8 >= 3 ? leftEnd : std::min(inner0, std::max(w - radius, 0)), radius,
									   w, static_cast<std::int32_t>(rows), true, dst);
				const std::int32_t rightStart = w - (w - inner1 + 7) / 8 * 8;
				if (inner1 >= radius && (w - inner1) % 8 >= 3 && rightStart >= std::max(inner0, radius) &&
					rightStart >= x) {
					ClippedWindowsAvx2(src, prefix.data(), rightStart, w, radius, w, static_cast<std::int32_t>(rows),
									   false, dst);
					rightDone = true;
				}
			}
#endif
		for (; x < inner0; ++x)
			at(x, 0, std::min(x + radius + 1, w));
		const auto area = static_cast<Sum>(static_cast<std::int64_t>(2 * radius + 1) * rows);
		if constexpr (sizeof(Sum) == 4) {
#if VELANE_X86_KERNELS
			if (wide)
				WholeWindowsAvx2(src, prefix.data(), inner0, inner1, radius, area, dst);
			else
#endif
				WholeWindows32(src, prefix.data(), inner0, inner1, radius, area, dst);
		} else
			WholeWindows<Sum>(src, prefix.data(), inner0, inner1, radius, area, dst);
		x = rightDone ? w : inner1;
#if VELANE_X86_KERNELS
		if constexpr (sizeof(Sum) == 4)
			if (wide && !rightDone) {
				for (const std::int32_t from = std::min(std::max(inner1, radius), w); x < from; ++x)
					at(x, std::max(x - radius, 0), w);
				x = ClippedWindowsAvx2(src, prefix.data(), x, w, radius, w, static_cast<std::int32_t>(rows), false,
									   dst);
			}
#endif
		for (; x < w; ++x)
			at(x, std::max(x - radius, 0), w);
	}
}

} // namespace

TPlaneGrey AdaptiveBinarised(const TPlaneGrey& grey, std::int32_t radius)
{
	const std::int32_t w = grey.Width(), h = grey.Height();
	TPlaneGrey out;
	out.SetSizeForOverwrite(w, h);
	if (w == 0 || h == 0)
		return out;
	radius = std::max(radius, 1);
	// The largest window; 259 times it bounds both sides of the test.
	const std::int64_t side = 2 * static_cast<std::int64_t>(radius) + 1;
	const std::int64_t largest = std::min<std::int64_t>(side, w) * std::min<std::int64_t>(side, h);
	if (259 * largest <= std::int64_t{0xFFFFFFFF})
		Binarise<std::uint32_t>(grey, radius, out, 259 * largest <= std::int64_t{0x7FFFFFFF});
	else
		Binarise<std::uint64_t>(grey, radius, out, false);
	return out;
}

namespace {

// A pixel coordinate from a real one, clamped to the range a plane can have.
std::int32_t PixelIndex(double v) noexcept
{
	return std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -1.0, 2147483000.0)) : -1;
}

} // namespace

void PaintLight(TPlaneInteger& colours, const std::array<TPoint, 4>& corners, std::int32_t margin)
{
	// The quadrilateral in drawing order, grown outwards from its centre.
	const TPoint* order[4] = {&corners[0], &corners[1], &corners[3], &corners[2]};
	double cx = 0, cy = 0;
	for (auto* p : order) {
		cx += p->X / 4.0;
		cy += p->Y / 4.0;
	}
	double px[4], py[4];
	for (int i = 0; i < 4; ++i) {
		double dx = order[i]->X - cx, dy = order[i]->Y - cy;
		const double len = std::hypot(dx, dy);
		const double grow = len > 0 ? (len + margin * 1.5) / len : 1;
		px[i] = cx + dx * grow;
		py[i] = cy + dy * grow;
	}
	const double minY = std::min({py[0], py[1], py[2], py[3]}), maxY = std::max({py[0], py[1], py[2], py[3]});
	const std::int32_t y0 = std::max(0, PixelIndex(std::floor(minY)));
	const std::int32_t y1 = std::min(colours.Height() - 1, PixelIndex(std::ceil(maxY)));
	for (std::int32_t y = y0; y <= y1; ++y) {
		const double yc = y + 0.5;
		std::vector<double> xs;
		for (int i = 0; i < 4; ++i) {
			const int j = (i + 1) % 4;
			if ((py[i] <= yc && py[j] > yc) || (py[j] <= yc && py[i] > yc))
				xs.push_back(px[i] + (yc - py[i]) * (px[j] - px[i]) / (py[j] - py[i]));
		}
		std::sort(xs.begin(), xs.end());
		for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
			const std::int32_t xa = std::max(0, PixelIndex(std::floor(xs[k])));
			const std::int32_t xb = std::min(colours.Width() - 1, PixelIndex(std::ceil(xs[k + 1])));
			std::int32_t* row = colours.Row(y);
			for (std::int32_t x = xa; x <= xb; ++x)
				row[x] = 0xFFFFFF;
		}
	}
}

} // namespace velane::reader

// A host's pixel buffer as it lies in memory, read in place: the decode needs
// neither a copy of it nor a plane of colour values made from it.
#pragma once

#include "core/VelanerH.h"

#include <cstddef>
#include <cstdint>

// Byte kernels vectorise well only with byte shuffles and wide multiplies, which the x86-64
// baseline lacks: where the toolchain can pick a variant for the processor at load time, it does.
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
#if __has_attribute(target_clones) && !defined(__SANITIZE_ADDRESS__)
#define VELANE_PIXEL_KERNEL __attribute__((target_clones("avx2", "ssse3", "default")))
#endif
#endif
#ifndef VELANE_PIXEL_KERNEL
#define VELANE_PIXEL_KERNEL
#endif

namespace velane {

enum class TPixelLayout : std::uint8_t {
	// 32-bit colour values as the component reads a bitmap: red in bits 0-7, green 8-15, blue 16-23.
	Colour32,
	// One grey byte: the colour with that value in all three bytes.
	Grey8,
	// Red, green, blue bytes.
	RGB8,
	// Blue, green, red bytes.
	BGR8,
	// Red, green, blue, alpha bytes; composited on white.
	RGBA8,
};

struct TPixelBuffer {
	// Null reads as black pixels.
	const void* Data = nullptr;
	std::int32_t Width = 0;
	std::int32_t Height = 0;
	TPixelLayout Layout = TPixelLayout::Colour32;
	// Bytes from one row to the next; 0 or less: tightly packed.
	std::ptrdiff_t RowStride = 0;
};

// Bytes per pixel of a layout.
std::int32_t BytesPerPixel(TPixelLayout layout) noexcept;

// A view of a colour plane (row by row, as planes are stored) as a pixel buffer.
TPixelBuffer PixelsOf(const TPlaneInteger& colours) noexcept;

// The colour value of every pixel of row y, in the component's layout (bits 24-31 clear).
void ColourRow(const TPixelBuffer& pixels, std::int32_t y, std::int32_t* out);

// The grey level of every pixel of row y, as the component weighs a colour:
// (30 blue + 59 green + 11 red) div 100.
void GreyRow(const TPixelBuffer& pixels, std::int32_t y, std::int32_t* out);

// The same grey levels as bytes: what GreyRow gives, without the 32-bit copy.
void GreyByteRow(const TPixelBuffer& pixels, std::int32_t y, std::uint8_t* out);

// Row y binarised: out[x] = grey level + resolver < threshold, for every pixel of the row.
void BitRow(const TPixelBuffer& pixels, std::int32_t y, std::int32_t threshold, std::int32_t resolver, bool* out);

} // namespace velane

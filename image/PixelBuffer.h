// A host's pixel buffer as it lies in memory, read in place: the decode needs
// neither a copy of it nor a plane of colour values made from it.
#pragma once

#include "core/VelanerH.h"
#include "platform/Processor.h"

#include <cstddef>
#include <cstdint>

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

// What the image decoders share: the size checks made before anything large is
// allocated, and the conversion of samples to 8-bit colour.
#pragma once

#include "imageio/ImageFile.h"
#include "platform/Bitmap.h"
#include "platform/Interruption.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace velane {

// Raises EImageFile unless an image of width x height has pixels, stays within the
// pixel limit and fits a bitmap.
void CheckImageSize(const std::string& name, std::uint64_t width, std::uint64_t height,
					const TImageLoadOptions& options);

// A white bitmap of width x height; a failed allocation becomes EImageFile. Past the
// deadline of the decode, the time-limit failure instead.
TBitmap MakeBitmap(const std::string& name, std::int32_t width, std::int32_t height);
// The same, its pixels left undefined, for a loader that writes every one of them
// (and drops the bitmap when it cannot).
TBitmap MakeBitmapForOverwrite(const std::string& name, std::int32_t width, std::int32_t height);

// The cause of a failed file write, worded for the user ("permission denied", ...).
std::string ErrnoText(int error);

// Removes what a failed save left, unless it is not a plain file of its own.
void RemovePartialFile(const std::string& path) noexcept;

// The deadline of the calling thread's decode (if its host set one), asked once a
// row by the loaders' loops; the clock is read every few rows. The question never
// throws, so that it may be asked inside a C library's callback, whose error path
// then carries the answer out; Raise ends the load from C++ code.
class TLoadDeadline {
public:
	bool Passed() noexcept
	{
		const TInterruption* scope = TInterruption::Current();
		return scope != nullptr && (Rows++ & RowsPerClockRead) == 0 && scope->TimePassed();
	}
	void Check()
	{
		if (Passed())
			Raise();
	}
	// The time-limit failure, its stage "loading".
	[[noreturn]] static void Raise();

private:
	static constexpr std::uint32_t RowsPerClockRead = 7;
	std::uint32_t Rows = 0;
};

// Sample value of 0..maxValue (at most 65535) as 0..255, rounded to nearest;
// values above maxValue count as maxValue.
constexpr std::uint8_t ScaleSample(std::uint32_t value, std::uint32_t maxValue) noexcept
{
	if (value > maxValue)
		value = maxValue;
	return static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) * 255 + maxValue / 2) / maxValue);
}

// Sample value (of 0..valueMax) with opacity alpha (of 0..alphaMax) laid over
// white, as 0..255, rounded to nearest. Both maxima are 1 to 65535; values above
// them count as the maximum.
constexpr std::uint8_t CompositeOnWhite(std::uint32_t value, std::uint32_t valueMax, std::uint32_t alpha,
										std::uint32_t alphaMax) noexcept
{
	if (value > valueMax)
		value = valueMax;
	if (alpha > alphaMax)
		alpha = alphaMax;
	// value / valueMax * alpha / alphaMax + (1 - alpha / alphaMax), on a common denominator.
	const std::uint64_t whole = static_cast<std::uint64_t>(valueMax) * alphaMax;
	const std::uint64_t mixed =
		static_cast<std::uint64_t>(value) * alpha + static_cast<std::uint64_t>(valueMax) * (alphaMax - alpha);
	return static_cast<std::uint8_t>((mixed * 255 + whole / 2) / whole);
}

// CompositeOnWhite(value, 255, alpha, 255) for value and alpha of at most 255, in
// the few 32-bit steps a row loop runs fast: the rounded quotient by 255 * 255 of
// 255 * mixed is that by 255 of mixed, and t / 255 = (t + 1 + t / 256) / 256 for
// t below 65536.
constexpr std::uint8_t CompositeOnWhite8(std::uint32_t value, std::uint32_t alpha) noexcept
{
	const std::uint32_t t = value * alpha + 255 * (255 - alpha) + 127;
	return static_cast<std::uint8_t>((t + 1 + (t >> 8)) >> 8);
}

// ScaleSample(value, 65535) for value of at most 65535, likewise: y / 65535 =
// (y + 1 + y / 65536) / 65536 for y below 2^24.
constexpr std::uint8_t ScaleSample16(std::uint32_t value) noexcept
{
	const std::uint32_t y = value * 255 + 65535 / 2;
	return static_cast<std::uint8_t>((y + 1 + (y >> 16)) >> 16);
}

// A row of width pixels of three 8-bit samples (red, green, blue) into colours.
inline void PackRgbRow(const std::uint8_t* in, TColor* out, std::uint32_t width) noexcept
{
	std::uint32_t x = 0;
	if constexpr (std::endian::native == std::endian::little) {
		// Four bytes at a time hold a pixel's three in the bitmap's order; the last
		// pixel's fourth byte would lie past the row.
		for (; x + 1 < width; ++x, in += 3) {
			std::uint32_t pixel;
			std::memcpy(&pixel, in, sizeof pixel);
			out[x] = pixel & 0xFFFFFF;
		}
	}
	for (; x < width; ++x, in += 3)
		out[x] = RGB(in[0], in[1], in[2]);
}

} // namespace velane

// The bitmap: width, height and one colour per pixel, laid out as the canvas
// gives it: red in bits 0-7, green in bits 8-15, blue in bits 16-23.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace velane {

using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
{
	return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// Leaves new elements uninitialised where a value-initialising container would
// zero them: for storage that is written in full before it is read.
template <typename T>
class TUninitialisedAllocator : public std::allocator<T> {
public:
	template <typename U>
	struct rebind {
		using other = TUninitialisedAllocator<U>;
	};
	TUninitialisedAllocator() noexcept = default;
	template <typename U>
	TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept
	{
	}
	template <typename U>
	void construct(U* place) noexcept
	{
		::new (static_cast<void*>(place)) U;
	}
	template <typename U, typename... Args>
	void construct(U* place, Args&&... args)
	{
		::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
	}
};

class TBitmap {
public:
	TBitmap() = default;
	TBitmap(std::int32_t width, std::int32_t height) { SetSize(width, height); }

	// Resizes to width x height (negative sizes count as 0); every pixel becomes white.
	void SetSize(std::int32_t width, std::int32_t height);
	// Resizes as SetSize does but leaves the pixels undefined: for a loader that
	// writes every one of them before the bitmap is used.
	void SetSizeForOverwrite(std::int32_t width, std::int32_t height);

	std::int32_t GetWidth() const noexcept { return Width; }
	std::int32_t GetHeight() const noexcept { return Height; }

	// The canvas pixel at (x, y); black outside the bitmap.
	TColor GetPixel(std::int32_t x, std::int32_t y) const noexcept;
	void SetPixel(std::int32_t x, std::int32_t y, TColor color) noexcept;

	// Row y as Width contiguous colours.
	const TColor* ScanLine(std::int32_t y) const noexcept
	{
		return Pixels.data() + static_cast<std::size_t>(y) * Width;
	}
	TColor* ScanLine(std::int32_t y) noexcept { return Pixels.data() + static_cast<std::size_t>(y) * Width; }

private:
	std::int32_t Width = 0;
	std::int32_t Height = 0;
	std::vector<TColor, TUninitialisedAllocator<TColor>> Pixels;
};

} // namespace velane

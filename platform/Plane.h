// Two-dimensional planes indexed [x][y] (column, then row), stored contiguously
// row by row so that a scan along a row walks memory in order. Copies share the
// storage; SetSize gives the plane fresh storage, so a plane handed out earlier
// is never modified by a later SetSize.
#pragma once

#include "platform/Exceptions.h"
#include "platform/SharedArray.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velane {

template <class T>
class TPlane {
public:
	class Column {
	public:
		Column(T* base, std::int32_t stride) noexcept : Base(base), Stride(stride) {}
		T& operator[](std::int32_t y) const noexcept { return Base[static_cast<std::ptrdiff_t>(y) * Stride]; }

	private:
		T* Base;
		std::int32_t Stride;
	};

	TPlane() = default;
	TPlane(std::int32_t width, std::int32_t height) { SetSize(width, height); }

	// Fresh storage of width x height value-initialised elements.
	void SetSize(std::int32_t width, std::int32_t height)
	{
		if (width < 0 || height < 0)
			throw EListError("Negative plane size");
		const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
		Data = n ? MakeSharedArray<T>(n) : nullptr;
		W = width;
		H = height;
	}

	// Fresh storage of width x height elements left unset, for a caller that writes every one of them
	// before it reads any: a large plane is then not cleared first.
	void SetSizeForOverwrite(std::int32_t width, std::int32_t height)
	{
		if (width < 0 || height < 0)
			throw EListError("Negative plane size");
		const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
		Data = n ? MakeSharedArrayForOverwrite<T>(n) : nullptr;
		W = width;
		H = height;
	}

	std::int32_t Width() const noexcept { return W; }
	std::int32_t Height() const noexcept { return H; }
	bool Empty() const noexcept { return W == 0 || H == 0; }

	Column operator[](std::int32_t x) const noexcept { return Column(Data.get() + x, W); }

	T& At(std::int32_t x, std::int32_t y) const noexcept
	{
		return Data[static_cast<std::size_t>(y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x)];
	}
	bool Contains(std::int32_t x, std::int32_t y) const noexcept { return x >= 0 && y >= 0 && x < W && y < H; }

	// Row y as a contiguous run of Width() elements.
	T* Row(std::int32_t y) const noexcept { return Data.get() + static_cast<std::ptrdiff_t>(y) * W; }
	T* data() const noexcept { return Data.get(); }

	bool SharesWith(const TPlane& other) const noexcept { return Data == other.Data; }

private:
	std::shared_ptr<T[]> Data;
	std::int32_t W = 0;
	std::int32_t H = 0;
};

} // namespace velane

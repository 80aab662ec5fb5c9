// Two-dimensional planes indexed [x][y] (column, then row), stored contiguously
// row by row so that a scan along a row walks memory in order. Copies share the
// storage; SetSize gives the plane fresh storage, so a plane handed out earlier
// is never modified by a later SetSize.
#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace velane {

template <class T>
class TPlane {
public:
	class Column {
	public:
		Column(T* base, std::int32_t stride) noexcept : Base(base), Stride(stride) {}
		T& operator[](std::int32_t y) const noexcept
		{
			return Base[static_cast<std::ptrdiff_t>(y) * Stride];
		}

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
		Data = Allocate(n, false);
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
		Data = Allocate(n, true);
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
	// Storage of n elements, value-initialised unless the caller overwrites them all and T
	// needs no construction. Written in C++17, so that hosts on C++17 can include it.
	static std::shared_ptr<T[]> Allocate(std::size_t n, bool forOverwrite)
	{
		if (n == 0)
			return nullptr;
		if constexpr (std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>) {
			if (forOverwrite) {
				T* raw = std::allocator<T>().allocate(n);
				// The deleter also runs when the shared_ptr cannot be made.
				return std::shared_ptr<T[]>(raw, [n](T* p) { std::allocator<T>().deallocate(p, n); });
			}
		}
		return std::shared_ptr<T[]>(std::make_unique<T[]>(n));
	}

	std::shared_ptr<T[]> Data;
	std::int32_t W = 0;
	std::int32_t H = 0;
};

} // namespace velane

// Dynamic arrays with shared ownership: copying one shares its storage, as the
// runtime's reference-counted arrays do, and storage is released with the last
// holder. SetLength gives the array fresh storage of its own (keeping the old
// values that fit), so a holder that shared the old storage never sees it change.
#pragma once

#include "platform/Exceptions.h"
#include "platform/SharedArray.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace velane {

template <class T>
class TDynArray {
public:
	TDynArray() = default;
	explicit TDynArray(std::int32_t length) { SetLength(length); }
	TDynArray(std::initializer_list<T> values)
	{
		SetLength(static_cast<std::int32_t>(values.size()));
		std::copy(values.begin(), values.end(), Data.get());
	}

	std::int32_t Length() const noexcept { return Size; }
	bool Empty() const noexcept { return Size == 0; }

	void SetLength(std::int32_t length)
	{
		if (length < 0)
			throw EListError("Negative array length");
		std::shared_ptr<T[]> fresh;
		if (length > 0) {
			fresh = MakeSharedArray<T>(static_cast<std::size_t>(length));
			std::copy_n(Data.get(), std::min(length, Size), fresh.get());
		}
		Data = std::move(fresh);
		Size = length;
	}

	// Appends one element; the array gets storage of its own, like SetLength.
	void Append(const T& value)
	{
		SetLength(Size + 1);
		Data[static_cast<std::size_t>(Size - 1)] = value;
	}

	T& operator[](std::int32_t i) const noexcept { return Data[static_cast<std::size_t>(i)]; }

	// Bounds-checked access.
	T& At(std::int32_t i) const
	{
		if (i < 0 || i >= Size)
			throw EListError("Array index out of bounds (" + std::to_string(i) + ")");
		return Data[static_cast<std::size_t>(i)];
	}

	T* data() const noexcept { return Data.get(); }
	T* begin() const noexcept { return Data.get(); }
	T* end() const noexcept { return Data.get() + Size; }

	// True when both hold the same storage.
	bool SharesWith(const TDynArray& other) const noexcept { return Data == other.Data; }

private:
	std::shared_ptr<T[]> Data;
	std::int32_t Size = 0;
};

using TIntegers = TDynArray<std::int32_t>;
using TBooleans = TDynArray<bool>;

} // namespace velane

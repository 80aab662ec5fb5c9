// The general list: records held by value, in insertion order, with indexed
// access that rejects an index outside the list, and a sort by an order
// function (negative: a before b, positive: a after b). The sort is stable, so
// records that the order function calls equal keep their order.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Interruption.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace velane {

template <class T>
class TList {
public:
	using TCompare = int (*)(const T& a, const T& b);

	void Add(const T& item)
	{
		if (Items.size() == Items.capacity())
			ChargeGrowth(Items.capacity() * sizeof(T), std::max<std::size_t>(2 * Items.capacity(), 1) * sizeof(T),
						 "the candidate lists");
		Items.push_back(item);
	}
	std::int32_t Count() const noexcept { return static_cast<std::int32_t>(Items.size()); }
	void Clear() noexcept { Items.clear(); }
	void Reserve(std::int32_t n)
	{
		ChargeGrowth(Items.capacity() * sizeof(T), static_cast<std::size_t>(std::max(n, 0)) * sizeof(T),
					 "the candidate lists");
		Items.reserve(static_cast<std::size_t>(n));
	}

	const T& Get(std::int32_t index) const { return Items[Checked(index)]; }
	T& Get(std::int32_t index) { return Items[Checked(index)]; }
	void Put(std::int32_t index, const T& item) { Items[Checked(index)] = item; }

	void Sort(TCompare compare)
	{
		std::stable_sort(Items.begin(), Items.end(), [compare](const T& a, const T& b) { return compare(a, b) < 0; });
	}

	// Unchecked access for loops that stay within Count().
	const T& operator[](std::int32_t index) const noexcept { return Items[static_cast<std::size_t>(index)]; }
	T& operator[](std::int32_t index) noexcept { return Items[static_cast<std::size_t>(index)]; }

	auto begin() const noexcept { return Items.begin(); }
	auto end() const noexcept { return Items.end(); }

private:
	std::size_t Checked(std::int32_t index) const
	{
		if (index < 0 || index >= Count())
			throw EListError("List index out of bounds (" + std::to_string(index) + ")");
		return static_cast<std::size_t>(index);
	}

	std::vector<T> Items;
};

} // namespace velane

// An ordered list of run lines: the hits of the finder scans, the members of a
// cluster while it is gathered, and the cluster representatives sorted by size.
#pragma once

#include "core/VelanerH.h"
#include "platform/List.h"

#include <cstdint>

namespace velane {

class TLines {
public:
	TLines() = default;

	void Clear() noexcept { List.Clear(); }
	void add(const TLine& line) { List.Add(line); }
	std::int32_t GetCount() const noexcept { return List.Count(); }
	// A copy of the line at index; an index outside the list raises EListError.
	TLine GetLine(std::int32_t index) const { return List.Get(index); }
	void SetLine(std::int32_t index, const TLine& line) { List.Put(index, line); }
	// Marks the line at index as taken (or free) without copying it out and back.
	void SetAvailable(std::int32_t index, bool available) { List.Get(index).Available = available; }
	// Largest Count first; lines of equal Count keep their order.
	void Sort();

	// Unchecked read access for loops that stay within GetCount().
	const TLine& operator[](std::int32_t index) const noexcept { return List[index]; }
	void Reserve(std::int32_t n) { List.Reserve(n); }

	static int CompareLineCount(const TLine& a, const TLine& b) noexcept;

private:
	TList<TLine> List;
};

} // namespace velane

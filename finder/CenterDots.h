// Clusters the run lines of the finder scans into centre dots: each bundle of
// horizontal lines is gathered by a vertical line that crosses it (and the
// other way round), the middle line of a bundle represents it, and every
// crossing of a horizontal and a vertical representative is a dot weighted by
// the sizes of both bundles. The three heaviest dots are the finder centres.
#pragma once

#include "core/VelanerH.h"
#include "finder/Lines.h"
#include "platform/List.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace velane {

class TCenterDots {
public:
	TCenterDots() = default;

	void Clear() noexcept;
	// Clusters H and V into dots and picks the three heaviest; clears Available of every line taken into a cluster.
	void Collect(TLines& H, TLines& V);
	void HorizonNeighbor(TLines& H, const TLines& V);
	void VerticalNeighbor(const TLines& H, TLines& V);

	static bool isCross(const TLine& h, const TLine& v) noexcept;
	static TCenterDot CrossLineCenter(const TLine& h, const TLine& v) noexcept;
	// Euclidean distance truncated to an integer.
	static std::int32_t LineLength(const TPoint& a, const TPoint& b) noexcept;
	// The largest r with r * r <= n; 0 for a negative n.
	static std::int32_t sqroot(std::int32_t n) noexcept;

	// Centres 0, 1, 2 become the heaviest, second and third heaviest dot; with fewer than three dots they stay.
	void Sort();
	void Add(const TCenterDot& dot) { DotList.Add(dot); }
	std::int32_t GetCount() const noexcept { return DotList.Count(); }
	// Centre 0 to 2 of the last successful Sort; (0, 0) for any other index.
	TPoint GetCenters(std::int32_t index) const noexcept;

	TCenterDot GetDot(std::int32_t index) const { return DotList.Get(index); }
	const TLines& GetHorizonGroups() const noexcept { return HorizonGroups; }
	const TLines& GetVerticalGroups() const noexcept { return VerticalGroups; }

private:
	TList<TCenterDot> DotList;
	TLines HorizonGroups;
	TLines VerticalGroups;
	std::array<TPoint, 3> Centers{};
	// Reused by every clustering pass, so gathering a group allocates nothing once it has grown.
	TLines Group;
	// Indexes of the clustering pass: the first line of each row (or column) of a scan's lines,
	// the vertical representatives by column, and those that cross one horizontal representative.
	std::vector<std::pair<std::int32_t, std::int32_t>> Rows;
	std::vector<std::pair<std::int32_t, std::int32_t>> ByColumn;
	std::vector<std::int32_t> Crossing;
};

} // namespace velane

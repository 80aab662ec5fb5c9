#include "finder/CenterDots.h"

#include "platform/Interruption.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace velane {

namespace {

// Lines straight from a scan come ordered by their row (horizontal) or column (vertical). For such a
// list, the lines that can cross a given line of the other direction form one contiguous index range,
// so clustering only has to walk that range; the members it finds, and their order, are the same as
// with a walk over the whole list.
template <class Key>
bool OrderedBy(const TLines& lines, Key key) noexcept
{
	for (std::int32_t i = 1; i < lines.GetCount(); ++i)
		if (key(lines[i]) < key(lines[i - 1]))
			return false;
	return true;
}

// The first index whose key is greater than value, in a list ordered by key.
template <class Key>
std::int32_t FirstAbove(const TLines& lines, std::int64_t value, Key key) noexcept
{
	std::int32_t lo = 0;
	std::int32_t hi = lines.GetCount();
	while (lo < hi) {
		const std::int32_t mid = lo + (hi - lo) / 2;
		if (key(lines[mid]) <= value)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo;
}

std::int32_t RowOf(const TLine& line) noexcept
{
	return line.StartPoint.Y;
}

std::int32_t ColumnOf(const TLine& line) noexcept
{
	return line.StartPoint.X;
}

// Gathers into group every available line of lines[first, last) that crosses, in index order, and takes
// it; a group that is not empty adds its middle member, counting the group, to groups.
template <class Cross>
void Gather(TLines& lines, std::int32_t first, std::int32_t last, Cross crosses, TLines& group, TLines& groups)
{
	group.Clear();
	for (std::int32_t j = first; j < last; ++j) {
		const TLine& line = lines[j];
		if (line.Available && crosses(line)) {
			group.add(line);
			lines.SetAvailable(j, false);
		}
	}
	if (group.GetCount() > 0) {
		TLine middle = group.GetLine(group.GetCount() / 2);
		middle.Count = group.GetCount();
		groups.add(middle);
	}
}

// The lines of a range are walked one by one while the rows (columns) that the crossing line
// spans hold a few each on average; rows of many lines are looked up row by row.
constexpr std::int64_t LinesPerRowToWalk = 16;

// Lines straight from a scan are also ordered within each row (column): the hits of one row end at
// ever later dark runs, so both their start and their end grow with the index. Then the lines of a
// row that cross a given position form one contiguous range too, found by bisection.
template <class Major, class Minor>
bool ScanOrdered(const TLines& lines, Major major, Minor start, Minor end) noexcept
{
	for (std::int32_t i = 1; i < lines.GetCount(); ++i) {
		const TLine& a = lines[i - 1];
		const TLine& b = lines[i];
		if (major(b) < major(a))
			return false;
		if (major(b) == major(a) && (start(b) < start(a) || end(b) < end(a)))
			return false;
	}
	return true;
}

// The first index of each row (column) of a scan-ordered list, with the row, and the list's end.
template <class Major>
void IndexRows(const TLines& lines, Major major, std::vector<std::pair<std::int32_t, std::int32_t>>& rows)
{
	rows.clear();
	for (std::int32_t i = 0; i < lines.GetCount(); ++i)
		if (i == 0 || major(lines[i]) != major(lines[i - 1]))
			rows.emplace_back(major(lines[i]), i);
	rows.emplace_back(std::numeric_limits<std::int32_t>::max(), lines.GetCount());
}

// Gathers, as Gather does over the whole list, the available lines of a scan-ordered list that cross
// the line of the other direction lying at position `at` (its column for a horizontal list) and
// reaching from `from` to `to` (its rows), both ends excluded.
template <class Start, class End>
void GatherIndexed(TLines& lines, const std::vector<std::pair<std::int32_t, std::int32_t>>& rows, std::int32_t at,
				   std::int64_t from, std::int64_t to, Start start, End end, TLines& group, TLines& groups)
{
	group.Clear();
	// The first row above `from`.
	auto r = std::upper_bound(
		rows.begin(), rows.end() - 1, from,
		[](std::int64_t value, const std::pair<std::int32_t, std::int32_t>& row) { return value < row.first; });
	for (; r != rows.end() - 1 && r->first < to; ++r) {
		std::int32_t lo = r->second;
		std::int32_t hi = (r + 1)->second;
		// The first line of the row that ends beyond `at`; the crossing ones follow while they start before it.
		// A row of a few lines is walked, a longer one bisected.
		while (hi - lo > 8) {
			const std::int32_t mid = lo + (hi - lo) / 2;
			if (end(lines[mid]) <= at)
				lo = mid + 1;
			else
				hi = mid;
		}
		while (lo < hi && end(lines[lo]) <= at)
			++lo;
		for (std::int32_t j = lo; j < (r + 1)->second && start(lines[j]) < at; ++j) {
			if (lines[j].Available) {
				group.add(lines[j]);
				lines.SetAvailable(j, false);
			}
		}
	}
	if (group.GetCount() > 0) {
		TLine middle = group.GetLine(group.GetCount() / 2);
		middle.Count = group.GetCount();
		groups.add(middle);
	}
}

std::int32_t StartXOf(const TLine& line) noexcept
{
	return line.StartPoint.X;
}

std::int32_t EndXOf(const TLine& line) noexcept
{
	return line.EndPoint.X;
}

std::int32_t StartYOf(const TLine& line) noexcept
{
	return line.StartPoint.Y;
}

std::int32_t EndYOf(const TLine& line) noexcept
{
	return line.EndPoint.Y;
}

std::uint64_t IntegerSqrt(std::uint64_t n) noexcept
{
	auto r = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(n)));
	// The floating estimate may be one off either way; settle it exactly.
	while (r > 0 && (r > 0xFFFFFFFFu || r * r > n))
		--r;
	while (r < 0xFFFFFFFFu && (r + 1) * (r + 1) <= n)
		++r;
	return r;
}

} // namespace

void TCenterDots::Clear() noexcept
{
	DotList.Clear();
	HorizonGroups.Clear();
	VerticalGroups.Clear();
}

void TCenterDots::Collect(TLines& H, TLines& V)
{
	Clear();
	HorizonNeighbor(H, V);
	VerticalNeighbor(H, V);
	// Every horizontal representative against every vertical one, in list order both: the vertical
	// ones are looked up by their column, and those that cross are taken in list order.
	ByColumn.clear();
	for (std::int32_t j = 0; j < VerticalGroups.GetCount(); ++j)
		ByColumn.emplace_back(VerticalGroups[j].StartPoint.X, j);
	std::sort(ByColumn.begin(), ByColumn.end());
	for (std::int32_t i = 0; i < HorizonGroups.GetCount(); ++i) {
		InterruptionPoint("clustering");
		const TLine& h = HorizonGroups[i];
		Crossing.clear();
		auto j = std::upper_bound(
			ByColumn.begin(), ByColumn.end(),
			std::pair<std::int32_t, std::int32_t>{h.StartPoint.X, std::numeric_limits<std::int32_t>::max()});
		for (; j != ByColumn.end() && j->first < h.EndPoint.X; ++j)
			if (isCross(h, VerticalGroups[j->second]))
				Crossing.push_back(j->second);
		std::sort(Crossing.begin(), Crossing.end());
		for (std::int32_t k : Crossing) {
			const TLine& v = VerticalGroups[k];
			TCenterDot dot = CrossLineCenter(h, v);
			dot.Weight = h.Count + v.Count;
			Add(dot);
		}
	}
	Sort();
}

void TCenterDots::HorizonNeighbor(TLines& H, const TLines& V)
{
	if (ScanOrdered(H, RowOf, StartXOf, EndXOf)) {
		IndexRows(H, RowOf, Rows);
		for (std::int32_t i = 0; i < V.GetCount(); ++i) {
			InterruptionPoint("clustering");
			const TLine& v = V[i];
			const std::int32_t first = FirstAbove(H, v.StartPoint.Y, RowOf);
			const std::int32_t last = std::max(first, FirstAbove(H, std::int64_t{v.EndPoint.Y} - 1, RowOf));
			if (last - first <= LinesPerRowToWalk * (std::int64_t{v.EndPoint.Y} - v.StartPoint.Y))
				Gather(
					H, first, last, [&v](const TLine& h) { return isCross(h, v); }, Group, HorizonGroups);
			else
				GatherIndexed(H, Rows, v.StartPoint.X, v.StartPoint.Y, v.EndPoint.Y, StartXOf, EndXOf, Group,
							  HorizonGroups);
		}
		HorizonGroups.Sort();
		return;
	}
	const bool byRow = OrderedBy(H, RowOf);
	for (std::int32_t i = 0; i < V.GetCount(); ++i) {
		InterruptionPoint("clustering");
		const TLine& v = V[i];
		std::int32_t first = 0;
		std::int32_t last = H.GetCount();
		if (byRow) {
			first = FirstAbove(H, v.StartPoint.Y, RowOf);
			last = std::max(first, FirstAbove(H, std::int64_t{v.EndPoint.Y} - 1, RowOf));
		}
		Gather(
			H, first, last, [&v](const TLine& h) { return isCross(h, v); }, Group, HorizonGroups);
	}
	HorizonGroups.Sort();
}

void TCenterDots::VerticalNeighbor(const TLines& H, TLines& V)
{
	if (ScanOrdered(V, ColumnOf, StartYOf, EndYOf)) {
		IndexRows(V, ColumnOf, Rows);
		for (std::int32_t i = 0; i < H.GetCount(); ++i) {
			InterruptionPoint("clustering");
			const TLine& h = H[i];
			const std::int32_t first = FirstAbove(V, h.StartPoint.X, ColumnOf);
			const std::int32_t last = std::max(first, FirstAbove(V, std::int64_t{h.EndPoint.X} - 1, ColumnOf));
			if (last - first <= LinesPerRowToWalk * (std::int64_t{h.EndPoint.X} - h.StartPoint.X))
				Gather(
					V, first, last, [&h](const TLine& v) { return isCross(h, v); }, Group, VerticalGroups);
			else
				GatherIndexed(V, Rows, h.StartPoint.Y, h.StartPoint.X, h.EndPoint.X, StartYOf, EndYOf, Group,
							  VerticalGroups);
		}
		VerticalGroups.Sort();
		return;
	}
	const bool byColumn = OrderedBy(V, ColumnOf);
	for (std::int32_t i = 0; i < H.GetCount(); ++i) {
		InterruptionPoint("clustering");
		const TLine& h = H[i];
		std::int32_t first = 0;
		std::int32_t last = V.GetCount();
		if (byColumn) {
			first = FirstAbove(V, h.StartPoint.X, ColumnOf);
			last = std::max(first, FirstAbove(V, std::int64_t{h.EndPoint.X} - 1, ColumnOf));
		}
		Gather(
			V, first, last, [&h](const TLine& v) { return isCross(h, v); }, Group, VerticalGroups);
	}
	VerticalGroups.Sort();
}

bool TCenterDots::isCross(const TLine& h, const TLine& v) noexcept
{
	return h.StartPoint.X < v.StartPoint.X && v.StartPoint.X < h.EndPoint.X && v.StartPoint.Y < h.StartPoint.Y &&
		   h.StartPoint.Y < v.EndPoint.Y;
}

TCenterDot TCenterDots::CrossLineCenter(const TLine& h, const TLine& v) noexcept
{
	TCenterDot dot;
	dot.Center = Point(v.StartPoint.X, h.StartPoint.Y);
	return dot;
}

std::int32_t TCenterDots::LineLength(const TPoint& a, const TPoint& b) noexcept
{
	const auto dx = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(b.X) - a.X));
	const auto dy = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(b.Y) - a.Y));
	// Each square fits 64 unsigned bits; their sum saturates rather than wraps.
	const std::uint64_t dx2 = dx * dx;
	const std::uint64_t dy2 = dy * dy;
	const std::uint64_t sum =
		dx2 > std::numeric_limits<std::uint64_t>::max() - dy2 ? std::numeric_limits<std::uint64_t>::max() : dx2 + dy2;
	const std::uint64_t r = IntegerSqrt(sum);
	return r > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
			   ? std::numeric_limits<std::int32_t>::max()
			   : static_cast<std::int32_t>(r);
}

std::int32_t TCenterDots::sqroot(std::int32_t n) noexcept
{
	if (n <= 0)
		return 0;
	return static_cast<std::int32_t>(IntegerSqrt(static_cast<std::uint64_t>(n)));
}

void TCenterDots::Sort()
{
	const std::int32_t n = DotList.Count();
	if (n < 3)
		return;
	std::array<std::int32_t, 3> chosen{-1, -1, -1};
	for (std::int32_t k = 0; k < 3; ++k) {
		std::int32_t best = 0;
		for (std::int32_t i = 0; i < n; ++i) {
			if (i == chosen[0] || i == chosen[1])
				continue;
			if (DotList[i].Weight > best) {
				best = DotList[i].Weight;
				chosen[static_cast<std::size_t>(k)] = i;
			}
		}
		// Dots of clustering weigh at least 2; dots added by hand that weigh nothing leave no choice.
		if (chosen[static_cast<std::size_t>(k)] < 0)
			return;
	}
	for (std::size_t k = 0; k < 3; ++k)
		Centers[k] = DotList[chosen[k]].Center;
}

TPoint TCenterDots::GetCenters(std::int32_t index) const noexcept
{
	if (index < 0 || index > 2)
		return TPoint{};
	return Centers[static_cast<std::size_t>(index)];
}

} // namespace velane

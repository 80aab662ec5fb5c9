#include "finder/FindPattern.h"

#include "platform/Interruption.h"
#include "platform/Rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace velane {

namespace {

// The widths of dark, light, dark, light and dark in modules, oldest run first.
constexpr std::array<std::int32_t, 5> FinderRatio = {1, 1, 3, 1, 1};

TLine RunLine(TPoint start, TPoint end) noexcept
{
	TLine line;
	line.Available = true;
	line.Count = 0;
	line.StartPoint = start;
	line.EndPoint = end;
	return line;
}

// 0 <= v <= span (span >= 0) in one comparison: a negative v turns into a huge unsigned one.
// With (v, span) = (14 c - S, 2 S) it is S <= 14 c <= 3 S, the outer runs' test of CheckPattern;
// with (14 c - 5 S, 2 S) the centre's 5 S <= 14 c <= 7 S.
constexpr bool Within(std::int64_t v, std::int64_t span) noexcept
{
	return static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(span);
}

const std::uint8_t* RowBytes(const TPlaneBoolean& plane, std::int32_t y) noexcept
{
	return reinterpret_cast<const std::uint8_t*>(plane.Row(y));
}

// Calls change(x) for every x at which the colour differs from the one before it: row[x - 1], or
// for x = 0 light. With above given, the comparison is with above[x] instead (a column's previous
// pixel). Eight pixels are compared at a time, so runs cost little more than their changes.
template <class Change>
[[gnu::always_inline]] inline void ForEachChange(const std::uint8_t* row, const std::uint8_t* above, std::int32_t width,
												 Change change)
{
	std::int32_t x = 0;
	if (!above) {
		if (width > 0 && row[0])
			change(0);
		x = 1;
	}
	if constexpr (std::endian::native == std::endian::little) {
		// Most stretches of 64 pixels hold no change at all: one test passes them over.
		for (; x + 64 <= width; x += 64) {
			std::uint64_t d[8];
			for (int k = 0; k < 8; ++k) {
				std::uint64_t a;
				std::uint64_t b;
				std::memcpy(&a, row + x + 8 * k, 8);
				std::memcpy(&b, above ? above + x + 8 * k : row + x + 8 * k - 1, 8);
				d[k] = a ^ b;
			}
			if ((d[0] | d[1] | d[2] | d[3] | d[4] | d[5] | d[6] | d[7]) == 0)
				continue;
			for (int k = 0; k < 8; ++k)
				for (std::uint64_t e = d[k]; e != 0; e &= e - 1)
					change(x + 8 * k + std::countr_zero(e) / 8);
		}
		for (; x + 8 <= width; x += 8) {
			std::uint64_t a;
			std::uint64_t b;
			std::memcpy(&a, row + x, 8);
			std::memcpy(&b, above ? above + x : row + x - 1, 8);
			for (std::uint64_t d = a ^ b; d != 0; d &= d - 1)
				change(x + std::countr_zero(d) / 8);
		}
	}
	for (; x < width; ++x)
		if (row[x] != (above ? above[x] : row[x - 1]))
			change(x);
}

} // namespace

std::int32_t TFindPattern::ImageLoad(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	// HorizontalScan and then VerticalScan, in one walk over the plane.
	HorizontalLines.Clear();
	VerticalLines.Clear();
	ScanBoth(plane, W, H);
	DotCollector.Collect(HorizontalLines, VerticalLines);
	if (DotCollector.GetCount() < 3)
		return 1;
	for (std::int32_t i = 0; i < 3; ++i)
		Centers[static_cast<std::size_t>(i)] = DotCollector.GetCenters(i);
	GetAngle();
	return 0;
}

TPoint TFindPattern::GetCenterPoint(std::int32_t index) const
{
	if (index < 0 || index > 2)
		return TPoint{};
	return Centers[static_cast<std::size_t>(index)];
}

void TFindPattern::SetCenterPoint(std::int32_t index, const TPoint& point) noexcept
{
	if (index >= 0 && index <= 2)
		Centers[static_cast<std::size_t>(index)] = point;
}

void TFindPattern::HorizontalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	const std::int32_t width = std::max(0, std::min(W, plane.Width()));
	const std::int32_t height = std::min(H, plane.Height());
	for (std::int32_t y = 0; y < height; ++y) {
		InterruptionPoint("finder scan");
		ScanRow(RowBytes(plane, y), y, width);
	}
}

void TFindPattern::VerticalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	// Every column keeps its own run state while the rows are walked in memory order; the hits come out
	// row by row and are put back in column order afterwards.
	const std::int32_t width = std::max(0, std::min(W, plane.Width()));
	const std::int32_t height = std::min(H, plane.Height());
	ColumnRuns.assign(static_cast<std::size_t>(width), TRunState{});
	LightRow.assign(static_cast<std::size_t>(width), 0);
	ColumnHits.clear();
	for (std::int32_t y = 0; y < height; ++y) {
		InterruptionPoint("finder scan");
		ScanColumnsAt(RowBytes(plane, y), y == 0 ? LightRow.data() : RowBytes(plane, y - 1), y, width);
	}
	FlushColumnHits();
}

void TFindPattern::ScanBoth(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	const std::int32_t width = std::max(0, std::min(W, plane.Width()));
	const std::int32_t height = std::min(H, plane.Height());
	ColumnRuns.assign(static_cast<std::size_t>(width), TRunState{});
	LightRow.assign(static_cast<std::size_t>(width), 0);
	ColumnHits.clear();
	for (std::int32_t y = 0; y < height; ++y) {
		InterruptionPoint("finder scan");
		const std::uint8_t* row = RowBytes(plane, y);
		ScanRow(row, y, width);
		ScanColumnsAt(row, y == 0 ? LightRow.data() : RowBytes(plane, y - 1), y, width);
	}
	FlushColumnHits();
}

void TFindPattern::ScanRow(const std::uint8_t* row, std::int32_t y, std::int32_t width)
{
	// First every x at which the colour changes, then every window of five runs that ends in a dark
	// run: the row starts in a light run (empty when its first pixel is dark), so the changes at even
	// positions of the list begin dark runs and those at odd positions end them. A window is the
	// runs from change 2j - 4 to change 2j + 1; a run still open at the end of the row is never tested.
	Changes.resize(static_cast<std::size_t>(width) + 1);
	std::int32_t* t = Changes.data();
	std::int32_t n = 0;
	ForEachChange(row, nullptr, width, [&](std::int32_t x) { t[n++] = x; });
	for (std::int32_t e = 5; e < n; e += 2) {
		const std::int64_t S = std::int64_t{t[e]} - t[e - 5];
		const std::int64_t a = t[e - 4] - t[e - 5], b = t[e - 3] - t[e - 4], c = t[e - 2] - t[e - 3];
		const std::int64_t d = t[e - 1] - t[e - 2], last = t[e] - t[e - 1];
		auto outer = [S](std::int64_t r) { return Within(14 * r - S, 2 * S); };
		if (outer(a) & outer(b) & Within(14 * c - 5 * S, 2 * S) & outer(d) & outer(last))
			HorizontalLines.add(RunLine(Point(t[e - 5], y), Point(t[e] - 1, y)));
	}
}

void TFindPattern::ScanColumnsAt(const std::uint8_t* row, const std::uint8_t* above, std::int32_t y, std::int32_t width)
{
	TRunState* runs = ColumnRuns.data();
	ForEachChange(row, above, width, [&](std::int32_t x) {
		std::int32_t S;
		if (Change(runs[x], y, S)) {
			if (ColumnHits.size() == ColumnHits.capacity())
				ChargeGrowth(ColumnHits.capacity() * sizeof(TLine),
							 std::max<std::size_t>(2 * ColumnHits.capacity(), 1) * sizeof(TLine),
							 "the candidate lists");
			ColumnHits.push_back(RunLine(Point(x, y - S), Point(x, y - 1)));
		}
	});
}

bool TFindPattern::Change(TRunState& run, std::int32_t at, std::int32_t& sum) noexcept
{
	// The ratio test of CheckPattern on the runs oldest first, the run just ended last, worked out
	// without branches: most changes are noise whose outcome no branch predictor could guess.
	const std::int32_t last = at - run.Start;
	const std::int64_t S = std::int64_t{run.Runs[0]} + run.Runs[1] + run.Runs[2] + run.Runs[3] + last;
	auto outer = [S](std::int64_t c) { return Within(14 * c - S, 2 * S); };
	const std::int64_t centre = 14 * std::int64_t{run.Runs[2]};
	const bool hit = run.Colour & outer(run.Runs[0]) & outer(run.Runs[1]) & Within(centre - 5 * S, 2 * S) &
					 outer(run.Runs[3]) & outer(last);
	sum = static_cast<std::int32_t>(S);
	run.Runs[0] = run.Runs[1];
	run.Runs[1] = run.Runs[2];
	run.Runs[2] = run.Runs[3];
	run.Runs[3] = last;
	run.Start = at;
	run.Colour = !run.Colour;
	return hit;
}

void TFindPattern::FlushColumnHits()
{
	// Stable, so the hits of one column stay in the order of their rows.
	std::stable_sort(ColumnHits.begin(), ColumnHits.end(),
					 [](const TLine& a, const TLine& b) { return a.StartPoint.X < b.StartPoint.X; });
	VerticalLines.Reserve(VerticalLines.GetCount() + static_cast<std::int32_t>(ColumnHits.size()));
	for (const TLine& line : ColumnHits)
		VerticalLines.add(line);
}

bool TFindPattern::CheckPattern(const std::array<std::int32_t, 5>& counters, std::int32_t p)
{
	// A run of r modules is accepted within half a module either way, with a module of S / 7 pixels:
	// (r - 1/2) S / 7 <= c <= (r + 1/2) S / 7, that is (2r - 1) S <= 14 c <= (2r + 1) S, decided exactly.
	std::int64_t S = 0;
	for (std::int32_t c : counters)
		S += c;
	for (std::int32_t i = 0; i < 5; ++i) {
		const std::int64_t c = counters[static_cast<std::size_t>((p + 1 + i) % 5)];
		const std::int64_t r = FinderRatio[static_cast<std::size_t>(i)];
		if (14 * c < (2 * r - 1) * S || 14 * c > (2 * r + 1) * S)
			return false;
	}
	return true;
}

void TFindPattern::GetAngle()
{
	std::array<TLine, 3> sides;
	for (std::size_t k = 0; k < 3; ++k) {
		sides[k].StartPoint = Centers[k];
		sides[k].EndPoint = Centers[(k + 1) % 3];
	}
	const TLine L = GetLongest(sides[0], sides[1], sides[2]);

	// The corner is the finder opposite the longest side.
	std::size_t corner = 0;
	for (std::size_t i = 0; i < 3; ++i) {
		if (!(Centers[i] == L.StartPoint) && !(Centers[i] == L.EndPoint)) {
			corner = i;
			break;
		}
	}
	std::array<TPoint, 2> others;
	std::size_t n = 0;
	for (std::size_t i = 0; i < 3; ++i)
		if (i != corner)
			others[n++] = Centers[i];
	const TPoint C = Centers[corner];
	const TPoint A = others[0];
	const TPoint B = others[1];

	auto angle = [&C](const TPoint& to) {
		TExtended t = std::atan2(static_cast<TExtended>(static_cast<std::int64_t>(to.Y) - C.Y),
								 static_cast<TExtended>(static_cast<std::int64_t>(to.X) - C.X));
		if (t < 0)
			t += 2 * Pi;
		return t;
	};
	const TExtended a = angle(A);
	const TExtended b = angle(B);

	// Seen from the corner, the second centre follows the first by a clockwise turn of less than half a turn.
	bool aFirst;
	if (a < b)
		aFirst = b - a < Pi;
	else
		aFirst = !(a - b < Pi);
	Centers[0] = C;
	Centers[1] = aFirst ? A : B;
	Centers[2] = aFirst ? B : A;
}

TLine TFindPattern::GetLongest(const TLine& a, const TLine& b, const TLine& c) const
{
	TLine best;
	best.StartPoint = Point(0, 0);
	best.EndPoint = Point(0, 0);
	for (const TLine* side : {&a, &b, &c})
		if (TCenterDots::LineLength(side->StartPoint, side->EndPoint) >
			TCenterDots::LineLength(best.StartPoint, best.EndPoint))
			best = *side;
	return best;
}

} // namespace velane

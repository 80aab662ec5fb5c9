#include "finder/FindPattern.h"

#include "platform/Rounding.h"

#include <algorithm>
#include <cmath>

namespace velane {

namespace {

// The widths of dark, light, dark, light and dark in modules, oldest run first.
constexpr std::array<std::int32_t, 5> FinderRatio = {1, 1, 3, 1, 1};

std::int32_t SumOf(const std::array<std::int32_t, 5>& counters) noexcept
{
	return counters[0] + counters[1] + counters[2] + counters[3] + counters[4];
}

TLine RunLine(TPoint start, TPoint end) noexcept
{
	TLine line;
	line.Available = true;
	line.Count = 0;
	line.StartPoint = start;
	line.EndPoint = end;
	return line;
}

} // namespace

std::int32_t TFindPattern::ImageLoad(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	HorizontalLines.Clear();
	HorizontalScan(plane, W, H);
	VerticalLines.Clear();
	VerticalScan(plane, W, H);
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
	const std::int32_t width = std::min(W, plane.Width());
	const std::int32_t height = std::min(H, plane.Height());
	for (std::int32_t y = 0; y < height; ++y) {
		const bool* row = plane.Row(y);
		std::array<std::int32_t, 5> counters{};
		std::int32_t p = 0;
		bool colour = false;
		for (std::int32_t x = 0; x < width; ++x) {
			const bool v = row[x];
			if (v == colour) {
				++counters[static_cast<std::size_t>(p)];
				continue;
			}
			// A dark run has just ended at x - 1: the window of the last five runs may be a finder.
			if (!v && CheckPattern(counters, p))
				HorizontalLines.add(RunLine(Point(x - SumOf(counters), y), Point(x - 1, y)));
			p = p == 4 ? 0 : p + 1;
			counters[static_cast<std::size_t>(p)] = 1;
			colour = v;
		}
		// A run still open at the end of the row is never tested.
	}
}

void TFindPattern::VerticalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	// Every column keeps its own run state while the rows are walked in memory order; the hits come out
	// row by row and are put back in column order afterwards.
	const std::int32_t width = std::max(0, std::min(W, plane.Width()));
	const std::int32_t height = std::min(H, plane.Height());
	ColumnRuns.assign(static_cast<std::size_t>(width), TColumnRun{});
	ColumnHits.clear();
	for (std::int32_t y = 0; y < height; ++y) {
		const bool* row = plane.Row(y);
		for (std::int32_t x = 0; x < width; ++x) {
			const bool v = row[x];
			TColumnRun& run = ColumnRuns[static_cast<std::size_t>(x)];
			if (v == run.Colour) {
				++run.Counters[static_cast<std::size_t>(run.P)];
				continue;
			}
			if (!v && CheckPattern(run.Counters, run.P))
				ColumnHits.push_back(RunLine(Point(x, y - SumOf(run.Counters)), Point(x, y - 1)));
			run.P = run.P == 4 ? 0 : run.P + 1;
			run.Counters[static_cast<std::size_t>(run.P)] = 1;
			run.Colour = v;
		}
	}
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

// Finds the three finder patterns: rows and columns are scanned for runs in
// the ratio 1:1:3:1:1, the hits are clustered into centre dots, and the three
// strongest are ordered corner first.
#pragma once

#include "core/VelanerH.h"
#include "finder/CenterDots.h"
#include "finder/Lines.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velane {

class TFindPattern {
public:
	TFindPattern() = default;

	// 0: three centres found and ordered; 1: fewer than three centre dots, centres unchanged.
	std::int32_t ImageLoad(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H);
	// Centre 0 is the corner finder, 1 the end of the column axis, 2 the end of the row axis; (0, 0) for other indices.
	TPoint GetCenterPoint(std::int32_t index) const;

	void HorizontalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H);
	void VerticalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H);
	// Both scans in one walk over the rows: the same lines as HorizontalScan and then VerticalScan.
	void ScanBoth(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H);
	static bool CheckPattern(const std::array<std::int32_t, 5>& counters, std::int32_t p);
	void GetAngle();
	TLine GetLongest(const TLine& a, const TLine& b, const TLine& c) const;

	const TLines& GetHorizontalLines() const noexcept { return HorizontalLines; }
	const TLines& GetVerticalLines() const noexcept { return VerticalLines; }
	const TCenterDots& GetDotCollector() const noexcept { return DotCollector; }
	// Puts a centre in place, as a finished ImageLoad would, for GetAngle to order; other indices are ignored.
	void SetCenterPoint(std::int32_t index, const TPoint& point) noexcept;

private:
	// The last four completed runs of a row or column, oldest first, and where the current run began:
	// enough to test every window of five runs when a dark run ends, with work only where the colour
	// changes. Runs not yet reached count 0, as the counters of the ratio test start, and fail it.
	struct TRunState {
		std::int32_t Start = 0;
		std::array<std::int32_t, 4> Runs{};
		bool Colour = false;
	};

	// The colour changes at `at`: true when a dark run has just ended there and closes a window in
	// the finder ratio, whose sum is then in sum. The next run begins at `at`, in the other colour.
	static bool Change(TRunState& run, std::int32_t at, std::int32_t& sum) noexcept;

	// Rows as the bytes of their Booleans, 0 light and 1 dark.
	void ScanRow(const std::uint8_t* row, std::int32_t y, std::int32_t width);
	void ScanColumnsAt(const std::uint8_t* row, const std::uint8_t* above, std::int32_t y, std::int32_t width);
	void FlushColumnHits();

	TLines HorizontalLines;
	TLines VerticalLines;
	std::array<TPoint, 3> Centers{};
	TCenterDots DotCollector;
	// Scratch of the vertical scan, kept so that later images reuse the storage.
	std::vector<TRunState> ColumnRuns;
	std::vector<TLine> ColumnHits;
	// Where the colour changes along the row being scanned.
	std::vector<std::int32_t> Changes;
	// The row above the first: all light.
	std::vector<std::uint8_t> LightRow;
};

} // namespace velane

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
	// The vertical scan works in bands of 64 rows: each row's changes from the row above are kept as
	// bits, and at the end of the band they are turned, 64 columns at a time, so that each column's
	// windows of five runs are tested from its changes, as a row's are. A column carries the places of
	// its last five changes from band to band (0 before its first), so a window may reach back into the
	// bands before; runs not yet reached count 0 and fail the ratio test.
	static constexpr std::int32_t Carried = 5;
	static constexpr std::int32_t BandRows = 64;

	struct TColumnHit {
		std::int32_t Y; // the row at which the dark run ended
		std::int32_t X;
		std::int32_t Sum;
	};

	// Tests the windows of row y from its n changes in Changes. With deferred given, the hits go there
	// instead of into HorizontalLines.
	void ScanRow(std::int32_t n, std::int32_t y, std::int32_t width, std::vector<TLine>* deferred);
	// The vertical scan, and with rows also the horizontal one; the lines come out in the order of a
	// walk that scans each row and then the columns at it.
	void ScanBands(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, bool rows);
	// The column windows of the band of rows from top whose changes are in BandChanges.
	void TestColumnBand(std::int32_t top, std::int32_t width, std::int32_t height);
	void PushColumnHit(const TColumnHit& hit);
	void FlushColumnHits();

	TLines HorizontalLines;
	TLines VerticalLines;
	std::array<TPoint, 3> Centers{};
	TCenterDots DotCollector;
	// Scratch of the vertical scan: per column the places of its last changes (Carried a column) and
	// the parity of how many it has had; the band's changes from the row above, a row of words after
	// another. The places and the band's changes are made for each scan; the rest is kept so that
	// later images reuse the storage.
	std::vector<std::int32_t> ColumnTimes;
	std::vector<std::uint8_t> ColumnOdd;
	std::vector<std::uint64_t> BandChanges;
	std::vector<TColumnHit> BandHits;
	std::vector<TLine> BandRowHits;
	std::vector<TLine> ColumnHits;
	// Where the colour changes along the row being scanned, or between it and the row above.
	std::vector<std::int32_t> Changes;
	// The row being scanned and the row above it, a bit a pixel (bit x % 64 of word x / 64).
	std::vector<std::uint64_t> RowBits;
	std::vector<std::uint64_t> AboveBits;
};

} // namespace velane

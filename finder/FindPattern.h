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
	static bool CheckPattern(const std::array<std::int32_t, 5>& counters, std::int32_t p);
	void GetAngle();
	TLine GetLongest(const TLine& a, const TLine& b, const TLine& c) const;

	const TLines& GetHorizontalLines() const noexcept { return HorizontalLines; }
	const TLines& GetVerticalLines() const noexcept { return VerticalLines; }
	const TCenterDots& GetDotCollector() const noexcept { return DotCollector; }
	// Puts a centre in place, as a finished ImageLoad would, for GetAngle to order; other indices are ignored.
	void SetCenterPoint(std::int32_t index, const TPoint& point) noexcept;

private:
	// The run state of one column while the vertical scan walks the plane row by row.
	struct TColumnRun {
		std::array<std::int32_t, 5> Counters{};
		std::int32_t P = 0;
		bool Colour = false;
	};

	TLines HorizontalLines;
	TLines VerticalLines;
	std::array<TPoint, 3> Centers{};
	TCenterDots DotCollector;
	// Scratch of the vertical scan, kept so that later images reuse the storage.
	std::vector<TColumnRun> ColumnRuns;
	std::vector<TLine> ColumnHits;
};

} // namespace velane

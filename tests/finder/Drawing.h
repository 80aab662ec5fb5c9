// Small planes drawn in code for the finder suites: single rows, finder
// patterns at a chosen module size, whole symbols from module strings, and
// quarter turns of a plane.
#pragma once

#include "core/VelanerH.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velane::test {

inline TLine HLine(std::int32_t x0, std::int32_t x1, std::int32_t y, std::int32_t count = 0)
{
	return TLine{true, count, Point(x0, y), Point(x1, y)};
}

inline TLine VLine(std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t count = 0)
{
	return TLine{true, count, Point(x, y0), Point(x, y1)};
}

// A plane of w x h light pixels.
inline TPlaneBoolean Blank(std::int32_t w, std::int32_t h)
{
	return TPlaneBoolean(w, h);
}

// Pixels from strings, one per row: '#' dark, anything else light.
inline TPlaneBoolean FromRows(const std::vector<std::string>& rows)
{
	const auto h = static_cast<std::int32_t>(rows.size());
	const auto w = h ? static_cast<std::int32_t>(rows[0].size()) : 0;
	TPlaneBoolean plane(w, h);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			plane[x][y] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
	return plane;
}

// A finder pattern of 7 x 7 modules whose top left pixel is (left, top).
inline void PaintFinder(TPlaneBoolean& plane, std::int32_t left, std::int32_t top, std::int32_t module)
{
	for (std::int32_t my = 0; my < 7; ++my)
		for (std::int32_t mx = 0; mx < 7; ++mx) {
			const bool ring = mx == 0 || mx == 6 || my == 0 || my == 6;
			const bool core = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
			for (std::int32_t dy = 0; dy < module; ++dy)
				for (std::int32_t dx = 0; dx < module; ++dx)
					plane[left + mx * module + dx][top + my * module + dy] = ring || core;
		}
}

// The pixel at the middle of the finder's centre module, for an odd module size.
inline TPoint FinderCenter(std::int32_t left, std::int32_t top, std::int32_t module)
{
	return Point(left + 3 * module + module / 2, top + 3 * module + module / 2);
}

// A symbol drawn from module strings ('#' dark) at module pixels a module, inside a light quiet zone of
// quiet modules.
inline TPlaneBoolean PaintSymbol(const std::vector<std::string>& modules, std::int32_t module, std::int32_t quiet)
{
	const auto n = static_cast<std::int32_t>(modules.size());
	const std::int32_t side = (n + 2 * quiet) * module;
	TPlaneBoolean plane(side, side);
	for (std::int32_t my = 0; my < n; ++my)
		for (std::int32_t mx = 0; mx < n; ++mx)
			if (modules[static_cast<std::size_t>(my)][static_cast<std::size_t>(mx)] == '#')
				for (std::int32_t dy = 0; dy < module; ++dy)
					for (std::int32_t dx = 0; dx < module; ++dx)
						plane[(quiet + mx) * module + dx][(quiet + my) * module + dy] = true;
	return plane;
}

// Where pixel p of a w x h plane lands after turns quarter turns clockwise.
inline TPoint TurnPoint(TPoint p, std::int32_t w, std::int32_t h, int turns)
{
	for (int t = 0; t < turns; ++t) {
		p = Point(h - 1 - p.Y, p.X);
		std::swap(w, h);
	}
	return p;
}

// The plane turned by turns quarter turns clockwise.
inline TPlaneBoolean Turn(const TPlaneBoolean& plane, int turns)
{
	TPlaneBoolean out = plane;
	for (int t = 0; t < turns; ++t) {
		const std::int32_t w = out.Width();
		const std::int32_t h = out.Height();
		TPlaneBoolean next(h, w);
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x)
				next[h - 1 - y][x] = out[x][y];
		out = next;
	}
	return out;
}

// The plane mirrored about its main diagonal: rows become columns.
inline TPlaneBoolean Transpose(const TPlaneBoolean& plane)
{
	TPlaneBoolean out(plane.Height(), plane.Width());
	for (std::int32_t y = 0; y < plane.Height(); ++y)
		for (std::int32_t x = 0; x < plane.Width(); ++x)
			out[y][x] = plane[x][y];
	return out;
}

} // namespace velane::test

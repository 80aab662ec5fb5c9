// Clean symbols as module strings ('#' dark, one string per row) and their
// drawing into a binarised plane at a given module size and offset.
#pragma once

#include "core/VelanerH.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velane::test {

using TModules = std::vector<std::string>;

// VELANE, version 1, level M, mask 2.
inline const TModules& Version1()
{
	static const TModules modules = {
		"#######..#..#.#######", "#.....#..###..#.....#", "#.###.#.##....#.###.#", "#.###.#.##.##.#.###.#",
		"#.###.#.#...#.#.###.#", "#.....#.#..#..#.....#", "#######.#.#.#.#######", "........#............",
		"#.#####..#.#..#####..", "#..##...##.####..###.", ".##.####.##.#.##.#...", "####....#######..##..",
		".##.####....#..#.#..#", "........#...#..#.###.", "#######..#.#.#..##.#.", "#.....#.#.#....##.###",
		"#.###.#.#..#.#..#.#..", "#.###.#.########.##..", "#.###.#.#...#.##.....", "#.....#....#####.##.#",
		"#######.#...#..#..#..",
	};
	return modules;
}

// GEOMETRY TEST, version 2, level M, mask 2.
inline const TModules& Version2()
{
	static const TModules modules = {
		"#######...#....##.#######", "#.....#...##......#.....#", "#.###.#.##.#..#.#.#.###.#",
		"#.###.#.###.....#.#.###.#", "#.###.#.##...###..#.###.#", "#.....#.##...####.#.....#",
		"#######.#.#.#.#.#.#######", "........#....#.#.........", "#.#####...#.#.##..#####..",
		"#.##.#.###.....##.#.#.###", "..##.##...#.......#.##...", "#.####.#..#.#.#.#.#####.#",
		"#..##.#..##.....#.#..##..", "#.#....###..####..##.....", "#.....####...#####..##.#.",
		"#....#..#...##.#......###", "#..#..#.....#.##########.", "........##.....##...#....",
		"#######..####..##.#.#.#..", "#.....#.#..#..#.#...##...", "#.###.#.#..#....######.##",
		"#.###.#.##..######.#..#.#", "#.###.#.###..##.#.##.##.#", "#.....#..##.##....##.....",
		"#######.#...#.##.##...#.#",
	};
	return modules;
}

// Velane reads version seven symbols, version 7, level M, mask 2.
inline const TModules& Version7()
{
	static const TModules modules = {
		"#######..#..#.#####..#.......##.##..#.#######", "#.....#....###.###.#...###.#...#...#..#.....#",
		"#.###.#.####.#.#.....#...###..#..#.#..#.###.#", "#.###.#.##.###.###.##..##.#.######.##.#.###.#",
		"#.###.#.####.#.#..###########.#.#####.#.###.#", "#.....#.#.##...#..#.#...#...#####.....#.....#",
		"#######.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#######", "........##.#####.####...######.#....#........",
		"#.#####....##.#...#######.#.........#.#####..", ".##....#...#.##.###...#.#...##.#...#.#.###..#",
		"..#..####....##.#....###..#.#.#..##...#.##.#.", ".#.....##.#..#..#####.#.......#...##.##..##.#",
		"#.#.#.###..##..####.##.#.#.#.########.##...#.", ".#...#..#.##..###..###.##.....#.#.#.###...##.",
		".#.#..#..#.##.####.#....##.#.#####.##..#.##..", "#..#....#.###.###....#.#####.#####..#..#..##.",
		"##.#..#.##.#.#.#.#.#....#.#.####.....#..###..", "....#..#.#.#..#...#.....#######..#.##..###...",
		"..##.##.#.#.#...#.#....#....##.......#..#..##", ".#..##.#.#.#..#.#####........#.#..#.####.#..#",
		"##########..#.##..#.######.#.....##.#####.###", "..###...##..#.#.#####...#....#.#..#.#...###.#",
		"..#.#.#.#..#...#.#.##.#.##.#..#..#.##.#.####.", "#.###...##.##.#.#..##...#..##.#..#.##...###.#",
		"##..######.##..#.#.######....####...#####....", "..#.##.#####.#.#..######.#....#.#..#..##.#.#.",
		"#.###.##..#.######....##.###########.###..##.", ".#...#..###..######..#######.#.#.#..#..#.##.#",
		".##..#####...##.###.#.###.#.#........#.###...", ".#.###.##..#.....#...#.#######.#.#..##...#...",
		"#.##..#.#..##..#....##.##...#.#.....#......##", ".###.#.#...##.#...#.....#.....#.#.#...##.#..#",
		"##..######.#.####.#..#.###.#.....####..#..###", "..###..#.#.###......#...#....####.##.#..#.##.",
		"....#.#####.#.#....#..#.##.#.#...#.#...####..", ".####..#.#.#####.#######.###..#..#.#.#..#.##.",
		"#..##.#...####..#..######.#.#####...#######..", "........####.#.....##...#####.#.##..#...##..#",
		"#######..#..#.#...#.#.#.#...#####...#.#.#.##.", "#.....#.##.#...##.#.#...#..###.#....#...####.",
		"#.###.#.####..##....#######......#..#####..##", "#.###.#.####..#.##.#..#..#..##.#...####...#.#",
		"#.###.#.###.#..##.#..#.#..##..#...#.#.##.#...", "#.....#..#.#.#.##.#.#.###.....#...#####...#..",
		"#######.#...#.#.##...##.##.#.######.#..#..##.",
	};
	return modules;
}
inline std::int32_t ModuleCount(const TModules& modules)
{
	return static_cast<std::int32_t>(modules.size());
}

inline bool ModuleDark(const TModules& modules, std::int32_t column, std::int32_t row)
{
	return modules[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#';
}

inline void SetModule(TModules& modules, std::int32_t column, std::int32_t row, bool dark)
{
	modules[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = dark ? '#' : '.';
}

inline void FlipModule(TModules& modules, std::int32_t column, std::int32_t row)
{
	SetModule(modules, column, row, !ModuleDark(modules, column, row));
}

// Writes an 18-bit version information sequence into both blocks: bit 3 * row + k of
// the upper-right block lies in column N - 11 + k, bit 3 * column + k of the lower-left
// block in row N - 11 + k.
inline void WriteVersionBlocks(TModules& modules, std::int32_t sequence)
{
	const std::int32_t n = ModuleCount(modules);
	for (std::int32_t a = 0; a < 6; ++a)
		for (std::int32_t k = 0; k < 3; ++k) {
			const bool bit = (sequence >> (3 * a + k)) & 1;
			SetModule(modules, n - 11 + k, a, bit);
			SetModule(modules, a, n - 11 + k, bit);
		}
}

// A light plane of width x height with every module drawn as a square of size pixels,
// the symbol's upper-left corner at (left, top).
inline TPlaneBoolean Render(const TModules& modules, std::int32_t size, std::int32_t left, std::int32_t top,
							std::int32_t width, std::int32_t height)
{
	TPlaneBoolean plane(width, height);
	const std::int32_t n = ModuleCount(modules);
	for (std::int32_t row = 0; row < n; ++row)
		for (std::int32_t column = 0; column < n; ++column) {
			if (!ModuleDark(modules, column, row))
				continue;
			for (std::int32_t y = top + row * size; y < top + (row + 1) * size; ++y)
				for (std::int32_t x = left + column * size; x < left + (column + 1) * size; ++x)
					if (plane.Contains(x, y))
						plane[x][y] = true;
		}
	return plane;
}

// The symbol drawn into the quadrilateral of its outer corners a (upper left), b (upper
// right), c (lower left) and d (lower right) by the bilinear map of the module grid, as
// a camera at a slant would see it; every dark module is painted densely.
inline TPlaneBoolean RenderQuad(const TModules& modules, TPoint a, TPoint b, TPoint c, TPoint d, std::int32_t width,
								std::int32_t height)
{
	TPlaneBoolean plane(width, height);
	const std::int32_t n = ModuleCount(modules);
	constexpr std::int32_t steps = 32;
	auto map = [&](long double f, long double g, auto pick) {
		return pick(a) + f * (pick(b) - pick(a)) + g * (pick(c) - pick(a)) +
			   f * g * (pick(d) - pick(b) - pick(c) + pick(a));
	};
	for (std::int32_t row = 0; row < n; ++row)
		for (std::int32_t column = 0; column < n; ++column) {
			if (!ModuleDark(modules, column, row))
				continue;
			for (std::int32_t i = 0; i < steps; ++i)
				for (std::int32_t j = 0; j < steps; ++j) {
					const long double f = (column + (i + 0.5L) / steps) / n;
					const long double g = (row + (j + 0.5L) / steps) / n;
					const auto x = static_cast<std::int32_t>(map(f, g, [](TPoint p) -> long double { return p.X; }));
					const auto y = static_cast<std::int32_t>(map(f, g, [](TPoint p) -> long double { return p.Y; }));
					if (plane.Contains(x, y))
						plane[x][y] = true;
				}
		}
	return plane;
}

// Pixel of the point (column, row) of the module grid under the same map.
inline TPoint QuadPoint(const TModules& modules, TPoint a, TPoint b, TPoint c, TPoint d, long double column,
						long double row)
{
	const long double n = ModuleCount(modules);
	const long double f = column / n;
	const long double g = row / n;
	auto map = [&](long double pa, long double pb, long double pc, long double pd) {
		return pa + f * (pb - pa) + g * (pc - pa) + f * g * (pd - pb - pc + pa);
	};
	return TPoint{static_cast<std::int32_t>(map(a.X, b.X, c.X, d.X)),
				  static_cast<std::int32_t>(map(a.Y, b.Y, c.Y, d.Y))};
}

// The plane turned clockwise by quarter quarter turns.
inline TPlaneBoolean Rotate(const TPlaneBoolean& plane, std::int32_t quarter)
{
	TPlaneBoolean out = plane;
	for (std::int32_t q = 0; q < quarter; ++q) {
		TPlaneBoolean turned(out.Height(), out.Width());
		for (std::int32_t x = 0; x < out.Width(); ++x)
			for (std::int32_t y = 0; y < out.Height(); ++y)
				turned[out.Height() - 1 - y][x] = out[x][y];
		out = turned;
	}
	return out;
}

// Where pixel p of a width x height plane lands when the plane is turned as Rotate does.
inline TPoint RotatePoint(TPoint p, std::int32_t width, std::int32_t height, std::int32_t quarter)
{
	for (std::int32_t q = 0; q < quarter; ++q) {
		p = TPoint{height - 1 - p.Y, p.X};
		std::swap(width, height);
	}
	return p;
}

// The pixel taken as centre of module (column, row) when modules are size pixels and
// the symbol starts at (left, top): pixel size / 2 of the module along each axis.
inline TPoint ModuleCentre(std::int32_t column, std::int32_t row, std::int32_t size, std::int32_t left,
						   std::int32_t top)
{
	return TPoint{left + column * size + size / 2, top + row * size + size / 2};
}

// Finder centres in the order upper left, upper right, lower left.
struct TCentres {
	TPoint UpperLeft;
	TPoint UpperRight;
	TPoint LowerLeft;
};

inline TCentres FinderCentres(const TModules& modules, std::int32_t size, std::int32_t left, std::int32_t top)
{
	const std::int32_t far = ModuleCount(modules) - 4;
	return TCentres{ModuleCentre(3, 3, size, left, top), ModuleCentre(far, 3, size, left, top),
					ModuleCentre(3, far, size, left, top)};
}

inline bool SameModules(const TPlaneBoolean& matrix, const TModules& modules)
{
	const std::int32_t n = ModuleCount(modules);
	if (matrix.Width() != n || matrix.Height() != n)
		return false;
	for (std::int32_t row = 0; row < n; ++row)
		for (std::int32_t column = 0; column < n; ++column)
			if (matrix[column][row] != ModuleDark(modules, column, row))
				return false;
	return true;
}

} // namespace velane::test

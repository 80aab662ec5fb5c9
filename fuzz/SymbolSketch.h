// Module matrices that look like symbols to the locating stages: finder and timing
// patterns in place, format and version information of the fuzzer's choice, and
// every other module taken from the input. Used where raw noise would never get
// past finder detection.
#pragma once

#include "core/VelanerH.h"
#include "fuzz/FuzzInput.h"

#include <cmath>
#include <cstdint>

namespace velane::fuzz {

// BCH remainder of value << shift by the generator of that many check bits.
inline std::uint32_t BchRemainder(std::uint32_t value, std::uint32_t generator, std::int32_t checkBits) noexcept
{
	std::uint32_t r = value << checkBits;
	for (std::int32_t bit = 31; bit >= checkBits; --bit)
		if ((r >> bit) & 1)
			r ^= generator << (bit - checkBits);
	return r;
}

// A side x side matrix ([column][row], true = dark) of a version's layout. Data
// modules are bits of the input from bit first on; format and version
// information are valid for the level and mask given when withInfo is set.
inline TPlaneBoolean SketchMatrix(const TFuzzInput& in, std::size_t first, std::int32_t version, std::int32_t level,
								  std::int32_t mask, bool withInfo)
{
	const std::int32_t S = 4 * version + 17;
	TPlaneBoolean m(S, S);
	std::size_t bit = first;
	for (std::int32_t y = 0; y < S; ++y)
		for (std::int32_t x = 0; x < S; ++x)
			m[x][y] = in.Bit(bit++);

	auto finder = [&m](std::int32_t cx, std::int32_t cy) {
		// The pattern and its light separator.
		for (std::int32_t dy = -4; dy <= 4; ++dy)
			for (std::int32_t dx = -4; dx <= 4; ++dx) {
				const std::int32_t x = cx + dx;
				const std::int32_t y = cy + dy;
				if (!m.Contains(x, y))
					continue;
				const std::int32_t ring = std::max(std::abs(dx), std::abs(dy));
				m[x][y] = ring != 2 && ring != 4;
			}
	};
	finder(3, 3);
	finder(S - 4, 3);
	finder(3, S - 4);
	for (std::int32_t i = 8; i < S - 8; ++i) {
		m[i][6] = i % 2 == 0;
		m[6][i] = i % 2 == 0;
	}
	m[8][S - 8] = true;
	if (!withInfo)
		return m;

	// Level indicators 01, 00, 11, 10 for L, M, Q, H.
	static constexpr std::uint32_t LevelBits[4] = {1, 0, 3, 2};
	const std::uint32_t data = (LevelBits[level & 3] << 3) | static_cast<std::uint32_t>(mask & 7);
	const std::uint32_t format = ((data << 10) | BchRemainder(data, 0x537, 10)) ^ 0x5412;
	auto f = [format](std::int32_t k) { return ((format >> k) & 1) != 0; };
	for (std::int32_t k = 0; k <= 5; ++k)
		m[8][k] = f(k);
	m[8][7] = f(6);
	m[8][8] = f(7);
	m[7][8] = f(8);
	for (std::int32_t k = 9; k <= 14; ++k)
		m[14 - k][8] = f(k);
	// The second copy, along the lower-left and upper-right finders.
	for (std::int32_t k = 0; k <= 7; ++k)
		m[S - 1 - k][8] = f(k);
	for (std::int32_t k = 8; k <= 14; ++k)
		m[8][S - 15 + k] = f(k);

	if (version >= 7) {
		const auto v = static_cast<std::uint32_t>(version);
		const std::uint32_t info = (v << 12) | BchRemainder(v, 0x1F25, 12);
		for (std::int32_t i = 0; i < 18; ++i) {
			const bool b = ((info >> i) & 1) != 0;
			m[S - 11 + i % 3][i / 3] = b;
			m[i / 3][S - 11 + i % 3] = b;
		}
	}
	return m;
}

// Draws the matrix into a width x height plane: modulePixels per module, turned by
// angle about the plane's centre, its upper-left corner at (left, top) before the turn.
inline void DrawMatrix(const TPlaneBoolean& matrix, TPlaneBoolean& plane, double modulePixels, double angle,
					   double left, double top)
{
	const double c = std::cos(angle);
	const double s = std::sin(angle);
	const double mx = plane.Width() / 2.0;
	const double my = plane.Height() / 2.0;
	const std::int32_t S = matrix.Width();
	for (std::int32_t y = 0; y < plane.Height(); ++y)
		for (std::int32_t x = 0; x < plane.Width(); ++x) {
			const double dx = x + 0.5 - mx;
			const double dy = y + 0.5 - my;
			const double u = (c * dx + s * dy + mx - left) / modulePixels;
			const double v = (-s * dx + c * dy + my - top) / modulePixels;
			const auto col = static_cast<std::int32_t>(std::floor(u));
			const auto row = static_cast<std::int32_t>(std::floor(v));
			plane.At(x, y) = col >= 0 && row >= 0 && col < S && row < S && matrix[col][row];
		}
}

} // namespace velane::fuzz

// Where the alignment pattern centres of a version lie: every pair of the
// version's seed coordinates is a candidate centre (row, column) in modules.
#pragma once

#include <array>
#include <cstdint>

namespace velane {

// Row v - 1 holds the centre coordinates of version v in ascending order,
// padded with zeros. Version 1 has no alignment pattern, but its row names the
// place that the single centre takes in versions 2 to 6; the arrangement skips it.
inline constexpr std::array<std::int32_t, 40 * 7> CSeed = {
	6, 14, 0,  0,  0,   0,   0,   // 1
	6, 18, 0,  0,  0,   0,   0,   // 2
	6, 22, 0,  0,  0,   0,   0,   // 3
	6, 26, 0,  0,  0,   0,   0,   // 4
	6, 30, 0,  0,  0,   0,   0,   // 5
	6, 34, 0,  0,  0,   0,   0,   // 6
	6, 22, 38, 0,  0,   0,   0,   // 7
	6, 24, 42, 0,  0,   0,   0,   // 8
	6, 26, 46, 0,  0,   0,   0,   // 9
	6, 28, 50, 0,  0,   0,   0,   // 10
	6, 30, 54, 0,  0,   0,   0,   // 11
	6, 32, 58, 0,  0,   0,   0,   // 12
	6, 34, 62, 0,  0,   0,   0,   // 13
	6, 26, 46, 66, 0,   0,   0,   // 14
	6, 26, 48, 70, 0,   0,   0,   // 15
	6, 26, 50, 74, 0,   0,   0,   // 16
	6, 30, 54, 78, 0,   0,   0,   // 17
	6, 30, 56, 82, 0,   0,   0,   // 18
	6, 30, 58, 86, 0,   0,   0,   // 19
	6, 34, 62, 90, 0,   0,   0,   // 20
	6, 28, 50, 72, 94,  0,   0,   // 21
	6, 26, 50, 74, 98,  0,   0,   // 22
	6, 30, 54, 78, 102, 0,   0,   // 23
	6, 28, 54, 80, 106, 0,   0,   // 24
	6, 32, 58, 84, 110, 0,   0,   // 25
	6, 30, 58, 86, 114, 0,   0,   // 26
	6, 34, 62, 90, 118, 0,   0,   // 27
	6, 26, 50, 74, 98,  122, 0,   // 28
	6, 30, 54, 78, 102, 126, 0,   // 29
	6, 26, 52, 78, 104, 130, 0,   // 30
	6, 30, 56, 82, 108, 134, 0,   // 31
	6, 34, 60, 86, 112, 138, 0,   // 32
	6, 30, 58, 86, 114, 142, 0,   // 33
	6, 34, 62, 90, 118, 146, 0,   // 34
	6, 30, 54, 78, 102, 126, 150, // 35
	6, 24, 50, 76, 102, 128, 154, // 36
	6, 28, 54, 80, 106, 132, 158, // 37
	6, 32, 58, 84, 110, 136, 162, // 38
	6, 26, 54, 82, 110, 138, 166, // 39
	6, 30, 58, 86, 114, 142, 170, // 40
};

// Number of coordinates in each row of CSeed.
inline constexpr std::array<std::int32_t, 40> CCount = {
	2, 2, 2, 2, 2, 2,    // 1-6
	3, 3, 3, 3, 3, 3, 3, // 7-13
	4, 4, 4, 4, 4, 4, 4, // 14-20
	5, 5, 5, 5, 5, 5, 5, // 21-27
	6, 6, 6, 6, 6, 6, 6, // 28-34
	7, 7, 7, 7, 7, 7,    // 35-40
};

class TSeedModule {
public:
	// A version outside 1 to 40 has no seeds: SeedCount 0, and GetSeed answers 0.
	explicit TSeedModule(std::int32_t version);

	// Coordinate i of the version's row; 0 for i outside 0 to 6.
	std::int32_t GetSeed(std::int32_t i) const noexcept;

	const std::int32_t Version;
	const std::int32_t SeedCount;
};

} // namespace velane

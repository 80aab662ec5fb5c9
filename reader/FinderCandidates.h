// Evidence for the search: places of a binarised image where runs across a row
// go dark, light, dark, light, dark in the proportions 1:1:3:1:1 of a finder
// pattern and the column through the middle run does too, for either polarity
// (dark on light, light on dark); the places grouped into finder patterns, and
// whether three of those could be one symbol's.
#pragma once

#include "reader/ImageOps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velane::reader {

struct TFinderCandidate {
	// The centre (pixel units, pixel (x, y) centred at x + 0.5, y + 0.5) and module size.
	double x = 0;
	double y = 0;
	double module = 0;
	// Rows that confirmed it (one for a single place, more for a group).
	std::int32_t rows = 1;
	// The module size down the column through the centre (0: not measured).
	double columnModule = 0;
};

// Three finder patterns placed as a symbol's: corner, then the end of the row axis, then
// the end of the column axis (clockwise in image coordinates), and the version whose
// timing patterns alternate between them.
struct TFinderTriple {
	std::array<TFinderCandidate, 3> finders;
	std::int32_t version = 0;
};

struct TFinderEvidence {
	// Finder patterns dark on light and light on dark, most confirmed first.
	std::vector<TFinderCandidate> dark;
	std::vector<TFinderCandidate> light;
	// Triples of them that sit as a symbol's do, with timing patterns between them, in the
	// order found (the most confirmed patterns first); whether there are any.
	std::vector<TFinderTriple> darkTriples;
	std::vector<TFinderTriple> lightTriples;
	bool darkSymbol = false;
	bool lightSymbol = false;
};

// In a plane of 0 (dark) and 255 (light).
TFinderEvidence FindFinderEvidence(const TPlaneGrey& binarised);

// Whether five runs (total pixels together) lie as a finder pattern's do along a row: 1:1:3:1:1,
// each within its tolerance.
bool RunsProportioned(const std::int32_t* runs, std::int32_t total);
// The eight windows of five runs whose starts are starts[i], ..., starts[i + 5] for i = 0..7
// (thirteen starts, each run the difference of two, below 2^24 in all): a bit (1 << i) for each
// that may be proportioned. No window that RunsProportioned takes is left out; without the
// processor's wide compares, every bit.
std::uint32_t WindowsThatMayBeProportioned(const std::int32_t* starts) noexcept;

// Into out (room for w + 1), the x of every pixel of the row whose value differs from its left
// neighbour's (and 0, where a row of pixels begins its first run), then w; returns how many.
std::size_t RunStarts(const std::uint8_t* row, std::int32_t w, std::int32_t* out) noexcept;

} // namespace velane::reader

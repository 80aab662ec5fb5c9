// Reading a sampled module matrix the way a host may when the symbol half
// gives up: the codewords corrected at the full strength of the code, and the
// format information taken from its second copy.
#pragma once

#include "core/VelanerH.h"
#include "symbol/DataBlockReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velane::reader {

struct TMatrixRead {
	std::string text;
	std::vector<std::int32_t> eci;
	TStructuredAppend structuredAppend;
	TFNC1 fnc1;
	std::vector<TSegment> segments;
	std::vector<THeader> headers;
	std::int32_t version = 0;
	std::int32_t level = 0;
	std::int32_t mask = 0;
	// What it took beyond the symbol half, e.g. "format-copy-2 full-correction=5", or
	// "format-none full-correction=0" where no format copy decoded; empty when nothing.
	std::string how;
};

// The matrix with the format information beside the upper-left finder
// replaced by the copy beside the other two finders.
TPlaneBoolean WithSecondFormatCopy(const TPlaneBoolean& matrix);

// The text of a square matrix of the given side: the symbol half first (unless
// it is known to have failed), then full-strength correction, then both again
// with the second format copy. nullopt when every block stays beyond correction.
std::optional<TMatrixRead> ReadMatrix(const TPlaneBoolean& matrix, std::int32_t side, bool symbolHalfFailed);

// ReadMatrix in its two halves. The first: the symbol half (unless known to have failed),
// then full-strength correction, all with the first format copy; where that fails,
// secondCopyMayRead says whether the second copy decodes otherwise and may read.
std::optional<TMatrixRead> ReadFirstFormatCopy(const TPlaneBoolean& matrix, std::int32_t side, bool symbolHalfFailed,
											   bool& secondCopyMayRead);
// The second: both again with the second format copy.
std::optional<TMatrixRead> ReadSecondFormatCopy(const TPlaneBoolean& matrix, std::int32_t side);

} // namespace velane::reader

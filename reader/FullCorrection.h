// Error correction at the full strength of the standard's code: a block of e
// error correction codewords takes up to e / 2 wrong codewords, where the
// component's decoder stops at 3. Used by hosts on symbols the component
// reports as beyond correction; the component itself is unchanged.
#pragma once

#include "symbol/DataBlockReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velane::reader {

// Corrects one block in place (block[0] the highest power; its last e entries the
// error correction codewords), errors only, with all e syndromes at α^0 … α^(e−1).
// True when the block is a codeword afterwards; on false the block is unchanged.
bool CorrectBlock(std::vector<std::int32_t>& block, std::int32_t e);

struct FullCorrectionResult {
	std::string text;
	std::vector<std::int32_t> eci;
	TStructuredAppend structuredAppend;
	TFNC1 fnc1;
	std::vector<TSegment> segments;
	std::vector<THeader> headers;
	std::int32_t correctedCodewords = 0;
	// The level whose data were read: the one asked for, or a stronger one with
	// as many blocks at which every block checks.
	std::int32_t level = 0;
};

// All codewords of a symbol in placement order (interleaved), its version 1-40 and
// level 0-3 (L, M, Q, H): the text when every block then checks intact and its
// data stream is well formed.
std::optional<FullCorrectionResult> CorrectSymbol(const std::vector<std::int32_t>& codewords, std::int32_t version,
												  std::int32_t level);

} // namespace velane::reader

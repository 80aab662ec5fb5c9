// Joining the symbols of a structured append sequence into the one message
// they were cut from.
#pragma once

#include "reader/ReadQRCode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velane {

struct StructuredAppendSequence {
	// What the parts' headers say: the number of symbols and the parity of the whole message.
	std::int32_t count = 0;
	std::int32_t parity = 0;
	// For each index 0 to count - 1, the position in the input of its part; -1 where none was read.
	std::vector<std::int64_t> parts;
	// Every index read once and no part in conflict; and, once joined, the
	// parity of the data equal to the headers'.
	bool complete = false;
	bool parityMatches = false;
	// The exclusive or of every data byte of the joined message (complete sequences only).
	std::int32_t computedParity = 0;
	// Empty when joined; otherwise why not, e.g. "part 3 of 4 missing".
	std::string problem;
	// The joined message, ok only when complete with a matching parity: the bytes
	// and segments of the parts in index order, the text made over all of them
	// (an ECI or FNC1 in force at the end of a part goes on into the next).
	ReadResult message;
};

// Groups the structured append parts among the results (those read, with a
// header) by count and parity, in the order they first appear, and joins each
// complete group. A part read twice with the same bytes counts once; read
// twice with different bytes, or with an index past the count, the group is
// inconsistent and not joined.
std::vector<StructuredAppendSequence> JoinStructuredAppend(const std::vector<ReadResult>& results);

} // namespace velane

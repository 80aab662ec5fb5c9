// The Reed-Solomon corrector on arbitrary blocks: Clear and correct, and the
// errors-and-erasures correction with arbitrary erasures, sizes and counts.
//
// Input: a flag byte (bit 0: errors and erasures instead of correct; bit 1: values
// are whole 32-bit numbers instead of bytes; bit 2: an EC count for IsIntact
// follows), the block length (16 bits, modulo 301), the erasure count e and the
// size argument (settings that reach any 32-bit value), the erasure positions,
// then the codewords.
#include "fuzz/FuzzInput.h"
#include "symbol/ReedSolomon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace velane;
using namespace velane::fuzz;

namespace {

bool FitsField(const std::vector<std::int32_t>& block)
{
	return block.size() <= 255 &&
		   std::all_of(block.begin(), block.end(), [](std::int32_t v) { return v >= 0 && v <= 255; });
}

std::vector<std::int32_t> ToVector(const TIntegers& a)
{
	return std::vector<std::int32_t>(a.begin(), a.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	TFuzzInput in(data, size);
	const std::uint8_t flags = in.Byte();
	const std::int32_t length = in.U16() % 301;
	const std::int32_t e = in.Setting(-1, 10);
	const std::int32_t sizeDelta = in.Setting(-3, 3);
	const std::int32_t ecCount = in.Setting(-1, 40);
	const std::int32_t erasureLength = in.Byte() % 12;
	TIntegers erasures(erasureLength);
	for (std::int32_t i = 0; i < erasureLength; ++i)
		erasures[i] = (flags & 2) ? in.I32() : in.Byte();

	TIntegers block(length);
	for (std::int32_t i = 0; i < length; ++i)
		block[i] = (flags & 2) ? in.I32() : in.Byte();
	const std::vector<std::int32_t> before = ToVector(block);

	TReedSolomon rs;
	rs.Clear(block);
	bool changedAllowed = true;
	if (flags & 1) {
		const std::int32_t n = (sizeDelta >= -3 && sizeDelta <= 3) ? length + sizeDelta : sizeDelta;
		rs.decode_data(block);
		const bool done = rs.correct_errors_erasures(block, n, e, erasures);
		if (!done)
			changedAllowed = false;
		// Values outside the field among the codewords it works on leave the block as it is.
		if (n >= 0 && n <= length && !FitsField(std::vector<std::int32_t>(before.begin(), before.begin() + n)))
			changedAllowed = false;
		// Only the first n codewords can be touched.
		const std::vector<std::int32_t> after = ToVector(block);
		for (std::int32_t i = std::max(n, 0); i < length; ++i)
			if (after[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)])
				Fault("a codeword past the size changed");
	} else {
		rs.correct();
	}

	const std::vector<std::int32_t> after = ToVector(block);
	if (block.Length() != length)
		Fault("the block changed its length");
	if (!(flags & 1) && !FitsField(before) && after != before)
		Fault("a block without a place in the field changed");
	std::int32_t changed = 0;
	for (std::int32_t i = 0; i < length; ++i) {
		const std::int32_t v = after[static_cast<std::size_t>(i)];
		if (v != before[static_cast<std::size_t>(i)]) {
			++changed;
			if (v < 0 || v > 255)
				Fault("a correction left the field");
		}
	}
	if (!changedAllowed && changed != 0)
		Fault("a refused correction changed the block");
	if (changed > 3)
		Fault("more than 3 codewords corrected");

	if (flags & 4) {
		const bool intact = rs.IsIntact(block, ecCount);
		if (intact && (!FitsField(after) || ecCount < 0))
			Fault("a block without a place in the field is intact");
	}
	return 0;
}

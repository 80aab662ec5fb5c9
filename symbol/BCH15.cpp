/*
 * Packs up to 15 booleans into a word and finds the table codeword near it. The constructor only
 * packs; GetCorrect must run before the decoded value or the failure flag mean anything.
 */
#include "symbol/BCH15.h"

#include <algorithm>

namespace velane {

TBCH15_5::TBCH15_5(const TBooleans& bits)
{
	const std::int32_t n = std::min(bits.Length(), 15);
	for (std::int32_t i = 0; i < n; ++i)
		if (bits[i])
			Received |= 1 << i;
}

TBCH15_5::~TBCH15_5() = default;

std::int32_t TBCH15_5::decode(std::int32_t value) const noexcept
{
	const std::int32_t r = value & 0x7FFF;
	// A word within 3 bits of one codeword is at least 4 from every other, so the first match is
	// the only one.
	for (const std::int32_t code : TrueCodes)
		if (HammingDistance(r, code) <= 3)
			return code;
	return -1;
}

std::int32_t TBCH15_5::HammingDistance(std::int32_t a, std::int32_t b) const noexcept
{
	if (a == b)
		return 0;
	std::uint32_t v = static_cast<std::uint32_t>(a ^ b);
	std::int32_t count = 0;
	while (v != 0) {
		if (v & 1u)
			++count;
		v >>= 1;
	}
	return count;
}

TBooleans TBCH15_5::GetCorrect()
{
	DecodeFailed = 0;
	Decoded = decode(Received);
	if (Decoded < 0)
		DecodeFailed = 1;

	CorrectedBits.SetLength(15);
	std::int32_t v = Decoded;
	for (std::int32_t i = 0; i < 15; ++i) {
		// The remainder keeps the sign of v, so -1 gives false at bit 0.
		CorrectedBits[i] = (v % 2) > 0;
		v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) >> 1);
	}
	return CorrectedBits;
}

} // namespace velane

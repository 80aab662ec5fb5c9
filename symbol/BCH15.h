// Nearest-codeword decoder of the 15-bit format information, a BCH(15,5) code.
#pragma once

#include "core/VelanerH.h"

#include <array>
#include <cstdint>

namespace velane {

// Codeword of every 5-bit value d: d * 2^10 and the remainder of that by the
// generator x^10 + x^8 + x^5 + x^4 + x^2 + x + 1. Any two differ in 7 bits or more.
inline constexpr std::array<std::int32_t, 32> TrueCodes = {
	0,     1335,  2670,  3929,  4587,  5340,  7045,  7858,  9174,  9953,  10680, 11407, 12861, 14090, 14419, 15716,
	17051, 18348, 18677, 19906, 21360, 22087, 22814, 23593, 24909, 25722, 27427, 28180, 28838, 30097, 31432, 32767,
};

// The generator polynomial without its x^10 term.
inline constexpr std::int32_t GX = 0x137;

class TBCH15_5 {
public:
	// Bit i of the received word is element i of bits; elements past 15 are not read.
	explicit TBCH15_5(const TBooleans& bits);
	~TBCH15_5();

	// The codeword within 3 bits of the 15 low bits of value, or -1.
	std::int32_t decode(std::int32_t value) const noexcept;
	std::int32_t HammingDistance(std::int32_t a, std::int32_t b) const noexcept;
	// Decodes the received word; element i of the result is bit i of the codeword
	// (of -1 when none is near: element 0 false, the others true).
	TBooleans GetCorrect();
	// 1 when the last GetCorrect found no codeword.
	std::int32_t GetCorrectedError() const noexcept { return DecodeFailed; }

	std::int32_t GetReceived() const noexcept { return Received; }
	std::int32_t GetDecoded() const noexcept { return Decoded; }

private:
	std::int32_t Received = 0;
	std::int32_t Decoded = 0;
	std::int32_t DecodeFailed = 0;
	TBooleans CorrectedBits;
};

} // namespace velane

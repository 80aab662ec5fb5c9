// The module matrix with the function patterns and reserved areas of one
// version marked, and the number of codewords its encoding region holds.
#pragma once

#include "geometry/SeedModule.h"
#include "symbol/Module.h"

#include <cstdint>

namespace velane {

class TArrangement : public TModule {
public:
	// A version outside 1 to 40 gives an empty matrix with no seeds and a
	// capacity of 0.
	explicit TArrangement(std::int32_t version);
	~TArrangement();

	// True for a module of a function pattern or reserved area; false outside the matrix.
	bool GetisInFunctionPattern(std::int32_t x, std::int32_t y) const noexcept { return GetPattern(x, y) != _DATA_; }
	// Marks the square x - r .. x + r by y - r .. y + r as _FRAME_, skipping what lies outside.
	void SetFrame(std::int32_t x, std::int32_t y, std::int32_t r) noexcept;
	// Codewords (data and error correction) of the version, counted from its layout.
	std::int32_t GetcalcDataCapacity() const noexcept;

	const TSeedModule& GetSeeds() const noexcept { return Seeds; }

private:
	TSeedModule Seeds;

public:
	const std::int32_t Version;
};

} // namespace velane

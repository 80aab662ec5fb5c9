#include "symbol/Arrangement.h"

namespace velane {

namespace {

// The three corner areas of 8 x 8 modules: finder pattern and separator.
constexpr std::int32_t FinderFrameModules = 192;
// Two copies of the 15 format bits and the dark module.
constexpr std::int32_t FormatModules = 31;
// Two copies of the 18 version bits, from version 7 on.
constexpr std::int32_t VersionModules = 36;

} // namespace

TArrangement::TArrangement(std::int32_t version) : TModule(version), Seeds(version), Version(version)
{
	const std::int32_t S = Width;
	if (S == 0)
		return;

	for (std::int32_t x = 0; x <= 8; ++x)
		for (std::int32_t y = 0; y <= 8; ++y)
			SetPattern(x, y, _FRAME_);
	SetPattern(3, 3, _CENTER_);

	for (std::int32_t x = S - 8; x <= S - 1; ++x)
		for (std::int32_t y = 0; y <= 8; ++y)
			SetPattern(x, y, _FRAME_);
	SetPattern(S - 4, 3, _CENTER_);

	// Includes the dark module (8, S - 8).
	for (std::int32_t x = 0; x <= 8; ++x)
		for (std::int32_t y = S - 8; y <= S - 1; ++y)
			SetPattern(x, y, _FRAME_);
	SetPattern(3, S - 4, _CENTER_);

	// Grid points in a corner area keep no square but become _CENTER_. The
	// timing rows are not marked yet, so the patterns on them are placed.
	const std::int32_t n = Seeds.SeedCount;
	for (std::int32_t i = 0; i < n; ++i) {
		for (std::int32_t j = 0; j < n; ++j) {
			const std::int32_t x = Seeds.GetSeed(j);
			const std::int32_t y = Seeds.GetSeed(i);
			// The seed row of version 1 names (14, 14), but version 1 has no alignment pattern.
			if (Version == 1 && x == 14 && y == 14)
				continue;
			if (GetPattern(x, y) == _DATA_)
				SetFrame(x, y, 2);
			SetPattern(x, y, _CENTER_);
		}
	}

	for (std::int32_t x = 8; x <= S - 9; ++x)
		if (GetPattern(x, 6) == _DATA_)
			SetPattern(x, 6, _ADJUST_);
	for (std::int32_t y = 8; y <= S - 9; ++y)
		if (GetPattern(6, y) == _DATA_)
			SetPattern(6, y, _ADJUST_);

	if (Version >= 7) {
		for (std::int32_t x = S - 11; x <= S - 9; ++x)
			for (std::int32_t y = 0; y <= 5; ++y)
				SetPattern(x, y, _FRAME_);
		for (std::int32_t x = 0; x <= 5; ++x)
			for (std::int32_t y = S - 11; y <= S - 9; ++y)
				SetPattern(x, y, _FRAME_);
	}
}

TArrangement::~TArrangement() = default;

void TArrangement::SetFrame(std::int32_t x, std::int32_t y, std::int32_t r) noexcept
{
	for (std::int32_t i = x - r; i <= x + r; ++i)
		for (std::int32_t j = y - r; j <= y + r; ++j)
			SetPattern(i, j, _FRAME_);
}

std::int32_t TArrangement::GetcalcDataCapacity() const noexcept
{
	if (Version < 1 || Version > 40)
		return 0;
	const std::int32_t S = (Version - 1) * 4 + 21;
	const std::int32_t F = Version >= 7 ? FormatModules + VersionModules : FormatModules;

	// Alignment patterns, and timing modules outside them, by range of versions.
	std::int32_t A = 0;
	std::int32_t T = 2 * (S - 16);
	if (Version >= 35) {
		A = 46;
		T = 2 * (S - 16 - 25);
	} else if (Version >= 28) {
		A = 33;
		T = 2 * (S - 16 - 20);
	} else if (Version >= 21) {
		A = 22;
		T = 2 * (S - 16 - 15);
	} else if (Version >= 14) {
		A = 13;
		T = 2 * (S - 16 - 10);
	} else if (Version >= 7) {
		A = 6;
		T = 2 * (S - 16 - 5);
	} else if (Version >= 2) {
		A = 1;
	}
	return (S * S - FinderFrameModules - F - T - 25 * A) / 8;
}

} // namespace velane

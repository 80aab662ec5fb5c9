// The symbol being decoded: its module matrix with the function patterns of
// its version, and the error correction level and mask pattern read from its
// format information.
#pragma once

#include "core/Base.h"
#include "core/VelanerH.h"
#include "symbol/Arrangement.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velane {

// Error correction codewords of the whole symbol, a row per version, columns L, M, Q, H.
inline constexpr std::array<std::int32_t, 40 * 4> CnumErrorCollectionCode = {
	7,   10,   13,   17,   // 1
	10,  16,   22,   28,   // 2
	15,  26,   36,   44,   // 3
	20,  36,   52,   64,   // 4
	26,  48,   72,   88,   // 5
	36,  64,   96,   112,  // 6
	40,  72,   108,  130,  // 7
	48,  88,   132,  156,  // 8
	60,  110,  160,  192,  // 9
	72,  130,  192,  224,  // 10
	80,  150,  224,  264,  // 11
	96,  176,  260,  308,  // 12
	104, 198,  288,  352,  // 13
	120, 216,  320,  384,  // 14
	132, 240,  360,  432,  // 15
	144, 280,  408,  480,  // 16
	168, 308,  448,  532,  // 17
	180, 338,  504,  588,  // 18
	196, 364,  546,  650,  // 19
	224, 416,  600,  700,  // 20
	224, 442,  644,  750,  // 21
	252, 476,  690,  816,  // 22
	270, 504,  750,  900,  // 23
	300, 560,  810,  960,  // 24
	312, 588,  870,  1050, // 25
	336, 644,  952,  1110, // 26
	360, 700,  1020, 1200, // 27
	390, 728,  1050, 1260, // 28
	420, 784,  1140, 1350, // 29
	450, 812,  1200, 1440, // 30
	480, 868,  1290, 1530, // 31
	510, 924,  1350, 1620, // 32
	540, 980,  1440, 1710, // 33
	570, 1036, 1530, 1800, // 34
	570, 1064, 1590, 1890, // 35
	600, 1120, 1680, 1980, // 36
	630, 1204, 1770, 2100, // 37
	660, 1260, 1860, 2220, // 38
	720, 1316, 1950, 2310, // 39
	750, 1372, 2040, 2430, // 40
};

// Error correction blocks of the symbol (both lengths together), a row per version, columns L, M, Q, H.
inline constexpr std::array<std::int32_t, 40 * 4> CnumRSBlocks = {
	1,  1,  1,  1,  // 1
	1,  1,  1,  1,  // 2
	1,  1,  2,  2,  // 3
	1,  2,  2,  4,  // 4
	1,  2,  4,  4,  // 5
	2,  4,  4,  4,  // 6
	2,  4,  6,  5,  // 7
	2,  4,  6,  6,  // 8
	2,  5,  8,  8,  // 9
	4,  5,  8,  8,  // 10
	4,  5,  8,  11, // 11
	4,  8,  10, 11, // 12
	4,  9,  12, 16, // 13
	4,  9,  16, 16, // 14
	6,  10, 12, 18, // 15
	6,  10, 17, 16, // 16
	6,  11, 16, 19, // 17
	6,  13, 18, 21, // 18
	7,  14, 21, 25, // 19
	8,  16, 20, 25, // 20
	8,  17, 23, 25, // 21
	9,  17, 23, 34, // 22
	9,  18, 25, 30, // 23
	10, 20, 27, 32, // 24
	12, 21, 29, 35, // 25
	12, 23, 34, 37, // 26
	12, 25, 34, 40, // 27
	13, 26, 35, 42, // 28
	14, 28, 38, 45, // 29
	15, 29, 40, 48, // 30
	16, 31, 43, 51, // 31
	17, 33, 45, 54, // 32
	18, 35, 48, 57, // 33
	19, 37, 51, 60, // 34
	19, 38, 53, 63, // 35
	20, 40, 56, 66, // 36
	21, 43, 59, 70, // 37
	22, 45, 62, 74, // 38
	24, 47, 65, 77, // 39
	25, 49, 68, 81, // 40
};

// Table entry of the version (1 to 40) and level (0 to 3); 0 outside the tables.
std::int32_t SymbolTableEntry(const std::array<std::int32_t, 160>& table, std::int32_t version,
							  std::int32_t level) noexcept;

// How the interleaved codewords of a symbol fall into its Reed-Solomon blocks, as
// the standard interleaves them: the short blocks first, then the long ones with
// one data codeword more; the data codewords of every block come first (the extra
// one of each long block after the common ones), then the error correction
// codewords of every block.
struct TBlockSplit {
	std::int32_t Blocks = 0;
	// Error correction codewords of each block.
	std::int32_t ErrorCorrection = 0;
	std::int32_t ShortLength = 0;
	std::int32_t LongBlocks = 0;

	bool Valid() const noexcept { return Blocks > 0; }
	std::int32_t ShortBlocks() const noexcept { return Blocks - LongBlocks; }
	bool IsLong(std::int32_t b) const noexcept { return b >= Blocks - LongBlocks; }
	std::int32_t Length(std::int32_t b) const noexcept { return ShortLength + (IsLong(b) ? 1 : 0); }
	std::int32_t DataLength(std::int32_t b) const noexcept { return Length(b) - ErrorCorrection; }
	// Where entry j of block b lies among the interleaved codewords.
	std::int32_t IndexOf(std::int32_t b, std::int32_t j) const noexcept
	{
		const std::int32_t common = ShortLength - ErrorCorrection;
		if (j < common)
			return j * Blocks + b;
		if (IsLong(b) && j == common)
			return common * Blocks + (b - ShortBlocks());
		return (j - (IsLong(b) ? 1 : 0)) * Blocks + b + LongBlocks;
	}
};

// The split of the count codewords of a symbol of the version at the level; not
// Valid when the version or level lies outside the tables or the count cannot
// hold the level's error correction codewords.
TBlockSplit BlockSplitOf(std::int32_t version, std::int32_t level, std::int32_t count) noexcept;

// The level a symbol read at level and found intact there really has: the
// first of H, Q and M stronger than level with as many blocks at this version
// for which allIntact(error correction codewords per block) holds, or level.
// A stronger level's blocks are codewords of every weaker code of the same
// block count, so a weaker reading of them checks too.
template <class AllIntact>
std::int32_t StrongestIntactLevel(std::int32_t version, std::int32_t level, AllIntact allIntact)
{
	const std::int32_t blocks = SymbolTableEntry(CnumRSBlocks, version, level);
	if (blocks <= 0)
		return level;
	for (std::int32_t stronger = 3; stronger > level; --stronger) {
		if (SymbolTableEntry(CnumRSBlocks, version, stronger) != blocks)
			continue;
		if (allIntact(SymbolTableEntry(CnumErrorCollectionCode, version, stronger) / blocks))
			return stronger;
	}
	return level;
}

// The module (x, y) that holds bit k (0 to 14) of a format information copy:
// copy 0 beside the upper-left finder, copy 1 below the upper-right finder (bits 0
// to 7) and right of the lower-left one (bits 8 to 14); side is the matrix side.
TPoint FormatModule(std::int32_t copy, std::int32_t k, std::int32_t side) noexcept;

class TSymbol : public TBase {
public:
	TSymbol();
	~TSymbol();
	TSymbol(const TSymbol&) = delete;
	TSymbol& operator=(const TSymbol&) = delete;

	// Replaces the symbol by the width x height matrix plane (indexed [x][y],
	// true = dark) and reads its format information. Only a square plane of
	// exactly width x height modules with a side of 4 * v + 17, v from 1 to 40,
	// is loaded; any other leaves no matrix, Width, Height and Version 0, and
	// gives false.
	bool LoadMatrix(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height);
	// Reads both copies of the format information and takes the level and mask
	// of the first when it decodes, else of the second; when neither decodes,
	// those of no codeword (level Q, mask 7).
	void FormatInformation();
	// The codeword (15 bits, unmasked) that copy 0 (beside the upper-left finder)
	// or copy 1 (beside the other two) decoded to in the last FormatInformation; -1 when none.
	std::int32_t GetFormatWord(std::int32_t copy) const noexcept;
	// Level, mask and FormatBits from a format codeword (-1: none).
	void UseFormatWord(std::int32_t word);

	// Table entries of the version and level; 0 when either lies outside the tables.
	std::int32_t GetNumRSBlocks() const noexcept;
	std::int32_t GetNumErrorCollectionCode() const noexcept;

	const TArrangement* GetMatrix() const noexcept { return Matrix.get(); }
	std::int32_t GetWidth() const noexcept { return Width; }
	std::int32_t GetHeight() const noexcept { return Height; }
	std::int32_t GetVersion() const noexcept { return Version; }
	std::int32_t GetMaskPattern() const noexcept { return MaskPattern; }
	std::int32_t GetErrorCollectionLevel() const noexcept { return ErrorCollectionLevel; }
	const std::array<bool, 5>& GetFormatBits() const noexcept { return FormatBits; }

protected:
	std::unique_ptr<TArrangement> Matrix;
	std::int32_t Width = 0;
	std::int32_t Height = 0;
	std::int32_t Version = 0;
	std::int32_t MaskPattern = 0;
	std::int32_t ErrorCollectionLevel = 0;
	// Element k is bit 10 + k of the corrected format codeword used.
	std::array<bool, 5> FormatBits{};
	std::array<std::int32_t, 2> FormatWords{-1, -1};
};

} // namespace velane

#include "symbol/Symbol.h"

#include "symbol/BCH15.h"

namespace velane {

namespace {

// The mask applied to the format information bits.
constexpr std::int32_t FormatMask = 0x5412;

// The codeword within 3 bits of the 15 format modules (f0 first) once unmasked, or -1.
std::int32_t DecodeFormat(const TBooleans& f)
{
	TBooleans unmasked(15);
	for (std::int32_t k = 0; k < 15; ++k)
		unmasked[k] = f[k] != (((FormatMask >> k) & 1) != 0);
	TBCH15_5 bch(unmasked);
	bch.GetCorrect();
	return bch.GetCorrectedError() != 0 ? -1 : bch.GetDecoded();
}

} // namespace

std::int32_t SymbolTableEntry(const std::array<std::int32_t, 160>& table, std::int32_t version,
							  std::int32_t level) noexcept
{
	if (version < 1 || version > 40 || level < 0 || level > 3)
		return 0;
	return table[static_cast<std::size_t>((version - 1) * 4 + level)];
}

TBlockSplit BlockSplitOf(std::int32_t version, std::int32_t level, std::int32_t count) noexcept
{
	const std::int32_t B = SymbolTableEntry(CnumRSBlocks, version, level);
	const std::int32_t E = SymbolTableEntry(CnumErrorCollectionCode, version, level);
	if (B <= 0 || count < E || count <= 0)
		return {};
	TBlockSplit split;
	split.Blocks = B;
	split.ErrorCorrection = E / B;
	split.ShortLength = count / B;
	split.LongBlocks = count % B;
	return split;
}

TSymbol::TSymbol() = default;

TSymbol::~TSymbol() = default;

bool TSymbol::LoadMatrix(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
{
	Matrix.reset();
	const bool square = width == height && plane.Width() == width && plane.Height() == height;
	const bool sized = width >= 21 && width <= 177 && (width - 17) % 4 == 0;
	if (!square || !sized) {
		Width = 0;
		Height = 0;
		Version = 0;
		return false;
	}

	Width = width;
	Height = height;
	Version = (Width - 17) / 4;
	Matrix = std::make_unique<TArrangement>(Version);
	for (std::int32_t x = 0; x < Width; ++x) {
		TModuleCell* column = Matrix->ColumnCells(x);
		const auto samples = plane[x];
		for (std::int32_t y = 0; y < Height; ++y)
			column[y].Put(TModuleCell::Sample, samples[y]);
	}
	FormatInformation();
	return true;
}

TPoint FormatModule(std::int32_t copy, std::int32_t k, std::int32_t side) noexcept
{
	if (copy == 1)
		return k <= 7 ? TPoint{side - 1 - k, 8} : TPoint{8, side - 15 + k};
	if (k <= 5)
		return {8, k};
	if (k <= 7)
		return {8, k + 1};
	if (k == 8)
		return {7, 8};
	return {14 - k, 8};
}

void TSymbol::FormatInformation()
{
	if (Version < 1 || !Matrix)
		return;

	// The first copy beside the upper-left finder; the second below the upper-right
	// finder (f0 to f7) and right of the lower-left one (f8 to f14).
	TBooleans first(15);
	TBooleans second(15);
	for (std::int32_t k = 0; k < 15; ++k) {
		const TPoint a = FormatModule(0, k, Width);
		const TPoint b = FormatModule(1, k, Width);
		first[k] = Matrix->GetSample(a.X, a.Y);
		second[k] = Matrix->GetSample(b.X, b.Y);
	}

	FormatWords = {DecodeFormat(first), DecodeFormat(second)};
	UseFormatWord(FormatWords[0] >= 0 ? FormatWords[0] : FormatWords[1]);
}

std::int32_t TSymbol::GetFormatWord(std::int32_t copy) const noexcept
{
	return copy == 0 || copy == 1 ? FormatWords[static_cast<std::size_t>(copy)] : -1;
}

void TSymbol::UseFormatWord(std::int32_t word)
{
	// Bit i of the word; no word reads as -1 does: bit 0 clear, every other bit set.
	auto bit = [word](std::int32_t i) { return word < 0 ? i > 0 : ((word >> i) & 1) != 0; };
	for (std::int32_t k = 0; k < 5; ++k)
		FormatBits[static_cast<std::size_t>(k)] = bit(10 + k);
	// Level indicators 01, 00, 11, 10 for L, M, Q, H.
	if (!bit(14))
		ErrorCollectionLevel = bit(13) ? 0 : 1;
	else
		ErrorCollectionLevel = bit(13) ? 2 : 3;
	MaskPattern = 4 * (bit(12) ? 1 : 0) + 2 * (bit(11) ? 1 : 0) + (bit(10) ? 1 : 0);
}

std::int32_t TSymbol::GetNumRSBlocks() const noexcept
{
	return SymbolTableEntry(CnumRSBlocks, Version, ErrorCollectionLevel);
}

std::int32_t TSymbol::GetNumErrorCollectionCode() const noexcept
{
	return SymbolTableEntry(CnumErrorCollectionCode, Version, ErrorCollectionLevel);
}

} // namespace velane

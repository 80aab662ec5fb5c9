#include "symbol/Symbol.h"

#include "symbol/BCH15.h"

namespace velane {

namespace {

// The mask applied to the format information bits.
constexpr std::int32_t FormatMask = 0x5412;

std::int32_t TableEntry(const std::array<std::int32_t, 160>& table, std::int32_t version, std::int32_t level) noexcept
{
	if (version < 1 || version > 40 || level < 0 || level > 3)
		return 0;
	return table[static_cast<std::size_t>((version - 1) * 4 + level)];
}

} // namespace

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
	for (std::int32_t i = 0; i < Height; ++i)
		for (std::int32_t j = 0; j < Width; ++j)
			Matrix->SetSample(i, j, plane[i][j]);
	FormatInformation();
	return true;
}

void TSymbol::FormatInformation()
{
	if (Version < 1 || !Matrix)
		return;

	TBooleans f(15);
	for (std::int32_t k = 0; k <= 5; ++k)
		f[k] = Matrix->GetSample(8, k);
	f[6] = Matrix->GetSample(8, 7);
	f[7] = Matrix->GetSample(8, 8);
	f[8] = Matrix->GetSample(7, 8);
	for (std::int32_t k = 9; k <= 14; ++k)
		f[k] = Matrix->GetSample(14 - k, 8);

	for (std::int32_t k = 0; k < 15; ++k)
		f[k] = f[k] != (((FormatMask >> k) & 1) != 0);

	TBCH15_5 bch(f);
	const TBooleans c = bch.GetCorrect();

	for (std::int32_t k = 0; k < 5; ++k)
		FormatBits[static_cast<std::size_t>(k)] = c[10 + k];
	// Level indicators 01, 00, 11, 10 for L, M, Q, H.
	if (!c[14])
		ErrorCollectionLevel = c[13] ? 0 : 1;
	else
		ErrorCollectionLevel = c[13] ? 2 : 3;
	MaskPattern = 4 * (c[12] ? 1 : 0) + 2 * (c[11] ? 1 : 0) + (c[10] ? 1 : 0);
}

std::int32_t TSymbol::GetNumRSBlocks() const noexcept
{
	return TableEntry(CnumRSBlocks, Version, ErrorCollectionLevel);
}

std::int32_t TSymbol::GetNumErrorCollectionCode() const noexcept
{
	return TableEntry(CnumErrorCollectionCode, Version, ErrorCollectionLevel);
}

} // namespace velane

#include "symbol/Decorder.h"

#include <array>
#include <cstddef>

namespace velane {

namespace {

// The error code of a symbol that the corrector cannot make whole, or of a
// matrix that is no symbol's.
constexpr std::int32_t UncorrectableCode = 5;

template <std::int32_t Pattern>
bool MaskInverts(std::int32_t x, std::int32_t y) noexcept
{
	if constexpr (Pattern == 0)
		return (x + y) % 2 == 0;
	else if constexpr (Pattern == 1)
		return y % 2 == 0;
	else if constexpr (Pattern == 2)
		return x % 3 == 0;
	else if constexpr (Pattern == 3)
		return (x + y) % 3 == 0;
	else if constexpr (Pattern == 4)
		return (x / 3 + y / 2) % 2 == 0;
	else if constexpr (Pattern == 5)
		return (x * y) % 2 + (x * y) % 3 == 0;
	else if constexpr (Pattern == 6)
		return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
	else if constexpr (Pattern == 7)
		return ((x * y) % 3 + (x + y) % 2) % 2 == 0;
	else
		return false;
}

// The mask layer of every module, the pattern chosen once rather than per module; with Unmask
// also the unmasked layer, mask != sample, in the same pass. A column at a time, as the cells are stored.
template <std::int32_t Pattern, bool Unmask>
void MarkMask(TArrangement& matrix) noexcept
{
	for (std::int32_t x = 0; x < matrix.Width; ++x) {
		TModuleCell* column = matrix.ColumnCells(x);
		for (std::int32_t y = 0; y < matrix.Height; ++y) {
			// The layers as bits, without a branch on what a module holds.
			const std::uint32_t bits = column[y].Bits;
			const std::uint32_t mask = static_cast<std::uint32_t>(column[y].Pattern() == _DATA_ && MaskInverts<Pattern>(x, y));
			std::uint32_t kept = bits & ~std::uint32_t{TModuleCell::Mask};
			std::uint32_t set = mask * TModuleCell::Mask;
			if constexpr (Unmask) {
				kept &= ~std::uint32_t{TModuleCell::Element};
				set |= (mask ^ (bits & TModuleCell::Sample)) * TModuleCell::Element;
			}
			column[y].Bits = static_cast<std::uint8_t>(kept | set);
		}
	}
}

template <bool Unmask>
void MarkMask(TArrangement& matrix, std::int32_t pattern) noexcept
{
	switch (pattern) {
	case 0:
		return MarkMask<0, Unmask>(matrix);
	case 1:
		return MarkMask<1, Unmask>(matrix);
	case 2:
		return MarkMask<2, Unmask>(matrix);
	case 3:
		return MarkMask<3, Unmask>(matrix);
	case 4:
		return MarkMask<4, Unmask>(matrix);
	case 5:
		return MarkMask<5, Unmask>(matrix);
	case 6:
		return MarkMask<6, Unmask>(matrix);
	case 7:
		return MarkMask<7, Unmask>(matrix);
	default:
		return MarkMask<-1, Unmask>(matrix);
	}
}

TIntegers ToIntegers(const std::vector<std::int32_t>& values)
{
	TIntegers result(static_cast<std::int32_t>(values.size()));
	for (std::size_t i = 0; i < values.size(); ++i)
		result[static_cast<std::int32_t>(i)] = values[i];
	return result;
}

} // namespace

TDecorder::TDecorder() : Codewords(1)
{
}

TDecorder::~TDecorder() = default;

std::string TDecorder::decode(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
{
	Status.clear();
	SetErrorCode(Sampler.LoadQRImage(plane, width, height));
	if (ErrorCode >= 1) {
		Status = ErrorTextOf(ErrorCode);
		return {};
	}
	return DecodeMatrix(Sampler.SampledMatrix, Sampler.MatrixSize);
}

std::string TDecorder::DecodeMatrix(const TPlaneBoolean& matrix, std::int32_t size)
{
	Status.clear();
	SetErrorCode(0);
	ECIDesignators.clear();
	StructuredAppend = {};
	FNC1 = {};
	Segments.clear();
	Headers.clear();

	StreamMalformed = false;

	if (!LoadMatrix(matrix, size, size)) {
		ClearSymbolData();
		return Fail(UncorrectableCode);
	}
	// Without a format word the mask and the block layout are guesses: nothing is read.
	const std::int32_t first = GetFormatWord(0);
	const std::int32_t second = GetFormatWord(1);
	if (first < 0 && second < 0) {
		ClearSymbolData();
		return Fail(UncorrectableCode);
	}
	auto readCodewords = [this]() {
		unmask();
		ReadBlocks();
		CorrectedDataBlocks();
		CodewordCount = DataCodewords.Length();
	};
	readCodewords();
	// Copies that disagree: the first whose blocks all check is the symbol's.
	if (UncorrectableBlocks > 0 && first >= 0 && second >= 0 && first != second) {
		UseFormatWord(second);
		readCodewords();
		// Neither: the symbol stays as the first copy reads it.
		if (UncorrectableBlocks > 0) {
			UseFormatWord(first);
			readCodewords();
		}
	}
	// A block that is no codeword after correction would give text that is not
	// the symbol's.
	if (UncorrectableBlocks > 0)
		return Fail(UncorrectableCode);
	std::string text = GetDecodedString(DataCodewords, CodewordCount, Version);
	// Nor is the text of a stream that no valid symbol holds.
	if (StreamMalformed)
		return Fail(UncorrectableCode);
	return text;
}

std::string TDecorder::Fail(std::int32_t code)
{
	SetErrorCode(code);
	Status = ErrorTextOf(ErrorCode);
	return {};
}

void TDecorder::ClearSymbolData()
{
	CodewordCount = 0;
	Codewords = TIntegers();
	DataCodewords = TIntegers();
	EqualBlocks = TIntegersArray();
	ShortBlocks = TIntegersArray();
	LongBlocks = TIntegersArray();
	UncorrectableBlocks = 0;
}

std::string TDecorder::GetDecodedString(const TIntegers& data, std::int32_t count, std::int32_t version)
{
	TDataBlockReader reader(data, count, version);
	std::string text = reader.getDataString();
	ECIDesignators = reader.GetECIDesignators();
	StructuredAppend = reader.GetStructuredAppend();
	FNC1 = reader.GetFNC1();
	Segments = reader.GetSegments();
	Headers = reader.GetHeaders();
	StreamMalformed = reader.IsMalformed();
	return text;
}

std::string TDecorder::GetInformation() const
{
	return "Velane Ver " + std::to_string(MajorVersion) + "." + std::to_string(MinorVersion);
}

void TDecorder::SetWarp(std::int32_t value)
{
	Sampler.SetWarp(value);
}

void TDecorder::SetForceVersion(std::int32_t value)
{
	Sampler.SetForceVersion(value);
}

void TDecorder::generateMaskPattern()
{
	if (Matrix)
		MarkMask<false>(*Matrix, MaskPattern);
}

void TDecorder::unmask()
{
	if (Matrix)
		MarkMask<true>(*Matrix, MaskPattern);
}

void TDecorder::ReadBlocks()
{
	CodewordCount = 0;
	std::vector<std::int32_t> words;
	const std::int32_t S = Matrix ? Matrix->Width : 0;
	if (S == 0) {
		Codewords = TIntegers();
		return;
	}
	words.reserve(static_cast<std::size_t>(Matrix->GetcalcDataCapacity()));

	std::int32_t a = 0;
	std::int32_t b = 7;
	// Two-module columns from right to left, alternately up and down, the right module of a row
	// first; column 6 (the vertical timing pattern) is skipped, so the pairs left of it are (5, 4),
	// (3, 2) and (1, 0). Function modules are passed over.
	bool upward = true;
	for (std::int32_t right = S - 1; right > 0; right -= 2) {
		if (right == 6)
			right = 5;
		const std::array<const TModuleCell*, 2> pair{Matrix->ColumnCells(right), Matrix->ColumnCells(right - 1)};
		for (std::int32_t i = 0; i < S; ++i) {
			const std::int32_t y = upward ? S - 1 - i : i;
			for (const TModuleCell* column : pair) {
				const TModuleCell cell = column[y];
				if (cell.Pattern() != _DATA_)
					continue;
				a += static_cast<std::int32_t>(cell.Has(TModuleCell::Element)) << b;
				if (--b < 0) {
					words.push_back(a);
					++CodewordCount;
					a = 0;
					b = 7;
				}
			}
		}
		upward = !upward;
	}

	// The bits of an incomplete last codeword are the remainder bits: dropped.
	Codewords = ToIntegers(words);
}

void TDecorder::CorrectedDataBlocks()
{
	UncorrectableBlocks = 0;
	EqualBlocks = TIntegersArray();
	ShortBlocks = TIntegersArray();
	LongBlocks = TIntegersArray();

	const std::int32_t C = Matrix ? Matrix->GetcalcDataCapacity() : 0;
	const TBlockSplit split = BlockSplitOf(Version, ErrorCollectionLevel, C);
	// Without the layout of a known version and level there are no blocks to
	// correct, and nothing that could be trusted.
	if (!split.Valid() || Codewords.Length() < C) {
		DataCodewords = TIntegers();
		UncorrectableBlocks = 1;
		return;
	}
	const std::int32_t B = split.Blocks;
	const std::int32_t e = split.ErrorCorrection;

	// A single block is the codeword array itself, corrected in place.
	TIntegersArray blocks(B);
	if (B == 1) {
		blocks[0] = Codewords;
	} else {
		for (std::int32_t b = 0; b < B; ++b) {
			TIntegers block(split.Length(b));
			for (std::int32_t j = 0; j < block.Length(); ++j)
				block[j] = Codewords[split.IndexOf(b, j)];
			blocks[b] = block;
		}
		if (split.LongBlocks == 0) {
			EqualBlocks = blocks;
		} else {
			ShortBlocks = TIntegersArray(split.ShortBlocks());
			LongBlocks = TIntegersArray(split.LongBlocks);
			for (std::int32_t b = 0; b < B; ++b)
				(split.IsLong(b) ? LongBlocks[b - split.ShortBlocks()] : ShortBlocks[b]) = blocks[b];
		}
	}
	for (std::int32_t b = 0; b < B; ++b) {
		RSDecoder.Clear(blocks[b]);
		RSDecoder.correct();
		if (!RSDecoder.IsIntact(blocks[b], e))
			++UncorrectableBlocks;
	}

	// Blocks that check at this level may be a stronger level's with the same
	// number of blocks, whose error correction codewords they would otherwise read as data.
	if (UncorrectableBlocks == 0) {
		const std::int32_t level = StrongestIntactLevel(Version, ErrorCollectionLevel, [&](std::int32_t ec) {
			for (std::int32_t b = 0; b < B; ++b)
				if (!RSDecoder.IsIntact(blocks[b], ec))
					return false;
			return true;
		});
		ErrorCollectionLevel = level;
	}
	const TBlockSplit used = BlockSplitOf(Version, ErrorCollectionLevel, C);

	std::int32_t dataCount = 0;
	for (std::int32_t b = 0; b < B; ++b)
		dataCount += used.DataLength(b);
	DataCodewords = TIntegers(dataCount);
	std::int32_t n = 0;
	for (std::int32_t b = 0; b < B; ++b)
		for (std::int32_t j = 0; j < used.DataLength(b); ++j)
			DataCodewords[n++] = blocks[b][j];
}

} // namespace velane

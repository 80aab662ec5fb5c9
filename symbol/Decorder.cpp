#include "symbol/Decorder.h"

#include <cstddef>

namespace velane {

namespace {

// The error code of a symbol that the corrector cannot make whole, or of a
// matrix that is no symbol's.
constexpr std::int32_t UncorrectableCode = 5;

bool MaskInverts(std::int32_t pattern, std::int32_t x, std::int32_t y) noexcept
{
	switch (pattern) {
	case 0:
		return (x + y) % 2 == 0;
	case 1:
		return y % 2 == 0;
	case 2:
		return x % 3 == 0;
	case 3:
		return (x + y) % 3 == 0;
	case 4:
		return (x / 3 + y / 2) % 2 == 0;
	case 5:
		return (x * y) % 2 + (x * y) % 3 == 0;
	case 6:
		return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
	case 7:
		return ((x * y) % 3 + (x + y) % 2) % 2 == 0;
	default:
		return false;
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

TDecorder::TDecorder() : Codewords(1) {}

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

	if (!LoadMatrix(matrix, size, size)) {
		ClearSymbolData();
		return Fail(UncorrectableCode);
	}
	unmask();
	ReadBlocks();
	CorrectedDataBlocks();
	CodewordCount = DataCodewords.Length();
	// A block that is no codeword after correction would give text that is not
	// the symbol's.
	if (UncorrectableBlocks > 0)
		return Fail(UncorrectableCode);
	return GetDecodedString(DataCodewords, CodewordCount, Version);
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
	if (!Matrix)
		return;
	for (std::int32_t y = 0; y < Matrix->Height; ++y)
		for (std::int32_t x = 0; x < Matrix->Width; ++x)
			Matrix->SetMask(x, y, false);
	for (std::int32_t y = 0; y < Matrix->Height; ++y)
		for (std::int32_t x = 0; x < Matrix->Width; ++x)
			if (!Matrix->GetisInFunctionPattern(x, y) && MaskInverts(MaskPattern, x, y))
				Matrix->SetMask(x, y, true);
}

void TDecorder::unmask()
{
	if (!Matrix)
		return;
	generateMaskPattern();
	const std::int32_t S = Matrix->Width;
	for (std::int32_t y = 0; y < S; ++y)
		for (std::int32_t x = 0; x < S; ++x)
			Matrix->SetElement(x, y, Matrix->GetMask(x, y) ? !Matrix->GetSample(x, y) : Matrix->GetSample(x, y));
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

	std::int32_t x = S - 1;
	std::int32_t y = S - 1;
	bool upward = true;
	std::int32_t p = 0;
	std::int32_t a = 0;
	std::int32_t b = 7;

	// Two-module columns from right to left, alternately up and down, the right
	// module of a row first; column 6 (the vertical timing pattern) is skipped.
	auto move = [&]() {
		if (((p + x) & 1) == 0) {
			--x;
			return;
		}
		if (upward) {
			if (y > 0) {
				++x;
				--y;
				return;
			}
		} else if (y < S - 1) {
			++x;
			++y;
			return;
		}
		--x;
		upward = !upward;
		if (x == 6) {
			x = 5;
			p = 1;
		}
	};

	do {
		if (Matrix->GetElement(x, y))
			a += 1 << b;
		if (--b < 0) {
			words.push_back(a);
			++CodewordCount;
			a = 0;
			b = 7;
		}
		move();
		while (Matrix->GetisInFunctionPattern(x, y))
			move();
	} while (x >= 0);

	// The bits of an incomplete last codeword are the remainder bits: dropped.
	Codewords = ToIntegers(words);
}

void TDecorder::CorrectedDataBlocks()
{
	UncorrectableBlocks = 0;
	std::vector<std::int32_t> data;

	const std::int32_t B = GetNumRSBlocks();
	const std::int32_t E = GetNumErrorCollectionCode();
	const std::int32_t C = Matrix ? Matrix->GetcalcDataCapacity() : 0;
	// Without the layout of a known version and level there are no blocks to
	// correct, and nothing that could be trusted.
	if (B <= 0 || C <= 0 || E < 0 || C < E || Codewords.Length() < C) {
		DataCodewords = TIntegers();
		UncorrectableBlocks = 1;
		return;
	}
	const std::int32_t e = E / B;
	data.reserve(static_cast<std::size_t>(C - E));

	auto correctBlock = [&](const TIntegers& block) {
		RSDecoder.Clear(block);
		RSDecoder.correct();
		if (!RSDecoder.IsIntact(block, e))
			++UncorrectableBlocks;
	};

	if (B == 1) {
		correctBlock(Codewords);
		for (std::int32_t j = 0; j < C - e; ++j)
			data.push_back(Codewords[j]);
		DataCodewords = ToIntegers(data);
		return;
	}

	const std::int32_t r = C % B;
	const std::int32_t s = C / B;
	if (r == 0) {
		EqualBlocks = TIntegersArray(B);
		for (std::int32_t b = 0; b < B; ++b) {
			TIntegers block(s);
			for (std::int32_t j = 0; j < s; ++j)
				block[j] = Codewords[j * B + b];
			EqualBlocks[b] = block;
			correctBlock(block);
		}
		for (std::int32_t b = 0; b < B; ++b)
			for (std::int32_t j = 0; j < s - e; ++j)
				data.push_back(EqualBlocks[b][j]);
		DataCodewords = ToIntegers(data);
		return;
	}

	// The data codewords of all blocks come first, the extra one of each long
	// block after the common ones, then the error correction codewords.
	ShortBlocks = TIntegersArray(B - r);
	LongBlocks = TIntegersArray(r);
	for (std::int32_t b = 0; b < B; ++b) {
		if (b < B - r) {
			TIntegers block(s);
			for (std::int32_t j = 0; j < s; ++j)
				block[j] = Codewords[j * B + b + (j < s - e ? 0 : r)];
			ShortBlocks[b] = block;
			correctBlock(block);
		} else {
			TIntegers block(s + 1);
			for (std::int32_t j = 0; j <= s; ++j)
				block[j] = Codewords[j * B + b - (j < s - e ? 0 : B - r)];
			LongBlocks[b - (B - r)] = block;
			correctBlock(block);
		}
	}
	for (std::int32_t b = 0; b < B - r; ++b)
		for (std::int32_t j = 0; j < s - e; ++j)
			data.push_back(ShortBlocks[b][j]);
	for (std::int32_t b = 0; b < r; ++b)
		for (std::int32_t j = 0; j <= s - e; ++j)
			data.push_back(LongBlocks[b][j]);
	DataCodewords = ToIntegers(data);
}

} // namespace velane

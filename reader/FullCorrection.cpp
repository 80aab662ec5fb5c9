#include "reader/FullCorrection.h"

#include "symbol/ReedSolomon.h"
#include "symbol/Symbol.h"

#include <algorithm>
#include <array>

namespace velane::reader {

namespace {

// The field shared with the symbol half.
std::int32_t Mul(std::int32_t a, std::int32_t b) noexcept
{
	return GaloisMultiply(a, b);
}

std::int32_t Inv(std::int32_t a) noexcept
{
	return GaloisTables.Exp[static_cast<std::size_t>(255 - GaloisTables.Log[static_cast<std::size_t>(a)])];
}

std::int32_t Pow(std::int32_t i) noexcept
{
	return GaloisTables.Exp[static_cast<std::size_t>(((i % 255) + 255) % 255)];
}

bool Valid(const std::vector<std::int32_t>& block, std::int32_t e)
{
	if (e < 1 || block.size() > 255 || static_cast<std::size_t>(e) >= block.size() + 1)
		return false;
	for (auto c : block)
		if (c < 0 || c > 255)
			return false;
	return true;
}

// The block polynomial at α^i, 0 <= i < 255, by Horner's rule: each step's product with
// α^i is the antilogarithm of the running value's logarithm plus i.
std::int32_t SyndromeAt(const std::vector<std::int32_t>& block, std::int32_t i) noexcept
{
	const auto& exp = GaloisTables.Exp;
	const auto& log = GaloisTables.Log;
	std::int32_t v = 0;
	for (auto c : block)
		v = (v ? exp[static_cast<std::size_t>(log[static_cast<std::size_t>(v)] + i)] : 0) ^ c;
	return v;
}

// All e of them (a valid block's e is below 255) in one pass over the block: e independent
// chains instead of e passes.
std::vector<std::int32_t> Syndromes(const std::vector<std::int32_t>& block, std::int32_t e)
{
	const auto& exp = GaloisTables.Exp;
	const auto& log = GaloisTables.Log;
	std::array<std::int32_t, 255> s{};
	for (auto c : block)
		for (std::int32_t i = 0; i < e; ++i) {
			const std::int32_t v = s[static_cast<std::size_t>(i)];
			s[static_cast<std::size_t>(i)] = (v ? exp[static_cast<std::size_t>(log[static_cast<std::size_t>(v)] + i)] : 0) ^ c;
		}
	return std::vector<std::int32_t>(s.begin(), s.begin() + e);
}

// As BlockIsIntact: the block vanishes at α^0 … α^(e−1) (roots from α^255 on repeat).
bool Intact(const std::vector<std::int32_t>& block, std::int32_t e)
{
	if (e < 0 || block.size() > 255)
		return false;
	for (auto c : block)
		if (c < 0 || c > 255)
			return false;
	const std::int32_t roots = std::min(e, 255);
	for (std::int32_t i = 0; i < roots; ++i)
		if (SyndromeAt(block, i) != 0)
			return false;
	return true;
}

} // namespace

bool CorrectBlock(std::vector<std::int32_t>& block, std::int32_t e)
{
	if (!Valid(block, e))
		return false;
	const auto s = Syndromes(block, e);
	bool clean = true;
	for (auto v : s)
		clean = clean && v == 0;
	if (clean)
		return true;

	// Berlekamp-Massey: the shortest register that generates the syndromes.
	std::vector<std::int32_t> lambda{1}, prev{1};
	std::int32_t L = 0, m = 1, b = 1;
	for (std::int32_t n = 0; n < e; ++n) {
		std::int32_t d = s[static_cast<std::size_t>(n)];
		for (std::int32_t i = 1; i <= L && i < static_cast<std::int32_t>(lambda.size()); ++i)
			d ^= Mul(lambda[static_cast<std::size_t>(i)], s[static_cast<std::size_t>(n - i)]);
		if (d == 0) {
			++m;
			continue;
		}
		const std::int32_t coef = Mul(d, Inv(b));
		std::vector<std::int32_t> next = lambda;
		if (next.size() < prev.size() + static_cast<std::size_t>(m))
			next.resize(prev.size() + static_cast<std::size_t>(m), 0);
		for (std::size_t i = 0; i < prev.size(); ++i)
			next[i + static_cast<std::size_t>(m)] ^= Mul(coef, prev[i]);
		if (2 * L <= n) {
			prev = lambda;
			L = n + 1 - L;
			b = d;
			m = 1;
		} else {
			++m;
		}
		lambda = std::move(next);
	}
	if (2 * L > e)
		return false;
	lambda.resize(static_cast<std::size_t>(L) + 1, 0);

	// Chien search over the positions of the block, counted from its end.
	const std::int32_t n = static_cast<std::int32_t>(block.size());
	std::vector<std::int32_t> positions;
	for (std::int32_t p = 0; p < n; ++p) {
		// α^-p, never 0: its product with v by logarithms.
		const std::int32_t logInv = (255 - p % 255) % 255;
		std::int32_t v = 0;
		for (std::int32_t k = L; k >= 0; --k)
			v = (v ? GaloisTables.Exp[static_cast<std::size_t>(GaloisTables.Log[static_cast<std::size_t>(v)] + logInv)]
				   : 0) ^
				lambda[static_cast<std::size_t>(k)];
		if (v == 0)
			positions.push_back(p);
	}
	if (static_cast<std::int32_t>(positions.size()) != L)
		return false;

	// Forney, with the generator's roots starting at α^0.
	std::vector<std::int32_t> omega(static_cast<std::size_t>(e), 0);
	for (std::int32_t i = 0; i < e; ++i)
		for (std::int32_t j = 0; j <= L && j <= i; ++j)
			omega[static_cast<std::size_t>(i)] ^=
				Mul(s[static_cast<std::size_t>(i - j)], lambda[static_cast<std::size_t>(j)]);
	std::vector<std::int32_t> fixed = block;
	for (auto p : positions) {
		const std::int32_t x = Pow(p), xinv = Pow(-p);
		std::int32_t num = 0;
		for (std::int32_t i = e - 1; i >= 0; --i)
			num = Mul(num, xinv) ^ omega[static_cast<std::size_t>(i)];
		std::int32_t den = 0;
		for (std::int32_t j = 1; j <= L; j += 2)
			den ^= Mul(lambda[static_cast<std::size_t>(j)], Pow(-p * (j - 1)));
		if (den == 0)
			return false;
		const std::int32_t magnitude = Mul(x, Mul(num, Inv(den)));
		fixed[static_cast<std::size_t>(n - 1 - p)] ^= magnitude;
	}
	const auto after = Syndromes(fixed, e);
	if (!std::all_of(after.begin(), after.end(), [](std::int32_t v) { return v == 0; }))
		return false;
	block = std::move(fixed);
	return true;
}

std::optional<FullCorrectionResult> CorrectSymbol(const std::vector<std::int32_t>& codewords, std::int32_t version,
												  std::int32_t level)
{
	const TBlockSplit split = BlockSplitOf(version, level, static_cast<std::int32_t>(codewords.size()));
	if (!split.Valid())
		return std::nullopt;
	const std::int32_t B = split.Blocks;

	FullCorrectionResult result;
	std::vector<std::vector<std::int32_t>> blocks(static_cast<std::size_t>(B));
	for (std::int32_t b = 0; b < B; ++b) {
		auto& block = blocks[static_cast<std::size_t>(b)];
		for (std::int32_t j = 0; j < split.Length(b); ++j)
			block.push_back(codewords[static_cast<std::size_t>(split.IndexOf(b, j))]);
		const auto before = block;
		if (!CorrectBlock(block, split.ErrorCorrection))
			return std::nullopt;
		for (std::size_t k = 0; k < block.size(); ++k)
			result.correctedCodewords += block[k] != before[k];
	}
	// As in the symbol half: blocks of a stronger level with as many blocks check
	// at this one too, and only the stronger level's data are the symbol's.
	result.level = StrongestIntactLevel(version, level, [&](std::int32_t ec) {
		for (const auto& block : blocks)
			if (!Intact(block, ec))
				return false;
		return true;
	});
	const TBlockSplit used = BlockSplitOf(version, result.level, static_cast<std::int32_t>(codewords.size()));
	std::vector<std::int32_t> dataCodewords;
	for (std::int32_t b = 0; b < B; ++b)
		for (std::int32_t j = 0; j < used.DataLength(b); ++j)
			dataCodewords.push_back(blocks[static_cast<std::size_t>(b)][static_cast<std::size_t>(j)]);

	TIntegers data(static_cast<std::int32_t>(dataCodewords.size()));
	std::copy(dataCodewords.begin(), dataCodewords.end(), data.begin());
	TDataBlockReader reader(data, data.Length(), version);
	result.text = reader.getDataString();
	// A malformed stream is no symbol's, however well its blocks check.
	if (reader.IsMalformed())
		return std::nullopt;
	result.eci = reader.GetECIDesignators();
	result.structuredAppend = reader.GetStructuredAppend();
	result.fnc1 = reader.GetFNC1();
	result.segments = reader.GetSegments();
	result.headers = reader.GetHeaders();
	return result;
}

} // namespace velane::reader

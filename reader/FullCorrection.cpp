#include "reader/FullCorrection.h"

#include "symbol/Symbol.h"

#include <algorithm>
#include <array>

namespace velane::reader {

namespace {

// GF(256) on x^8 + x^4 + x^3 + x^2 + 1.
struct Field {
	std::array<std::int32_t, 512> exp{};
	std::array<std::int32_t, 256> log{};
	Field()
	{
		std::int32_t v = 1;
		for (int i = 0; i < 255; ++i) {
			exp[i] = exp[i + 255] = v;
			log[v] = i;
			v <<= 1;
			if (v & 0x100)
				v ^= 0x11D;
		}
	}
	std::int32_t Mul(std::int32_t a, std::int32_t b) const { return a && b ? exp[log[a] + log[b]] : 0; }
	std::int32_t Inv(std::int32_t a) const { return exp[255 - log[a]]; }
	std::int32_t Pow(std::int32_t i) const { return exp[((i % 255) + 255) % 255]; }
};

const Field& GF()
{
	static const Field f;
	return f;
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

std::vector<std::int32_t> Syndromes(const std::vector<std::int32_t>& block, std::int32_t e)
{
	const Field& f = GF();
	std::vector<std::int32_t> s(static_cast<std::size_t>(e));
	for (std::int32_t i = 0; i < e; ++i) {
		const std::int32_t a = f.Pow(i);
		std::int32_t v = 0;
		for (auto c : block)
			v = f.Mul(v, a) ^ c;
		s[static_cast<std::size_t>(i)] = v;
	}
	return s;
}

} // namespace

bool BlockIsIntact(const std::vector<std::int32_t>& block, std::int32_t e)
{
	if (!Valid(block, e))
		return false;
	for (auto v : Syndromes(block, e))
		if (v)
			return false;
	return true;
}

bool CorrectBlock(std::vector<std::int32_t>& block, std::int32_t e)
{
	if (!Valid(block, e))
		return false;
	const Field& f = GF();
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
			d ^= f.Mul(lambda[static_cast<std::size_t>(i)], s[static_cast<std::size_t>(n - i)]);
		if (d == 0) {
			++m;
			continue;
		}
		const std::int32_t coef = f.Mul(d, f.Inv(b));
		std::vector<std::int32_t> next = lambda;
		if (next.size() < prev.size() + static_cast<std::size_t>(m))
			next.resize(prev.size() + static_cast<std::size_t>(m), 0);
		for (std::size_t i = 0; i < prev.size(); ++i)
			next[i + static_cast<std::size_t>(m)] ^= f.Mul(coef, prev[i]);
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
		const std::int32_t xinv = f.Pow(-p);
		std::int32_t v = 0;
		for (std::int32_t k = L; k >= 0; --k)
			v = f.Mul(v, xinv) ^ lambda[static_cast<std::size_t>(k)];
		if (v == 0)
			positions.push_back(p);
	}
	if (static_cast<std::int32_t>(positions.size()) != L)
		return false;

	// Forney, with the generator's roots starting at α^0.
	std::vector<std::int32_t> omega(static_cast<std::size_t>(e), 0);
	for (std::int32_t i = 0; i < e; ++i)
		for (std::int32_t j = 0; j <= L && j <= i; ++j)
			omega[static_cast<std::size_t>(i)] ^= f.Mul(s[static_cast<std::size_t>(i - j)], lambda[static_cast<std::size_t>(j)]);
	std::vector<std::int32_t> fixed = block;
	for (auto p : positions) {
		const std::int32_t x = f.Pow(p), xinv = f.Pow(-p);
		std::int32_t num = 0;
		for (std::int32_t i = e - 1; i >= 0; --i)
			num = f.Mul(num, xinv) ^ omega[static_cast<std::size_t>(i)];
		std::int32_t den = 0;
		for (std::int32_t j = 1; j <= L; j += 2)
			den ^= f.Mul(lambda[static_cast<std::size_t>(j)], f.Pow(-p * (j - 1)));
		if (den == 0)
			return false;
		const std::int32_t magnitude = f.Mul(x, f.Mul(num, f.Inv(den)));
		fixed[static_cast<std::size_t>(n - 1 - p)] ^= magnitude;
	}
	if (!BlockIsIntact(fixed, e))
		return false;
	block = std::move(fixed);
	return true;
}

std::optional<FullCorrectionResult> CorrectSymbol(const std::vector<std::int32_t>& codewords, std::int32_t version,
												  std::int32_t level)
{
	if (version < 1 || version > 40 || level < 0 || level > 3)
		return std::nullopt;
	const std::size_t row = static_cast<std::size_t>(version - 1) * 4 + static_cast<std::size_t>(level);
	const std::int32_t B = CnumRSBlocks[row];
	const std::int32_t E = CnumErrorCollectionCode[row];
	const std::int32_t C = static_cast<std::int32_t>(codewords.size());
	if (B < 1 || C < B)
		return std::nullopt;
	const std::int32_t e = E / B, r = C % B, s = C / B;
	const std::int32_t shortBlocks = B - r;
	const std::int32_t dataShort = s - e;
	if (dataShort < 0)
		return std::nullopt;

	// The standard's interleaving undone: data codewords of all blocks first
	// (the extra one of each long block after the common ones), then the error
	// correction codewords of all blocks.
	FullCorrectionResult result;
	std::vector<std::int32_t> dataCodewords;
	std::vector<std::vector<std::int32_t>> blocks(static_cast<std::size_t>(B));
	for (std::int32_t b = 0; b < B; ++b) {
		const bool isLong = b >= shortBlocks;
		const std::int32_t dataLen = dataShort + (isLong ? 1 : 0);
		auto& block = blocks[static_cast<std::size_t>(b)];
		for (std::int32_t j = 0; j < dataShort; ++j)
			block.push_back(codewords[static_cast<std::size_t>(j * B + b)]);
		if (isLong)
			block.push_back(codewords[static_cast<std::size_t>(dataShort * B + (b - shortBlocks))]);
		const std::int32_t ecStart = dataShort * B + r;
		for (std::int32_t j = 0; j < e; ++j)
			block.push_back(codewords[static_cast<std::size_t>(ecStart + j * B + b)]);
		const auto before = block;
		if (!CorrectBlock(block, e))
			return std::nullopt;
		for (std::size_t k = 0; k < block.size(); ++k)
			result.correctedCodewords += block[k] != before[k];
		for (std::int32_t j = 0; j < dataLen; ++j)
			dataCodewords.push_back(block[static_cast<std::size_t>(j)]);
	}
	TIntegers data(static_cast<std::int32_t>(dataCodewords.size()));
	std::copy(dataCodewords.begin(), dataCodewords.end(), data.begin());
	TDataBlockReader reader(data, data.Length(), version);
	result.text = reader.getDataString();
	result.eci = reader.GetECIDesignators();
	result.structuredAppend = reader.GetStructuredAppend();
	result.fnc1 = reader.GetFNC1();
	result.segments = reader.GetSegments();
	result.headers = reader.GetHeaders();
	return result;
}

} // namespace velane::reader

/*
 * Tests and repairs Reed-Solomon blocks over GF(256). The intact test keeps no state and evaluates
 * a block at as many roots as its code has, from alpha^0, while the corrector works from 8 fixed
 * syndromes starting at alpha^1. Correction has one order, each step reading members the step
 * before it filled: syndromes, error locator and evaluator, root search, error values. The steps
 * can be called separately, so the syndromes must already belong to the block being corrected.
 */
#include "symbol/ReedSolomon.h"

#include <algorithm>

namespace velane {

namespace {

// Syndromes taken, at alpha^1 .. alpha^8.
constexpr std::int32_t SyndromeCount = 8;

// Each log is the first exponent that gives the value, as a search of the
// exponent table finds it.
constexpr bool LogsAreFirstExponents() noexcept
{
	for (std::size_t x = 1; x < 256; ++x) {
		std::size_t i = 0;
		while (GaloisTables.Exp[i] != static_cast<std::int32_t>(x))
			++i;
		if (GaloisTables.Log[x] != static_cast<std::int32_t>(i))
			return false;
	}
	return GaloisTables.Log[0] == 0 && GaloisTables.Exp[510] == 1 && GaloisTables.Exp[511] == 0;
}
static_assert(LogsAreFirstExponents());

} // namespace

bool BlockIsIntact(std::span<const std::int32_t> block, std::int32_t ecCount) noexcept
{
	if (ecCount < 0 || block.size() > 255)
		return false;
	// GaloisMultiply indexes the log table without a check, so every value must be in range before
	// the evaluation starts.
	for (const std::int32_t c : block)
		if (c < 0 || c > 255)
			return false;
	// alpha^i repeats with period 255: more roots than that are roots already checked.
	const std::int32_t roots = std::min(ecCount, 255);
	for (std::int32_t i = 0; i < roots; ++i) {
		const std::int32_t x = GaloisTables.Exp[static_cast<std::size_t>(i)];
		std::int32_t s = 0;
		// Horner's rule: the block {a, b} gives x * a ^ b, field addition being XOR.
		for (const std::int32_t c : block)
			s = GaloisMultiply(x, s) ^ c;
		if (s != 0)
			return false;
	}
	return true;
}

TReedSolomon::TReedSolomon() = default;

TReedSolomon::~TReedSolomon() = default;

void TReedSolomon::Clear(const TIntegers& block)
{
	Block = block;
}

bool TReedSolomon::FitsField(const TIntegers& block) noexcept
{
	if (block.Length() > 255)
		return false;
	return std::all_of(block.begin(), block.end(), InField);
}

void TReedSolomon::correct()
{
	if (!FitsField(Block))
		return;
	decode_data(Block);
	bool allZero = true;
	for (std::int32_t i = 0; i < SyndromeCount; ++i)
		if (Syndromes[static_cast<std::size_t>(i)] != 0)
			allZero = false;
	if (allZero)
		return;
	// The erasure count passed is 0, so this single entry is not read.
	const TIntegers noErasures = {0};
	correct_errors_erasures(Block, Block.Length(), 0, noErasures);
}

bool TReedSolomon::IsIntact(const TIntegers& block, std::int32_t ecCount) const noexcept
{
	return BlockIsIntact(std::span<const std::int32_t>(block.data(), static_cast<std::size_t>(block.Length())),
						 ecCount);
}

std::int32_t TReedSolomon::gmult(std::int32_t a, std::int32_t b) const noexcept
{
	// Zero has no logarithm; its table entry 0 would make 0 * b come out as b.
	if (a == 0 || b == 0 || !InField(a) || !InField(b))
		return 0;
	// Two logs add up to at most 508, inside the table, so no reduction modulo 255 is needed: 2 *
	// 128 has logs 1 + 7 and gives Exp[8] = 29.
	const std::int32_t log = LogTable[static_cast<std::size_t>(a)] + LogTable[static_cast<std::size_t>(b)];
	return ExpTable[static_cast<std::size_t>(log)];
}

std::int32_t TReedSolomon::ginv(std::int32_t a) const noexcept
{
	// Zero and values outside the field take log 0 and so return 1; ginv(2) is Exp[254] = 142.
	const std::int32_t log = InField(a) ? LogTable[static_cast<std::size_t>(a)] : 0;
	return ExpTable[static_cast<std::size_t>(255 - log)];
}

void TReedSolomon::decode_data(const TIntegers& block)
{
	for (std::int32_t i = 0; i < SyndromeCount; ++i) {
		const std::int32_t x = ExpTable[static_cast<std::size_t>(i + 1)];
		std::int32_t s = 0;
		for (const std::int32_t c : block)
			s = gmult(x, s) ^ c;
		Syndromes[static_cast<std::size_t>(i)] = s;
	}
}

// Grows psi until it predicts all 8 syndromes and returns L, the number of positions it stands
// for, known erasures included. One error at position p starts from psi = 1 and ends with 1 +
// alpha^p z and L = 1.
std::int32_t TReedSolomon::Modified_Berlekamp_Massey()
{
	TPolynomial psi{};
	TPolynomial psi2{};
	TPolynomial D{};
	TPolynomial gamma{};

	init_gamma();
	copy_poly(D, ErasureLocator);
	mul_z_poly(D);
	copy_poly(psi, ErasureLocator);
	std::int32_t k = -1;
	std::int32_t L = ErasureCount;

	if (ErasureCount <= SyndromeCount - 1) {
		for (std::int32_t n = ErasureCount; n < SyndromeCount; ++n) {
			const std::int32_t d = compute_discrepancy(psi, Syndromes, L, n);
			if (d != 0) {
				for (std::size_t i = 0; i < psi.size(); ++i)
					psi2[i] = psi[i] ^ gmult(d, D[i]);
				if (L < n - k) {
					const std::int32_t L2 = n - k;
					k = n - L;
					// D must take the old psi, scaled by the inverse discrepancy, before psi2
					// replaces it below.
					copy_poly(gamma, psi);
					scale_poly(ginv(d), gamma);
					copy_poly(D, gamma);
					L = L2;
				}
				copy_poly(psi, psi2);
			}
			mul_z_poly(D);
		}
	}

	copy_poly(ErrorLocator, psi);
	compute_modified_omega();
	return L;
}

void TReedSolomon::init_gamma()
{
	TPolynomial tmp{};
	zero_poly(ErasureLocator);
	ErasureLocator[0] = 1;
	for (std::int32_t e = 0; e < ErasureCount; ++e) {
		copy_poly(tmp, ErasureLocator);
		// Multiplies the locator by (1 + alpha^p z) for erasure position p; without erasures it
		// stays 1.
		scale_poly(ExpTable[static_cast<std::size_t>(ErasurePositions[static_cast<std::size_t>(e)])], tmp);
		mul_z_poly(tmp);
		add_polys(ErasureLocator, tmp);
	}
}

std::int32_t TReedSolomon::compute_discrepancy(const TPolynomial& lambda, const TPolynomial& S, std::int32_t L,
											   std::int32_t n) const noexcept
{
	std::int32_t sum = 0;
	for (std::int32_t i = 0; i <= L && i < 16; ++i) {
		const std::int32_t j = n - i;
		if (j < 0 || j > 15)
			continue;
		sum ^= gmult(lambda[static_cast<std::size_t>(i)], S[static_cast<std::size_t>(j)]);
	}
	return sum;
}

void TReedSolomon::compute_modified_omega()
{
	TProduct product{};
	mult_polys(product, ErrorLocator, Syndromes);
	zero_poly(ErrorEvaluator);
	// Terms from z^8 up would depend on syndromes that were not taken, so the product is cut
	// there.
	for (std::size_t i = 0; i < static_cast<std::size_t>(SyndromeCount); ++i)
		ErrorEvaluator[i] = product[i];
}

void TReedSolomon::mult_polys(TProduct& dst, const TPolynomial& p1, const TPolynomial& p2) const noexcept
{
	dst.fill(0);
	for (std::size_t i = 0; i < 16; ++i)
		for (std::size_t j = 0; j < 16; ++j)
			dst[i + j] ^= gmult(p1[i], p2[j]);
}

void TReedSolomon::add_polys(TPolynomial& dst, const TPolynomial& src) const noexcept
{
	for (std::size_t i = 0; i < 16; ++i)
		dst[i] ^= src[i];
}

void TReedSolomon::copy_poly(TPolynomial& dst, const TPolynomial& src) const noexcept
{
	dst = src;
}

void TReedSolomon::scale_poly(std::int32_t k, TPolynomial& poly) const noexcept
{
	for (std::int32_t& c : poly)
		c = gmult(k, c);
}

void TReedSolomon::zero_poly(TPolynomial& poly) const noexcept
{
	poly.fill(0);
}

void TReedSolomon::mul_z_poly(TPolynomial& poly) const noexcept
{
	// Runs from the top so that no coefficient is overwritten before it has moved; the one at z^15
	// drops out.
	for (std::size_t i = 15; i > 0; --i)
		poly[i] = poly[i - 1];
	poly[0] = 0;
}

void TReedSolomon::Find_Roots()
{
	ErrorCount = 0;
	for (std::int32_t r = 1; r < 256; ++r) {
		std::int32_t sum = 0;
		for (std::int32_t k = 0; k <= SyndromeCount; ++k)
			sum ^= gmult(ErrorLocator[static_cast<std::size_t>(k)], ExpTable[static_cast<std::size_t>((k * r) % 255)]);
		// A factor 1 + alpha^p z vanishes at z = alpha^(255 - p), so the root alpha^250 means
		// position 5, counted from the block's end.
		if (sum == 0)
			ErrorPositions[static_cast<std::size_t>(ErrorCount++)] = 255 - r;
	}
}

bool TReedSolomon::correct_errors_erasures(const TIntegers& codeword, std::int32_t size, std::int32_t e,
										   const TIntegers& erasures)
{
	// Positions beyond the field or the array, values outside the field, and more
	// erasures than the list holds, cannot be corrected.
	if (size < 0 || size > 255 || size > codeword.Length())
		return false;
	for (std::int32_t i = 0; i < size; ++i)
		if (!InField(codeword[i]))
			return false;
	if (e < 0 || e > 256 || e > erasures.Length())
		return false;
	for (std::int32_t i = 0; i < e; ++i)
		if (erasures[i] < 0 || erasures[i] > 254)
			return false;

	ErasureCount = e;
	for (std::int32_t i = 0; i < e; ++i)
		ErasurePositions[static_cast<std::size_t>(i)] = erasures[i];

	// Erasures count towards this limit: two erasures and one error give 3 and pass, two of each
	// are refused.
	if (Modified_Berlekamp_Massey() >= 4)
		return false;
	Find_Roots();
	if (ErrorCount == 0)
		return true;
	// All positions are checked before the first write, so a refused block stays unchanged. With
	// 26 codewords, position 30 lies before the block's start.
	for (std::int32_t r = 0; r < ErrorCount; ++r)
		if (ErrorPositions[static_cast<std::size_t>(r)] >= size)
			return false;

	for (std::int32_t r = 0; r < ErrorCount; ++r) {
		const std::int32_t p = ErrorPositions[static_cast<std::size_t>(r)];
		std::int32_t num = 0;
		for (std::int32_t j = 0; j < 16; ++j)
			num ^= gmult(ErrorEvaluator[static_cast<std::size_t>(j)],
						 ExpTable[static_cast<std::size_t>(((255 - p) * j) % 255)]);
		std::int32_t denom = 0;
		// The formal derivative of the locator: in a field of characteristic 2 the even powers
		// vanish, leaving the odd coefficients one power lower.
		for (std::int32_t j = 1; j < 16; j += 2)
			denom ^= gmult(ErrorLocator[static_cast<std::size_t>(j)],
						   ExpTable[static_cast<std::size_t>(((255 - p) * (j - 1)) % 255)]);
		// Forney's formula; as the syndromes start at alpha^1, the quotient needs no further power
		// of alpha.
		const std::int32_t err = gmult(num, ginv(denom));
		// Position 0 is the last codeword. The array is shared, so the write reaches the caller's
		// block.
		codeword[size - 1 - p] = codeword[size - 1 - p] ^ err;
	}
	return true;
}

} // namespace velane

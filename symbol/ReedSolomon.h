// Corrects one Reed-Solomon block over GF(256) in place: 8 syndromes at
// alpha^1 .. alpha^8, at most 3 wrong codewords (errors and erasures together).
// A block it cannot correct is left exactly as it was.
#pragma once

#include "core/VelanerH.h"

#include <array>
#include <cstdint>
#if __cplusplus >= 202002L
#include <span>
#endif

namespace velane {

// GF(256) on x^8 + x^4 + x^3 + x^2 + 1 with alpha = 2. Exp[i] = alpha^i for i
// from 0 to 510 (entry 511 is 0); Log[x] = the i from 0 to 254 with alpha^i = x,
// Log[0] = 0. Built once, at compile time, for every user of the field.
struct TGaloisTables {
	std::array<std::int32_t, 512> Exp{};
	std::array<std::int32_t, 256> Log{};
};

constexpr TGaloisTables MakeGaloisTables() noexcept
{
	TGaloisTables t;
	std::int32_t v = 1;
	for (std::int32_t i = 0; i < 255; ++i) {
		t.Exp[static_cast<std::size_t>(i)] = v;
		t.Exp[static_cast<std::size_t>(i + 255)] = v;
		t.Log[static_cast<std::size_t>(v)] = i;
		v <<= 1;
		if (v & 0x100)
			v = (v & 0xFF) ^ 0x1D;
	}
	t.Exp[510] = t.Exp[255];
	return t;
}

inline constexpr TGaloisTables GaloisTables = MakeGaloisTables();

// Field product of a and b, both 0 to 255.
constexpr std::int32_t GaloisMultiply(std::int32_t a, std::int32_t b) noexcept
{
	if (a == 0 || b == 0)
		return 0;
	return GaloisTables.Exp[static_cast<std::size_t>(GaloisTables.Log[static_cast<std::size_t>(a)] +
													 GaloisTables.Log[static_cast<std::size_t>(b)])];
}

// True when the block polynomial (block[0] the highest power) vanishes at
// alpha^0 .. alpha^(ecCount - 1), the roots of the generator of a block with
// ecCount error correction codewords; always for ecCount 0. A block longer than
// 255 codewords, holding a value outside 0 to 255, or a negative ecCount is never intact.
// For the library's own C++20 sources; hosts on C++17 see the rest of the header.
#if __cplusplus >= 202002L
bool BlockIsIntact(std::span<const std::int32_t> block, std::int32_t ecCount) noexcept;
#endif

class TReedSolomon {
public:
	// Coefficient i belongs to z^i.
	using TPolynomial = std::array<std::int32_t, 16>;
	using TProduct = std::array<std::int32_t, 32>;
	using TPositions = std::array<std::int32_t, 256>;

	TReedSolomon();
	~TReedSolomon();

	// Takes the block (shared, not copied) for correct.
	void Clear(const TIntegers& block);
	// Corrects the block of the last Clear in place when it can. A block longer
	// than 255 codewords or holding a value outside 0 to 255 has no place in the
	// field and is left unchanged.
	void correct();
	// Positions found by the last root search.
	std::int32_t getNumCorrectedErrors() const noexcept { return ErrorCount; }

	// BlockIsIntact of the block.
	bool IsIntact(const TIntegers& block, std::int32_t ecCount) const noexcept;

	// The field tables are constants; kept as the step every Clear once made.
	void initializeGaloisTables() noexcept {}
	// Values outside the field count as 0.
	std::int32_t gmult(std::int32_t a, std::int32_t b) const noexcept;
	std::int32_t ginv(std::int32_t a) const noexcept;

	void decode_data(const TIntegers& block);
	std::int32_t Modified_Berlekamp_Massey();
	void init_gamma();
	std::int32_t compute_discrepancy(const TPolynomial& lambda, const TPolynomial& S, std::int32_t L,
									 std::int32_t n) const noexcept;
	void compute_modified_omega();
	void mult_polys(TProduct& dst, const TPolynomial& p1, const TPolynomial& p2) const noexcept;
	void add_polys(TPolynomial& dst, const TPolynomial& src) const noexcept;
	void copy_poly(TPolynomial& dst, const TPolynomial& src) const noexcept;
	void scale_poly(std::int32_t k, TPolynomial& poly) const noexcept;
	void zero_poly(TPolynomial& poly) const noexcept;
	void mul_z_poly(TPolynomial& poly) const noexcept;
	void Find_Roots();
	// Corrects codeword (size codewords) with the first e entries of erasures as
	// known positions (counted from the end); false when the block is beyond reach
	// (a codeword among the size outside 0 to 255 is too) and was left unchanged.
	bool correct_errors_erasures(const TIntegers& codeword, std::int32_t size, std::int32_t e,
								 const TIntegers& erasures);

	const std::array<std::int32_t, 512>& GetExpTable() const noexcept { return ExpTable; }
	const std::array<std::int32_t, 256>& GetLogTable() const noexcept { return LogTable; }
	const TPolynomial& GetSyndromes() const noexcept { return Syndromes; }
	const TPolynomial& GetErrorLocator() const noexcept { return ErrorLocator; }
	const TPolynomial& GetErrorEvaluator() const noexcept { return ErrorEvaluator; }
	const TPolynomial& GetErasureLocator() const noexcept { return ErasureLocator; }
	const TPositions& GetErrorPositions() const noexcept { return ErrorPositions; }
	std::int32_t GetErasureCount() const noexcept { return ErasureCount; }

private:
	static bool InField(std::int32_t v) noexcept { return v >= 0 && v <= 255; }
	static bool FitsField(const TIntegers& block) noexcept;

	TIntegers Block;
	static constexpr const std::array<std::int32_t, 512>& ExpTable = GaloisTables.Exp;
	static constexpr const std::array<std::int32_t, 256>& LogTable = GaloisTables.Log;
	TPolynomial Syndromes{};
	TPolynomial ErrorLocator{};
	TPolynomial ErrorEvaluator{};
	TPolynomial ErasureLocator{};
	TPositions ErrorPositions{};
	std::int32_t ErrorCount = 0;
	TPositions ErasurePositions{};
	std::int32_t ErasureCount = 0;
};

} // namespace velane

// Correction of single Reed-Solomon blocks over GF(256).
#include "SymbolTestSupport.h"
#include "symbol/ReedSolomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace velane {
namespace {

// Checks TReedSolomon against blocks from test::RSEncode, which has its own field arithmetic, and
// against this fixed block of 16 data and 10 check codewords. Clear is given the block first;
// after that either correct() does the whole repair, or decode_data computes the syndromes and
// single stages are called. Repairs are made in the block itself, up to three codewords, and a
// block that can't be repaired must come back unchanged. Error positions count from the end of the
// block, so index i of n codewords is position n - 1 - i.
const std::vector<std::int32_t> ExampleBlock = {32, 91,  11, 120, 209, 114, 220, 77,  67,  64,  236, 17, 236,
												17, 236, 17, 196, 35,  39,  119, 235, 215, 231, 226, 93, 23};

// The generator is taken by reference, so successive calls go on in one sequence. The seeds are
// fixed, but the distribution may give other values in another standard library, so the tests
// can't rely on particular data.
std::vector<std::int32_t> RandomData(std::mt19937& rng, std::int32_t n)
{
	std::uniform_int_distribution<std::int32_t> byte(0, 255);
	std::vector<std::int32_t> data(static_cast<std::size_t>(n));
	for (auto& d : data)
		d = byte(rng);
	return data;
}

// Alters the codewords at the given indices by non-zero amounts.
TIntegers Damaged(const std::vector<std::int32_t>& block, const std::vector<std::int32_t>& indices, std::mt19937& rng)
{
	// This is a fresh copy, so the caller's block stays as the expected result. The indices must
	// be distinct, since two changes to one codeword could cancel out.
	TIntegers out = test::ToIntegers(block);
	std::uniform_int_distribution<std::int32_t> delta(1, 255);
	for (std::int32_t i : indices)
		out[i] ^= delta(rng);
	return out;
}

// correct() takes no argument: it works on the block given to Clear, and the repaired codewords
// are read back through the same object. It needs no decode_data call before it.
std::vector<std::int32_t> Corrected(TReedSolomon& rs, const TIntegers& block)
{
	rs.Clear(block);
	rs.correct();
	return test::ToVector(block);
}

TEST(ReedSolomon, FieldValues)
{
	TReedSolomon rs;
	rs.Clear(TIntegers());
	const auto& exp = rs.GetExpTable();
	const auto& log = rs.GetLogTable();
	EXPECT_EQ(exp[0], 1);
	// 2 * 128 is 256, which the field polynomial 0x11D reduces to 29. The powers repeat after 255,
	// so entries 255 and 510 are 1 again.
	EXPECT_EQ(exp[8], 29);
	EXPECT_EQ(exp[255], 1);
	EXPECT_EQ(exp[510], 1);
	EXPECT_EQ(exp[511], 0);
	// Zero has no logarithm and shares the entry value of 1, so products with 0 can't come from
	// the tables alone; the cases with 77 check this.
	EXPECT_EQ(log[0], 0);
	EXPECT_EQ(log[1], 0);
	EXPECT_EQ(log[29], 8);
	struct Case {
		std::int32_t a, b, product;
	};
	for (const Case& c : {Case{2, 128, 29}, {3, 7, 9}, {0, 77, 0}, {77, 0, 0}, {1, 200, 200}}) {
		EXPECT_EQ(rs.gmult(c.a, c.b), c.product) << c.a << "*" << c.b;
		EXPECT_EQ(rs.gmult(c.a, c.b), test::FieldMul(c.a, c.b));
	}
	// 2 * 142 is 284, and 284 ^ 0x11D is 1. Zero has no inverse; the answer 1 is a convention that
	// values outside the field share.
	EXPECT_EQ(rs.ginv(2), 142);
	EXPECT_EQ(rs.ginv(0), 1);
	for (std::int32_t a = 1; a < 256; ++a)
		ASSERT_EQ(rs.gmult(a, rs.ginv(a)), 1) << a;
	// Values outside the field do not reach past the tables.
	EXPECT_EQ(rs.gmult(256, 3), 0);
	EXPECT_EQ(rs.gmult(3, -1), 0);
	EXPECT_EQ(rs.ginv(1000), 1);
}

TEST(ReedSolomon, ExampleBlockIntactAndRestored)
{
	TReedSolomon rs;
	const TIntegers intact = test::ToIntegers(ExampleBlock);
	EXPECT_EQ(Corrected(rs, intact), ExampleBlock);
	for (std::int32_t i = 0; i < 8; ++i)
		EXPECT_EQ(rs.GetSyndromes()[static_cast<std::size_t>(i)], 0);

	TIntegers damaged = test::ToIntegers(ExampleBlock);
	damaged[0] = 0;
	damaged[20] ^= 0x55;
	damaged[25] = 255;
	rs.Clear(damaged);
	rs.correct();
	EXPECT_EQ(test::ToVector(damaged), ExampleBlock);
	ASSERT_EQ(rs.getNumCorrectedErrors(), 3);
	// With 26 codewords, indices 0, 20 and 25 are positions 25, 5 and 0.
	EXPECT_EQ(rs.GetErrorPositions()[0], 25);
	EXPECT_EQ(rs.GetErrorPositions()[1], 5);
	EXPECT_EQ(rs.GetErrorPositions()[2], 0);
}

TEST(ReedSolomon, UpToThreeWrongCodewordsAreRepaired)
{
	std::mt19937 rng(11);
	// The eight syndromes are taken at alpha^1 to alpha^8, while the generator's roots start at
	// alpha^0, so 9 check codewords are the fewest for which all eight vanish on an intact block.
	for (std::int32_t ec : {9, 10, 18, 22, 30}) {
		for (std::int32_t wrong = 1; wrong <= 3; ++wrong) {
			for (std::int32_t trial = 0; trial < 20; ++trial) {
				const auto block = test::RSEncode(RandomData(rng, 40), ec);
				std::vector<std::int32_t> indices(block.size());
				// Shuffling all indices and keeping the first few gives distinct ones, so exactly
				// that many codewords are wrong.
				std::iota(indices.begin(), indices.end(), 0);
				std::shuffle(indices.begin(), indices.end(), rng);
				indices.resize(static_cast<std::size_t>(wrong));
				TReedSolomon rs;
				ASSERT_EQ(Corrected(rs, Damaged(block, indices, rng)), block) << ec << " ec, " << wrong << " wrong";
				EXPECT_EQ(rs.getNumCorrectedErrors(), wrong);
			}
		}
	}
}

TEST(ReedSolomon, FourWrongCodewordsAreLeftAlone)
{
	std::mt19937 rng(5);
	for (std::int32_t ec : {10, 26, 30}) {
		for (std::int32_t trial = 0; trial < 10; ++trial) {
			const auto block = test::RSEncode(RandomData(rng, 30), ec);
			const TIntegers damaged = Damaged(block, {1, 7, 20, static_cast<std::int32_t>(block.size()) - 1}, rng);
			const auto before = test::ToVector(damaged);
			TReedSolomon rs;
			rs.Clear(damaged);
			// The locator is built from the syndromes, so they must be computed before
			// Modified_Berlekamp_Massey is called directly.
			rs.decode_data(damaged);
			// Four errors are still found by eight syndromes, but that is above the limit of
			// three, so correct() changes nothing.
			EXPECT_EQ(rs.Modified_Berlekamp_Massey(), 4) << ec;
			rs.correct();
			EXPECT_EQ(test::ToVector(damaged), before) << ec;
		}
	}
}

// With only 7 error correction codewords the syndromes at alpha^7 and alpha^8
// do not vanish on an intact block, and the decoder passes it on.
TEST(ReedSolomon, SevenCheckCodewordBlockIsPassedOn)
{
	std::mt19937 rng(3);
	for (std::int32_t trial = 0; trial < 20; ++trial) {
		const auto block = test::RSEncode(RandomData(rng, 19), 7);
		const TIntegers b = test::ToIntegers(block);
		TReedSolomon rs;
		rs.Clear(b);
		rs.decode_data(b);
		const auto& S = rs.GetSyndromes();
		for (std::size_t i = 0; i < 6; ++i)
			EXPECT_EQ(S[i], 0);
		// By chance both may vanish; the block then looks intact and there is no locator to check.
		if (S[6] == 0 && S[7] == 0)
			continue;
		// The first non-zero syndrome sets the locator's length to its index plus one: 7 for S[6],
		// 8 for S[7]. Both exceed three, so correct() leaves the block as it is.
		EXPECT_EQ(rs.Modified_Berlekamp_Massey(), S[6] != 0 ? 7 : 8);
		EXPECT_EQ(Corrected(rs, b), block);
	}
}

TEST(ReedSolomon, TinyBlocks)
{
	TReedSolomon rs;
	TIntegers empty;
	rs.Clear(empty);
	rs.correct();
	EXPECT_EQ(empty.Length(), 0);

	// A lone codeword is the constant term, so its value is the syndrome at every root. It is
	// taken as one error of 1 at position 0 and corrected to 0.
	TIntegers one = {1};
	rs.Clear(one);
	rs.decode_data(one);
	for (std::size_t i = 0; i < 8; ++i)
		EXPECT_EQ(rs.GetSyndromes()[i], 1);
	rs.correct();
	EXPECT_EQ(one[0], 0);
	EXPECT_EQ(rs.getNumCorrectedErrors(), 1);
	EXPECT_EQ(rs.GetErrorPositions()[0], 0);
}

TEST(ReedSolomon, ErasuresAndErrorsUpToThreeTogether)
{
	std::mt19937 rng(17);
	const auto block = test::RSEncode(RandomData(rng, 20), 10);
	const std::int32_t n = static_cast<std::int32_t>(block.size());
	struct Case {
		std::vector<std::int32_t> erased, wrong; // indices into the block
		bool corrected;
	};
	// The limit is on the sum: two erasures and two errors are refused, although eight syndromes
	// could in theory resolve them.
	const Case cases[] = {
		{{2, 9, 28}, {}, true},
		{{2, 9}, {17}, true},
		{{4}, {0, 29}, true},
		{{2, 9}, {17, 25}, false},
	};
	for (const Case& c : cases) {
		std::vector<std::int32_t> all = c.erased;
		all.insert(all.end(), c.wrong.begin(), c.wrong.end());
		const TIntegers damaged = Damaged(block, all, rng);
		const auto before = test::ToVector(damaged);
		TIntegers positions(static_cast<std::int32_t>(c.erased.size()));
		// Erasures are passed as positions, not indices: with n = 30, index 2 becomes 27 and index
		// 28 becomes 1.
		for (std::size_t i = 0; i < c.erased.size(); ++i)
			positions[static_cast<std::int32_t>(i)] = n - 1 - c.erased[i];

		TReedSolomon rs;
		rs.Clear(damaged);
		rs.decode_data(damaged);
		const bool done = rs.correct_errors_erasures(damaged, n, positions.Length(), positions);
		EXPECT_EQ(done, c.corrected);
		EXPECT_EQ(test::ToVector(damaged), c.corrected ? block : before);
	}
}

TEST(ReedSolomon, BlocksWithoutAPlaceInTheFieldAreLeftUnchanged)
{
	std::mt19937 rng(2);
	// 250 + 10 codewords are more than the 255 non-zero field elements, so positions would no
	// longer be unique.
	auto block = test::RSEncode(RandomData(rng, 250), 10);
	TReedSolomon rs;
	{
		// 260 codewords, one of them wrong.
		TIntegers longBlock = test::ToIntegers(block);
		longBlock[3] ^= 1;
		const auto before = test::ToVector(longBlock);
		EXPECT_EQ(Corrected(rs, longBlock), before);
		EXPECT_FALSE(rs.IsIntact(longBlock, 10));
	}
	for (std::int32_t bad : {256, -1, 1 << 20}) {
		TIntegers b = test::ToIntegers(test::RSEncode(RandomData(rng, 16), 10));
		// The error at index 0 could be repaired by itself, but one value outside the field keeps
		// the whole block from being changed.
		b[0] ^= 1;
		b[5] = bad;
		const auto before = test::ToVector(b);
		EXPECT_EQ(Corrected(rs, b), before) << bad;
		EXPECT_FALSE(rs.IsIntact(b, 10));
	}
	TIntegers b = test::ToIntegers(test::RSEncode(RandomData(rng, 16), 10));
	// One wrong codeword is within the limit, so the refusals below come from the arguments: too
	// many erasures, a count above the list's length, a position outside the block, and a length
	// one past its end.
	b[1] ^= 9;
	const auto before = test::ToVector(b);
	rs.Clear(b);
	rs.decode_data(b);
	TIntegers many(300);
	EXPECT_FALSE(rs.correct_errors_erasures(b, b.Length(), 300, many));
	EXPECT_FALSE(rs.correct_errors_erasures(b, b.Length(), 2, TIntegers{1}));
	EXPECT_FALSE(rs.correct_errors_erasures(b, b.Length(), 1, TIntegers{400}));
	EXPECT_FALSE(rs.correct_errors_erasures(b, b.Length() + 1, 0, TIntegers{0}));
	EXPECT_EQ(test::ToVector(b), before);
}

TEST(ReedSolomon, IntactMeansEveryGeneratorRootVanishes)
{
	std::mt19937 rng(23);
	TReedSolomon rs;
	// IsIntact tests just the requested roots from alpha^0 on, so 7 works here although the eight
	// syndromes needn't vanish.
	for (std::int32_t ec : {7, 10, 17, 30}) {
		const auto block = test::RSEncode(RandomData(rng, 25), ec);
		EXPECT_TRUE(rs.IsIntact(test::ToIntegers(block), ec)) << ec;
		for (std::size_t i : {std::size_t{0}, block.size() / 2, block.size() - 1}) {
			auto broken = block;
			broken[i] ^= 0x80;
			EXPECT_FALSE(rs.IsIntact(test::ToIntegers(broken), ec)) << ec << " at " << i;
		}
	}
	// The example block is a codeword of its 10 check codewords, so also of fewer.
	EXPECT_TRUE(rs.IsIntact(test::ToIntegers(ExampleBlock), 10));
	// With no roots to test the answer is true; 11 adds alpha^10, which isn't a root of this
	// block, and a negative count is refused.
	EXPECT_TRUE(rs.IsIntact(test::ToIntegers(ExampleBlock), 0));
	EXPECT_FALSE(rs.IsIntact(test::ToIntegers(ExampleBlock), 11));
	EXPECT_FALSE(rs.IsIntact(test::ToIntegers(ExampleBlock), -1));
}

} // namespace
} // namespace velane

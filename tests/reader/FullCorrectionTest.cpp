// Full-strength correction of one block: up to e / 2 wrong codewords anywhere in it, data
// or error correction, corrected back to the block as sent; a block beyond that, or not
// of the field, is left as it was.
#include "reader/FullCorrection.h"
#include "symbol/ReedSolomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace velane::reader {
namespace {

// The data followed by e error correction codewords: the remainder of data x^e modulo
// the generator with roots α^0 … α^(e−1).
std::vector<std::int32_t> Encoded(const std::vector<std::int32_t>& data, std::int32_t e)
{
	std::vector<std::int32_t> g{1};
	for (std::int32_t i = 0; i < e; ++i) {
		std::vector<std::int32_t> next(g.size() + 1, 0);
		for (std::size_t k = 0; k < g.size(); ++k) {
			next[k] ^= g[k];
			next[k + 1] ^= GaloisMultiply(g[k], GaloisTables.Exp[static_cast<std::size_t>(i)]);
		}
		g = next;
	}
	std::vector<std::int32_t> r = data;
	r.resize(data.size() + static_cast<std::size_t>(e), 0);
	for (std::size_t k = 0; k < data.size(); ++k) {
		const std::int32_t f = r[k];
		if (f != 0)
			for (std::size_t j = 0; j < g.size(); ++j)
				r[k + j] ^= GaloisMultiply(g[j], f);
	}
	std::vector<std::int32_t> out = data;
	out.insert(out.end(), r.begin() + static_cast<std::ptrdiff_t>(data.size()), r.end());
	return out;
}

TEST(FullCorrection, CorrectsHalfTheErrorCorrectionCodewordsAndNoMore)
{
	const struct {
		std::int32_t data, e, wrong;
		bool corrects;
	} cases[] = {
		{16, 10, 0, true}, {16, 10, 1, true}, {16, 10, 5, true}, {16, 10, 6, false},
		{19, 7, 3, true},  {19, 7, 4, false}, {116, 30, 15, true}, {225, 30, 15, true},
		{225, 30, 16, false},
	};
	std::mt19937 random(7);
	for (const auto& c : cases) {
		for (std::int32_t trial = 0; trial < 8; ++trial) {
			SCOPED_TRACE(testing::Message() << c.data << "+" << c.e << ", " << c.wrong << " wrong, trial " << trial);
			std::vector<std::int32_t> data(static_cast<std::size_t>(c.data));
			for (auto& d : data)
				d = static_cast<std::int32_t>(random() % 256);
			const std::vector<std::int32_t> sent = Encoded(data, c.e);
			ASSERT_TRUE(BlockIsIntact(std::span<const std::int32_t>(sent), c.e));
			std::vector<std::int32_t> block = sent;
			std::vector<std::size_t> positions;
			while (static_cast<std::int32_t>(positions.size()) < c.wrong) {
				const std::size_t p = random() % block.size();
				if (std::find(positions.begin(), positions.end(), p) == positions.end())
					positions.push_back(p);
			}
			for (std::size_t p : positions)
				block[p] ^= 1 + static_cast<std::int32_t>(random() % 255);
			const std::vector<std::int32_t> received = block;
			const bool corrected = CorrectBlock(block, c.e);
			if (c.corrects) {
				EXPECT_TRUE(corrected);
				EXPECT_EQ(block, sent);
			} else if (corrected) {
				// Past half the distance a block may lie nearer another codeword: that one.
				EXPECT_TRUE(BlockIsIntact(std::span<const std::int32_t>(block), c.e));
				EXPECT_NE(block, sent);
			} else {
				EXPECT_EQ(block, received);
			}
		}
	}
}

TEST(FullCorrection, ABlockNotOfTheFieldIsLeftAsItIs)
{
	const std::vector<std::int32_t> sent = Encoded({1, 2, 3, 4, 5, 6, 7, 8, 9}, 8);
	for (const auto& [at, value] : {std::pair<std::size_t, std::int32_t>{0, 256}, {5, -1}}) {
		std::vector<std::int32_t> block = sent;
		block[at] = value;
		const std::vector<std::int32_t> before = block;
		EXPECT_FALSE(CorrectBlock(block, 8));
		EXPECT_EQ(block, before);
	}
	std::vector<std::int32_t> block = sent;
	EXPECT_FALSE(CorrectBlock(block, 0));
	EXPECT_FALSE(CorrectBlock(block, static_cast<std::int32_t>(block.size()) + 1));
	EXPECT_EQ(block, sent);
}

} // namespace
} // namespace velane::reader

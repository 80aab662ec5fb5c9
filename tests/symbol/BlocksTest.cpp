// Splitting the codewords into their Reed-Solomon blocks, correcting them and
// joining the data codewords; blocks that stay broken are counted.
#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace velane {
namespace {

// A symbol of the version and level whose codewords are encoded and
// interleaved as an encoder does it: data codewords of all blocks round by
// round (the longer blocks last), then the error correction codewords.
struct Encoded {
	std::vector<std::vector<std::int32_t>> blocks; // data then error correction
	std::vector<std::int32_t> data;                // data codewords, block after block
	std::vector<std::int32_t> message;             // the codewords in placement order
	std::vector<std::vector<std::int32_t>> where;  // index in message of every block entry
	// Error correction codewords in each block, the same for short and long ones.
	std::int32_t ec = 0;
};

Encoded Encode(std::int32_t version, std::int32_t level, std::mt19937& rng)
{
	const std::int32_t C = TArrangement(version).GetcalcDataCapacity();
	const std::int32_t B = CnumRSBlocks[static_cast<std::size_t>((version - 1) * 4 + level)];
	const std::int32_t E = CnumErrorCollectionCode[static_cast<std::size_t>((version - 1) * 4 + level)];
	Encoded out;
	out.ec = E / B;
	// The data codewords that do not divide evenly go one each to the last blocks. Version 5 at
	// level 2 has 134 - 72 = 62 for 4 blocks: two of 15, then two of 16.
	const std::int32_t longBlocks = (C - E) % B;
	std::uniform_int_distribution<std::int32_t> byte(0, 255);
	std::vector<std::vector<std::int32_t>> dataOf;
	for (std::int32_t b = 0; b < B; ++b) {
		std::vector<std::int32_t> d(static_cast<std::size_t>((C - E) / B + (b >= B - longBlocks ? 1 : 0)));
		for (auto& v : d)
			v = byte(rng);
		out.data.insert(out.data.end(), d.begin(), d.end());
		out.blocks.push_back(test::RSEncode(d, out.ec));
		dataOf.push_back(d);
	}
	out.where.resize(out.blocks.size());
	// The last block is never shorter than the others, so its length sets the number of rounds;
	// short blocks sit out the final one. Each position is noted in where as it is written, which
	// makes where[b][j] the place of blocks[b][j] in the message.
	for (std::size_t i = 0; i < dataOf.back().size(); ++i)
		for (std::size_t b = 0; b < dataOf.size(); ++b)
			if (i < dataOf[b].size()) {
				out.where[b].push_back(static_cast<std::int32_t>(out.message.size()));
				out.message.push_back(dataOf[b][i]);
			}
	for (std::int32_t i = 0; i < out.ec; ++i)
		for (std::size_t b = 0; b < out.blocks.size(); ++b) {
			out.where[b].push_back(static_cast<std::int32_t>(out.message.size()));
			// A block holds its data first, so its error correction codeword i lies i entries
			// after the data.
			out.message.push_back(out.blocks[b][dataOf[b].size() + static_cast<std::size_t>(i)]);
		}
	return out;
}

// Puts the decoder into the state CorrectedDataBlocks starts from, without reading an image. The
// caller still has to run it.
void Load(test::TDecorderProbe& d, std::int32_t version, std::int32_t level, const std::vector<std::int32_t>& message)
{
	d.Version = version;
	d.ErrorCollectionLevel = level;
	d.Matrix = std::make_unique<TArrangement>(version);
	d.Codewords = test::ToIntegers(message);
}

// Gathers the blocks from whichever place the decoder keeps them: the codewords themselves for a
// single block, the equal blocks when there are no short ones, otherwise short and then long. That
// is the block order of Encode, so the results compare directly. Call it after
// CorrectedDataBlocks.
std::vector<std::vector<std::int32_t>> BlocksOf(const test::TDecorderProbe& d)
{
	std::vector<std::vector<std::int32_t>> blocks;
	if (d.GetNumRSBlocks() == 1) {
		blocks.push_back(test::ToVector(d.GetCodewords()));
	} else if (d.GetShortBlocks().Length() == 0) {
		for (const TIntegers& b : d.GetEqualBlocks())
			blocks.push_back(test::ToVector(b));
	} else {
		for (const TIntegers& b : d.GetShortBlocks())
			blocks.push_back(test::ToVector(b));
		for (const TIntegers& b : d.GetLongBlocks())
			blocks.push_back(test::ToVector(b));
	}
	return blocks;
}

// Intact codewords go through all 160 layouts. Comparing the blocks as well as the data also
// covers the error correction part, which the joined data would not show.
TEST(Blocks, EveryVersionAndLevelGivesBackItsBlocksAndData)
{
	std::mt19937 rng(29);
	for (std::int32_t v = 1; v <= 40; ++v)
		for (std::int32_t level = 0; level < 4; ++level) {
			SCOPED_TRACE(testing::Message() << v << "-" << ErrorCollectionLevelStr[static_cast<std::size_t>(level)]);
			const Encoded e = Encode(v, level, rng);
			test::TDecorderProbe d;
			Load(d, v, level, e.message);
			d.CorrectedDataBlocks();
			EXPECT_EQ(d.GetUncorrectableBlocks(), 0);
			EXPECT_EQ(BlocksOf(d), e.blocks);
			EXPECT_EQ(test::ToVector(d.GetDataCodewords()), e.data);
		}
}

// Random codewords are beyond the corrector, so the blocks show the split itself.
TEST(Blocks, EveryVersionAndLevelSplitsAsTheEncoderInterleaves)
{
	std::mt19937 rng(47);
	std::uniform_int_distribution<std::int32_t> byte(0, 255);
	for (std::int32_t v = 1; v <= 40; ++v)
		for (std::int32_t level = 0; level < 4; ++level) {
			SCOPED_TRACE(testing::Message() << v << "-" << ErrorCollectionLevelStr[static_cast<std::size_t>(level)]);
			const Encoded e = Encode(v, level, rng);
			std::vector<std::int32_t> noise(e.message.size());
			for (auto& n : noise)
				n = byte(rng);
			test::TDecorderProbe d;
			Load(d, v, level, noise);
			d.CorrectedDataBlocks();
			// Every block has to be counted as uncorrectable, since a corrected one would no
			// longer hold the noise it is compared with below.
			EXPECT_EQ(d.GetUncorrectableBlocks(), static_cast<std::int32_t>(e.blocks.size()));
			const auto blocks = BlocksOf(d);
			ASSERT_EQ(blocks.size(), e.where.size());
			for (std::size_t b = 0; b < blocks.size(); ++b) {
				ASSERT_EQ(blocks[b].size(), e.where[b].size());
				// The noise sits at the positions of the encoded message, so where tells which
				// noise value each block entry must hold.
				for (std::size_t j = 0; j < blocks[b].size(); ++j)
					ASSERT_EQ(blocks[b][j], noise[static_cast<std::size_t>(e.where[b][j])])
						<< "block " << b << " entry " << j;
			}
		}
}

TEST(Blocks, SplitsOfListedSymbols)
{
	struct Case {
		std::int32_t version, level, blocks, shortBlocks, dataCodewords;
	};
	// A shortBlocks of 0 stands for a single block or equal blocks. For 5/3 the 46 data codewords
	// are 2 * 11 + 2 * 12, for 7/3 the 66 are 4 * 13 + 14.
	const Case cases[] = {
		{1, 1, 1, 0, 16}, {3, 2, 2, 0, 34}, {5, 2, 4, 2, 62}, {5, 3, 4, 2, 46}, {7, 3, 5, 4, 66},
	};
	std::mt19937 rng(31);
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.version << "/" << c.level);
		test::TDecorderProbe d;
		Load(d, c.version, c.level, Encode(c.version, c.level, rng).message);
		d.CorrectedDataBlocks();
		EXPECT_EQ(d.GetNumRSBlocks(), c.blocks);
		EXPECT_EQ(d.GetShortBlocks().Length(), c.shortBlocks);
		EXPECT_EQ(d.GetDataCodewords().Length(), c.dataCodewords);
	}
}

std::vector<std::int32_t> Noise(std::size_t n, std::mt19937& rng)
{
	std::uniform_int_distribution<std::int32_t> byte(0, 255);
	std::vector<std::int32_t> out(n);
	for (auto& v : out)
		v = byte(rng);
	return out;
}

// Checks the split against indices worked out by hand, independent of the interleaving in Encode.
// The noise lengths 70 and 134 are the full capacities of versions 3 and 5.
TEST(Blocks, IndicesOfVersion3QAnd5Q)
{
	std::mt19937 rng(37);
	{
		test::TDecorderProbe d;
		Load(d, 3, 2, Noise(70, rng));
		d.CorrectedDataBlocks();
		ASSERT_EQ(d.GetEqualBlocks().Length(), 2);
		for (std::int32_t b = 0; b < 2; ++b) {
			ASSERT_EQ(d.GetEqualBlocks()[b].Length(), 35);
			// Two equal blocks alternate, so block b owns every second codeword from b on.
			for (std::int32_t j = 0; j < 35; ++j)
				EXPECT_EQ(d.GetEqualBlocks()[b][j], d.GetCodewords()[2 * j + b]) << b << "/" << j;
		}
	}
	{
		test::TDecorderProbe d;
		Load(d, 5, 2, Noise(134, rng));
		d.CorrectedDataBlocks();
		ASSERT_EQ(d.GetLongBlocks().Length(), 2);
		// Block 2: 2, 6, ..., 58, then 60, then 64, 68, ..., 132; block 3 one further on.
		for (std::int32_t b = 0; b < 2; ++b) {
			// Fifteen rounds of four use up codewords 0 to 59. The sixteenth round has only the
			// two long blocks, at 60 and 61, so error correction starts at 62 and block 2 goes on
			// at 64. The step of four is broken just there.
			std::vector<std::int32_t> expected;
			for (std::int32_t i = 2 + b; i <= 58 + b; i += 4)
				expected.push_back(d.GetCodewords()[i]);
			expected.push_back(d.GetCodewords()[60 + b]);
			for (std::int32_t i = 64 + b; i <= 132 + b; i += 4)
				expected.push_back(d.GetCodewords()[i]);
			EXPECT_EQ(test::ToVector(d.GetLongBlocks()[b]), expected) << "long block " << b;
		}
	}
}

struct DamageCase {
	// The block index counts the short blocks first, as in Encoded.
	std::int32_t version, level, block;
	std::vector<std::int32_t> entries; // indices inside the block
	bool repaired;
};

TEST(Blocks, WrongCodewordsAreRepairedOrTheBlockCounted)
{
	// These cases put the limit at three wrong codewords in a block, wherever they lie: in 5/3
	// block 2, entry 0 is data, while 12 and 33 are the first and last error correction codewords.
	// Entry 39 of 7/3 block 4 is the last codeword of the whole symbol, index 195.
	const DamageCase cases[] = {
		{5, 3, 2, {0}, true},
		{5, 3, 2, {3, 17}, true},
		{5, 3, 2, {0, 12, 33}, true},
		{5, 3, 2, {0, 5, 12, 33}, false},
		{5, 3, 0, {1, 2, 3, 4}, false},
		{1, 1, 0, {0, 9, 25}, true},
		{1, 1, 0, {0, 9, 20, 25}, false},
		// 7 error correction codewords: never corrected, an intact block passes, a wrong one does not.
		{1, 0, 0, {}, true},
		{1, 0, 0, {4}, false},
		{7, 3, 4, {39}, true},
	};
	std::mt19937 rng(41);
	for (const DamageCase& c : cases) {
		SCOPED_TRACE(testing::Message() << c.version << "/" << c.level << " block " << c.block << ", "
										<< c.entries.size() << " wrong");
		const Encoded e = Encode(c.version, c.level, rng);
		std::vector<std::int32_t> message = e.message;
		auto broken = e.blocks;
		const auto block = static_cast<std::size_t>(c.block);
		for (std::int32_t j : c.entries) {
			// XOR with a nonzero byte value changes the codeword whatever it was and keeps it
			// within 0 to 255. The same change goes into the copy of the blocks, which then shows
			// what an unrepaired block must look like.
			message[static_cast<std::size_t>(e.where[block][static_cast<std::size_t>(j)])] ^= 0x3C;
			broken[block][static_cast<std::size_t>(j)] ^= 0x3C;
		}
		test::TDecorderProbe d;
		Load(d, c.version, c.level, message);
		d.CorrectedDataBlocks();
		// Only one block is damaged, so the count is at most 1 and the other blocks must come
		// through unchanged.
		EXPECT_EQ(d.GetUncorrectableBlocks(), c.repaired ? 0 : 1);
		// A block beyond repair is handed on as it was read.
		EXPECT_EQ(BlocksOf(d), c.repaired ? e.blocks : broken);
		if (c.repaired)
			EXPECT_EQ(test::ToVector(d.GetDataCodewords()), e.data);
	}
}

TEST(Blocks, WithoutAKnownLayoutNothingIsTrusted)
{
	std::mt19937 rng(43);
	const Encoded e = Encode(2, 1, rng);
	struct Case {
		std::int32_t version, level;
		bool matrix;
		std::ptrdiff_t codewords;
	};
	// Each case spoils one condition of an otherwise valid 2/1 symbol: no matrix, a version past
	// 40, a level past 3, or 43 codewords where version 2 has 44.
	const Case cases[] = {{2, 1, false, 44}, {41, 1, true, 44}, {2, 4, true, 44}, {2, 1, true, 43}};
	for (const Case& c : cases) {
		test::TDecorderProbe d;
		// Loaded as version 2 first and changed afterwards, so the matrix stays a valid one and
		// only the version or level is wrong.
		Load(d, 2, 1, std::vector<std::int32_t>(e.message.begin(), e.message.begin() + c.codewords));
		d.Version = c.version;
		d.ErrorCollectionLevel = c.level;
		if (!c.matrix)
			d.Matrix.reset();
		d.CorrectedDataBlocks();
		// With no layout the number of blocks is unknown; the failure shows as a count of 1
		// together with empty data.
		EXPECT_EQ(d.GetUncorrectableBlocks(), 1) << c.version << "/" << c.level;
		EXPECT_EQ(d.GetDataCodewords().Length(), 0);
	}
}

} // namespace
} // namespace velane

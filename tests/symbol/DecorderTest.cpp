// The pipeline on drawn version 1 symbols: text, repairs, and the failures
// that end with code 5 instead of text.
#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

namespace velane {
namespace {

// "01234567" in numeric mode, level M, mask 2.
const std::vector<std::string> Numeric1M = {
	"111111100101101111111", "100000100111101000001", "101110101000001011101", "101110101100001011101",
	"101110101011101011101", "100000101000101000001", "111111101010101111111", "000000001001100000000",
	"101111100100101111100", "000101011010100101100", "001000110101010011111", "000010000100000111100",
	"000111111001010010000", "000000001011111001100", "111111100110101100000", "100000101011111000101",
	"101110101000100101100", "101110101100100100000", "101110101011010010100", "100000100000000110110",
	"111111101111010010100",
};

// "AC-42" in alphanumeric mode, level L (7 error correction codewords), mask 5.
const std::vector<std::string> Alnum1L = {
	"111111100111101111111", "100000100101001000001", "101110100100001011101", "101110101111001011101",
	"101110101011101011101", "100000100010101000001", "111111101010101111111", "000000000111100000000",
	"110001110100100011000", "101001010000101011000", "011101110111010010011", "000011010100000011100",
	"001000101110001000000", "000000001111111100110", "111111101000101100001", "100000101011110110100",
	"101110100100100101100", "101110100010100000100", "101110100010001001111", "100000101000000010101",
	"111111101111010010100",
};

// The pairs are {x, y}, column first. Each entry inverts its module, so a pair listed twice would
// cancel out.
TPlaneBoolean Flipped(const std::vector<std::string>& rows, const std::vector<std::pair<int, int>>& modules)
{
	TPlaneBoolean plane = test::MatrixFromRows(rows);
	for (auto [x, y] : modules)
		plane[x][y] = !plane[x][y];
	return plane;
}

// Callers can put the decode call in the argument list: arguments are evaluated before the body
// runs, so d, bound by reference, is checked in its state after the decode.
void ExpectCode5(const TDecorder& d, const std::string& text)
{
	EXPECT_EQ(text, "");
	EXPECT_EQ(d.ErrorCode, 5);
	EXPECT_EQ(d.ErrorStatus, ErrorTextOf(5));
	EXPECT_EQ(d.ErrorStatus.size(), 22u);
}

TEST(Decorder, FreshState)
{
	TDecorder d;
	EXPECT_EQ(d.GetInformation(), "Velane Ver 3.0");
	EXPECT_EQ(d.GetNeedDotSize(), 0);
	EXPECT_EQ(d.ErrorStatus, "");
	EXPECT_EQ(d.ErrorCode, 0);
	// A decoder that has decoded nothing reports one codeword, unlike one that has refused a
	// matrix, which reports none.
	EXPECT_EQ(d.GetCodewords().Length(), 1);
	EXPECT_EQ(d.GetMatrix(), nullptr);
}

TEST(Decorder, DrawnSymbolsDecode)
{
	struct Case {
		const std::vector<std::string>* rows;
		const char* text;
		// Levels are numbered in order of strength, 0 for L and 1 for M, not by the two indicator
		// bits in the symbol.
		std::int32_t level, mask;
	};
	for (const Case& c : {Case{&Numeric1M, "01234567", 1, 2}, Case{&Alnum1L, "AC-42", 0, 5}}) {
		TDecorder d;
		EXPECT_EQ(d.DecodeMatrix(test::MatrixFromRows(*c.rows), 21), c.text);
		EXPECT_EQ(d.ErrorCode, 0);
		EXPECT_EQ(d.ErrorStatus, "");
		EXPECT_EQ(d.GetVersion(), 1);
		EXPECT_EQ(d.GetErrorCollectionLevel(), c.level);
		EXPECT_EQ(d.GetMaskPattern(), c.mask);
		EXPECT_EQ(d.GetCodewordCount(), d.GetDataCodewords().Length());
		EXPECT_EQ(d.GetUncorrectableBlocks(), 0);
	}
}

// Modules of codewords 0 to 4 of a version 1 symbol, one each.
const std::pair<int, int> InCodeword[] = {{20, 20}, {20, 16}, {20, 12}, {18, 9}, {18, 13}};

TEST(Decorder, RepairsOrRefusesDamagedSymbols)
{
	struct Case {
		const char* name;
		const std::vector<std::string>* rows;
		std::vector<std::pair<int, int>> flips;
		const char* text; // nullptr: code 5
		// The defaults describe Numeric1M, so a row on Alnum1L that decodes has to name its own
		// level and mask.
		std::int32_t level = 1;
		std::int32_t mask = 2;
	};
	// Damage counts in codewords, not modules: {20, 20} and {19, 17} both lie in codeword 0 and
	// need one repair. With the 10 check codewords of level M, three wrong codewords are repaired
	// and four refused; with the 7 of the level L symbol even one is refused. Format modules have
	// their own code, which takes up to three errors in a copy. The finder module {3, 3} and the
	// timing module {10, 6} carry no data.
	const Case cases[] = {
		{"one wrong codeword", &Numeric1M, {InCodeword[0]}, "01234567"},
		{"two bits of one codeword", &Numeric1M, {{20, 20}, {19, 17}}, "01234567"},
		{"three wrong codewords", &Numeric1M, {InCodeword[0], InCodeword[2], InCodeword[4]}, "01234567"},
		{"four wrong codewords", &Numeric1M, {InCodeword[0], InCodeword[1], InCodeword[2], InCodeword[3]}, nullptr},
		{"three format modules", &Numeric1M, {{8, 0}, {8, 7}, {2, 8}}, "01234567"},
		{"four modules of the first format copy: the second is read",
		 &Numeric1M,
		 {{8, 0}, {8, 1}, {8, 2}, {8, 3}},
		 "01234567"},
		{"five modules of the second format copy",
		 &Numeric1M,
		 {{20, 8}, {19, 8}, {18, 8}, {17, 8}, {8, 20}},
		 "01234567"},
		{"four modules of each format copy",
		 &Numeric1M,
		 {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {20, 8}, {19, 8}, {18, 8}, {17, 8}},
		 nullptr},
		{"a function module", &Numeric1M, {{3, 3}, {10, 6}}, "01234567"},
		{"7 check codewords, one wrong", &Alnum1L, {InCodeword[1]}, nullptr},
		{"7 check codewords, format corrected", &Alnum1L, {{8, 5}}, "AC-42", 0, 5},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TDecorder d;
		const std::string text = d.DecodeMatrix(Flipped(*c.rows, c.flips), 21);
		if (c.text) {
			EXPECT_EQ(text, c.text);
			EXPECT_EQ(d.ErrorCode, 0);
			EXPECT_EQ(d.ErrorStatus, "");
			EXPECT_EQ(d.GetErrorCollectionLevel(), c.level);
			// This failure is picked out by the case's name, so the string has to match its row in
			// the table. Otherwise the row would fall into the last branch, which expects blocks
			// that could not be corrected.
			EXPECT_EQ(d.GetMaskPattern(), c.mask);
		} else if (std::string(c.name) == "four modules of each format copy") {
			// Without format information no codewords are read.
			ExpectCode5(d, text);
			EXPECT_EQ(d.GetFormatWord(0), -1);
			EXPECT_EQ(d.GetFormatWord(1), -1);
			EXPECT_EQ(d.GetCodewords().Length(), 0);
		} else {
			ExpectCode5(d, text);
			EXPECT_GT(d.GetUncorrectableBlocks(), 0);
		}
	}
}

TEST(Decorder, Code5KeepsTheSymbolForAStrongerCorrector)
{
	TDecorder d;
	const TPlaneBoolean damaged = Flipped(Numeric1M, {InCodeword[0], InCodeword[1], InCodeword[2], InCodeword[3]});
	ExpectCode5(d, d.DecodeMatrix(damaged, 21));
	EXPECT_EQ(d.GetVersion(), 1);
	EXPECT_EQ(d.GetErrorCollectionLevel(), 1);
	EXPECT_EQ(d.GetMaskPattern(), 2);
	EXPECT_EQ(d.GetNumRSBlocks(), 1);
	EXPECT_EQ(d.GetNumErrorCollectionCode(), 10);
	EXPECT_EQ(d.GetCodewords().Length(), 26);
	EXPECT_EQ(d.GetDataCodewords().Length(), 16);
	ASSERT_NE(d.GetMatrix(), nullptr);
	// The kept matrix holds the modules as received, damage included, so another corrector can
	// start from it.
	for (std::int32_t x = 0; x < 21; ++x)
		for (std::int32_t y = 0; y < 21; ++y)
			ASSERT_EQ(d.GetMatrix()->GetSample(x, y), damaged[x][y]);

	// Intact, the same symbol gives its codewords: the damaged ones differ in four places.
	TDecorder intact;
	ASSERT_EQ(intact.DecodeMatrix(test::MatrixFromRows(Numeric1M), 21), "01234567");
	// Each of the four inverted modules lies in a codeword of its own. A count of 4 shows that the
	// failed correction left the codewords as they were read.
	std::int32_t differ = 0;
	for (std::int32_t i = 0; i < 26; ++i)
		differ += intact.GetCodewords()[i] != d.GetCodewords()[i];
	EXPECT_EQ(differ, 4);
}

TEST(Decorder, MatricesOfNoVersionEndWithCode5)
{
	struct Case {
		std::int32_t w, h, size;
	};
	// Valid sides run from 21 to 177 in steps of 4. 181 and 13 fit the step but lie outside the
	// range, 20 and 22 miss the step, and the mixed rows give a plane and a size that do not
	// agree.
	const Case cases[] = {{0, 0, 0},    {20, 20, 20}, {22, 22, 22}, {181, 181, 181}, {21, 25, 21},
						  {25, 21, 21}, {25, 25, 21}, {21, 21, 25}, {21, 21, -1},    {13, 13, 13}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " side " << c.size);
		TDecorder d;
		// A good decode fills the decoder first, so the zeros and the null pointer below show that
		// a refusal clears what was there.
		ASSERT_EQ(d.DecodeMatrix(test::MatrixFromRows(Numeric1M), 21), "01234567");
		ExpectCode5(d, d.DecodeMatrix(TPlaneBoolean(c.w, c.h), c.size));
		EXPECT_EQ(d.GetMatrix(), nullptr);
		EXPECT_EQ(d.GetVersion(), 0);
		EXPECT_EQ(d.GetCodewords().Length(), 0);
		EXPECT_EQ(d.GetDataCodewords().Length(), 0);
		// And the next good matrix decodes again.
		EXPECT_EQ(d.DecodeMatrix(test::MatrixFromRows(Alnum1L), 21), "AC-42");
		EXPECT_EQ(d.ErrorStatus, "");
	}
}

TEST(Decorder, ImageWithoutFinderPatterns)
{
	TDecorder d;
	const TPlaneBoolean blank(64, 64);
	EXPECT_EQ(d.decode(blank, 64, 64), "");
	EXPECT_EQ(d.ErrorCode, 1);
	EXPECT_EQ(d.ErrorStatus, ErrorTextOf(1));
	EXPECT_EQ(d.GetNeedDotSize(), 0);

	// A good symbol clears the error; a failing image after it leaves its state in place.
	ASSERT_EQ(d.DecodeMatrix(test::MatrixFromRows(Alnum1L), 21), "AC-42");
	EXPECT_EQ(d.ErrorStatus, "");
	const auto data = test::ToVector(d.GetDataCodewords());
	// Comparing the pointer shows that the same matrix object is still held. An image without
	// finder patterns fails before the earlier results are touched, whereas DecodeMatrix with a
	// bad size clears them.
	const TArrangement* matrix = d.GetMatrix();
	EXPECT_EQ(d.decode(blank, 64, 64), "");
	EXPECT_EQ(d.ErrorStatus, ErrorTextOf(1));
	EXPECT_EQ(test::ToVector(d.GetDataCodewords()), data);
	EXPECT_EQ(d.GetMatrix(), matrix);
	EXPECT_EQ(d.GetErrorCollectionLevel(), 0);
	EXPECT_EQ(d.GetMaskPattern(), 5);
}

TEST(Decorder, HeadersOfTheStreamAreHandedUp)
{
	TDecorder d;
	// Structured append with 2, 5 and 15, then ECI 00011010 = 26, then FNC1 in first position,
	// which has no further bits, then one byte, 01000001 = "A".
	const TIntegers data = test::FromBits("0011 0010 0101 00001111 0111 00011010 0101 0100 00000001 01000001 0000");
	EXPECT_EQ(d.GetDecodedString(data, data.Length(), 1), "A");
	EXPECT_EQ(d.GetECIDesignators(), std::vector<std::int32_t>{26});
	EXPECT_TRUE(d.GetStructuredAppend().Present);
	EXPECT_EQ(d.GetStructuredAppend().Position, 2);
	EXPECT_EQ(d.GetStructuredAppend().Total, 5);
	EXPECT_EQ(d.GetStructuredAppend().Parity, 15);
	EXPECT_TRUE(d.GetFNC1().FirstPosition);

	// The next decode reports its own headers: none.
	ASSERT_EQ(d.DecodeMatrix(test::MatrixFromRows(Alnum1L), 21), "AC-42");
	EXPECT_TRUE(d.GetECIDesignators().empty());
	EXPECT_FALSE(d.GetStructuredAppend().Present);
	EXPECT_FALSE(d.GetFNC1().FirstPosition);
}

} // namespace
} // namespace velane

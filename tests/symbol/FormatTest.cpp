// The format information decoder, the symbol's level and mask, and its tables.
#include "SymbolTestSupport.h"
#include "symbol/BCH15.h"
#include "symbol/Symbol.h"

#include <gtest/gtest.h>

namespace velane {
namespace {

// The remainder of d * 2^10 by x^10 + x^8 + x^5 + x^4 + x^2 + x + 1.
std::int32_t Bch(std::int32_t d)
{
	// Long division in binary: d moves up ten places to make room for the remainder, and each set
	// bit from 14 down to 10 is cleared by 0x537 shifted under it. For d = 1, 1024 ^ 0x537 = 311,
	// and the codeword is 1024 + 311 = 1335.
	std::int32_t v = d << 10;
	for (std::int32_t i = 14; i >= 10; --i)
		if (v >> i & 1)
			v ^= 0x537 << (i - 10);
	return (d << 10) | v;
}

TEST(BCH15, CodewordTable)
{
	for (std::int32_t d = 0; d < 32; ++d)
		EXPECT_EQ(TrueCodes[static_cast<std::size_t>(d)], Bch(d)) << d;
	TBCH15_5 bch(TBooleans(15));
	// All 496 pairs are at least 7 apart, so a word with three wrong bits is 3 from its own
	// codeword and at least 4 from the others. That makes the nearest codeword unique.
	for (std::size_t a = 0; a < 32; ++a)
		for (std::size_t b = a + 1; b < 32; ++b)
			EXPECT_GE(bch.HammingDistance(TrueCodes[a], TrueCodes[b]), 7) << a << "," << b;
	EXPECT_EQ(GX, 311);
}

TEST(BCH15, HammingDistance)
{
	struct Case {
		std::int32_t a, b, distance;
	};
	// All 32 bits take part, the sign bit too: -1 and 0 differ in 32 places, -1 and -2 only in bit
	// 0.
	const Case cases[] = {{0, 32767, 15}, {1335, 1335, 0}, {1, 2, 2}, {-1, 0, 32}, {0x40000000, 0, 1}, {-1, -2, 1}};
	TBCH15_5 bch(TBooleans(15));
	for (const Case& c : cases)
		EXPECT_EQ(bch.HammingDistance(c.a, c.b), c.distance) << c.a << "," << c.b;
}

TEST(BCH15, NearestCodewordWithinThreeBits)
{
	TBCH15_5 bch(TBooleans(15));
	for (const std::int32_t code : TrueCodes) {
		EXPECT_EQ(bch.decode(code), code);
		EXPECT_EQ(bch.decode(code ^ 0x4000), code);
		EXPECT_EQ(bch.decode(code ^ 0x0111), code);
		// Bits above the 15 low ones are not looked at.
		EXPECT_EQ(bch.decode(code | 0x18000), code);
	}
	// At least 5 bits from every codeword.
	EXPECT_EQ(bch.decode(0x5412), -1);
}

TEST(BCH15, CorrectedBitsOfFoundAndMissingCodewords)
{
	// 4587 (data 4) received with bits 0 and 14 wrong.
	TBooleans received(15);
	// Element i is bit i, lowest first, the reverse of the module strings further down, which
	// begin with f14.
	for (std::int32_t i = 0; i < 15; ++i)
		received[i] = ((4587 ^ 0x4001) >> i & 1) != 0;
	TBCH15_5 found(received);
	const TBooleans bits = found.GetCorrect();
	// This is a flag and not a count: 0 although two bits were repaired, and 1 when no codeword is
	// near enough.
	EXPECT_EQ(found.GetCorrectedError(), 0);
	ASSERT_EQ(bits.Length(), 15);
	for (std::int32_t i = 0; i < 15; ++i)
		EXPECT_EQ(bits[i], (4587 >> i & 1) != 0) << i;

	// The word of -1: bit 0 false, the rest true.
	TBooleans far(15);
	for (std::int32_t i = 0; i < 15; ++i)
		far[i] = (0x5412 >> i & 1) != 0;
	TBCH15_5 missing(far);
	const TBooleans none = missing.GetCorrect();
	EXPECT_EQ(missing.GetCorrectedError(), 1);
	EXPECT_EQ(missing.GetDecoded(), -1);
	EXPECT_FALSE(none[0]);
	for (std::int32_t i = 1; i < 15; ++i)
		EXPECT_TRUE(none[i]) << i;

	// Short input: the missing bits are 0.
	TBCH15_5 shortBits(TBooleans{true, true});
	EXPECT_EQ(shortBits.GetReceived(), 3);
}

struct FormatCase {
	const char* modules; // f14 first
	std::int32_t level, mask;
};

// The strings are codewords after the XOR with 101010000010010 that a symbol applies. Level 1 with
// mask 0 has data 0 and so shows just that pattern. For level 0 and mask 0 the data is 01000, the
// codeword 010001111010110, and the XOR gives 111011111000100.
const FormatCase Formats[] = {
	{"111011111000100", 0, 0}, {"101010000010010", 1, 0}, {"011010101011111", 2, 0}, {"001011010001001", 3, 0},
	{"111100010011101", 0, 3}, {"000100000111011", 3, 7}, {"101000100100101", 1, 1},
};

struct Loaded {
	std::int32_t level, mask;
	std::array<bool, 5> bits;
};

Loaded LoadFormat(const std::string& modules, std::int32_t version = 1)
{
	TPlaneBoolean plane = test::LightMatrix(4 * version + 17);
	// Only the first copy is drawn. The second stays light, which does not decode, so the results
	// come from the first.
	test::DrawFormat(plane, modules);
	TSymbol symbol;
	EXPECT_TRUE(symbol.LoadMatrix(plane, plane.Width(), plane.Height()));
	return {symbol.GetErrorCollectionLevel(), symbol.GetMaskPattern(), symbol.GetFormatBits()};
}

TEST(FormatInformation, LevelAndMaskOfTheFirstCopy)
{
	for (const FormatCase& c : Formats) {
		SCOPED_TRACE(c.modules);
		for (std::int32_t version : {1, 9}) {
			const Loaded got = LoadFormat(c.modules, version);
			EXPECT_EQ(got.level, c.level);
			EXPECT_EQ(got.mask, c.mask);
		}
		// The five data bits, bit 10 + k of the codeword: level indicator and mask.
		const std::int32_t indicator = c.level == 0 ? 1 : c.level == 1 ? 0 : c.level == 2 ? 3 : 2;
		// Two indicator bits above three mask bits: level 3 and mask 7 give 2 << 3 | 7 = 23, or
		// 10111. The levels 0 to 3 have the indicators 1, 0, 3 and 2.
		const std::int32_t data = indicator << 3 | c.mask;
		const Loaded got = LoadFormat(c.modules);
		for (std::size_t k = 0; k < 5; ++k)
			EXPECT_EQ(got.bits[k], (data >> k & 1) != 0) << k;
	}
}

TEST(FormatInformation, AnyThreeInvertedModulesAreCorrected)
{
	for (const FormatCase& c : Formats) {
		// 455 choices of three places for each format word. The first failure ends the test, as
		// the asserts are fatal.
		for (int a = 0; a < 15; ++a)
			for (int b = a + 1; b < 15; ++b)
				for (int d = b + 1; d < 15; ++d) {
					std::string modules = c.modules;
					for (int i : {a, b, d})
						modules[static_cast<std::size_t>(i)] = modules[static_cast<std::size_t>(i)] == '1' ? '0' : '1';
					const Loaded got = LoadFormat(modules);
					ASSERT_EQ(got.level, c.level) << modules;
					ASSERT_EQ(got.mask, c.mask) << modules;
				}
	}
}

TEST(FormatInformation, UnreadableGivesQAndMask7)
{
	// Taking the XOR pattern off all light modules leaves 0x5412, a word too far from every
	// codeword. The answer is what five data bits of 1 stand for: indicator 3, which is level 2,
	// and mask 7.
	for (const char* modules : {"000000000000000", "111111111111111"}) {
		const Loaded got = LoadFormat(modules);
		EXPECT_EQ(got.level, 2) << modules;
		EXPECT_EQ(got.mask, 7) << modules;
	}
}

// The second copy, f14 first: f0 to f7 below the upper-right finder from the
// right edge inwards, f8 to f14 right of the lower-left finder downwards.
void DrawSecondFormat(TPlaneBoolean& plane, const std::string& f14to0)
{
	const std::int32_t w = plane.Width();
	for (std::int32_t k = 0; k < 15; ++k) {
		const bool dark = f14to0[static_cast<std::size_t>(14 - k)] == '1';
		// With side 21, k = 0 to 7 runs from (20, 8) to (13, 8), and k = 8 to 14 from (8, 14) down
		// to (8, 20). The module (8, 13) is skipped: it is dark in every symbol and carries no
		// format bit.
		if (k <= 7)
			plane[w - 1 - k][8] = dark;
		else
			plane[8][w - 15 + k] = dark;
	}
}

TEST(FormatInformation, BothCopies)
{
	const char* blank = "000000000000000";
	struct Case {
		const char* name;
		const char* first;
		const char* second;
		std::int32_t level, mask;
		bool firstDecodes, secondDecodes;
	};
	// The first copy wins whenever it decodes, even against a second that decodes to something
	// else. 000100011011011 is 000100000111011 with three modules inverted, still within reach.
	const Case cases[] = {
		{"first alone", "111100010011101", blank, 0, 3, true, false},
		{"second alone", blank, "000100000111011", 3, 7, false, true},
		{"second alone, three modules wrong", blank, "000100011011011", 3, 7, false, true},
		{"both agree", "101000100100101", "101000100100101", 1, 1, true, true},
		{"both decode and disagree: the first", "111100010011101", "000100000111011", 0, 3, true, true},
		{"neither", blank, "111111111111111", 2, 7, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		for (const std::int32_t version : {1, 7, 40}) {
			SCOPED_TRACE(version);
			TPlaneBoolean plane = test::LightMatrix(4 * version + 17);
			test::DrawFormat(plane, c.first);
			DrawSecondFormat(plane, c.second);
			TSymbol symbol;
			ASSERT_TRUE(symbol.LoadMatrix(plane, plane.Width(), plane.Height()));
			EXPECT_EQ(symbol.GetErrorCollectionLevel(), c.level);
			EXPECT_EQ(symbol.GetMaskPattern(), c.mask);
			EXPECT_EQ(symbol.GetFormatWord(0) >= 0, c.firstDecodes);
			EXPECT_EQ(symbol.GetFormatWord(1) >= 0, c.secondDecodes);
			// The data bits are those of the word used.
			const std::int32_t indicator = c.level == 0 ? 1 : c.level == 1 ? 0 : c.level == 2 ? 3 : 2;
			const std::int32_t data = c.firstDecodes || c.secondDecodes ? (indicator << 3 | c.mask) : 0x1F;
			for (std::size_t k = 0; k < 5; ++k)
				EXPECT_EQ(symbol.GetFormatBits()[k], (data >> k & 1) != 0) << k;
		}
	}
}

TEST(Symbol, TablesOfVersionAndLevel)
{
	struct Case {
		std::int32_t version, level, blocks, ec;
	};
	// ec is the total over the blocks: version 5 at level 2 has 72 in 4 blocks, 18 in each.
	const Case cases[] = {
		{1, 0, 1, 7},      {1, 1, 1, 10},     {1, 2, 1, 13},     {1, 3, 1, 17},  {5, 2, 4, 72},
		{7, 0, 2, 40},     {7, 1, 4, 72},     {7, 2, 6, 108},    {7, 3, 5, 130}, {40, 0, 25, 750},
		{40, 1, 49, 1372}, {40, 2, 68, 2040}, {40, 3, 81, 2430},
	};
	for (const Case& c : cases) {
		test::TDecorderProbe symbol;
		symbol.Version = c.version;
		symbol.ErrorCollectionLevel = c.level;
		EXPECT_EQ(symbol.GetNumRSBlocks(), c.blocks) << c.version << "/" << c.level;
		EXPECT_EQ(symbol.GetNumErrorCollectionCode(), c.ec) << c.version << "/" << c.level;
	}
}

// Every block of a symbol has the same number of error correction codewords,
// and the levels grow in strength.
TEST(Symbol, TablesAgreeWithTheBlockStructure)
{
	for (std::int32_t v = 1; v <= 40; ++v) {
		const std::int32_t capacity = TArrangement(v).GetcalcDataCapacity();
		std::int32_t previous = 0;
		for (std::int32_t level = 0; level < 4; ++level) {
			SCOPED_TRACE(testing::Message() << v << "/" << level);
			const std::int32_t B = CnumRSBlocks[static_cast<std::size_t>((v - 1) * 4 + level)];
			const std::int32_t E = CnumErrorCollectionCode[static_cast<std::size_t>((v - 1) * 4 + level)];
			EXPECT_EQ(E % B, 0);
			EXPECT_GT(E, previous);
			EXPECT_GE(capacity / B - E / B, 1);
			// A block holds at most 30 error correction codewords.
			EXPECT_LE(E / B, 30);
			previous = E;
		}
	}
}

TEST(Symbol, OutOfTableVersionOrLevelAnswersZero)
{
	test::TDecorderProbe symbol;
	// {3, 4} and {3, -1} would give the table indexes 12 and 7, which belong to versions 4 and 2,
	// so a check of the index alone would let them pass. {41, 1} would give 161, past the last
	// entry, 159.
	for (auto [version, level] : {std::pair{0, 0}, {41, 1}, {3, 4}, {3, -1}}) {
		symbol.Version = version;
		symbol.ErrorCollectionLevel = level;
		EXPECT_EQ(symbol.GetNumRSBlocks(), 0);
		EXPECT_EQ(symbol.GetNumErrorCollectionCode(), 0);
	}
}

TEST(Symbol, LoadsOnlyASquareOfAVersionSide)
{
	struct Case {
		std::int32_t planeW, planeH, width, height;
		bool loads;
	};
	// 17 fits the step of 4 but would be version 0. The last row is the smallest 32-bit integer,
	// where width - 17 would overflow, so the range has to be checked before such arithmetic.
	const Case cases[] = {
		{21, 21, 21, 21, true},
		{177, 177, 177, 177, true},
		{0, 0, 0, 0, false},
		{17, 17, 17, 17, false},
		{20, 20, 20, 20, false},
		{22, 22, 22, 22, false},
		{181, 181, 181, 181, false},
		{21, 25, 21, 21, false},
		{25, 25, 21, 21, false},
		{21, 21, 21, 25, false},
		{21, 21, -2147483647 - 1, -2147483647 - 1, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.planeW << "x" << c.planeH << " as " << c.width << "x" << c.height);
		TSymbol symbol;
		// A version 2 symbol goes in first, so a refusal that kept the earlier symbol would show.
		ASSERT_TRUE(symbol.LoadMatrix(test::LightMatrix(25), 25, 25));
		EXPECT_EQ(symbol.LoadMatrix(TPlaneBoolean(c.planeW, c.planeH), c.width, c.height), c.loads);
		if (c.loads) {
			EXPECT_EQ(symbol.GetVersion(), (c.width - 17) / 4);
			ASSERT_NE(symbol.GetMatrix(), nullptr);
			EXPECT_EQ(symbol.GetMatrix()->Width, c.width);
		} else {
			EXPECT_EQ(symbol.GetVersion(), 0);
			EXPECT_EQ(symbol.GetMatrix(), nullptr);
		}
	}
}

TEST(Symbol, SamplesAreCopiedAtTheirOwnPlace)
{
	TPlaneBoolean plane = test::LightMatrix(21);
	// One dark module off the diagonal: a copy with x and y swapped would put it at (3, 12).
	plane[12][3] = true;
	TSymbol symbol;
	ASSERT_TRUE(symbol.LoadMatrix(plane, 21, 21));
	EXPECT_TRUE(symbol.GetMatrix()->GetSample(12, 3));
	EXPECT_FALSE(symbol.GetMatrix()->GetSample(3, 12));
}

} // namespace
} // namespace velane

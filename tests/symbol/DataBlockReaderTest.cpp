// The data bit stream into text, segment by segment.
#include "SymbolTestSupport.h"
#include "symbol/DataBlockReader.h"

#include <gtest/gtest.h>

namespace velane {
namespace {

// The text of a well-formed stream; a malformed one fails the test.
std::string Read(const std::string& bits, std::int32_t version = 1)
{
	const TIntegers data = test::FromBits(bits);
	TDataBlockReader reader(data, data.Length(), version);
	std::string text = reader.getDataString();
	EXPECT_FALSE(reader.IsMalformed()) << bits;
	return text;
}

TEST(DataBlockReader, Streams)
{
	struct Case {
		const char* name;
		std::string bits;
		std::int32_t version;
		std::string text;
	};
	// First row: mode 0001, count 1000 = 8, then 1100 = 12 for "012", 0101011001 = 345, and the
	// last two digits in 7 bits, 1000011 = 67. An alphanumeric pair is 45 * first + second:
	// 00111001110 = 462 = 45 * 10 + 12, "AC". Kanji 3487 = 192 * 18 + 31, and 0x121F + 0x8140 =
	// 0x935F. Hanzi 960 = 96 * 10, and 0x0A00 + 0xA6A1 = 0xB0A1.
	const Case cases[] = {
		{"numeric", "0001 0000001000 0000001100 0101011001 1000011 0000", 1, "01234567"},
		{"alphanumeric", "0010 000000101 00111001110 11100111001 000010 0000", 1, "AC-42"},
		{"numeric groups keep leading zeros", "0001 0000000101 0000000101 0000111 0000", 1, "00507"},
		{"numeric groups at the top of their range",
		 "0001 0000000011 1111100111 0001 0000000010 1100011 0001 0000000001 1001 0000", 1, "999999"},
		{"bytes, zero included", "0100 00000011 01000001 00000000 11111111 0000", 1, std::string("A\0\xff", 3)},
		{"kanji", "1000 00000010 0110110011111 1101010101010 0000", 1, "\x93\x5f\xe4\xaa"},
		{"hanzi GB 2312", "1101 0001 00000011 0000000000000 0001111000000 1001000101111 0000", 1,
		 "\xa1\xa1\xb0\xa1\xd6\xd0"},
		{"alphanumeric at the end of the table", "0010 000000011 11111101000 101100 0000", 1,
		 "::"
		 ":"},
		{"count 0 segment", "0100 00000000 0001 0000000001 0111 0000", 1, "7"},
		{"version 10 byte count is 16 bits", "0100 0000000000000001 01000010 0000", 10, "B"},
		{"version 9 byte count is 8 bits", "0100 00000001 01000010 0000", 9, "B"},
		{"version 27 numeric count is 14 bits", "0001 00000000000010 0011000 0000", 27, "24"},
		{"version 0 counts as the first range", "0100 00000001 01000010 0000", 0, "B"},
		{"segments follow each other", "0001 0000000001 0011 0010 000000001 001011 0100 00000001 01111010 0000", 1,
		 "3Bz"},
		{"mode cut short by the end of the data", "0001 0000000010 0100010 101", 1, "34"},
		{"terminator alone", "0000 0001 0000000001 0011", 1, ""},
	};
	// Whatever follows the terminator is ignored: the last row has a numeric segment after 0000
	// and still gives no text. Running out of data where a mode is due is a normal end too. The
	// row for "34" uses 4 + 10 + 7 = 21 bits and leaves 3, too few for a mode.
	for (const Case& c : cases)
		EXPECT_EQ(test::Hex(Read(c.bits, c.version)), test::Hex(c.text)) << c.name;
}

// Streams no valid symbol holds end where they break the rules, marked
// malformed, with the text read up to there.
TEST(DataBlockReader, MalformedStreams)
{
	struct Case {
		const char* name;
		std::string bits;
		// Groups read whole before the break stay in the text and the broken one adds nothing: a
		// count of 6 with the groups 123 and 1023 leaves "123".
		std::string textSoFar;
	};
	// The range cases use the room a field has beyond its digits: 10 bits reach 1023 but three
	// digits stop at 999, and a character pair stops at 45 * 45 - 1 = 2024. Several cut streams
	// fill whole codewords, such as 4 + 10 + 4 + 4 + 2 = 24 bits for the numeric count, so no
	// filling at the end can complete the cut field.
	const Case cases[] = {
		{"byte segment longer than the data", "0100 00000011 01000001", "A"},
		{"alphanumeric pair cut short", "0010 000000010 000", ""},
		{"alphanumeric single cut short", "0010 000000011 00111001110", "AC"},
		{"kanji cut short", "1000 00000001 000", ""},
		{"hanzi cut short", "1101 0001 00000001 0000", ""},
		{"numeric group cut short", "0001 0000000011 00", ""},
		{"numeric count cut short", "0001 0000000001 0011 0001 00", "3"},
		{"byte count cut short", "0001 0000000001 0011 0100 00", "3"},
		{"ECI designator cut short", "0001 0000000001 0011 0111 00", "3"},
		{"ECI further byte cut short", "0111 10000000 0000", ""},
		{"ECI further bytes cut short", "0111 11000000 00000000", ""},
		{"structured append cut short", "0001 0000000001 0001 0011 0001 001", "1"},
		{"FNC1 application indicator cut short", "1001 0010", ""},
		{"hanzi subset cut short", "0001 0000000001 0011 1101 00", "3"},
		{"10-bit group of 1000", "0001 0000000011 1111101000 0000", ""},
		{"10-bit group of 1023 after a good one", "0001 0000000110 0001111011 1111111111 0000", "123"},
		{"7-bit group of 100", "0001 0000000010 1100100 0000", ""},
		{"4-bit group of 10", "0001 0000000100 0001111011 1010 0000", "123"},
		{"11-bit alphanumeric value of 2025", "0010 000000010 11111101001 0000", ""},
		{"6-bit alphanumeric value of 45", "0010 000000011 00111001110 101101 0000", "AC"},
		{"reserved mode 0110", "0001 0000000001 0011 0110 0100 00000001 01111010", "3"},
		{"reserved mode 1010", "1010 0000 0000 0000", ""},
		{"reserved mode 1011", "1011 0000 0000 0000", ""},
		{"reserved mode 1100", "1100 0000 0000 0000", ""},
		{"reserved mode 1110", "1110 0000 0000 0000", ""},
		{"reserved mode 1111", "0001 0000000001 0011 1111 0000", "3"},
		{"ECI designator 111", "0001 0000000001 0001 0111 11100000 0100 00000001 01000001 0000", "1"},
		{"ECI designator above 999999", "0111 110 011110100001001000000 0100 00000001 01000001 0000", ""},
		{"hanzi subset 0010", "0001 0000000001 0111 1101 0010 00000001 0000000000000", "7"},
		{"hanzi subset 0000", "1101 0000 00000001 0000000000000 0000", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const TIntegers data = test::FromBits(c.bits);
		TDataBlockReader reader(data, data.Length(), 1);
		EXPECT_EQ(test::Hex(reader.getDataString()), test::Hex(c.textSoFar));
		EXPECT_TRUE(reader.IsMalformed());
	}

	// The designator of 999999, the largest, is read; each read starts unmarked.
	const TIntegers largest = test::FromBits("0111 110 011110100001000111111 0100 00000001 01000001 0000");
	TDataBlockReader reader(largest, largest.Length(), 1);
	EXPECT_EQ(reader.getDataString(), "A");
	EXPECT_FALSE(reader.IsMalformed());
	EXPECT_EQ(reader.GetECIDesignators(), std::vector<std::int32_t>{999999});
	const TIntegers reserved = test::FromBits("1111 0000");
	TDataBlockReader twice(reserved, reserved.Length(), 1);
	twice.getDataString();
	EXPECT_TRUE(twice.IsMalformed());
	// The second read goes on behind the 1111 where the first one stopped. It meets 0000, the
	// terminator, and ends unmarked. A read that began again at the first bit would meet 1111 and
	// be marked once more.
	twice.getDataString();
	EXPECT_FALSE(twice.IsMalformed());
}

TEST(DataBlockReader, HeadersAreReadAndTheStreamGoesOn)
{
	struct Case {
		const char* name;
		std::string bits;
		std::string text;
		std::vector<std::int32_t> eci;
		TStructuredAppend sa;
		TFNC1 fnc1;
	};
	const TFNC1 none;
	const TStructuredAppend noSA;
	// The leading bits of an ECI designator give its size: 0 leaves 7 bits for the value, 10
	// leaves 14 and 110 leaves 21. Structured append fields are kept as they stand, so 0001 is
	// position 1 and 0011 is total 3. FNC1 in second position is followed by a byte, FNC1 in first
	// position is not.
	const Case cases[] = {
		{"structured append", "0011 0001 0011 10101010 0001 0000000001 0101 0000", "5", {}, {true, 1, 3, 0xAA}, none},
		{"ECI of 8 bits", "0111 00011010 0100 00000001 01000001 0000", "A", {26}, noSA, none},
		{"ECI of 16 bits", "0111 10 00001111101000 0100 00000001 01000001 0000", "A", {1000}, noSA, none},
		{"ECI of 24 bits", "0111 110 000011000011010100000 0100 00000001 01000001 0000", "A", {100000}, noSA, none},
		{"ECI after a segment, and twice",
		 "0001 0000000001 0001 0111 00000011 0111 00000100 0100 00000001 01000001 0000",
		 "1A",
		 {3, 4},
		 noSA,
		 none},
		{"FNC1 first", "0101 0010 000000001 001010 0000", "A", {}, noSA, {true, false, -1}},
		{"FNC1 second", "1001 00100101 0010 000000001 001010 0000", "A", {}, noSA, {false, true, 0x25}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const TIntegers data = test::FromBits(c.bits);
		TDataBlockReader reader(data, data.Length(), 1);
		EXPECT_EQ(reader.getDataString(), c.text);
		EXPECT_EQ(reader.GetECIDesignators(), c.eci);
		EXPECT_EQ(reader.GetStructuredAppend().Present, c.sa.Present);
		EXPECT_EQ(reader.GetStructuredAppend().Position, c.sa.Position);
		EXPECT_EQ(reader.GetStructuredAppend().Total, c.sa.Total);
		EXPECT_EQ(reader.GetStructuredAppend().Parity, c.sa.Parity);
		EXPECT_EQ(reader.GetFNC1().FirstPosition, c.fnc1.FirstPosition);
		EXPECT_EQ(reader.GetFNC1().SecondPosition, c.fnc1.SecondPosition);
		EXPECT_EQ(reader.GetFNC1().ApplicationIndicator, c.fnc1.ApplicationIndicator);
	}
}

TEST(DataBlockReader, SegmentEndingOnTheLastBit)
{
	const TIntegers data = test::FromBits("0001 0000000011 0001111011");
	ASSERT_EQ(data.Length(), 3);
	TDataBlockReader reader(data, 3, 1);
	EXPECT_EQ(reader.getDataString(), "123");
	// The end of the data acts as a terminator: the mode reads as 0, and the position equals the
	// length, one past the last codeword.
	EXPECT_EQ(reader.GetMode(), 0);
	EXPECT_EQ(reader.GetPosition(), 3);
}

TEST(DataBlockReader, CountIndicatorLengths)
{
	struct Case {
		std::int32_t version, mode, bits;
	};
	// Widths change between versions 9 and 10 and between 26 and 27, but byte mode keeps 16 bits
	// from version 10 on. Versions outside 1 to 40 use the nearest range: -5 gets the 8 bits of
	// version 9, and 41 the 13 bits of version 27. Modes 0, 3, 7 and 15 have no count, so nothing
	// is consumed and 0 is returned.
	const Case cases[] = {
		{1, 1, 10},  {9, 1, 10},  {10, 1, 12},  {26, 1, 12},  {27, 1, 14}, {40, 1, 14}, {1, 2, 9},
		{10, 2, 11}, {27, 2, 13}, {9, 4, 8},    {10, 4, 16},  {40, 4, 16}, {1, 8, 8},   {10, 8, 10},
		{27, 8, 12}, {9, 13, 8},  {26, 13, 10}, {27, 13, 12}, {0, 1, 10},  {-5, 4, 8},  {41, 2, 13},
		{1, 0, 0},   {1, 3, 0},   {1, 7, 0},    {1, 15, 0},
	};
	// With all bits set, a count of n bits reads as 2^n - 1, so the value alone tells how many
	// bits were taken: 10 bits give 1023. The 24 bits here cover the widest count, 16.
	const TIntegers ones = {255, 255, 255};
	for (const Case& c : cases) {
		TDataBlockReader reader(ones, 3, c.version);
		EXPECT_EQ(reader.getDataLength(c.mode), (1 << c.bits) - 1) << c.version << "/" << c.mode;
		// Bits consumed: whole codewords times 8, plus those used in the current one, where the
		// bit position starts at 7 and falls. After 10 bits the position is 1 and the bit position
		// 5: 8 + 7 - 5 = 10.
		EXPECT_EQ(reader.GetPosition() * 8 + 7 - reader.GetBitPosition(), c.bits) << c.version << "/" << c.mode;
	}
}

TEST(DataBlockReader, NextBits)
{
	const TIntegers data = {0xA5, 0x3C, 0xF0};
	TDataBlockReader reader(data, 3, 1);
	// A request outside 1 to 16 answers 0 and leaves the reader where it was, here at the top bit
	// of the first codeword, bit position 7.
	for (std::int32_t n : {0, -1, 17})
		EXPECT_EQ(reader.getNextBits(n), 0) << n;
	EXPECT_EQ(reader.GetPosition(), 0);
	EXPECT_EQ(reader.GetBitPosition(), 7);

	EXPECT_EQ(reader.getNextBits(1), 1);
	// 7 + 8 + 1 bits across three codewords.
	EXPECT_EQ(reader.getNextBits(16), 0b0100101'00111100'1);
	EXPECT_EQ(reader.GetPosition(), 2);
	EXPECT_EQ(reader.GetBitPosition(), 6);
	// 7 bits remain: a request for 8 gives 0 and consumes nothing.
	EXPECT_EQ(reader.getNextBits(8), 0);
	// 0xF0 without its top bit is 1110000, so getting it whole shows that the refused request
	// moved nothing. Once the data is used up the answer is 0 as well: a 0 alone does not tell a
	// zero value from a lack of data.
	EXPECT_EQ(reader.getNextBits(7), 0b1110000);
	EXPECT_EQ(reader.getNextBits(1), 0);
}

TEST(DataBlockReader, CountBeyondTheDataReadsOnlyTheData)
{
	// Four bytes announced, three present in five codewords.
	const TIntegers data = test::FromBits("0100 00000100 01000001 01000010 01000011");
	ASSERT_EQ(data.Length(), 5);
	// A length of 1000 exceeds the five codewords present, and reading stops at the real end. The
	// 4 + 8 + 24 = 36 bits leave 4 in the last codeword, too few for the fourth byte, so three
	// bytes are kept and the read is marked.
	TDataBlockReader longCount(data, 1000, 1);
	EXPECT_EQ(longCount.getDataString(), "ABC");
	EXPECT_TRUE(longCount.IsMalformed());
	TDataBlockReader shortCount(data, 2, 1);
	EXPECT_EQ(shortCount.getDataString(), "");
	EXPECT_TRUE(shortCount.IsMalformed());
	// A negative length counts as no data, and an empty stream ends normally.
	TDataBlockReader negative(data, -4, 1);
	EXPECT_EQ(negative.getDataString(), "");
	EXPECT_FALSE(negative.IsMalformed());
}

TEST(DataBlockReader, SegmentsAndHeadersInStreamOrder)
{
	using M = TSegmentMode;
	using K = THeaderKind;
	struct Seg {
		M mode;
		std::int32_t eci;
		bool fnc1;
		// Both count bytes of the decoded text, not characters or bits: one kanji character has
		// length 2 and moves the next segment's begin from 3 to 5.
		std::size_t begin, length;
	};
	struct Head {
		K kind;
		// The designator or the application indicator. FNC1 in first position and structured
		// append have no such value and give -1.
		std::int32_t value;
		// Length of the text decoded before the header, so it lines up with a segment's begin: the
		// ECI 3 that follows "A" is at 1.
		std::size_t at;
	};
	struct Case {
		const char* name;
		std::string bits;
		std::vector<Seg> segments;
		std::vector<Head> headers;
	};
	const Case cases[] = {
		{"one segment, no header", "0001 0000000011 0001111011 0000", {{M::Numeric, -1, false, 0, 3}}, {}},
		{"each mode, where its bytes lie",
		 "0001 0000000001 0011 0010 000000001 001011 0100 00000001 01111010 "
		 "1000 00000001 0110110011111 1101 0001 00000001 0000000000000 0000",
		 {{M::Numeric, -1, false, 0, 1},
		  {M::Alphanumeric, -1, false, 1, 1},
		  {M::Byte, -1, false, 2, 1},
		  {M::Kanji, -1, false, 3, 2},
		  {M::Hanzi, -1, false, 5, 2}},
		 {}},
		{"the ECI in force changes between segments",
		 "0100 00000001 01000001 0111 00000011 0100 00000001 01000010 0111 00011010 0100 00000001 01000011 0000",
		 {{M::Byte, -1, false, 0, 1}, {M::Byte, 3, false, 1, 1}, {M::Byte, 26, false, 2, 1}},
		 {{K::ECI, 3, 1}, {K::ECI, 26, 2}}},
		{"FNC1 first is in force for what follows",
		 "0101 0010 000000001 001010 0000",
		 {{M::Alphanumeric, -1, true, 0, 1}},
		 {{K::FNC1First, -1, 0}}},
		{"FNC1 second keeps its application indicator",
		 "1001 00100101 0010 000000001 001010 0000",
		 {{M::Alphanumeric, -1, true, 0, 1}},
		 {{K::FNC1Second, 0x25, 0}}},
		{"structured append, then ECI, then data",
		 "0011 0001 0011 10101010 0111 00011010 0100 00000001 01000001 0000",
		 {{M::Byte, 26, false, 0, 1}},
		 {{K::StructuredAppend, -1, 0}, {K::ECI, 26, 0}}},
		{"a segment of count 0 is recorded empty",
		 "0100 00000000 0001 0000000001 0111 0000",
		 {{M::Byte, -1, false, 0, 0}, {M::Numeric, -1, false, 0, 1}},
		 {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const TIntegers data = test::FromBits(c.bits);
		TDataBlockReader reader(data, data.Length(), 1);
		const std::string text = reader.getDataString();
		const auto& segments = reader.GetSegments();
		ASSERT_EQ(segments.size(), c.segments.size());
		std::size_t covered = 0;
		for (std::size_t i = 0; i < segments.size(); ++i) {
			SCOPED_TRACE(i);
			EXPECT_EQ(segments[i].Mode, c.segments[i].mode);
			EXPECT_EQ(segments[i].ECI, c.segments[i].eci);
			EXPECT_EQ(segments[i].FNC1, c.segments[i].fnc1);
			EXPECT_EQ(segments[i].Begin, c.segments[i].begin);
			EXPECT_EQ(segments[i].Length, c.segments[i].length);
			covered += segments[i].Length;
		}
		// The segments tile the decoded bytes.
		EXPECT_EQ(covered, text.size());
		const auto& headers = reader.GetHeaders();
		ASSERT_EQ(headers.size(), c.headers.size());
		for (std::size_t i = 0; i < headers.size(); ++i) {
			SCOPED_TRACE(i);
			EXPECT_EQ(headers[i].Kind, c.headers[i].kind);
			EXPECT_EQ(headers[i].Value, c.headers[i].value);
			EXPECT_EQ(headers[i].At, c.headers[i].at);
		}
	}

	// The structured append header carries its fields.
	const TIntegers data = test::FromBits("0011 0001 0011 10101010 0001 0000000001 0101 0000");
	TDataBlockReader reader(data, data.Length(), 1);
	reader.getDataString();
	ASSERT_EQ(reader.GetHeaders().size(), 1u);
	const TStructuredAppend& sa = reader.GetHeaders()[0].StructuredAppend;
	EXPECT_TRUE(sa.Present);
	EXPECT_EQ(sa.Position, 1);
	EXPECT_EQ(sa.Total, 3);
	EXPECT_EQ(sa.Parity, 0xAA);
}

} // namespace
} // namespace velane

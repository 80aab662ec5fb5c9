// The text of a read made from its segments: the guess for bytes without an
// ECI, every ECI of the table, GS1 and the symbology identifier.
#include "reader/GS1.h"
#include "reader/Payload.h"
#include "reader/TextConversion.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string_view>

namespace velane {
namespace {

using namespace std::string_view_literals;

// Begin and length count bytes of the decoded data, not characters of the text. No ECI is -1,
// because 0 is a designator of its own.
TSegment Segment(TSegmentMode mode, std::size_t begin, std::size_t length, std::int32_t eci = -1, bool fnc1 = false)
{
	TSegment s;
	s.Mode = mode;
	s.Begin = begin;
	s.Length = length;
	s.ECI = eci;
	s.FNC1 = fnc1;
	return s;
}

// The value is the designator for an ECI and the application indicator for FNC1 in second
// position; `at` is the byte offset at which the header takes effect.
THeader Header(THeaderKind kind, std::int32_t value = -1, std::size_t at = 0)
{
	THeader h;
	h.Kind = kind;
	h.Value = value;
	h.At = at;
	return h;
}

// One byte segment, optionally under an ECI header.
TPayload BytePayload(std::string_view bytes, std::int32_t eci = -1)
{
	// The ECI goes into the header as well as the segment, so that the two agree.
	std::vector<THeader> headers;
	if (eci >= 0)
		headers.push_back(Header(THeaderKind::ECI, eci));
	return PayloadOf(std::string(bytes), {Segment(TSegmentMode::Byte, 0, bytes.size(), eci)}, headers);
}

TEST(Text, Utf8Validity)
{
	struct Case {
		std::string_view bytes;
		bool valid;
	};
	// The rejected sequences are well formed in their bit patterns but not allowed: c0 af would be
	// '/' in two bytes, ed a0 80 is U+D800, and f4 90 80 80 is U+110000, one past the last code
	// point. The case with a NUL needs the sv suffix, as a view made from a plain literal would
	// end at the NUL and test only "a".
	const Case cases[] = {
		{"plain ascii", true},
		{"\xc3\xa9t\xc3\xa9", true},
		{"\xe6\x97\xa5\xe6\x9c\xac", true},
		{"\xf0\x9f\x98\x80", true},
		{"\xc3", false},
		{"\xc0\xaf", false} /* overlong */,
		{"\xed\xa0\x80", false} /* surrogate */,
		{"\x93\xfa\x96\x7b", false} /* Shift JIS */,
		{"\xe9", false},
		{"a\0b"sv, true},
		{"\xf4\x90\x80\x80", false} /* past U+10FFFF */,
	};
	for (const auto& c : cases)
		EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// Bytes without an ECI: the common cases the guess must get right.
TEST(Text, GuessWithoutAnECI)
{
	struct Case {
		const char* what;
		std::string_view bytes;
		std::string_view text;
		const char* contentType;
	};
	// Some literals are split because a hex escape takes in every hex digit after it: without the
	// break, the "be" of "ber" would become part of \xdc. In the binary case the bytes ff fe 80
	// become the code points of the same numbers, so 80 comes out as U+0080, written c2 80 in
	// UTF-8. The byte order mark is dropped from the text. Tabs and line breaks leave the content
	// "text", while the controls 00 to 02 make it "binary".
	const Case cases[] = {
		{"ASCII", "Hello, world", "Hello, world", "text"},
		// Every accented letter here is a half-width katakana in Shift JIS.
		{"Latin-1 accents",
		 "\xc4rger \xdc"
		 "ber \xd6l",
		 "Ärger Über Öl", "text"},
		// \xe8\x73 would be one Shift JIS character, but the \xc7 beside it stands alone.
		{"Latin-1 with a Shift JIS pair",
		 "\xc7"
		 "a va tr\xe8s bien",
		 "Ça va très bien", "text"},
		{"Latin-1 not Shift JIS", "caf\xe9 au lait", "café au lait", "text"},
		{"Japanese in UTF-8", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "日本語", "text"},
		{"UTF-8 with a byte order mark", "\xef\xbb\xbf\xc3\xa9t\xc3\xa9", "été", "text"},
		{"Japanese in Shift JIS", "\x93\xfa\x96\x7b\x8c\xea", "日本語", "text"},
		{"Shift JIS with half-width katakana words", "\x93\xfa\x96\x7b \xb6\xc0\xb6\xc5", "日本 ｶﾀｶﾅ", "text"},
		{"Shift JIS keeps the backslash", "\x93\xfa\\\x96\x7b", "日\\本", "text"},
		// Half-width katakana alone are more likely Latin-1 letters.
		{"half-width katakana alone", "\xb1\xb2\xb3", "±²³", "text"},
		{"binary", "\x00\x01\x02\xff\xfe\x80"sv, "\x00\x01\x02ÿþ\xc2\x80"sv, "binary"},
		{"line breaks and tabs are text", "a\tb\r\nc", "a\tb\r\nc", "text"},
	};
	for (const auto& c : cases) {
		const TPayload p = BytePayload(c.bytes);
		EXPECT_EQ(p.Text, c.text) << c.what;
		EXPECT_EQ(p.ContentType, c.contentType) << c.what;
		// Neither an ECI nor FNC1 is present, and a guessed character set must not show in the
		// identifier: even text recognised as UTF-8 or Shift JIS stays at ]Q1.
		EXPECT_EQ(p.SymbologyIdentifier, "]Q1") << c.what;
		EXPECT_TRUE(IsValidUtf8(p.Text)) << c.what;
	}
}

// Each assignment of the ECI table, with bytes as that character set writes them.
TEST(Text, EveryECIOfTheTable)
{
	struct Case {
		std::int32_t eci;
		std::string_view bytes;
		std::string_view text;
	};
	// Cases with NUL bytes carry the sv suffix, or the view would end at the first NUL. 25 and 33
	// hold the same text in UTF-16, high byte first and low byte first; 34 and 35 do so in UTF-32.
	// Under 32, the four bytes 81 30 81 30 are the single character U+0080, and the two after them
	// one more.
	const Case cases[] = {
		{0, "\x80\xc3\xc4\xb4", "Ç├─┤"},
		{1, "\xc4\x72\x67\x65\x72", "Ärger"},
		{2, "\xab\x81\xce", "½ü╬"},
		{3, "\xc4\x72\x67\x65\x72\x20\xdc\x62\x65\x72\x20\xd6\x6c", "Ärger Über Öl"},
		{4, "\xa3\xf3\x64\xbc", "Łódź"},
		{5, "\xa1\xf5", "Ħġ"},
		{6, "\xd1\xf3", "Ņķ"},
		{7, "\xbf\xe0\xd8\xd2\xd5\xe2", "Привет"},
		{8, "\xe5\xd1\xcd\xc8\xc7", "مرحبا"},
		{9, "\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1", "Καλημέρα"},
		{10, "\xf9\xec\xe5\xed", "שלום"},
		{11, "\xdd\xf0", "İğ"},
		{12, "\xaf\xbb", "Ŋŧ"},
		{13, "\xca\xc7\xd1\xca\xb4\xd5", "สวัสดี"},
		{15, "\xc0\xfe", "Ąž"},
		{16, "\xd0\xfe", "Ŵŷ"},
		{17, "\xa4\xbd", "€œ"},
		{18, "\xaa\xfe", "Șț"},
		{20, "\x93\xfa\x96\x7b\x5c", "日本\\"},
		{21, "\xa3\xf3\x64\x9f", "Łódź"},
		{22, "\xcf\xf0\xe8\xe2\xe5\xf2", "Привет"},
		{23, "\x80\x93\xfc\x94", "€“ü”"},
		{24, "\xe3\xd1\xcd\xc8\xc7", "مرحبا"},
		{25, "\x00\x41\x00\xe4\x20\xac"sv, "Aä€"},
		{26, "\x41\xc3\xa4\xe2\x82\xac", "Aä€"},
		{27, "\x41\x53\x43\x49\x49", "ASCII"},
		{28, "\xa4\xa4\xa4\xe5", "中文"},
		{29, "\xd6\xd0\xce\xc4", "中文"},
		{30, "\xc7\xd1\xb1\xb9", "한국"},
		{31, "\xd6\xd0\xce\xc4", "中文"},
		{32, "\x81\x30\x81\x30\xd6\xd0", "\xc2\x80中"},
		{33, "\x41\x00\xe4\x00\xac\x20"sv, "Aä€"},
		{34, "\x00\x00\x00\x41\x00\x00\x20\xac"sv, "A€"},
		{35, "\x41\x00\x00\x00\xac\x20\x00\x00"sv, "A€"},
		{170, "\x41\x53\x43\x49\x49", "ASCII"},
		{899, "\x00\xff"sv, "\x00ÿ"sv},
	};
	// Kept for the check after the loop: an assignment added to the table fails the test until it
	// has a case here. The other way round, a case whose ECI the table lacks shows up in
	// UnknownECIs.
	std::set<std::int32_t> tested;
	for (const auto& c : cases) {
		const TPayload p = BytePayload(c.bytes, c.eci);
		EXPECT_EQ(p.Text, c.text) << "ECI " << c.eci;
		EXPECT_EQ(p.SymbologyIdentifier, "]Q2") << "ECI " << c.eci;
		// 899 labels its bytes as binary data, so its content is "binary" whatever the bytes are.
		EXPECT_EQ(p.ContentType, c.eci == 899 ? "binary" : "text") << "ECI " << c.eci;
		EXPECT_TRUE(p.UnknownECIs.empty()) << "ECI " << c.eci;
		tested.insert(c.eci);
	}
	for (const auto& a : ECIAssignments())
		EXPECT_TRUE(tested.count(a.Designator)) << "ECI " << a.Designator << " has no case";
}

TEST(Text, AnUnknownECIKeepsItsBytesAndSaysSo)
{
	// No designator here is in the table. Each byte becomes the code point of its own number, so
	// e9 gives é and 80 gives U+0080; nothing is dropped, and the caller can still interpret the
	// bytes by the reported designator.
	for (const std::int32_t eci : {14, 19, 36, 811799}) {
		const TPayload p = BytePayload("a\xe9\x80", eci);
		EXPECT_EQ(p.Text, "aé\xc2\x80") << eci;
		EXPECT_EQ(p.UnknownECIs, std::vector<std::int32_t>{eci});
		EXPECT_EQ(p.ContentType, "binary");
	}
}

// Text made segment by segment: each by its own mode and ECI.
TEST(Text, SegmentBySegment)
{
	struct Case {
		const char* what;
		std::string bytes;
		std::vector<TSegment> segments;
		std::vector<THeader> headers;
		std::string_view text;
	};
	// Offsets are in bytes: the first case has six Cyrillic letters and a space, so the Greek
	// starts at 7. Bytes that cannot be converted become U+FFFD, and the conversion goes on behind
	// them: ff is replaced and "b" kept; of 85 40 only the 85 is replaced, and 40 stays as '@'.
	// The katakana bytes b6 c5 have no ECI, and by themselves the guess would lean to Latin-1; the
	// Kanji segment decides it.
	const Case cases[] = {
		{"Cyrillic then Greek",
		 "\xbf\xe0\xd8\xd2\xd5\xe2 \xca\xe1\xeb\xe7",
		 {Segment(TSegmentMode::Byte, 0, 7, 7), Segment(TSegmentMode::Byte, 7, 4, 9)},
		 {Header(THeaderKind::ECI, 7, 0), Header(THeaderKind::ECI, 9, 7)},
		 "Привет Καλη"},
		{"numeric, Kanji and UTF-8 bytes",
		 "123\x93\xfa\xc3\xa9",
		 {Segment(TSegmentMode::Numeric, 0, 3), Segment(TSegmentMode::Kanji, 3, 2),
		  Segment(TSegmentMode::Byte, 5, 2, 26)},
		 {Header(THeaderKind::ECI, 26, 5)},
		 "123日é"},
		{"Hanzi as GB 2312", "\xd6\xd0\xce\xc4", {Segment(TSegmentMode::Hanzi, 0, 4)}, {}, "中文"},
		// A Kanji segment beside them makes Shift JIS of unlabelled bytes.
		{"Kanji and half-width katakana bytes",
		 "\x93\xfa\xb6\xc5",
		 {Segment(TSegmentMode::Kanji, 0, 2), Segment(TSegmentMode::Byte, 2, 2)},
		 {},
		 "日ｶﾅ"},
		{"bytes not valid under their ECI",
		 "a\xff"
		 "b",
		 {Segment(TSegmentMode::Byte, 0, 3, 26)},
		 {Header(THeaderKind::ECI, 26)},
		 "a\xef\xbf\xbd"
		 "b"},
		// Row 85 of code page 932 is empty: what a damaged Kanji value may give.
		{"a Kanji value without a character",
		 "\x93\xfa\x85\x40",
		 {Segment(TSegmentMode::Kanji, 0, 4)},
		 {},
		 "日\xef\xbf\xbd@"},
	};
	for (const auto& c : cases) {
		const TPayload p = PayloadOf(c.bytes, c.segments, c.headers);
		EXPECT_EQ(p.Text, c.text) << c.what;
		EXPECT_TRUE(IsValidUtf8(p.Text)) << c.what;
	}
}

// Bytes without recorded segments are one byte segment under the first ECI.
TEST(Text, WithoutSegments)
{
	// The fourth argument lists the ECIs of a read that has no segments; it must set both the text
	// and the identifier. Without it the bytes fall back on the guess, and no bytes at all give an
	// empty text.
	EXPECT_EQ(PayloadOf("\xbf\xe0", {}, {}, {7}).Text, "Пр");
	EXPECT_EQ(PayloadOf("\xbf\xe0", {}, {}, {7}).SymbologyIdentifier, "]Q2");
	EXPECT_EQ(PayloadOf("\x93\xfa\x96\x7b", {}, {}).Text, "日本");
	EXPECT_EQ(PayloadOf("", {}, {}).Text, "");
}

TEST(Text, GS1AndTheSymbologyIdentifier)
{
	struct Case {
		const char* what;
		std::string bytes;
		std::vector<TSegment> segments;
		std::vector<THeader> headers;
		std::string_view text;
		const char* identifier;
		const char* contentType;
	};
	// Short names that keep the segment lists of the table readable.
	const auto numeric = TSegmentMode::Numeric;
	const auto alnum = TSegmentMode::Alphanumeric;
	const auto byte = TSegmentMode::Byte;
	const auto first = THeaderKind::FNC1First;
	const auto second = THeaderKind::FNC1Second;
	const auto eci = THeaderKind::ECI;
	// In alphanumeric data under FNC1, "%%" stands for one % and a single % for the separator 1d,
	// taken from left to right: in "10A%%B%%%" the last three give a % and then a separator. Byte
	// data is left as it is. The identifier is ]Q1 without FNC1, ]Q3 with it first and ]Q5 with it
	// second; an ECI adds one to each, wherever its header stands. Only FNC1 in first position
	// makes the content "gs1". With FNC1 second, the indicator goes in front of the text.
	const Case cases[] = {
		{"FNC1 first: % is the separator",
		 "0109501101530003"
		 "10ABC12%21"
		 "12345",
		 {Segment(numeric, 0, 16, -1, true), Segment(alnum, 16, 10, -1, true), Segment(numeric, 26, 5, -1, true)},
		 {Header(first)},
		 "0109501101530003"
		 "10ABC12\x1d"
		 "2112345",
		 "]Q3",
		 "gs1"},
		{"FNC1 first: %% is a %",
		 "10A%%B%%%",
		 {Segment(alnum, 0, 9, -1, true)},
		 {Header(first)},
		 "10A%B%\x1d",
		 "]Q3",
		 "gs1"},
		{"FNC1 first: a % of byte data stays",
		 "10%",
		 {Segment(byte, 0, 3, -1, true)},
		 {Header(first)},
		 "10%",
		 "]Q3",
		 "gs1"},
		{"FNC1 first with ECI",
		 "10A\xe9",
		 {Segment(alnum, 0, 3, -1, true), Segment(byte, 3, 1, 3, true)},
		 {Header(first), Header(eci, 3, 3)},
		 "10Aé",
		 "]Q4",
		 "gs1"},
		{"FNC1 second: the indicator starts the text",
		 "AB%C",
		 {Segment(alnum, 0, 4, -1, true)},
		 {Header(second, 37)},
		 "37AB\x1d"
		 "C",
		 "]Q5",
		 "text"},
		{"FNC1 second: a one-digit indicator",
		 "X",
		 {Segment(alnum, 0, 1, -1, true)},
		 {Header(second, 5)},
		 "05X",
		 "]Q5",
		 "text"},
		{"FNC1 second: a letter indicator",
		 "X",
		 {Segment(alnum, 0, 1, -1, true)},
		 {Header(second, 165)},
		 "AX",
		 "]Q5",
		 "text"},
		{"FNC1 second with ECI",
		 "\xe9",
		 {Segment(byte, 0, 1, 3, true)},
		 {Header(eci, 3), Header(second, 197)},
		 "aé",
		 "]Q6",
		 "text"},
		{"without FNC1 a % is a %", "A%B", {Segment(alnum, 0, 3)}, {}, "A%B", "]Q1", "text"},
		{"ISO 15434",
		 "[)>\x1e"
		 "06\x1dP123\x1e\x04",
		 {Segment(byte, 0, 13)},
		 {},
		 "[)>\x1e"
		 "06\x1dP123\x1e\x04",
		 "]Q1",
		 "iso15434"},
	};
	for (const auto& c : cases) {
		const TPayload p = PayloadOf(c.bytes, c.segments, c.headers);
		EXPECT_EQ(p.Text, c.text) << c.what;
		EXPECT_EQ(p.SymbologyIdentifier, c.identifier) << c.what;
		EXPECT_EQ(p.ContentType, c.contentType) << c.what;
	}
}

TEST(Text, ApplicationIndicators)
{
	// Values up to 99 are two digits, with a leading zero where needed. Letters are coded as their
	// ASCII value plus 100, so 165 is 'A' (65) and 222 is 'z' (122). The other values, such as 100
	// and 191 just outside those ranges, come out as plain numbers.
	const std::pair<std::int32_t, const char*> cases[] = {
		{0, "00"},  {9, "09"},  {37, "37"},   {99, "99"},   {165, "A"},   {190, "Z"},
		{197, "a"}, {222, "z"}, {100, "100"}, {191, "191"}, {255, "255"},
	};
	for (const auto& [value, text] : cases)
		EXPECT_EQ(ApplicationIndicatorText(value), text) << value;
}

TEST(Text, GS1HumanReadableForm)
{
	struct Case {
		std::string_view element;
		std::optional<std::string> human;
	};
	// The identifier settles the length of a fixed field: 01 takes 14 digits, 17 and 3103 take
	// six, 00 takes 18 and 410 takes 13, so the next identifier is found by counting. A separator
	// at the very start or end is passed over. One bad field makes the whole result empty, with no
	// partial form: 01 followed by 12 digits and a separator is refused, as is 01 with only six
	// digits left. An empty string gives nullopt too, not an empty form.
	const Case cases[] = {
		{"0109501101530003"
		 "10ABC12\x1d"
		 "2112345",
		 "(01)09501101530003(10)ABC12(21)12345"},
		// Fixed-length fields need no separator; variable ones end at one or at the end.
		{"0109501101530003"
		 "17251231"
		 "3103000123"
		 "10LOT",
		 "(01)09501101530003(17)251231(3103)000123(10)LOT"},
		{"\x1d"
		 "00123456789012345675",
		 "(00)123456789012345675"},
		{"4101234567890128"
		 "8003123",
		 "(410)1234567890128(8003)123"},
		{"01095011015300\x1d"
		 "03",
		 std::nullopt}, // a fixed field cut by a separator
		{"0109501101530003"
		 "10",
		 std::nullopt},             // an identifier without data
		{"01095011", std::nullopt}, // cut short
		{"ABC", std::nullopt},      // no identifier
		{"", std::nullopt},
		{"2112345\x1d", "(21)12345"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(GS1HumanReadable(c.element), c.human) << c.element;
}

// Whatever the bytes, modes and ECIs (segments past the bytes included), the text is UTF-8.
TEST(Text, AnyInputGivesValidUtf8)
{
	// A fixed seed, so that a failing round comes up again on the next run.
	std::mt19937 rng(12);
	// Besides the whole table: no ECI, the binary one, and 5000, which the table does not hold.
	std::vector<std::int32_t> ecis = {-1, 899, 5000};
	for (const auto& a : ECIAssignments())
		ecis.push_back(a.Designator);
	for (int round = 0; round < 3000; ++round) {
		// Up to 39 bytes of any value, while a segment may begin at 47 and be 47 long. Segments
		// can therefore overlap, leave gaps or lie wholly past the end, and the conversion must
		// cut them to the bytes there are.
		std::string bytes(rng() % 40, '\0');
		for (auto& c : bytes)
			c = static_cast<char>(rng());
		std::vector<TSegment> segments;
		std::vector<THeader> headers;
		for (std::size_t n = rng() % 4; n > 0; --n) {
			const auto mode = static_cast<TSegmentMode>(rng() % 5);
			const std::int32_t eci = ecis[rng() % ecis.size()];
			segments.push_back(Segment(mode, rng() % 48, rng() % 48, eci, rng() % 2 == 0));
			if (eci >= 0)
				headers.push_back(Header(THeaderKind::ECI, eci));
		}
		// A third of the rounds get an FNC1 header, whatever the segments' own FNC1 flags say, so
		// the two may contradict each other. The indicator runs from -20 to 279, beyond both ends
		// of a byte.
		if (rng() % 3 == 0)
			headers.push_back(Header(rng() % 2 ? THeaderKind::FNC1First : THeaderKind::FNC1Second,
									 static_cast<std::int32_t>(rng() % 300) - 20));
		const TPayload p = PayloadOf(bytes, segments, headers);
		// An assertion rather than an expectation: the first bad round ends the test, with its
		// text and bytes in hex and the ECI and mode of its first segment.
		ASSERT_TRUE(IsValidUtf8(p.Text)) << "round " << round << ": " << test::HexOf(p.Text) << " from "
										 << test::HexOf(bytes) << " " << segments.size() << " eci "
										 << (segments.empty() ? 0 : segments[0].ECI) << " mode "
										 << int(segments.empty() ? 0 : int(segments[0].Mode));
		// "]Q" and one digit, even when ECI and FNC1 headers come in odd combinations.
		ASSERT_EQ(p.SymbologyIdentifier.size(), 3u);
	}
}

} // namespace
} // namespace velane

// Joining structured append parts: complete sets in index order, and the sets
// that must not be joined.
#include "reader/StructuredAppend.h"

#include <gtest/gtest.h>

namespace velane {
namespace {

std::int32_t ParityOf(const std::string& message)
{
	std::int32_t p = 0;
	// The parity is the XOR of all the message's bytes. They are taken unsigned, as a
	// sign-extended byte from 0x80 up would set bits above the low eight. "ABCD" gives 0x41, 0x03,
	// 0x40 and at last 0x04.
	for (unsigned char c : message)
		p ^= c;
	return p;
}

// A part as a read gives it: its bytes as one byte segment under an ECI (-1: none).
ReadResult Part(const std::string& bytes, std::int32_t index, std::int32_t count, std::int32_t parity,
				std::int32_t eci = -1)
{
	ReadResult r;
	r.ok = true;
	r.errorCode = 0;
	r.bytes = bytes;
	r.structuredAppend.present = true;
	r.structuredAppend.index = index;
	r.structuredAppend.count = count;
	r.structuredAppend.parity = parity;
	TSegment s;
	s.Length = bytes.size();
	s.ECI = eci;
	r.segments = {s};
	// An ECI is recorded in the segment, the headers and the list of ECIs alike, so the part is
	// consistent whichever of them the join looks at.
	if (eci >= 0) {
		THeader h;
		h.Kind = THeaderKind::ECI;
		h.Value = eci;
		r.headers = {h};
		r.eci = {eci};
	}
	return r;
}

TEST(StructuredAppend, ACompleteSetJoinsInIndexOrder)
{
	const std::string message = "The quick brown fox";
	const std::int32_t parity = ParityOf(message);
	// Out of order, with a stranger and a part read twice among them.
	ReadResult plain;
	plain.ok = true;
	plain.bytes = "not a part";
	const std::vector<ReadResult> results = {Part(" brown", 2, 4, parity), plain,
											 Part("The", 0, 4, parity),    Part(" fox", 3, 4, parity),
											 Part(" quick", 1, 4, parity), Part(" brown", 2, 4, parity)};
	const auto sets = JoinStructuredAppend(results);
	ASSERT_EQ(sets.size(), 1u);
	const auto& s = sets[0];
	EXPECT_TRUE(s.complete);
	EXPECT_TRUE(s.parityMatches);
	EXPECT_EQ(s.problem, "");
	EXPECT_EQ(s.count, 4);
	// Indices into results, in message order: "The" is result 2, " quick" 4, " brown" 0 and " fox"
	// 3. Of the equal parts 0 and 5 the first stands, and result 1, no part at all, is passed
	// over.
	EXPECT_EQ(s.parts, (std::vector<std::int64_t>{2, 4, 0, 3}));
	ASSERT_TRUE(s.message.ok);
	EXPECT_EQ(s.message.bytes, message);
	EXPECT_EQ(s.message.text, message);
	ASSERT_EQ(s.message.segments.size(), 4u);
	// Segment offsets move to the joined bytes: 3 + 6 + 6 bytes come before " fox".
	EXPECT_EQ(s.message.segments[3].Begin, 15u);
}

TEST(StructuredAppend, SetsThatAreNotJoined)
{
	const std::string message = "ABCD";
	const std::int32_t parity = ParityOf(message);
	struct Case {
		const char* what;
		std::vector<ReadResult> results;
		bool complete;
		std::string problem;
	};
	// The problem texts count parts from 1, so the missing index 2 is part 3 and index 5 is
	// reported as 6. A set with the wrong parity is still complete, as both its parts are there;
	// the headers carry 0x04 ^ 1 = 0x05. A stray index makes a set incomplete even when parts 0
	// and 1 are present.
	const Case cases[] = {
		{"a part missing",
		 {Part("A", 0, 4, parity), Part("B", 1, 4, parity), Part("D", 3, 4, parity)},
		 false,
		 "part 3 of 4 missing"},
		{"the parity wrong",
		 {Part("A", 0, 2, parity ^ 1), Part("BCD", 1, 2, parity ^ 1)},
		 true,
		 "parity 0x05 of the headers, 0x04 of the data"},
		{"a part twice with different data",
		 {Part("AB", 0, 2, parity), Part("CD", 1, 2, parity), Part("XY", 1, 2, parity)},
		 false,
		 "part 2 of 2 read twice with different data"},
		{"an index past the count",
		 {Part("AB", 0, 2, parity), Part("CD", 1, 2, parity), Part("EF", 5, 2, parity)},
		 false,
		 "a part with index 6 of 2"},
	};
	for (const auto& c : cases) {
		const auto sets = JoinStructuredAppend(c.results);
		ASSERT_EQ(sets.size(), 1u) << c.what;
		EXPECT_EQ(sets[0].complete, c.complete) << c.what;
		EXPECT_FALSE(sets[0].message.ok) << c.what;
		EXPECT_EQ(sets[0].message.bytes, "") << c.what;
		EXPECT_EQ(sets[0].problem, c.problem) << c.what;
	}
}

TEST(StructuredAppend, AnECIGoesOnIntoTheNextPart)
{
	// "Привет" in ISO-8859-5, the ECI header only in the first part.
	const std::string first = "\xbf\xe0\xd8", second = "\xd2\xd5\xe2";
	const std::int32_t parity = ParityOf(first + second);
	// Given in reverse, so the ECI must be carried on in index order, not in the order of the
	// reads. The second part's own segment says -1 and must come out under ECI 7 all the same.
	const auto sets = JoinStructuredAppend({Part(second, 1, 2, parity), Part(first, 0, 2, parity, 7)});
	ASSERT_EQ(sets.size(), 1u);
	ASSERT_TRUE(sets[0].message.ok);
	EXPECT_EQ(sets[0].message.text, "Привет");
	EXPECT_EQ(sets[0].message.symbologyIdentifier, "]Q2");
}

TEST(StructuredAppend, TwoSetsApart)
{
	// Both sets have two parts with the same indices, so only the parity tells them apart: 0x04
	// for "abcd", 0x0c for "wxyz". Were the two equal, the test would show nothing.
	const std::int32_t p1 = ParityOf("abcd"), p2 = ParityOf("wxyz");
	ASSERT_NE(p1, p2);
	const auto sets =
		JoinStructuredAppend({Part("ab", 0, 2, p1), Part("wx", 0, 2, p2), Part("cd", 1, 2, p1), Part("yz", 1, 2, p2)});
	ASSERT_EQ(sets.size(), 2u);
	EXPECT_EQ(sets[0].message.text, "abcd");
	EXPECT_EQ(sets[1].message.text, "wxyz");
}

} // namespace
} // namespace velane

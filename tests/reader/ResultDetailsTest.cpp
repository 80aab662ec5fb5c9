// The message table, and what a result says about how the symbol lay.
#include "core/ErrorMessages.h"
#include "core/VelanerH.h"
#include "reader/ResultDetails.h"
#include "reader/TextConversion.h"

#include <gtest/gtest.h>

#include <set>

namespace velane {
namespace {

TEST(Messages, OneTableForEveryCode)
{
	// Views of the table's own texts. A code whose text is already in the set fails the insert, as
	// a caller shown only the text could not tell the two codes apart.
	std::set<std::string_view> seen;
	for (std::int32_t code = 1; code <= 7; ++code) {
		// Codes count from 1, so code 7 sits at index 6; an entry out of order fails the check of
		// Code.
		const auto& m = ErrorMessages[static_cast<std::size_t>(code - 1)];
		EXPECT_EQ(m.Code, code);
		EXPECT_EQ(EnglishErrorOf(code), m.English);
		EXPECT_FALSE(m.English.empty()) << code;
		EXPECT_TRUE(seen.insert(m.English).second) << "two codes say " << m.English;
		// The component's own message, stored in code page 932, is the same text in UTF-8.
		EXPECT_EQ(ComponentErrorOf(code), Cp932ToUtf8(ErrorTextOf(code))) << code;
	}
	EXPECT_EQ(EnglishErrorOf(5), "errors cannot be corrected");
	EXPECT_EQ(EnglishErrorOf(6), "memory limit reached");
	EXPECT_EQ(EnglishErrorOf(7), "time limit reached");
	// Code 0 is success and has no text; codes past either end of the table must still get one.
	EXPECT_EQ(EnglishErrorOf(0), "");
	EXPECT_EQ(EnglishErrorOf(8), "unknown error");
	EXPECT_EQ(EnglishErrorOf(-1), "unknown error");
	// Code 6 has an English text but none from the component, so an empty component message does
	// not mean success.
	EXPECT_EQ(ComponentErrorOf(6), "");
}

TEST(ResultDetails, MessagesOfAFailure)
{
	ReadResult r;
	r.errorCode = 4;
	CompleteResult(r);
	EXPECT_EQ(r.error, "coordinates cannot be determined");
	EXPECT_EQ(r.errorMessage, "座標を特定できません。");
	EXPECT_EQ(r.errorMessageCp932, ErrorTextOf(4));
	// The same object completed again as a success: the texts of code 4 must be cleared, not left
	// standing.
	r.ok = true;
	r.errorCode = 0;
	CompleteResult(r);
	EXPECT_EQ(r.error, "");
	EXPECT_EQ(r.errorMessage, "");
}

TEST(ResultDetails, OrientationIsTheAngleOfTheUpperSide)
{
	struct Case {
		const char* what;
		std::array<TPoint, 4> corners; // upper-left, upper-right, lower-left, lower-right
		bool mirrored;
		double degrees;
	};
	// The angle is that of the vector from upper-left to upper-right with y pointing down, so
	// clockwise is positive: (110,10) to (110,110) is (0,100), 90 degrees. In the mirrored case
	// the vector is (-100,0), which alone would give 180; the mirrored flag must bring it to 0.
	const Case cases[] = {
		{"upright", {{{10, 10}, {110, 10}, {10, 110}, {110, 110}}}, false, 0},
		{"a quarter turn clockwise", {{{110, 10}, {110, 110}, {10, 10}, {10, 110}}}, false, 90},
		{"upside down", {{{110, 110}, {10, 110}, {110, 10}, {10, 10}}}, false, 180},
		{"a quarter turn back", {{{10, 110}, {10, 10}, {110, 110}, {110, 10}}}, false, -90},
		{"turned by 45", {{{60, 0}, {120, 60}, {0, 60}, {60, 120}}}, false, 45},
		// Mirrored left to right: the corner finder at the upper right, the upper side still on top.
		{"mirrored upright", {{{110, 10}, {10, 10}, {110, 110}, {10, 110}}}, true, 0},
	};
	for (const auto& c : cases) {
		ReadResult r;
		r.ok = true;
		r.errorCode = 0;
		r.hasCorners = true;
		r.corners = c.corners;
		r.mirrored = c.mirrored;
		CompleteResult(r);
		EXPECT_NEAR(r.orientation, c.degrees, 1e-9) << c.what;
	}
}

TEST(ResultDetails, StructuredAppendCountsFromTheHeader)
{
	TStructuredAppend header;
	header.Present = true;
	// The header's position counts from 0 and is kept, while its total is one less than the number
	// of parts: 3 stands for 4.
	header.Position = 2;
	header.Total = 3;
	header.Parity = 0x5a;
	const StructuredAppendInfo sa = StructuredAppendOf(header);
	EXPECT_TRUE(sa.present);
	EXPECT_EQ(sa.index, 2);
	EXPECT_EQ(sa.count, 4);
	EXPECT_EQ(sa.parity, 0x5a);
}

} // namespace
} // namespace velane

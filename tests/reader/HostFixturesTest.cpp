// Symbols from independent encoders read end to end: text, bytes, identifier and
// content kind of each; a structured append set over four images joined, with a
// part missing and with a wrong parity; 30 symbols on one sheet; the failure that
// got furthest; a mirrored and an inverted read.
#include "reader/ReadQRCode.h"
#include "reader/StructuredAppend.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace velane {
namespace {

// Takes two digits at a time, so "4142" gives "AB". Testing i + 1 against the size keeps the empty
// string out of the loop and drops an odd last digit; a pair that does not start with a hex digit
// makes std::stoi throw and fails the test.
std::string Unhex(const std::string& hex)
{
	std::string bytes;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return bytes;
}

// Reads the manifest anew at each call. Besides images it has a row, sa_message, that only carries
// an expected text.
std::vector<test::TRow> Rows()
{
	return test::ReadManifest(test::FixturePath("host/manifest.tsv"));
}

// Default options, and only for images under host/; tests that set options or use images/ call
// ReadQRCode themselves.
ReadResult Read(const std::string& file)
{
	return ReadQRCode(test::LoadFixtureBitmap("host/" + file));
}

TEST(HostFixtures, EachSymbolGivesItsTextBytesIdentifierAndKind)
{
	std::int32_t checked = 0;
	for (const auto& row : Rows()) {
		const std::string& file = row.at("file");
		// Leaves out rows with no identifier to compare, the sheet, whose row holds the texts of
		// 30 symbols, and rows that name no image.
		if (row.at("identifier").empty() || file == "sheet_30.png" || file.find(".png") == std::string::npos)
			continue;
		SCOPED_TRACE(file + " (" + row.at("note") + ")");
		const ReadResult r = Read(file);
		// Ends the whole test at the first failed read, so the rows after it go unchecked.
		ASSERT_TRUE(r.ok) << r.error;
		EXPECT_EQ(r.text, Unhex(row.at("text_hex")));
		EXPECT_EQ(r.bytes, Unhex(row.at("bytes_hex")));
		EXPECT_EQ(r.symbologyIdentifier, row.at("identifier"));
		EXPECT_EQ(r.contentType, row.at("content_type"));
		EXPECT_FALSE(r.segments.empty());
		EXPECT_TRUE(r.unknownEci.empty());
		if (!row.at("structured_append").empty()) {
			// The cell has the form index/count/parity: "2/4/17" gives index 2, count 4 and parity
			// 17, with the char taking each separator.
			std::istringstream sa(row.at("structured_append"));
			std::int32_t index, count, parity;
			char slash;
			sa >> index >> slash >> count >> slash >> parity;
			EXPECT_TRUE(r.structuredAppend.present);
			EXPECT_EQ(r.structuredAppend.index, index);
			EXPECT_EQ(r.structuredAppend.count, count);
			EXPECT_EQ(r.structuredAppend.parity, parity);
		}
		++checked;
	}
	// Without this floor, a manifest or filter that left no rows would let the test pass having
	// compared nothing.
	EXPECT_GE(checked, 50);
}

TEST(HostFixtures, AStructuredAppendSetSpreadOverImages)
{
	std::string message;
	for (const auto& row : Rows())
		if (row.at("file") == "sa_message")
			message = Unhex(row.at("text_hex"));
	// An empty message would make the comparisons with the joined text meaningless.
	ASSERT_FALSE(message.empty());
	std::vector<ReadResult> parts, badParity;
	// Read in another order than the index.
	for (const int k : {3, 1, 4, 2}) {
		parts.push_back(Read("sa_part" + std::to_string(k) + ".png"));
		badParity.push_back(Read("sa_badparity_part" + std::to_string(k) + ".png"));
	}
	for (const auto& p : parts)
		ASSERT_TRUE(p.ok);

	const auto joined = JoinStructuredAppend(parts);
	ASSERT_EQ(joined.size(), 1u);
	EXPECT_TRUE(joined[0].complete);
	EXPECT_TRUE(joined[0].parityMatches);
	// Positions in the input, listed in the order of the message. The input held parts 3, 1, 4, 2,
	// so part 1 is at position 1, part 2 at 3, part 3 at 0 and part 4 at 2.
	EXPECT_EQ(joined[0].parts, (std::vector<std::int64_t>{1, 3, 0, 2}));
	EXPECT_TRUE(joined[0].message.ok);
	EXPECT_EQ(joined[0].message.text, message);
	EXPECT_EQ(joined[0].message.bytes, message);

	std::vector<ReadResult> missing = parts;
	missing.erase(missing.begin()); // part 3
	const auto incomplete = JoinStructuredAppend(missing);
	ASSERT_EQ(incomplete.size(), 1u);
	EXPECT_FALSE(incomplete[0].complete);
	EXPECT_FALSE(incomplete[0].message.ok);
	EXPECT_EQ(incomplete[0].problem, "part 3 of 4 missing");

	const auto wrong = JoinStructuredAppend(badParity);
	ASSERT_EQ(wrong.size(), 1u);
	// Completeness and parity are judged apart: all four parts are there, yet the message is
	// withheld and its text stays empty.
	EXPECT_TRUE(wrong[0].complete);
	EXPECT_FALSE(wrong[0].parityMatches);
	EXPECT_FALSE(wrong[0].message.ok);
	EXPECT_EQ(wrong[0].message.text, "");
	EXPECT_NE(wrong[0].problem.find("parity"), std::string::npos);

	// Both sets together: told apart by their parity.
	std::vector<ReadResult> both = parts;
	both.insert(both.end(), badParity.begin(), badParity.end());
	const auto two = JoinStructuredAppend(both);
	ASSERT_EQ(two.size(), 2u);
	// Exactly one of the two sets joins well; which comes first is left open.
	EXPECT_NE(two[0].message.ok, two[1].message.ok);
}

TEST(HostFixtures, EverySymbolOfASheetOf30)
{
	std::string expected;
	for (const auto& row : Rows())
		if (row.at("file") == "sheet_30.png")
			expected = Unhex(row.at("text_hex"));
	std::vector<std::string> want, got;
	std::istringstream lines(expected);
	// The sheet's expected text has one line for each symbol.
	for (std::string line; std::getline(lines, line);)
		want.push_back(line);
	ASSERT_EQ(want.size(), 30u);
	const auto results = ReadQRCodes(test::LoadFixtureBitmap("host/sheet_30.png"));
	for (const auto& r : results) {
		EXPECT_TRUE(r.ok);
		EXPECT_FALSE(r.symbolLimitReached);
		got.push_back(r.text);
	}
	// Sorting both sides makes the comparison independent of the order in which symbols are found,
	// while a missing, extra or repeated text still fails it.
	std::sort(want.begin(), want.end());
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, want);

	ReaderOptions limited;
	limited.maxSymbols = 12;
	const auto twelve = ReadQRCodes(test::LoadFixtureBitmap("host/sheet_30.png"), limited);
	ASSERT_EQ(twelve.size(), 12u);
	// The mark is looked for on the last result, where a caller learns that the search stopped at
	// 12 and not for want of symbols.
	EXPECT_TRUE(twelve.back().symbolLimitReached);
}

// The component finds no finder pattern on light on dark (code 1); the inverted
// attempts get as far as the correction, which the damage defeats (code 5).
TEST(HostFixtures, TheFailureReportedIsTheFurthest)
{
	ReaderOptions o;
	// Fills r.tried, which the checks below need to see how the first attempt ended.
	o.recordAttempts = true;
	const ReadResult r = ReadQRCode(test::LoadFixtureBitmap("host/furthest_inverted_damaged.png"), o);
	EXPECT_FALSE(r.ok);
	EXPECT_EQ(r.errorCode, 5);
	EXPECT_EQ(r.error, "errors cannot be corrected");
	EXPECT_EQ(r.errorMessage, "誤りを訂正できません。");
	// rfind from position 0 matches only at the start, so this is a prefix test.
	EXPECT_EQ(r.attempt.rfind("inverted", 0), 0u) << r.attempt;
	ASSERT_FALSE(r.tried.empty());
	// The first attempt ended with code 1, so the code 5 reported above comes from a later attempt
	// that got further.
	EXPECT_NE(r.tried.front().find("-> 1"), std::string::npos) << r.tried.front();
	EXPECT_EQ(r.version, 2);
	EXPECT_TRUE(r.inverted);

	// With no further attempts, the first failure is the one reported.
	o.tryHarder = false;
	const ReadResult once = ReadQRCode(test::LoadFixtureBitmap("host/furthest_inverted_damaged.png"), o);
	EXPECT_EQ(once.errorCode, 1);
	EXPECT_EQ(once.error, "position detection pattern not found");
}

TEST(HostFixtures, MirroredAndInvertedReadsSaySo)
{
	const ReadResult mirrored = Read("mirrored_latin1.png");
	ASSERT_TRUE(mirrored.ok);
	EXPECT_TRUE(mirrored.mirrored);
	EXPECT_FALSE(mirrored.inverted);
	EXPECT_NEAR(mirrored.orientation, 0, 1);
	const ReadResult inverted = ReadQRCode(test::LoadFixtureBitmap("images/inverted_v02_M.png"));
	ASSERT_TRUE(inverted.ok);
	EXPECT_TRUE(inverted.inverted);
	EXPECT_FALSE(inverted.mirrored);
	const ReadResult plain = Read("latin1_accents.png");
	EXPECT_FALSE(plain.mirrored);
	EXPECT_FALSE(plain.inverted);
	// Exact for an upright symbol, where the turned and tilted ones below are allowed a degree or
	// two.
	EXPECT_EQ(plain.orientation, 0);
	// Turned a quarter clockwise: the upper side points down the image.
	const ReadResult turned = ReadQRCode(test::LoadFixtureBitmap("images/rotate90_v03_H_5px.png"));
	ASSERT_TRUE(turned.ok);
	EXPECT_NEAR(turned.orientation, 90, 1);
	const ReadResult tilted = ReadQRCode(test::LoadFixtureBitmap("images/rotate_023deg_v03_L.png"));
	ASSERT_TRUE(tilted.ok);
	EXPECT_NEAR(tilted.orientation, 23, 2);
}

} // namespace
} // namespace velane

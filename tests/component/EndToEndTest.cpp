// Whole decodes of the generated fixture images through the component, with
// its own settings: every symbol a single attempt is designed to read gives
// its exact bytes, larger versions with the version forced, images without a
// symbol give nothing, and no image gives wrong bytes.
#include "component/Velane.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace velane {
namespace {

TEST(EndToEnd, FixturesDecodeAsDesigned)
{
	std::int32_t read = 0, silent = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("images/manifest.tsv"))) {
		const std::string& expect = row.at("expect");
		SCOPED_TRACE(row.at("file"));
		const TBitmap bmp = test::LoadFixtureBitmap("images/" + row.at("file"));
		TVelane velane;
		if (expect == "needs_force")
			velane.SetForceVersion(std::stoi(row.at("version")));
		const bool ok = velane.LoadBitmap(bmp);
		const auto payloads = test::Payloads(row.at("text_hex"));
		if (expect == "ok" || expect == "needs_force") {
			ASSERT_TRUE(ok) << test::HexOf(velane.GetErrorStatus());
			EXPECT_EQ(test::HexOf(velane.DecodedText()), row.at("text_hex"));
			EXPECT_EQ(velane.GetDecorder().GetVersion(), std::stoi(row.at("version")));
			EXPECT_EQ(velane.GetErrorStatus(), "");
			++read;
		} else if (expect == "none") {
			EXPECT_FALSE(ok);
			EXPECT_EQ(velane.DecodedText(), "");
			EXPECT_NE(velane.GetErrorStatus(), "");
			++silent;
		} else if (ok) {
			// Whatever a single attempt reads of the harder images must be right.
			EXPECT_TRUE(payloads.count(test::HexOf(velane.DecodedText()))) << test::HexOf(velane.DecodedText());
		}
	}
	EXPECT_GE(read, 110);
	EXPECT_GE(silent, 20);
}

TEST(EndToEnd, LargeVersionsNeedTheirVersionForced)
{
	const TBitmap bmp = test::LoadFixtureBitmap("images/v25_M_4px.png");
	TVelane velane;
	EXPECT_FALSE(velane.LoadBitmap(bmp));
	EXPECT_EQ(velane.GetDecorder().ErrorCode, 2);
	velane.SetForceVersion(25);
	EXPECT_TRUE(velane.LoadBitmap(bmp));
	EXPECT_EQ(velane.GetNeedDotSize(), 4 * (4 * 25 + 17));
}

TEST(EndToEnd, AFailureAfterASuccessKeepsTheSymbolAndClearsTheText)
{
	TVelane velane;
	ASSERT_TRUE(velane.LoadBitmap(test::LoadFixtureBitmap("images/upright_v01_L_3px.png")));
	EXPECT_EQ(velane.GetNeedDotSize(), 84);
	int errors = 0;
	velane.OnError = [&](TObject*) { ++errors; };
	EXPECT_FALSE(velane.LoadBitmap(TBitmap(50, 50)));
	EXPECT_EQ(errors, 1);
	EXPECT_EQ(velane.DecodedText(), "");
	EXPECT_EQ(velane.GetNeedDotSize(), 84) << "the last symbol's size stays";
	ASSERT_TRUE(velane.LoadBitmap(test::LoadFixtureBitmap("images/upright_v02_M_4px.png")));
	EXPECT_EQ(velane.GetErrorStatus(), "");
}

} // namespace
} // namespace velane

// A guard against changed results: one attempt of the component on every
// fixture image must give exactly the committed outcome, version, finder
// centres, corners and bytes (tests/fixtures/images/expected.tsv, written by
// tools/make_expected.py). A change here is a change of behaviour.
#include "component/Velane.h"
#include "geometry/Coordinates.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

namespace velane {
namespace {

std::string Points(std::initializer_list<TPoint> points)
{
	std::string out;
	for (const TPoint& p : points)
		out += (out.empty() ? "" : ";") + std::to_string(p.X) + "," + std::to_string(p.Y);
	return out;
}

TEST(ResultsGuard, EveryFixtureGivesItsCommittedResult)
{
	const auto rows = test::ReadManifest(test::FixturePath("images/expected.tsv"));
	ASSERT_GE(rows.size(), 100u);
	for (const auto& row : rows) {
		SCOPED_TRACE(row.at("file"));
		TVelane velane;
		velane.SetForceVersion(std::stoi(row.at("force_version")));
		const bool ok = velane.LoadBitmap(test::LoadFixtureBitmap("images/" + row.at("file")));
		const TDecorder& d = velane.GetDecorder();
		const TCoordinates& c = d.GetSampler().GetLocator();
		const std::int32_t code = ok ? 0 : d.ErrorCode;
		EXPECT_EQ(ok ? "1" : "0", row.at("ok"));
		EXPECT_EQ(std::to_string(code), row.at("error_code"));
		EXPECT_EQ(test::HexOf(ok ? velane.DecodedText() : ""), row.at("bytes_hex"));
		if (code != 1)
			EXPECT_EQ(Points({c.GetUpperLeft(), c.GetUpperRight(), c.GetLowerLeft()}), row.at("finder"));
		if (code == 0 || code == 5) {
			EXPECT_EQ(std::to_string(d.GetVersion()), row.at("version"));
			EXPECT_EQ(Points({c.GetUpperLeftCorner(), c.GetUpperRightCorner(), c.GetLowerLeftCorner(),
							  c.GetLowerRightCorner()}),
					  row.at("corners"));
		}
	}
}

} // namespace
} // namespace velane

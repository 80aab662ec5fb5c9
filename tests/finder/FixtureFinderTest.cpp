// Finder detection on the generated fixture images: upright and turned
// symbols give their three centres in the order corner, end of the column
// axis, end of the row axis, each within a module of the true centre.
#include "finder/FindPattern.h"
#include "image/FrontImage.h"
#include "reader/ImageOps.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velane {
namespace {

TPlaneBoolean Binarised(const TBitmap& bmp)
{
	TFrontImage front;
	return front.load(reader::ColourPlaneOf(bmp), bmp.GetWidth(), bmp.GetHeight());
}

TEST(FixtureFinder, CentresInOrderWithinAModule)
{
	const std::set<std::string> categories = {"upright", "rotate90", "rotate180", "rotate270", "rotate", "scale"};
	std::int32_t checked = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("images/manifest.tsv"))) {
		if (!categories.count(row.at("category")))
			continue;
		SCOPED_TRACE(row.at("file"));
		const TBitmap bmp = test::LoadFixtureBitmap("images/" + row.at("file"));
		const TPlaneBoolean plane = Binarised(bmp);
		TFindPattern finder;
		ASSERT_EQ(finder.ImageLoad(plane, plane.Width(), plane.Height()), 0);
		const auto truth = test::FinderPoints(row.at("finder"));
		ASSERT_EQ(truth.size(), 3u);
		const double module = std::stod(row.at("px_per_module"));
		for (std::int32_t i = 0; i < 3; ++i) {
			const TPoint c = finder.GetCenterPoint(i);
			EXPECT_LE(std::fabs(c.X - truth[i].first), module) << "centre " << i;
			EXPECT_LE(std::fabs(c.Y - truth[i].second), module) << "centre " << i;
		}
		++checked;
	}
	EXPECT_GE(checked, 90);
}

TEST(FixtureFinder, ImagesWithoutASymbolKeepThePreviousCentres)
{
	TFindPattern finder;
	const TPlaneBoolean symbol = Binarised(test::LoadFixtureBitmap("images/upright_v02_M_4px.png"));
	ASSERT_EQ(finder.ImageLoad(symbol, symbol.Width(), symbol.Height()), 0);
	const TPoint before[3] = {finder.GetCenterPoint(0), finder.GetCenterPoint(1), finder.GetCenterPoint(2)};
	std::int32_t checked = 0;
	for (const auto& row : test::ReadManifest(test::FixturePath("images/manifest.tsv"))) {
		// Images with fewer than three finder-like patterns (noise can make three).
		if (row.at("category") != "none" || row.at("file") == "none_noise.png")
			continue;
		SCOPED_TRACE(row.at("file"));
		const TPlaneBoolean plane = Binarised(test::LoadFixtureBitmap("images/" + row.at("file")));
		EXPECT_EQ(finder.ImageLoad(plane, plane.Width(), plane.Height()), 1);
		for (std::int32_t i = 0; i < 3; ++i)
			EXPECT_EQ(finder.GetCenterPoint(i), before[i]);
		++checked;
	}
	EXPECT_GE(checked, 5);
}

} // namespace
} // namespace velane

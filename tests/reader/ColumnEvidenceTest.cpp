#include "reader/ColumnEvidence.h"
#include "reader/FinderCandidates.h"
#include "reader/ImageOps.h"
#include "reader/ReadQRCode.h"

#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace velane::reader {

// Both defined in EvidenceTest.cpp.
TBitmap Texture(std::int32_t w, std::int32_t h);
TPlaneGrey Binarised(const TBitmap& bmp);

// Every pixel moves to the other side of the diagonal, across tile edges and on planes
// narrower or shorter than a tile.
TEST(ColumnEvidence, TransposedPlaneExchangesRowsAndColumns)
{
	for (const auto& [w, h] : {std::pair{70, 37}, std::pair{1, 33}, std::pair{33, 1}, std::pair{64, 64}}) {
		SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
		const TPlaneGrey plane = GreyPlaneOf(PixelsOf(Texture(w, h)));
		const TPlaneGrey t = TransposedPlane(plane);
		ASSERT_EQ(t.Width(), h);
		ASSERT_EQ(t.Height(), w);
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x)
				ASSERT_EQ(t.At(y, x), plane.At(x, y)) << x << "," << y;
	}
}

// A sharp symbol, turned so that it is not its own mirror image: the columns show the
// triple the rows show, its patterns in the same order (corner, end of the row axis, end
// of the column axis) and places, and of the same version.
TEST(ColumnEvidence, SharpSymbolGivesTheTripleTheRowsGive)
{
	const auto rows = test::ReadManifest(test::FixturePath("signal/manifest.tsv"));
	std::int32_t checked = 0;
	for (const auto& row : rows) {
		if (row.at("kind") != "small")
			continue;
		SCOPED_TRACE(row.at("file"));
		const TPlaneGrey binarised = Binarised(test::LoadFixtureBitmap("signal/" + row.at("file")));
		const TFinderEvidence byRows = FindFinderEvidence(binarised);
		const TFinderEvidence byColumns = ColumnEvidence(binarised);
		ASSERT_FALSE(byRows.darkTriples.empty());
		ASSERT_FALSE(byColumns.darkTriples.empty());
		const TFinderTriple &a = byRows.darkTriples.front(), &b = byColumns.darkTriples.front();
		EXPECT_EQ(b.version, a.version);
		for (std::size_t i = 0; i < 3; ++i) {
			EXPECT_NEAR(b.finders[i].x, a.finders[i].x, 1.5) << i;
			EXPECT_NEAR(b.finders[i].y, a.finders[i].y, 1.5) << i;
		}
		++checked;
	}
	EXPECT_GT(checked, 0);
}

// Symbols smeared along the rows by motion, in a scene wide enough that the local window
// spans many modules: that binarisation shows no triple, and the own path reads them
// from a narrower one.
TEST(ColumnEvidence, MotionBlurredSymbolsReadThroughTheOwnPath)
{
	const auto rows = test::ReadManifest(test::FixturePath("blur/manifest.tsv"));
	ASSERT_FALSE(rows.empty());
	for (const auto& row : rows) {
		SCOPED_TRACE(row.at("file"));
		const TBitmap bmp = test::LoadFixtureBitmap("blur/" + row.at("file"));
		const TFinderEvidence wide = FindFinderEvidence(Binarised(bmp));
		EXPECT_TRUE(wide.darkTriples.empty());
		const ReadResult r = ReadQRCode(bmp);
		ASSERT_TRUE(r.ok);
		EXPECT_EQ(test::HexOf(r.bytes), row.at("text_hex"));
		EXPECT_EQ(r.attempt.rfind("detected v" + row.at("version"), 0), 0u) << r.attempt;
	}
}

} // namespace velane::reader

// Images on which the host's further attempts once did what they must not (found
// by the fuzz targets, kept under fixtures/regressions). Each must end with a
// defined answer. The fuzz build also replays them as seeds under clang's
// sanitizers, which see the conversions of infinite reals that gcc's build,
// taking other roundings through the redrawing, may never reach.
#include "reader/ReadQRCode.h"

#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <vector>

namespace velane {
namespace {

// The grey levels of a fixture bitmap, as a host with 8-bit grey pixels hands them over.
std::vector<std::uint8_t> GreyPixels(const TBitmap& bmp)
{
	std::vector<std::uint8_t> grey;
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x)
			grey.push_back(static_cast<std::uint8_t>(bmp.GetPixel(x, y) & 0xFF));
	return grey;
}

TEST(ReaderRegression, ModuleMapThatSendsModulesToInfinity)
{
	// Redrawn from centre dots whose map has a vanishing denominator inside the
	// symbol: the sampled modules there lie nowhere, and read light.
	const TBitmap bmp = test::LoadFixtureBitmap("regressions/reader_module_map_to_infinity.png");
	ASSERT_EQ(bmp.GetWidth(), 74);
	const std::vector<std::uint8_t> grey = GreyPixels(bmp);
	const ImageView view{grey.data(), bmp.GetWidth(), bmp.GetHeight(), PixelFormat::Grey8, 0};
	for (const ReadResult& r : {ReadQRCode(view), ReadQRCode(bmp)}) {
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.bytes, "");
		// Its centres lie on one line: nothing suggests a symbol, so the component's answer
		// stands. The map itself is sampled in EvidenceTest's infinity case.
		EXPECT_EQ(r.errorCode, 2);
		EXPECT_EQ(r.attempts, 1);
	}
}

} // namespace
} // namespace velane

#include "imageio/ImageDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velane::test {
namespace {

// The loaders' row loops use the narrow forms; every input they can meet must give
// what the general forms give.
TEST(ImageDecode, NarrowFormsEqualTheGeneralOnesEverywhere)
{
	for (std::uint32_t value = 0; value <= 255; ++value)
		for (std::uint32_t alpha = 0; alpha <= 255; ++alpha)
			ASSERT_EQ(CompositeOnWhite8(value, alpha), CompositeOnWhite(value, 255, alpha, 255))
				<< value << " at " << alpha;
	for (std::uint32_t value = 0; value <= 65535; ++value)
		ASSERT_EQ(ScaleSample16(value), ScaleSample(value, 65535)) << value;
}

TEST(ImageDecode, RgbRowsPackIntoColoursUpToTheLastPixel)
{
	// Widths 1 and 2 leave no or one pixel to the four-byte steps; the row ends at
	// its last sample, so a read past it would show under the sanitizers.
	for (const std::uint32_t width : {1u, 2u, 5u}) {
		SCOPED_TRACE(width);
		std::vector<std::uint8_t> row(3 * width); // allocated to the byte
		for (std::uint32_t i = 0; i < 3 * width; ++i)
			row[i] = static_cast<std::uint8_t>(250 - 17 * i);
		std::vector<TColor> out(width + 1, 0xDEADBEEF);
		PackRgbRow(row.data(), out.data(), width);
		for (std::uint32_t x = 0; x < width; ++x)
			EXPECT_EQ(out[x], RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2])) << x;
		EXPECT_EQ(out[width], 0xDEADBEEF); // nothing written past the row
	}
}

} // namespace
} // namespace velane::test

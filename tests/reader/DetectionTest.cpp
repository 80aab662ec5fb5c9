#include "reader/Detection.h"
#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace velane::reader {

TBitmap Texture(std::int32_t w, std::int32_t h);

namespace {

// A module's level by its definition: the bilinear level (the pixel centres at x + 0.5, the
// last pixel repeated past them) of each of its five samples that lands on the plane, in turn.
double ModuleLevel(const TPlaneGrey& grey, const THomography& map, double u, double v, bool lightOnDark)
{
	const double spread[5][2] = {{0, 0}, {-0.2, 0}, {0.2, 0}, {0, -0.2}, {0, 0.2}};
	double total = 0;
	std::int32_t n = 0;
	for (const auto& o : spread) {
		double x, y;
		map.Map(u + o[0], v + o[1], x, y);
		if (!(x >= 0 && y >= 0 && x < grey.Width() && y < grey.Height()))
			continue;
		const double fx = std::max(x - 0.5, 0.0), fy = std::max(y - 0.5, 0.0);
		const auto x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
		const std::int32_t x1 = std::min(x0 + 1, grey.Width() - 1), y1 = std::min(y0 + 1, grey.Height() - 1);
		const double tx = fx - x0, ty = fy - y0;
		total += (grey.Row(y0)[x0] * (1 - tx) + grey.Row(y0)[x1] * tx) * (1 - ty) +
				 (grey.Row(y1)[x0] * (1 - tx) + grey.Row(y1)[x1] * tx) * ty;
		++n;
	}
	return n ? total / n : (lightOnDark ? 0 : 255);
}

// Every module's level, whatever the map: wholly on the plane, across each of its sides and
// corners (the last column and row, where a pixel's neighbour is itself), turned, seen at a
// slant, and mostly off it; matrices whose side leaves every remainder of four columns.
TEST(Detection, ModuleLevelsAreTheMeansOfTheirSamples)
{
	const std::int32_t w = 37, h = 23;
	const TPlaneGrey grey = GreyPlaneOf(PixelsOf(Texture(w, h)));
	const struct {
		const char* name;
		std::array<double, 8> m;
		std::int32_t side;
	} cases[] = {
		{"inside", {0.8, 0, 3.1, 0, 0.8, 2.2, 0, 0}, 21},
		{"left and top edges", {0.9, 0, -1.3, 0, 0.9, -1.1, 0, 0}, 22},
		{"right and bottom edges", {1.1, 0, 14.6, 0, 0.9, 3.7, 0, 0}, 23},
		{"past the last column and row", {0.5, 0.02, w - 9.3, -0.03, 0.5, h - 9.6, 0, 0}, 25},
		{"turned", {0.6, -0.7, 20.0, 0.7, 0.6, -4.0, 0, 0}, 24},
		{"slanted", {1.2, 0.1, -2.0, -0.05, 0.9, 1.0, 0.012, -0.008}, 29},
		{"mostly off", {1.5, 0, 30.0, 0, 1.5, 18.0, 0, 0}, 21},
	};
	const double shifts[][2] = {{0, 0}, {0.35, 0}, {0, -0.35}};
	for (const auto& c : cases) {
		const THomography map{c.m};
		for (const auto& shift : shifts)
			for (bool lightOnDark : {false, true}) {
				std::vector<double> row(static_cast<std::size_t>(c.side), -1);
				for (std::int32_t r = 0; r < c.side; ++r) {
					ModuleRowLevels(grey, map, r, c.side, shift[0], shift[1], lightOnDark, row.data());
					for (std::int32_t column = 0; column < c.side; ++column)
						ASSERT_EQ(row[static_cast<std::size_t>(column)],
								  ModuleLevel(grey, map, column + 0.5 + shift[0], r + 0.5 + shift[1], lightOnDark))
							<< c.name << ": module " << column << ", " << r << " shifted " << shift[0] << ", "
							<< shift[1] << (lightOnDark ? " light on dark" : "");
				}
			}
	}
}

} // namespace

} // namespace velane::reader

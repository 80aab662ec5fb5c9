// Values beyond what the component lets through, given to the lower layers
// directly: settings outside their ranges on the pipeline, codewords outside a
// byte, error correction counts and erasures beyond a block. Each has a defined
// answer and reads nothing out of range. Some cases came from the fuzz targets.
#include "symbol/Decorder.h"
#include "symbol/DataBlockReader.h"
#include "symbol/ReedSolomon.h"

#include "SymbolTestSupport.h"
#include "support/Fixtures.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace velane {
namespace {

// The fixture matrix drawn at 4 pixels a module inside 4 quiet modules, true = dark.
TPlaneBoolean DrawnPlane(const std::string& file)
{
	const TBitmap bmp = test::DrawMatrix(test::LoadMatrixFile(test::FixturePath("matrices/" + file)), 4, 4);
	TPlaneBoolean plane(bmp.GetWidth(), bmp.GetHeight());
	for (std::int32_t y = 0; y < bmp.GetHeight(); ++y)
		for (std::int32_t x = 0; x < bmp.GetWidth(); ++x)
			plane[x][y] = bmp.GetPixel(x, y) == RGB(0, 0, 0);
	return plane;
}

TEST(OutOfRange, PipelineSettingsBeyondTheComponentsRanges)
{
	const TPlaneBoolean v2 = DrawnPlane("v02_L_m2_byte.txt");
	const TPlaneBoolean v7 = DrawnPlane("v07_L_m7_alnum.txt");
	const TPlaneBoolean v39 = DrawnPlane("v39_L_m7_kanji.txt");
	const TPlaneBoolean v40 = DrawnPlane("v40_H_m1_eci.txt");
	const std::string v2Hex = "b6a0ce9080256cfc10e1cded6b4ca692";
	const std::string v7Hex = "384d52";
	auto textHex = [](const std::string& file) {
		for (const auto& row : test::ReadManifest(test::FixturePath("matrices/manifest.tsv")))
			if (row.at("file") == file)
				return row.at("text_hex");
		return std::string("no such fixture");
	};
	const std::string v39Hex = textHex("v39_L_m7_kanji.txt");
	const std::string v40Hex = textHex("v40_H_m1_eci.txt");
	struct Case {
		const char* name;
		const TPlaneBoolean* plane;
		std::int32_t warp;
		std::int32_t forceVersion;
		std::int32_t code;
		const std::string* hex;
	};
	const Case cases[] = {
		// A window of the one pixel of the estimate (light in this symbol), or of a
		// negative radius, finds no corner: the estimate, a module inside, stands and
		// the modules read are not the symbol's.
		{"warp 0", &v2, 0, 0, 5, nullptr},
		{"warp -5", &v2, -5, 0, 5, nullptr},
		// A window wider than the image is cut to it.
		{"warp 100", &v2, 100, 0, 0, &v2Hex},
		{"warp 100 version 7", &v7, 100, 0, 0, &v7Hex},
		// A radius beyond the pixel range is a math error of the corner search.
		{"warp INT_MAX", &v2, INT_MAX, 0, 4, nullptr},
		{"warp INT_MIN", &v2, INT_MIN, 0, 4, nullptr},
		// Forced versions of 0 and less search.
		{"force -1", &v2, 1, -1, 0, &v2Hex},
		{"force INT_MIN", &v7, 1, INT_MIN, 0, &v7Hex},
		// A version above 40 locates the version information as any forced version
		// of 7 or more does: with a module size near the symbol's it reads it.
		{"force 41 on version 40", &v40, 1, 41, 0, &v40Hex},
		{"force 41 on version 39", &v39, 1, 41, 0, &v39Hex},
		{"force 41", &v2, 1, 41, 3, nullptr},
		{"force 1000", &v7, 1, 1000, 3, nullptr},
		{"force INT_MAX", &v2, 1, INT_MAX, 3, nullptr},
		{"force 40 on version 2", &v2, 1, 40, 3, nullptr},
		{"force 7 on version 7", &v7, 1, 7, 0, &v7Hex},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TDecorder d;
		d.SetWarp(c.warp);
		d.SetForceVersion(c.forceVersion);
		const std::string text = d.decode(*c.plane, c.plane->Width(), c.plane->Height());
		EXPECT_EQ(d.ErrorCode, c.code);
		if (c.hex) {
			EXPECT_EQ(d.ErrorStatus, "");
			EXPECT_EQ(test::Hex(text), *c.hex);
		} else {
			EXPECT_EQ(d.ErrorStatus, ErrorTextOf(c.code));
			EXPECT_EQ(text, "");
		}
	}
}

TEST(OutOfRange, CodewordsBeyondAByteAreReadByTheirLowBits)
{
	// Byte mode, count 2, "AB", terminator; as bytes and with bits above the byte set.
	const std::vector<std::int32_t> bytes = {0x40, 0x24, 0x14, 0x20, 0xEC};
	const std::vector<std::int32_t> wide = {0x140, -0xDC, 0x7FFFFF14, INT_MIN + 0x20, -20};
	TDataBlockReader plain(test::ToIntegers(bytes), 5, 1);
	TDataBlockReader high(test::ToIntegers(wide), 5, 1);
	EXPECT_EQ(plain.getDataString(), "AB");
	EXPECT_EQ(high.getDataString(), "AB");
	EXPECT_EQ(high.GetPosition(), plain.GetPosition());
	EXPECT_EQ(high.GetBitPosition(), plain.GetBitPosition());
}

TEST(OutOfRange, IntactnessOfMoreRootsThanTheFieldHas)
{
	// alpha^i repeats every 255 powers: asking for more roots asks for the same ones.
	const TIntegers zero = test::ToIntegers(std::vector<std::int32_t>(26, 0));
	const TIntegers one = test::ToIntegers({0, 0, 0, 1});
	TReedSolomon rs;
	for (const std::int32_t ec : {255, 256, 1000, INT_MAX}) {
		SCOPED_TRACE(ec);
		EXPECT_TRUE(rs.IsIntact(zero, ec));
		EXPECT_FALSE(rs.IsIntact(one, ec));
	}
}

TEST(OutOfRange, ErrorCorrectionOfCodewordsOutsideTheField)
{
	// Values outside the field count as 0 in the syndromes, so these are those of one
	// error of 3 at the fourth codeword of 30. Corrected as a block of 29, the second
	// form of the same block, the correction would land on a value outside the field.
	for (const std::int32_t bad : {256, -1, 0x03030303}) {
		SCOPED_TRACE(bad);
		std::vector<std::int32_t> values(30, 0);
		values[0] = values[1] = values[2] = bad;
		values[3] = 3;
		TIntegers block = test::ToIntegers(values);
		TReedSolomon rs;
		rs.Clear(block);
		rs.decode_data(block);
		EXPECT_FALSE(rs.correct_errors_erasures(block, 29, 0, test::ToIntegers({0})));
		EXPECT_EQ(test::ToVector(block), values);
		// The block as a whole has no place in the field either.
		rs.correct();
		EXPECT_EQ(test::ToVector(block), values);
	}
}

} // namespace
} // namespace velane

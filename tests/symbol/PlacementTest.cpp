// Data masks and the codeword placement walk.
#include "SymbolTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace velane {
namespace {

// Format information modules of level M with mask 0 and mask 1.
const char* const FormatM0 = "101010000010010";
const char* const FormatM1 = "101000100100101";

// Loads a light matrix of the version with the given format and reads its codewords.
struct Reading {
	test::TDecorderProbe decorder;

	Reading(std::int32_t version, const char* format, std::vector<std::pair<int, int>> dark = {})
	{
		TPlaneBoolean plane = test::LightMatrix(4 * version + 17);
		test::DrawFormat(plane, format);
		for (auto [x, y] : dark)
			plane[x][y] = true;
		EXPECT_TRUE(decorder.LoadMatrix(plane, plane.Width(), plane.Height()));
		decorder.unmask();
		decorder.ReadBlocks();
	}
};

TEST(Placement, LightVersion1UnderMasks0And1)
{
	struct Case {
		const char* format;
		std::vector<std::int32_t> first;
	};
	const Case cases[] = {
		{FormatM0, {153, 153, 153, 102, 102, 102}},
		{FormatM1, {204, 204, 204, 51, 51, 51}},
	};
	for (const Case& c : cases) {
		Reading r(1, c.format);
		ASSERT_EQ(r.decorder.GetCodewordCount(), 26);
		ASSERT_EQ(r.decorder.GetCodewords().Length(), 26);
		for (std::size_t i = 0; i < c.first.size(); ++i)
			EXPECT_EQ(r.decorder.GetCodewords()[static_cast<std::int32_t>(i)], c.first[i]) << c.format << " " << i;
	}
}

TEST(Placement, CodewordCountIsTheCapacityForEveryVersion)
{
	for (std::int32_t v = 1; v <= 40; ++v) {
		Reading r(v, FormatM0);
		EXPECT_EQ(r.decorder.GetCodewordCount(), TArrangement(v).GetcalcDataCapacity()) << v;
		EXPECT_EQ(r.decorder.GetCodewords().Length(), r.decorder.GetCodewordCount()) << v;
	}
}

// One dark module at a time changes exactly one bit of one codeword.
TEST(Placement, ModulesOfTheFirstCodewords)
{
	struct Case {
		std::int32_t version, x, y, codeword, bit;
	};
	const Case cases[] = {
		{1, 20, 20, 0, 7},
		{1, 19, 20, 0, 6},
		{1, 20, 19, 0, 5},
		{1, 19, 19, 0, 4},
		{1, 20, 18, 0, 3},
		{1, 19, 18, 0, 2},
		{1, 20, 17, 0, 1},
		{1, 19, 17, 0, 0},
		{1, 20, 16, 1, 7},
		{1, 19, 9, 2, 0},
		// The upward walk turns at row 9: the corner area above is passed over.
		{1, 18, 9, 3, 7},
		{1, 17, 9, 3, 6},
		{1, 18, 10, 3, 5},
		// Column pairs left of the timing column are 5/4 ... 1/0; the last codeword ends at (0, 12).
		{1, 5, 9, 23, 7},
		{1, 0, 12, 25, 0},
		// Version 2: the alignment pattern is passed over.
		{2, 24, 24, 0, 7},
		{2, 22, 20, 6, 1},
		{2, 19, 21, 8, 0},
		{2, 20, 15, 9, 7},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "v" << c.version << " (" << c.x << "," << c.y << ")");
		Reading base(c.version, FormatM0);
		Reading one(c.version, FormatM0, {{c.x, c.y}});
		const TIntegers& a = base.decorder.GetCodewords();
		const TIntegers& b = one.decorder.GetCodewords();
		ASSERT_EQ(a.Length(), b.Length());
		for (std::int32_t i = 0; i < a.Length(); ++i)
			EXPECT_EQ(a[i] ^ b[i], i == c.codeword ? 1 << c.bit : 0) << "codeword " << i;
	}
}

TEST(Placement, RemainderAndTimingModulesAreNotRead)
{
	// Version 2 drops the last 7 modules visited, (0, 13) to (0, 16) in the
	// downward walk of columns 1 and 0. Timing and alignment modules never count either.
	const std::vector<std::pair<int, int>> ignored = {{0, 13}, {1, 14}, {0, 14},  {1, 16}, {0, 16},
													  {6, 12}, {12, 6}, {18, 18}, {17, 20}};
	Reading base(2, FormatM0);
	for (auto m : ignored) {
		Reading one(2, FormatM0, {m});
		EXPECT_EQ(test::ToVector(one.decorder.GetCodewords()), test::ToVector(base.decorder.GetCodewords()))
			<< m.first << "," << m.second;
	}
	// The module before them is the last bit of codeword 43.
	Reading last(2, FormatM0, {{1, 13}});
	EXPECT_EQ(last.decorder.GetCodewords()[43] ^ base.decorder.GetCodewords()[43], 1);
}

TEST(Placement, MasksSpareFunctionModules)
{
	struct Case {
		const char* format;
		std::int32_t mask;
	};
	// Mask 1 inverts the data modules of even rows, mask 2 those of every third column.
	for (const Case& c : {Case{FormatM1, 1}, Case{"101111001111100", 2}}) {
		TPlaneBoolean plane = test::LightMatrix(25);
		test::DrawFormat(plane, c.format);
		for (std::int32_t x = 0; x < 25; ++x)
			plane[x][6] = x % 2 == 0; // timing row
		test::TDecorderProbe d;
		ASSERT_TRUE(d.LoadMatrix(plane, 25, 25));
		ASSERT_EQ(d.GetMaskPattern(), c.mask);
		d.unmask();
		const TArrangement& m = *d.GetMatrix();
		for (std::int32_t x = 0; x < 25; ++x)
			for (std::int32_t y = 0; y < 25; ++y) {
				SCOPED_TRACE(testing::Message() << x << "," << y);
				const bool function = m.GetisInFunctionPattern(x, y);
				const bool inverts = c.mask == 1 ? y % 2 == 0 : x % 3 == 0;
				ASSERT_EQ(m.GetMask(x, y), !function && inverts);
				ASSERT_EQ(m.GetElement(x, y), m.GetSample(x, y) != m.GetMask(x, y));
				if (function)
					ASSERT_EQ(m.GetElement(x, y), m.GetSample(x, y));
			}
	}
}

// The data masks as written for each module, the walk as a path that steps module by module.
bool ReferenceMaskInverts(std::int32_t mask, std::int32_t x, std::int32_t y)
{
	switch (mask) {
	case 0:
		return (x + y) % 2 == 0;
	case 1:
		return y % 2 == 0;
	case 2:
		return x % 3 == 0;
	case 3:
		return (x + y) % 3 == 0;
	case 4:
		return (x / 3 + y / 2) % 2 == 0;
	case 5:
		return (x * y) % 2 + (x * y) % 3 == 0;
	case 6:
		return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
	default:
		return ((x * y) % 3 + (x + y) % 2) % 2 == 0;
	}
}

std::vector<std::int32_t> ReferenceCodewords(const TArrangement& m)
{
	// From the lower right corner: right module, left module, then a row up (or down), turning at the
	// ends of the pair of columns, and stepping over column 6.
	const std::int32_t S = m.Width;
	std::vector<std::int32_t> words;
	std::int32_t word = 0;
	std::int32_t bits = 0;
	std::int32_t x = S - 1;
	std::int32_t y = S - 1;
	bool left = false;
	bool upward = true;
	while (x >= 0) {
		if (!m.GetisInFunctionPattern(x, y)) {
			word = 2 * word + (m.GetElement(x, y) ? 1 : 0);
			if (++bits == 8) {
				words.push_back(word);
				word = bits = 0;
			}
		}
		if (!left) {
			--x;
			left = true;
		} else if (upward ? y > 0 : y < S - 1) {
			++x;
			y += upward ? -1 : 1;
			left = false;
		} else {
			x -= x == 7 ? 2 : 1;
			upward = !upward;
			left = false;
		}
	}
	return words;
}

TEST(Placement, EveryVersionAndMaskReadsAsTheModuleByModuleWalk)
{
	// Random samples, so that every codeword and every layer is checked against the plain forms.
	std::mt19937 rng(11);
	std::bernoulli_distribution dark(0.5);
	for (std::int32_t v = 1; v <= 40; ++v) {
		const std::int32_t S = 4 * v + 17;
		TPlaneBoolean plane(S, S);
		for (std::int32_t x = 0; x < S; ++x)
			for (std::int32_t y = 0; y < S; ++y)
				plane[x][y] = dark(rng);
		test::TDecorderProbe d;
		ASSERT_TRUE(d.LoadMatrix(plane, S, S));
		for (std::int32_t mask = 0; mask < 8; ++mask) {
			SCOPED_TRACE(testing::Message() << "version " << v << ", mask " << mask);
			d.MaskPattern = mask;
			d.unmask();
			d.ReadBlocks();
			const TArrangement& m = *d.GetMatrix();
			for (std::int32_t x = 0; x < S; ++x)
				for (std::int32_t y = 0; y < S; ++y) {
					const bool inverts = !m.GetisInFunctionPattern(x, y) && ReferenceMaskInverts(mask, x, y);
					ASSERT_EQ(m.GetSample(x, y), plane[x][y]) << x << "," << y;
					ASSERT_EQ(m.GetMask(x, y), inverts) << x << "," << y;
					ASSERT_EQ(m.GetElement(x, y), plane[x][y] != inverts) << x << "," << y;
				}
			ASSERT_EQ(test::ToVector(d.GetCodewords()), ReferenceCodewords(m));
			ASSERT_EQ(d.GetCodewordCount(), m.GetcalcDataCapacity());
		}
	}
}

TEST(Placement, WithoutAMatrixNothingIsRead)
{
	test::TDecorderProbe d;
	d.unmask();
	d.ReadBlocks();
	EXPECT_EQ(d.GetCodewordCount(), 0);
	EXPECT_EQ(d.GetCodewords().Length(), 0);
}

} // namespace
} // namespace velane

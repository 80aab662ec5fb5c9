// Alignment seeds, the module matrix and the function patterns of a version.
#include "SymbolTestSupport.h"
#include "geometry/SeedModule.h"
#include "symbol/Arrangement.h"
#include "symbol/Module.h"

#include <gtest/gtest.h>

#include <array>

namespace velane {
namespace {

TEST(SeedModule, RowsOfListedVersions)
{
	struct Case {
		std::int32_t version;
		std::vector<std::int32_t> seeds;
	};
	const Case cases[] = {
		{1, {6, 14}},
		{2, {6, 18}},
		{7, {6, 22, 38}},
		{32, {6, 34, 60, 86, 112, 138}},
		{36, {6, 24, 50, 76, 102, 128, 154}},
		{40, {6, 30, 58, 86, 114, 142, 170}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.version);
		TSeedModule seeds(c.version);
		ASSERT_EQ(seeds.SeedCount, static_cast<std::int32_t>(c.seeds.size()));
		for (std::int32_t i = 0; i < 7; ++i)
			EXPECT_EQ(seeds.GetSeed(i), i < seeds.SeedCount ? c.seeds[static_cast<std::size_t>(i)] : 0) << i;
	}
}

// The layout rules every row of the table obeys: first centre on the timing
// row, last centre 7 modules from the far edge, v div 7 + 2 centres, and equal
// even steps after the first (whose own step varies, 28 in version 32).
TEST(SeedModule, EveryRowFollowsTheLayoutRules)
{
	for (std::int32_t v = 2; v <= 40; ++v) {
		SCOPED_TRACE(v);
		TSeedModule seeds(v);
		ASSERT_EQ(seeds.SeedCount, v / 7 + 2);
		EXPECT_EQ(seeds.GetSeed(0), 6);
		EXPECT_EQ(seeds.GetSeed(seeds.SeedCount - 1), 4 * v + 17 - 7);
		const std::int32_t step = seeds.SeedCount > 2 ? seeds.GetSeed(2) - seeds.GetSeed(1) : 0;
		EXPECT_EQ(step % 2, 0);
		for (std::int32_t i = 2; i < seeds.SeedCount; ++i)
			EXPECT_EQ(seeds.GetSeed(i) - seeds.GetSeed(i - 1), step) << i;
	}
}

TEST(SeedModule, OutsideTheTableAnswersZero)
{
	for (std::int32_t v : {0, 41, -3}) {
		TSeedModule seeds(v);
		EXPECT_EQ(seeds.SeedCount, 0) << v;
		EXPECT_EQ(seeds.GetSeed(0), 0) << v;
	}
	TSeedModule seeds(40);
	EXPECT_EQ(seeds.GetSeed(-1), 0);
	EXPECT_EQ(seeds.GetSeed(7), 0);
}

TEST(Module, SizeAndFreshCells)
{
	for (auto [version, side] : {std::pair{1, 21}, {2, 25}, {40, 177}}) {
		TModule m(version);
		EXPECT_EQ(m.Width, side);
		EXPECT_EQ(m.Height, side);
		for (std::int32_t x = 0; x < side; ++x)
			for (std::int32_t y = 0; y < side; ++y)
				ASSERT_TRUE(!m.GetSample(x, y) && !m.GetMask(x, y) && !m.GetElement(x, y) &&
							m.GetPattern(x, y) == _DATA_);
	}
}

TEST(Module, LayersAreIndependentPerModule)
{
	TModule m(1);
	m.SetSample(3, 5, true);
	m.SetPattern(5, 3, _ADJUST_);
	EXPECT_TRUE(m.GetSample(3, 5));
	EXPECT_FALSE(m.GetMask(3, 5));
	EXPECT_FALSE(m.GetElement(3, 5));
	EXPECT_EQ(m.GetPattern(3, 5), _DATA_);
	// (x, y) and (y, x) are different modules.
	EXPECT_FALSE(m.GetSample(5, 3));
	EXPECT_EQ(m.GetPattern(5, 3), _ADJUST_);

	m.SetMask(20, 20, true);
	m.SetElement(20, 20, true);
	m.SetMask(20, 20, false);
	EXPECT_TRUE(m.GetElement(20, 20));
	EXPECT_FALSE(m.GetMask(20, 20));
}

TEST(Module, EveryLayerKeepsItsValueWhateverTheOthersAreSetTo)
{
	// The layers share storage: each write, in any order and to any value, must leave the other
	// three layers of the module as they were.
	TModule m(2);
	const std::array<TMODULE_TYPE, 4> kinds{_DATA_, _CENTER_, _ADJUST_, _FRAME_};
	for (int code = 0; code < 8 * 4; ++code) {
		const bool sample = code & 1, mask = code & 2, element = code & 4;
		const TMODULE_TYPE kind = kinds[static_cast<std::size_t>(code / 8)];
		for (int order = 0; order < 2; ++order) {
			if (order == 0) {
				m.SetPattern(7, 9, kind);
				m.SetSample(7, 9, sample);
				m.SetMask(7, 9, mask);
				m.SetElement(7, 9, element);
			} else {
				m.SetElement(7, 9, element);
				m.SetMask(7, 9, mask);
				m.SetSample(7, 9, sample);
				m.SetPattern(7, 9, kind);
			}
			ASSERT_EQ(m.GetSample(7, 9), sample) << code << " " << order;
			ASSERT_EQ(m.GetMask(7, 9), mask) << code << " " << order;
			ASSERT_EQ(m.GetElement(7, 9), element) << code << " " << order;
			ASSERT_EQ(m.GetPattern(7, 9), kind) << code << " " << order;
			// Its neighbours in storage are untouched.
			ASSERT_TRUE(!m.GetSample(7, 8) && !m.GetMask(7, 10) && !m.GetElement(8, 9) && m.GetPattern(6, 9) == _DATA_);
		}
	}
}

TEST(Module, OutsideTheMatrixReadsFalseAndWritesNothing)
{
	TModule m(1);
	for (std::int32_t x = 0; x < 21; ++x)
		for (std::int32_t y = 0; y < 21; ++y) {
			m.SetSample(x, y, true);
			m.SetElement(x, y, true);
			m.SetPattern(x, y, _FRAME_);
		}
	EXPECT_FALSE(m.GetElement(-1, 0));
	EXPECT_FALSE(m.GetSample(0, 21));
	EXPECT_EQ(m.GetPattern(21, 5), _DATA_);
	// A write past the end of a column must not land on the next column.
	m.SetMask(21, 0, true);
	m.SetMask(0, 21, true);
	m.SetMask(-1, 20, true);
	for (std::int32_t x = 0; x < 21; ++x)
		for (std::int32_t y = 0; y < 21; ++y)
			ASSERT_FALSE(m.GetMask(x, y)) << x << "," << y;

	// A version outside 1 to 40 gives an empty matrix.
	TModule empty(0);
	EXPECT_EQ(empty.Width, 0);
	empty.SetSample(0, 0, true);
	EXPECT_FALSE(empty.GetSample(0, 0));
}

TEST(Arrangement, FunctionPatternsOfVersions1_2_7)
{
	struct Case {
		std::int32_t version, x, y;
		TMODULE_TYPE kind;
	};
	const Case cases[] = {
		// Version 1: no alignment pattern at (14, 14); the grid points in corners are centres.
		{1, 14, 14, _DATA_},
		{1, 3, 3, _CENTER_},
		{1, 17, 3, _CENTER_},
		{1, 3, 17, _CENTER_},
		{1, 6, 6, _CENTER_},
		{1, 14, 6, _CENTER_},
		{1, 6, 14, _CENTER_},
		{1, 8, 13, _FRAME_},
		{1, 9, 6, _ADJUST_},
		{1, 12, 6, _ADJUST_},
		{1, 6, 12, _ADJUST_},
		{1, 13, 6, _FRAME_},
		{1, 9, 9, _DATA_},
		{1, 9, 20, _DATA_},
		{1, 13, 9, _DATA_},
		{1, 20, 9, _DATA_},
		// Version 2: one alignment pattern.
		{2, 18, 18, _CENTER_},
		{2, 16, 16, _FRAME_},
		{2, 20, 20, _FRAME_},
		{2, 16, 20, _FRAME_},
		{2, 15, 18, _DATA_},
		{2, 21, 18, _DATA_},
		{2, 10, 6, _ADJUST_},
		{2, 6, 10, _ADJUST_},
		{2, 16, 6, _ADJUST_},
		{2, 17, 6, _FRAME_},
		{2, 8, 17, _FRAME_},
		// Version 7: alignment patterns on the timing rows, version information.
		{7, 22, 6, _CENTER_},
		{7, 6, 22, _CENTER_},
		{7, 20, 6, _FRAME_},
		{7, 24, 6, _FRAME_},
		{7, 6, 20, _FRAME_},
		{7, 6, 24, _FRAME_},
		{7, 19, 6, _ADJUST_},
		{7, 25, 6, _ADJUST_},
		{7, 38, 6, _CENTER_},
		{7, 6, 38, _CENTER_},
		{7, 22, 22, _CENTER_},
		{7, 38, 38, _CENTER_},
		{7, 34, 0, _FRAME_},
		{7, 36, 5, _FRAME_},
		{7, 33, 0, _DATA_},
		{7, 34, 6, _ADJUST_},
		{7, 0, 34, _FRAME_},
		{7, 5, 36, _FRAME_},
		{7, 0, 33, _DATA_},
		{7, 5, 37, _FRAME_},
	};
	for (const Case& c : cases) {
		TArrangement a(c.version);
		EXPECT_EQ(a.GetPattern(c.x, c.y), c.kind) << "version " << c.version << " at " << c.x << "," << c.y;
	}
}

TEST(Arrangement, OutsideTheMatrixIsNoFunctionPattern)
{
	TArrangement a(3);
	for (std::int32_t i = -1; i <= 29; ++i) {
		EXPECT_FALSE(a.GetisInFunctionPattern(-1, i));
		EXPECT_FALSE(a.GetisInFunctionPattern(i, 29));
		EXPECT_FALSE(a.GetisInFunctionPattern(29, i));
	}
	EXPECT_TRUE(a.GetisInFunctionPattern(0, 0));
}

TEST(Arrangement, SetFrameSkipsWhatLiesOutside)
{
	TArrangement a(1);
	a.SetFrame(20, 10, 2);
	EXPECT_EQ(a.GetPattern(18, 8), _FRAME_);
	EXPECT_EQ(a.GetPattern(20, 12), _FRAME_);
	EXPECT_EQ(a.GetPattern(17, 10), _DATA_);
	EXPECT_EQ(a.GetPattern(0, 11), _DATA_);
}

// Total codewords of every version as the standard lists them, and the data
// modules left over: 8 per codeword plus the remainder bits.
TEST(Arrangement, CapacityAndEncodingRegionOfEveryVersion)
{
	const std::int32_t capacity[40] = {26,   44,   70,   100,  134,  172,  196,  242,  292,  346,
									   404,  466,  532,  581,  655,  733,  815,  901,  991,  1085,
									   1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921, 2051, 2185,
									   2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};
	for (std::int32_t v = 1; v <= 40; ++v) {
		SCOPED_TRACE(v);
		TArrangement a(v);
		EXPECT_EQ(a.GetcalcDataCapacity(), capacity[v - 1]);
		const std::int32_t remainder = v == 1    ? 0
									   : v <= 6  ? 7
									   : v <= 13 ? 0
									   : v <= 20 ? 3
									   : v <= 27 ? 4
									   : v <= 34 ? 3
												 : 0;
		std::int32_t data = 0;
		for (std::int32_t x = 0; x < a.Width; ++x)
			for (std::int32_t y = 0; y < a.Height; ++y)
				data += a.GetPattern(x, y) == _DATA_;
		EXPECT_EQ(data, 8 * capacity[v - 1] + remainder);
	}
}

TEST(Arrangement, VersionOutsideTheTableIsEmpty)
{
	for (std::int32_t v : {0, 41, -7}) {
		TArrangement a(v);
		EXPECT_EQ(a.Width, 0);
		EXPECT_EQ(a.GetcalcDataCapacity(), 0);
		EXPECT_FALSE(a.GetisInFunctionPattern(0, 0));
	}
}

} // namespace
} // namespace velane

/*
 * Exercises the line list on its own, with lines built by hand instead of by an image scan. Each
 * test fills a fresh list, changes it through sorting, clearing or writing by index, then reads it
 * back by index. The lines carry distinct rows or end points wherever a test must tell which one
 * came back.
 */
#include "finder/Lines.h"

#include "Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace velane {
namespace {

using test::HLine;

std::vector<std::int32_t> Counts(const TLines& lines)
{
	std::vector<std::int32_t> out;
	for (std::int32_t i = 0; i < lines.GetCount(); ++i)
		out.push_back(lines.GetLine(i).Count);
	return out;
}

TEST(Lines, SortPutsTheLargestCountFirst)
{
	const std::vector<std::vector<std::int32_t>> cases = {
		{}, {4}, {5, 2, 9}, {1, 2, 3, 4, 5}, {-3, 0, 7, -1},
	};
	for (const auto& counts : cases) {
		TLines lines;
		for (std::int32_t c : counts)
			lines.add(HLine(0, 10, 0, c));
		lines.Sort();
		std::vector<std::int32_t> expected = counts;
		// The expectation holds bare counts, so an unstable sort is enough here; the order of ties
		// needs its own test.
		std::sort(expected.begin(), expected.end(), std::greater<>());
		EXPECT_EQ(Counts(lines), expected);
	}
}

TEST(Lines, SortKeepsTheOrderOfEqualCounts)
{
	TLines lines;
	// Rows tell the lines apart; counts 3, 7, 3, 7, 3.
	const std::int32_t counts[] = {3, 7, 3, 7, 3};
	for (std::int32_t y = 0; y < 5; ++y)
		lines.add(HLine(0, 10, y, counts[y]));
	lines.Sort();
	std::vector<std::int32_t> rows;
	for (std::int32_t i = 0; i < lines.GetCount(); ++i)
		rows.push_back(lines.GetLine(i).StartPoint.Y);
	// Rows 1 and 3 hold count 7 and rows 0, 2 and 4 hold count 3, each group still in insertion
	// order.
	EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 3, 0, 2, 4}));
}

TEST(Lines, CompareLineCountLooksAtCountAlone)
{
	const TLine small = HLine(0, 5, 9, 2);
	const TLine large = TLine{false, 6, Point(-4, 1), Point(8, 1)};
	// A result of 1 puts the second argument first, which gives the descending order.
	EXPECT_EQ(TLines::CompareLineCount(small, large), 1);
	EXPECT_EQ(TLines::CompareLineCount(large, small), -1);
	// Points and availability differ while both counts are 2, so the result must be 0.
	EXPECT_EQ(TLines::CompareLineCount(small, TLine{false, 2, Point(3, 3), Point(4, 3)}), 0);
}

TEST(Lines, HoldsCopies)
{
	TLines lines;
	TLine line = HLine(1, 8, 4);
	lines.add(line);
	lines.add(HLine(2, 9, 5));
	lines.add(HLine(3, 10, 6));
	// The list must not see changes made to the caller's line after add.
	line.Count = 99;
	EXPECT_EQ(lines.GetLine(0).Count, 0);

	TLine copy = lines.GetLine(1);
	copy.Available = false;
	copy.EndPoint = Point(50, 5);
	EXPECT_TRUE(lines.GetLine(1).Available);
	EXPECT_EQ(lines.GetLine(1).EndPoint, Point(9, 5));

	// Edits to a fetched line reach the list only through this write, and the neighbours must stay
	// as they were.
	lines.SetLine(1, copy);
	EXPECT_FALSE(lines.GetLine(1).Available);
	EXPECT_EQ(lines.GetLine(1).EndPoint, Point(50, 5));
	EXPECT_TRUE(lines.GetLine(0).Available);
	EXPECT_TRUE(lines.GetLine(2).Available);
	EXPECT_EQ(lines.GetLine(2).EndPoint, Point(10, 6));

	lines.SetAvailable(2, false);
	EXPECT_FALSE(lines.GetLine(2).Available);
	EXPECT_TRUE(lines.GetLine(0).Available);
}

TEST(Lines, ClearStartsAgainAtIndexZero)
{
	TLines lines;
	lines.add(HLine(0, 6, 0));
	lines.add(HLine(0, 6, 1));
	lines.Clear();
	EXPECT_EQ(lines.GetCount(), 0);
	lines.add(HLine(0, 6, 7));
	ASSERT_EQ(lines.GetCount(), 1);
	// Row 7 at index 0 shows that the earlier rows 0 and 1 are gone.
	EXPECT_EQ(lines.GetLine(0).StartPoint.Y, 7);
}

TEST(Lines, RejectsAnIndexOutsideTheList)
{
	TLines lines;
	lines.add(HLine(0, 6, 0));
	EXPECT_THROW(lines.GetLine(1), EListError);
	EXPECT_THROW(lines.GetLine(-1), EListError);
	// An index equal to the count is already outside, and writing there must not append.
	EXPECT_THROW(lines.SetLine(1, HLine(0, 1, 1)), EListError);
	EXPECT_EQ(lines.GetCount(), 1);
}

} // namespace
} // namespace velane

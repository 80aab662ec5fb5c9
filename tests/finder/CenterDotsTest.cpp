/*
 * Holds TCenterDots to its clustering rules, first with hand-made lines and then with random ones.
 * Lines of one direction are gathered into groups by the lines of the other, each group is reduced
 * to its middle line, and crossing groups become weighted dots, from which Sort picks three
 * centres. Gathering clears the Available flag in the caller's lists, so the order of the lines
 * and repeated passes change the outcome, and the tests check the flags too. The last test
 * compares every result with a plain all-pairs version.
 */
#include "finder/CenterDots.h"

#include "Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace velane {
namespace {

using test::HLine;
using test::VLine;

TEST(CenterDots, IsCrossNeedsStrictOverlapBothWays)
{
	struct Case {
		TLine h, v;
		bool cross;
	};
	// Column 11 with rows 19 to 21 crosses, since 10 < 11 < 30 and 19 < 20 < 21. A line that only
	// touches an end, such as column 10 or one that stops on row 20, does not.
	const Case cases[] = {
		{HLine(10, 30, 20), VLine(15, 5, 40), true},   {HLine(10, 30, 20), VLine(10, 5, 40), false}, // on the left end
		{HLine(10, 30, 20), VLine(30, 5, 40), false},                                                // on the right end
		{HLine(10, 30, 20), VLine(15, 5, 20), false},  // lower end on the row
		{HLine(10, 30, 20), VLine(15, 20, 40), false}, // upper end on the row
		{HLine(10, 30, 20), VLine(11, 19, 21), true},  {HLine(10, 30, 20), VLine(29, 19, 21), true},
		{HLine(10, 30, 20), VLine(40, 5, 40), false},  {HLine(10, 30, 20), VLine(15, 21, 40), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TCenterDots::isCross(c.h, c.v), c.cross)
			<< "h x " << c.h.StartPoint.X << ".." << c.h.EndPoint.X << " v (" << c.v.StartPoint.X << ", "
			<< c.v.StartPoint.Y << ".." << c.v.EndPoint.Y << ")";
}

TEST(CenterDots, CrossLineCenterTakesTheColumnOfVAndTheRowOfH)
{
	const TCenterDot dot = TCenterDots::CrossLineCenter(HLine(10, 30, 20), VLine(15, 5, 40));
	EXPECT_EQ(dot.Center, Point(15, 20));
}

TEST(CenterDots, AGroupIsRepresentedByItsMiddleMember)
{
	// Odd and even sizes pin the index n / 2: groups of 4 and of 5 both take index 2, row 12, and
	// a group of 1 takes row 10.
	for (std::int32_t n : {1, 2, 4, 5, 7}) {
		SCOPED_TRACE(n);
		// n horizontal lines on rows 10.. gathered by one vertical line.
		TLines H;
		TLines V;
		for (std::int32_t i = 0; i < n; ++i)
			H.add(HLine(40, 60, 10 + i));
		V.add(VLine(50, 0, 100));
		TCenterDots dots;
		dots.HorizonNeighbor(H, V);
		ASSERT_EQ(dots.GetHorizonGroups().GetCount(), 1);
		const TLine rep = dots.GetHorizonGroups().GetLine(0);
		EXPECT_EQ(rep.StartPoint, Point(40, 10 + n / 2));
		EXPECT_EQ(rep.Count, n);
		// The representative stays available although the lines gathered into its group are marked
		// as taken.
		EXPECT_TRUE(rep.Available);

		// The mirror: n vertical lines on columns 10.. gathered by one horizontal line.
		TLines H2;
		TLines V2;
		H2.add(HLine(0, 100, 50));
		for (std::int32_t i = 0; i < n; ++i)
			V2.add(VLine(10 + i, 40, 60));
		dots.VerticalNeighbor(H2, V2);
		ASSERT_EQ(dots.GetVerticalGroups().GetCount(), 1);
		EXPECT_EQ(dots.GetVerticalGroups().GetLine(0).StartPoint, Point(10 + n / 2, 40));
		EXPECT_EQ(dots.GetVerticalGroups().GetLine(0).Count, n);
	}
}

TEST(CenterDots, ALineJoinsOnlyTheFirstGroupThatCrossesIt)
{
	TLines H;
	for (std::int32_t y = 10; y <= 13; ++y)
		H.add(HLine(0, 30, y));
	TLines V;
	V.add(VLine(5, 0, 12));  // rows 10 and 11
	V.add(VLine(20, 0, 30)); // rows 10 to 13, of which 12 and 13 are still free
	V.add(VLine(25, 5, 20)); // only taken rows
	TCenterDots dots;
	dots.HorizonNeighbor(H, V);

	const TLines& groups = dots.GetHorizonGroups();
	ASSERT_EQ(groups.GetCount(), 2);
	// The first group holds rows 10 and 11 and the second rows 12 and 13. Index 2 / 2 = 1 picks
	// the later row of each.
	EXPECT_EQ(groups.GetLine(0).StartPoint.Y, 11);
	EXPECT_EQ(groups.GetLine(0).Count, 2);
	EXPECT_EQ(groups.GetLine(1).StartPoint.Y, 13);
	EXPECT_EQ(groups.GetLine(1).Count, 2);
	for (std::int32_t i = 0; i < H.GetCount(); ++i)
		EXPECT_FALSE(H.GetLine(i).Available) << i;
	// The gathering lines keep their flags, because VerticalNeighbor still has to cluster them in
	// their turn.
	for (std::int32_t i = 0; i < V.GetCount(); ++i)
		EXPECT_TRUE(V.GetLine(i).Available) << i;
}

TEST(CenterDots, GroupsSortByTheirSize)
{
	TLines H;
	H.add(HLine(0, 10, 1)); // taken by the first vertical line alone
	for (std::int32_t y = 20; y < 25; ++y)
		H.add(HLine(0, 10, y));
	for (std::int32_t y = 40; y < 43; ++y)
		H.add(HLine(0, 10, y));
	TLines V;
	// The ends lie one row outside the rows to be gathered, because a line that ends on a row does
	// not cross it.
	V.add(VLine(3, 0, 2));
	V.add(VLine(3, 19, 25));
	V.add(VLine(3, 39, 43));
	TCenterDots dots;
	dots.HorizonNeighbor(H, V);
	const TLines& groups = dots.GetHorizonGroups();
	ASSERT_EQ(groups.GetCount(), 3);
	// The groups are found with sizes 1, 5 and 3 and must come out as 5, 3 and 1. The middle of
	// rows 20 to 24 is 22, and that of rows 40 to 42 is 41.
	EXPECT_EQ(groups.GetLine(0).Count, 5);
	EXPECT_EQ(groups.GetLine(0).StartPoint.Y, 22);
	EXPECT_EQ(groups.GetLine(1).Count, 3);
	EXPECT_EQ(groups.GetLine(1).StartPoint.Y, 41);
	EXPECT_EQ(groups.GetLine(2).Count, 1);
	EXPECT_EQ(groups.GetLine(2).StartPoint.Y, 1);
}

TEST(CenterDots, ALoneFinderGivesOneDot)
{
	// Seven horizontal lines on rows 10 to 16 and seven vertical lines on columns 12 to 18.
	TLines H;
	TLines V;
	for (std::int32_t i = 0; i < 7; ++i) {
		// Rows 10 to 16 lie strictly inside 3 to 23 and columns 12 to 18 strictly inside 5 to 25,
		// so every pair crosses. The first line of each direction therefore gathers all seven of
		// the other, and the rest find nothing free.
		H.add(HLine(5, 25, 10 + i));
		V.add(VLine(12 + i, 3, 23));
	}
	TCenterDots dots;
	dots.Collect(H, V);
	ASSERT_EQ(dots.GetCount(), 1);
	// The weight adds the sizes of the two groups, 7 + 7. The middle index 3 gives column 12 + 3 =
	// 15 and row 10 + 3 = 13.
	EXPECT_EQ(dots.GetDot(0).Weight, 14);
	EXPECT_EQ(dots.GetDot(0).Center, Point(15, 13));
	// Every line went into a cluster.
	for (std::int32_t i = 0; i < 7; ++i) {
		EXPECT_FALSE(H.GetLine(i).Available);
		EXPECT_FALSE(V.GetLine(i).Available);
	}
}

TEST(CenterDots, CollectStartsAfresh)
{
	TLines H;
	TLines V;
	for (std::int32_t i = 0; i < 3; ++i) {
		H.add(HLine(0, 20, 8 + i));
		V.add(VLine(8 + i, 0, 20));
	}
	TCenterDots dots;
	// This dot, placed by hand, must be gone after Collect; otherwise the count would be 2.
	dots.Add(TCenterDot{50, Point(1, 1)});
	dots.Collect(H, V);
	EXPECT_EQ(dots.GetCount(), 1);
	// The lines taken by the first pass are not offered again.
	dots.Collect(H, V);
	// With no line free, the second pass must leave dots and groups empty instead of keeping those
	// of the first.
	EXPECT_EQ(dots.GetCount(), 0);
	EXPECT_EQ(dots.GetHorizonGroups().GetCount(), 0);
	EXPECT_EQ(dots.GetVerticalGroups().GetCount(), 0);
}

TEST(CenterDots, SortChoosesTheThreeHeaviestEarliestFirst)
{
	struct Case {
		std::vector<std::int32_t> weights;
		std::array<std::int32_t, 3> chosen; // indices of the dots in order
	};
	// In the first case 14 wins, then the two nines follow in list order, giving 1, 0, 2. In the
	// last, 8 and 7 lead and the earliest of the three twos comes third.
	const Case cases[] = {
		{{9, 14, 9}, {1, 0, 2}}, {{2, 2, 2, 2}, {0, 1, 2}},    {{3, 5, 4, 5, 3}, {1, 3, 2}},
		{{2, 3, 4}, {2, 1, 0}},  {{2, 7, 2, 2, 8}, {4, 1, 0}},
	};
	for (const Case& c : cases) {
		TCenterDots dots;
		// The X of each dot is its index, so the X of a chosen centre tells which dot it came
		// from.
		for (std::size_t i = 0; i < c.weights.size(); ++i)
			dots.Add(TCenterDot{c.weights[i], Point(static_cast<std::int32_t>(i), 100 + static_cast<std::int32_t>(i))});
		dots.Sort();
		for (std::int32_t k = 0; k < 3; ++k)
			EXPECT_EQ(dots.GetCenters(k).X, c.chosen[static_cast<std::size_t>(k)])
				<< "case " << c.weights.size() << " k " << k;
	}
}

TEST(CenterDots, SortWithoutThreeChoicesKeepsTheCentres)
{
	TCenterDots dots;
	for (std::int32_t w : {9, 14, 9})
		dots.Add(TCenterDot{w, Point(w, w)});
	dots.Sort();
	const TPoint before[] = {dots.GetCenters(0), dots.GetCenters(1), dots.GetCenters(2)};
	EXPECT_EQ(before[0], Point(14, 14));

	// Clear drops the dots but not the chosen centres. Two dots cannot fill three places, so Sort
	// must leave all three centres alone, not replace just the first two.
	dots.Clear();
	dots.Add(TCenterDot{20, Point(1, 2)});
	dots.Add(TCenterDot{30, Point(3, 4)});
	dots.Sort();
	EXPECT_EQ(dots.GetCount(), 2);
	for (std::int32_t k = 0; k < 3; ++k)
		EXPECT_EQ(dots.GetCenters(k), before[k]);

	// Dots that weigh nothing are never chosen.
	dots.Clear();
	dots.Add(TCenterDot{5, Point(1, 2)});
	dots.Add(TCenterDot{0, Point(3, 4)});
	dots.Add(TCenterDot{0, Point(5, 6)});
	dots.Sort();
	for (std::int32_t k = 0; k < 3; ++k)
		EXPECT_EQ(dots.GetCenters(k), before[k]);

	// An index outside 0 to 2 gives the origin.
	EXPECT_EQ(dots.GetCenters(3), Point(0, 0));
	EXPECT_EQ(dots.GetCenters(-1), Point(0, 0));
}

TEST(CenterDots, LineLengthIsTheTruncatedDistance)
{
	constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
	constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
	struct Case {
		TPoint a, b;
		std::int32_t length;
	};
	// Between (0, 0) and (2, 3) the root of 13 is about 3.6 and is cut to 3. From Min to Max even
	// the difference of the coordinates passes 32 bits, and the length is held at Max.
	const Case cases[] = {
		{Point(0, 0), Point(3, 4), 5},
		{Point(3, 4), Point(0, 0), 5},
		{Point(0, 0), Point(1, 1), 1},
		{Point(7, 7), Point(7, 7), 0},
		{Point(-2, -3), Point(1, 1), 5},
		{Point(0, 0), Point(2, 3), 3},
		{Point(0, 0), Point(46340, 0), 46340},
		{Point(0, 0), Point(40000, 40000), 56568}, // the sum of squares passes 2^31
		{Point(Min, 0), Point(Max, 0), Max},
		{Point(Min, Min), Point(Max, Max), Max},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TCenterDots::LineLength(c.a, c.b), c.length)
			<< "(" << c.a.X << ", " << c.a.Y << ") (" << c.b.X << ", " << c.b.Y << ")";
}

TEST(CenterDots, SqrootIsTheLargestRootNotAbove)
{
	constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
	// 46340 squared is 2147395600, the largest square that fits in 32 signed bits, so Max still
	// has the root 46340. A negative number gives 0.
	const std::pair<std::int32_t, std::int32_t> cases[] = {
		{0, 0},
		{1, 1},
		{2, 1},
		{3, 1},
		{4, 2},
		{24, 4},
		{25, 5},
		{26, 5},
		{2147395599, 46339},
		{2147395600, 46340},
		{Max, 46340},
		{-5, 0},
	};
	for (const auto& [n, r] : cases)
		EXPECT_EQ(TCenterDots::sqroot(n), r) << n;
	// Around every square up to a few thousand.
	for (std::int32_t r = 1; r < 3000; ++r) {
		// A square and the number just below it fix where the root steps up: 25 gives 5 and 24
		// gives 4.
		ASSERT_EQ(TCenterDots::sqroot(r * r), r);
		ASSERT_EQ(TCenterDots::sqroot(r * r - 1), r - 1);
	}
}

// The clustering rules written out plainly, over the whole lists, to hold the finder's version to.
struct PlainClustering {
	std::vector<TLine> hGroups, vGroups;
	std::vector<TCenterDot> dots;

	// Takes every free line that crosses the given one, in list order, and adds at most one group.
	// It clears the flags in the caller's vector, which is how the first gathering line wins and
	// later calls pass over taken lines.
	static void Gather(const TLine& by, std::vector<TLine>& lines, bool horizontal, std::vector<TLine>& groups)
	{
		std::vector<TLine> group;
		for (TLine& line : lines) {
			// isCross expects the horizontal line first, so the arguments swap with the direction.
			const bool cross = horizontal ? TCenterDots::isCross(line, by) : TCenterDots::isCross(by, line);
			if (line.Available && cross) {
				// The copy is made before the flag is cleared, so the group's representative
				// remains available.
				group.push_back(line);
				line.Available = false;
			}
		}
		// A line that gathers nothing makes no group, and the middle index is never taken of an
		// empty one.
		if (!group.empty()) {
			TLine rep = group[group.size() / 2];
			rep.Count = static_cast<std::int32_t>(group.size());
			groups.push_back(rep);
		}
	}

	// Fills the groups and dots and leaves the taken flags in H and V for the caller to compare. A
	// line that has already been taken still gathers lines of the other direction, as its own flag
	// is not looked at.
	void Run(std::vector<TLine>& H, std::vector<TLine>& V)
	{
		auto bigger = [](const TLine& a, const TLine& b) { return a.Count > b.Count; };
		for (const TLine& v : V)
			Gather(v, H, true, hGroups);
		// The sort must be stable: groups of equal size keep the order in which they were found,
		// and the order of the dots follows from it.
		std::stable_sort(hGroups.begin(), hGroups.end(), bigger);
		for (const TLine& h : H)
			Gather(h, V, false, vGroups);
		std::stable_sort(vGroups.begin(), vGroups.end(), bigger);
		// One group may cross several of the other direction and then gives a dot with each. The
		// dots stay in the order of the groups and are not sorted by weight.
		for (const TLine& h : hGroups)
			for (const TLine& v : vGroups)
				if (TCenterDots::isCross(h, v))
					dots.push_back(TCenterDot{h.Count + v.Count, Point(v.StartPoint.X, h.StartPoint.Y)});
	}
};

bool Same(const TLine& a, const TLine& b)
{
	return a.Available == b.Available && a.Count == b.Count && a.StartPoint == b.StartPoint && a.EndPoint == b.EndPoint;
}

TEST(CenterDots, ClusteringMatchesThePlainRulesInAnyLineOrder)
{
	// A fixed seed repeats the same rounds in the same build, so the traced round number is enough
	// to find a failing case again.
	std::mt19937 random(12345);
	auto pick = [&random](std::int32_t lo, std::int32_t hi) {
		return std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
	};
	for (int round = 0; round < 200; ++round) {
		SCOPED_TRACE(round);
		std::vector<TLine> H;
		std::vector<TLine> V;
		// Either list may be empty, which must give no groups and no dots.
		const int nh = pick(0, 60);
		const int nv = pick(0, 60);
		for (int i = 0; i < nh; ++i) {
			const std::int32_t x0 = pick(0, 40);
			// The small range of coordinates makes crossings, touching ends and shared rows
			// common. A line of length 1 has no column strictly between its ends, so nothing can
			// cross it.
			H.push_back(HLine(x0, x0 + pick(1, 20), pick(0, 40)));
		}
		for (int i = 0; i < nv; ++i) {
			const std::int32_t y0 = pick(0, 40);
			V.push_back(VLine(pick(0, 40), y0, y0 + pick(1, 20)));
		}
		// Half the rounds in scan order (by row, by column), the rest as drawn.
		if (round % 2 == 0) {
			// Only the rows are put in order. Lines that share a row keep the order in which they
			// were drawn, so their starts may still go backwards.
			std::stable_sort(H.begin(), H.end(),
							 [](const TLine& a, const TLine& b) { return a.StartPoint.Y < b.StartPoint.Y; });
			std::stable_sort(V.begin(), V.end(),
							 [](const TLine& a, const TLine& b) { return a.StartPoint.X < b.StartPoint.X; });
		}
		// The lists are copied before the plain version runs, because Run clears flags in H and V
		// and the finder would otherwise start with lines already taken.
		TLines hl;
		TLines vl;
		for (const TLine& l : H)
			hl.add(l);
		for (const TLine& l : V)
			vl.add(l);

		PlainClustering plain;
		plain.Run(H, V);
		TCenterDots dots;
		dots.Collect(hl, vl);

		// The counts are asserted first, so that the loops index both sides within their bounds.
		ASSERT_EQ(dots.GetHorizonGroups().GetCount(), static_cast<std::int32_t>(plain.hGroups.size()));
		for (std::int32_t i = 0; i < dots.GetHorizonGroups().GetCount(); ++i)
			ASSERT_TRUE(Same(dots.GetHorizonGroups().GetLine(i), plain.hGroups[static_cast<std::size_t>(i)])) << i;
		ASSERT_EQ(dots.GetVerticalGroups().GetCount(), static_cast<std::int32_t>(plain.vGroups.size()));
		for (std::int32_t i = 0; i < dots.GetVerticalGroups().GetCount(); ++i)
			ASSERT_TRUE(Same(dots.GetVerticalGroups().GetLine(i), plain.vGroups[static_cast<std::size_t>(i)])) << i;
		ASSERT_EQ(dots.GetCount(), static_cast<std::int32_t>(plain.dots.size()));
		for (std::int32_t i = 0; i < dots.GetCount(); ++i) {
			ASSERT_EQ(dots.GetDot(i).Weight, plain.dots[static_cast<std::size_t>(i)].Weight) << i;
			ASSERT_EQ(dots.GetDot(i).Center, plain.dots[static_cast<std::size_t>(i)].Center) << i;
		}
		// H and V now carry the flags left by Run, so this shows that both versions took the same
		// lines, including any whose group has another line as its representative.
		for (std::int32_t i = 0; i < hl.GetCount(); ++i)
			ASSERT_EQ(hl.GetLine(i).Available, H[static_cast<std::size_t>(i)].Available) << i;
		for (std::int32_t i = 0; i < vl.GetCount(); ++i)
			ASSERT_EQ(vl.GetLine(i).Available, V[static_cast<std::size_t>(i)].Available) << i;
	}
}

} // namespace
} // namespace velane

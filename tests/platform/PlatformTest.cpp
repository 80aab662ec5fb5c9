/*
 * Pins down the behaviour of the platform layer's basic types: rounding and truncation, shared
 * arrays and planes, lists, component ownership, bitmaps and the component registry. Each test
 * builds its own objects and checks both ordinary use and the edges, such as an index one past the
 * end, a negative size or a value just outside the integer range. Sharing matters most to callers:
 * copies of an array or plane see each other's writes until one of them is resized.
 */
#include "platform/Bitmap.h"
#include "platform/Component.h"
#include "platform/DynArray.h"
#include "platform/Exceptions.h"
#include "platform/List.h"
#include "platform/Plane.h"
#include "platform/Registry.h"
#include "platform/Rounding.h"

#include <gtest/gtest.h>

#include <limits>

namespace velane {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
	struct Case {
		long double value;
		std::int32_t expected;
	};
	// A tie goes to the even integer, so 2.5 gives 2 and 3.5 gives 4. The cases a tiny step away
	// from a tie need long double to be wider than double; otherwise the literal collapses onto
	// the tie and the expected value changes.
	const Case cases[] = {{2.5L, 2},
						  {3.5L, 4},
						  {-1.5L, -2},
						  {-2.5L, -2},
						  {0.5L, 0},
						  {1.5L, 2},
						  {4.976L, 5},
						  {204.02L, 204},
						  {-0.4L, 0},
						  {2.5000000001L, 3},
						  {2147483647.0L, 2147483647},
						  {-2147483648.0L, -2147483647 - 1},
						  // Negative halves and values just off a half; the ends of the range.
						  {-0.5L, 0},
						  {-3.5L, -4},
						  {-0.0L, 0},
						  {-1e-4000L, 0},
						  {1e-4000L, 0},
						  {0.5L + 1e-18L, 1},
						  {0.5L - 1e-18L, 0},
						  {-2.5L - 1e-18L, -3},
						  {-2.5L + 1e-18L, -2},
						  {2147483647.4L, 2147483647},
						  {-2147483648.5L, -2147483647 - 1},
						  {-2147483648.4L, -2147483647 - 1},
						  // One step of an extended real from an integer or a half, where the nearest
						  // double is the integer or the half itself.
						  {3.0L - 0x1p-62L, 3},
						  {-3.0L + 0x1p-62L, -3},
						  {-3.0L - 0x1p-61L, -3},
						  {0.5L - 0x1p-65L, 0},
						  {-0.5L - 0x1p-64L, -1},
						  {2.5L - 0x1p-62L, 2},
						  {-2.5L + 0x1p-62L, -2},
						  {1073741824.5L - 0x1p-33L, 1073741824},
						  {-1073741823.5L - 0x1p-34L, -1073741824},
						  {2147483647.0L - 0x1p-32L, 2147483647}};
	// The message prints a double, so a failure for 3 - 2^-62 shows as plain 3.
	for (const auto& c : cases)
		EXPECT_EQ(Round(c.value), c.expected) << static_cast<double>(c.value);
}

TEST(Rounding, UnroundableValuesRaiseTheMathError)
{
	const long double bad[] = {std::numeric_limits<long double>::quiet_NaN(),
							   std::numeric_limits<long double>::infinity(),
							   -std::numeric_limits<long double>::infinity(),
							   2147483648.0L,
							   -2147483649.0L,
							   1e30L};
	for (long double v : bad) {
		EXPECT_THROW(Round(v), EMathError);
		EXPECT_THROW(Trunc(v), EMathError);
	}
	// Truncation drops the fraction toward zero, where Round would give -3. Hence 2147483647.5
	// below is out of range for Round alone: its tie goes up to the even 2147483648.
	EXPECT_EQ(Trunc(-2.9L), -2);
	// Rounding leaves the range where truncating stays in it.
	for (long double v : {2147483647.5L, 2147483647.6L, -2147483648.6L, -2147483648.5L - 1e-9L})
		EXPECT_THROW(Round(v), EMathError) << static_cast<double>(v);
}

TEST(DynArray, AssignmentSharesStorageAndSetLengthDetaches)
{
	TIntegers a(3);
	a[0] = 7;
	TIntegers b = a;
	b[1] = 9;
	EXPECT_EQ(a[1], 9) << "a copy shares its storage";
	EXPECT_TRUE(a.SharesWith(b));

	// Growing from 3 to 5 copies the three values, zeroes the new ones and leaves a with the old
	// storage, still of length 3. Index 3 is therefore the first one a refuses.
	b.SetLength(5);
	b[0] = 1;
	EXPECT_EQ(a[0], 7) << "a resized array has storage of its own";
	EXPECT_EQ(b[1], 9) << "resizing keeps the values that fit";
	EXPECT_EQ(b[4], 0);
	EXPECT_THROW(a.At(3), EListError);
	EXPECT_THROW(a.SetLength(-1), EListError);
}

TEST(Plane, IndexedColumnThenRowAndStoredRowByRow)
{
	TPlane<std::int32_t> p(3, 2);
	// Column 2, row 1 of a plane 3 wide lies at 1 * 3 + 2 = 5 in the stored data.
	p[2][1] = 5;
	EXPECT_EQ(p.At(2, 1), 5);
	EXPECT_EQ(p.Row(1)[2], 5);
	EXPECT_EQ(p.data()[1 * 3 + 2], 5);

	TPlane<std::int32_t> shared = p;
	// Even an unchanged size gives p fresh, zeroed storage, so the plane shared with it is not
	// wiped.
	p.SetSize(3, 2);
	EXPECT_EQ(shared[2][1], 5) << "a plane handed out keeps its values";
	EXPECT_EQ(p[2][1], 0);
	EXPECT_TRUE(TPlane<bool>(0, 5).Empty());
}

// A positive result puts a after b, which makes the larger value come first.
int CompareDesc(const int& a, const int& b)
{
	return a < b ? 1 : a > b ? -1 : 0;
}

struct Pair {
	int key;
	int tag;
};
// Subtraction is enough for these small keys; keys far apart with opposite signs would overflow
// int.
int CompareKey(const Pair& a, const Pair& b)
{
	return b.key - a.key;
}

TEST(List, AddGetSortAndBounds)
{
	TList<int> list;
	for (int v : {5, 2, 9})
		list.Add(v);
	list.Sort(CompareDesc);
	EXPECT_EQ(list.Get(0), 9);
	EXPECT_EQ(list.Get(2), 2);
	EXPECT_THROW(list.Get(3), EListError);
	EXPECT_THROW(list.Get(-1), EListError);
	list.Clear();
	EXPECT_EQ(list.Count(), 0);

	TList<Pair> pairs;
	// The tags record the order of adding, so they reveal whether the sort is stable: keys 1, 2,
	// 1, 2 must come out as tags 1, 3, 0, 2.
	for (Pair p : {Pair{1, 0}, Pair{2, 1}, Pair{1, 2}, Pair{2, 3}})
		pairs.Add(p);
	pairs.Sort(CompareKey);
	EXPECT_EQ(pairs[0].tag, 1);
	EXPECT_EQ(pairs[1].tag, 3) << "equal keys keep their order";
	EXPECT_EQ(pairs[2].tag, 0);
	EXPECT_EQ(pairs[3].tag, 2);
}

struct Probe : TComponent {
	explicit Probe(TComponent* owner, int* deaths) : TComponent(owner), Deaths(deaths) {}
	~Probe() override { ++*Deaths; }
	// Points at the test's counter, which must outlive the probe because the destructor writes
	// through it.
	int* Deaths;
};

TEST(Component, OwnedComponentsAreFreedWithTheirOwner)
{
	int deaths = 0;
	{
		TComponent form;
		// CreateOwned supplies the owner itself, so just the remaining constructor argument is
		// passed.
		Probe& a = form.CreateOwned<Probe>(&deaths);
		form.CreateOwned<Probe>(&deaths);
		EXPECT_EQ(a.GetOwner(), &form);
		EXPECT_EQ(form.GetComponentCount(), 2);
		EXPECT_EQ(form.GetComponent(0), &a);
		EXPECT_THROW(form.GetComponent(2), EListError);
	}
	EXPECT_EQ(deaths, 2);
}

TEST(Bitmap, ColourLayoutAndBounds)
{
	TBitmap bmp(2, 2);
	EXPECT_EQ(bmp.GetPixel(1, 1), 0xFFFFFFu & 0xFFFFFF);
	bmp.SetPixel(1, 0, RGB(1, 2, 3));
	// Red sits in the lowest byte, so RGB(1, 2, 3) reads as 0x030201.
	EXPECT_EQ(bmp.GetPixel(1, 0), 0x030201u);
	// Coordinates outside the bitmap raise no error, and reading there gives 0 rather than the
	// white of a new bitmap.
	bmp.SetPixel(5, 5, 0);
	EXPECT_EQ(bmp.GetPixel(5, 5), 0u);
	bmp.SetSize(-1, 3);
	EXPECT_EQ(bmp.GetWidth(), 0);
}

struct Widget : TComponent {
	using TComponent::TComponent;
};

TEST(Registry, RegisteredClassesCanBeFoundAndCreated)
{
	RegisterComponents("Tests", {ComponentClass<Widget>("TWidget")});
	auto found = FindRegisteredComponent("TWidget");
	// Stops the test here if the lookup came back empty, since the optional is dereferenced next.
	ASSERT_TRUE(found.has_value());
	EXPECT_EQ(found->Page, "Tests");
	TComponent owner;
	auto made = found->Class.Create(&owner);
	EXPECT_EQ(made->GetOwner(), &owner);
	EXPECT_FALSE(FindRegisteredComponent("TNothing").has_value());
}

} // namespace
} // namespace velane

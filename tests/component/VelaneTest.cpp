/*
 * Runs single components on bitmaps and planes built in memory, without any fixture image. Input
 * goes in through LoadBitmap or LoadColourPlane, and the outcome is read back from the return
 * value, the events, the error status and the text. The remaining tests cover the stored settings,
 * the registration and the ownership by a form.
 */
#include "component/Velane.h"
#include "core/VelanerH.h"
#include "package/Velane3Pak.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace velane {
namespace {

TEST(Velane, NewComponentDefaults)
{
	TVelane v;
	EXPECT_EQ(v.GetWarp(), 1);
	EXPECT_EQ(v.GetResolver(), 7);
	EXPECT_EQ(v.GetForceVersion(), 0);
	EXPECT_EQ(v.DecodedText(), "");
	EXPECT_EQ(v.ReleaseText(), "2010.9");
	EXPECT_EQ(v.GetInformation(), "Velane Ver 3.0");
	EXPECT_EQ(v.GetNeedDotSize(), 0);
}

TEST(Velane, SettersClampSilently)
{
	struct Case {
		void (TVelane::*set)(std::int32_t);
		std::int32_t (TVelane::*get)() const;
		std::int32_t in, stored;
	};
	// Each property gets a value below its range, one above it and one inside: warp holds 1 to 6,
	// resolver -128 to 128 and forced version 0 to 40.
	const Case cases[] = {
		{&TVelane::SetWarp, &TVelane::GetWarp, 0, 1},
		{&TVelane::SetWarp, &TVelane::GetWarp, 9, 6},
		{&TVelane::SetWarp, &TVelane::GetWarp, 4, 4},
		{&TVelane::SetResolver, &TVelane::GetResolver, -200, -128},
		{&TVelane::SetResolver, &TVelane::GetResolver, 500, 128},
		{&TVelane::SetResolver, &TVelane::GetResolver, -5, -5},
		{&TVelane::SetForceVersion, &TVelane::GetForceVersion, -3, 0},
		{&TVelane::SetForceVersion, &TVelane::GetForceVersion, 41, 40},
		{&TVelane::SetForceVersion, &TVelane::GetForceVersion, 22, 22},
	};
	for (const auto& c : cases) {
		// A fresh component for each row keeps a value stored by the row before from passing as
		// this one's.
		TVelane v;
		(v.*c.set)(c.in);
		EXPECT_EQ((v.*c.get)(), c.stored) << c.in;
	}
	TVelane v;
	v.SetResolver(-200);
	EXPECT_EQ(v.GetFrontImage().Resolver, -128) << "the resolver reaches the binariser";
}

// Bitmaps without a symbol, including sizes outside the binariser's domain,
// all end with the event and message of code 1.
TEST(Velane, ImagesWithoutASymbolFailWithCode1)
{
	struct Case {
		std::int32_t w, h;
		TColor fill;
	};
	const Case cases[] = {
		{0, 0, 0},  {0, 7, 0}, {1, 1, 0}, {1, 50, 0}, {50, 0, 0}, {3, 1, 0}, {100, 100, RGB(255, 255, 255)},
		{64, 48, 0}};
	for (const auto& c : cases) {
		TVelane v;
		int errors = 0, decoded = 0;
		TObject* sender = nullptr;
		v.OnError = [&](TObject* s) {
			++errors;
			sender = s;
		};
		v.OnDecoded = [&](TObject*) { ++decoded; };
		TBitmap bmp(c.w, c.h);
		// With a width or height of 0 the loops set no pixel, so an empty bitmap goes in
		// untouched.
		for (std::int32_t y = 0; y < c.h; ++y)
			for (std::int32_t x = 0; x < c.w; ++x)
				bmp.SetPixel(x, y, c.fill);
		EXPECT_FALSE(v.LoadBitmap(bmp)) << c.w << "x" << c.h;
		EXPECT_EQ(errors, 1);
		EXPECT_EQ(decoded, 0);
		EXPECT_EQ(sender, &v) << "the component is the sender";
		EXPECT_EQ(v.GetErrorStatus(), ErrorTextOf(1));
		EXPECT_EQ(v.DecodedText(), "");
	}
}

// With no handlers set, a failing load must still return false and store its message.
TEST(Velane, WorksWithoutHandlers)
{
	TVelane v;
	EXPECT_FALSE(v.LoadBitmap(TBitmap(20, 20)));
	EXPECT_EQ(v.GetErrorStatus(), ErrorTextOf(1));
}

TEST(Velane, ColourPlaneSmallerThanItsSizeIsRefused)
{
	TVelane v;
	TPlaneInteger colours(10, 10);
	EXPECT_FALSE(v.LoadColourPlane(colours, 20, 20));
	EXPECT_EQ(v.GetErrorStatus(), ErrorTextOf(1));
}

TEST(Velane3Pak, RegistersTheComponentOnToolBox)
{
	Register();
	auto entry = FindRegisteredComponent("TVelane");
	ASSERT_TRUE(entry.has_value());
	EXPECT_EQ(entry->Page, "ToolBox");
	TComponent form;
	// Made after the form and so destroyed before it, the component never outlives its owner.
	auto made = entry->Class.Create(&form);
	EXPECT_NE(dynamic_cast<TVelane*>(made.get()), nullptr);
}

TEST(Velane, OwnedByAForm)
{
	TComponent form;
	TVelane& v = form.CreateOwned<TVelane>();
	EXPECT_EQ(v.GetOwner(), &form);
	EXPECT_EQ(form.GetComponentCount(), 1);
}

} // namespace
} // namespace velane

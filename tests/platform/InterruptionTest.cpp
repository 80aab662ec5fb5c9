// The limits of one decode: what a scope allows, how nested scopes share it, and
// that the loops' checks end a decode whose time is up.
#include "platform/Interruption.h"

#include "component/Velane.h"
#include "platform/List.h"
#include "support/Manifest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace velane {
namespace {

using TClock = TInterruption::TClock;

TEST(Interruption, ChargesWithinTheLimitAndRefusesBeyondIt)
{
	TInterruption scope(std::nullopt, 1000);
	{
		const TCharge a(600, "the first plane");
		EXPECT_EQ(scope.Held(), 600);
		try {
			const TCharge b(401, "the second plane");
			FAIL() << "no limit reached";
		} catch (const ELimitReached& e) {
			EXPECT_EQ(e.Kind, ELimitReached::TKind::Memory);
			const std::string message = e.what();
			EXPECT_NE(message.find("memory limit reached: the second plane needs"), std::string::npos) << message;
		}
		// A refused charge counts nothing; what is left still fits.
		EXPECT_EQ(scope.Held(), 600);
		const TCharge c(400, "the rest");
		EXPECT_EQ(scope.Held(), 1000);
	}
	EXPECT_EQ(scope.Held(), 0);
	EXPECT_EQ(scope.PeakHeld(), 1000);
}

TEST(Interruption, AChargeGrowsToItsLargestNeedAndMovesWithItsOwner)
{
	TInterruption scope(std::nullopt, 0);
	TCharge planes;
	planes.AtLeast(300, "planes");
	planes.AtLeast(200, "planes");
	EXPECT_EQ(scope.Held(), 300);
	planes.AtLeast(500, "planes");
	EXPECT_EQ(scope.Held(), 500);
	TCharge moved = std::move(planes);
	planes.Reset();
	EXPECT_EQ(scope.Held(), 500);
	moved.Reset();
	EXPECT_EQ(scope.Held(), 0);
}

TEST(Interruption, ANestedScopeHasWhatTheEnclosingOneLeft)
{
	TInterruption outer(std::nullopt, 1 << 20);
	const TCharge image(900 * 1024, "the decoded image");
	{
		// Asked for more than is left: given what is left, and the message names the host's limit.
		TInterruption inner(std::nullopt, 1 << 30);
		EXPECT_EQ(inner.Limit(), (1 << 20) - 900 * 1024);
		try {
			inner.Charge(200 * 1024, "the colour plane");
			FAIL() << "no limit reached";
		} catch (const ELimitReached& e) {
			EXPECT_NE(std::string(e.what()).find("of the limit of 1.0 MiB left"), std::string::npos) << e.what();
		}
		EXPECT_EQ(TInterruption::Current(), &inner);
	}
	EXPECT_EQ(TInterruption::Current(), &outer);
}

TEST(Interruption, ThePollsOfALoopEndItOnceTheDeadlineHasPassed)
{
	TInterruption scope(TClock::now() - std::chrono::milliseconds(1), 0);
	std::int32_t polls = 0;
	try {
		for (; polls < 1000; ++polls)
			InterruptionPoint("clustering");
		FAIL() << "the loop ran to its end";
	} catch (const ELimitReached& e) {
		EXPECT_EQ(e.Kind, ELimitReached::TKind::Time);
		EXPECT_EQ(e.Stage, "clustering");
		EXPECT_STREQ(e.what(), "time limit reached");
	}
	// The clock is read every 64 polls, not on every one.
	EXPECT_LT(polls, 64);
	EXPECT_THROW(scope.CheckTime(), ELimitReached);
}

TEST(Interruption, AnInnerDeadlineNeverOutlastsTheOuterOne)
{
	TInterruption outer(TClock::now() - std::chrono::milliseconds(1), 0);
	TInterruption inner(TClock::now() + std::chrono::hours(1), 0);
	EXPECT_TRUE(inner.TimePassed());
}

TEST(Interruption, WithoutAScopeNothingIsCheckedOrCharged)
{
	ASSERT_EQ(TInterruption::Current(), nullptr);
	EXPECT_NO_THROW(InterruptionPoint("finder scan"));
	EXPECT_NO_THROW(ChargeGrowth(0, std::size_t{1} << 40, "the candidate lists"));
	TCharge charge(std::int64_t{1} << 40, "a plane");
	charge.Reset();
}

TEST(Interruption, AScopeHoldsForItsOwnThreadOnly)
{
	TInterruption scope(TClock::now() - std::chrono::milliseconds(1), 1);
	bool clear = false;
	std::thread other([&clear] {
		clear = TInterruption::Current() == nullptr;
		for (std::int32_t i = 0; i < 1000; ++i)
			InterruptionPoint("clustering");
		ChargeGrowth(0, 1 << 20, "the candidate lists");
	});
	other.join();
	EXPECT_TRUE(clear);
	EXPECT_THROW(scope.CheckTime(), ELimitReached);
}

TEST(Interruption, ListsAreChargedWhenTheyGrow)
{
	TInterruption scope(std::nullopt, 64 * sizeof(std::int64_t));
	TList<std::int64_t> list;
	for (std::int32_t i = 0; i < 64; ++i)
		list.Add(i);
	EXPECT_EQ(scope.Held(), static_cast<std::int64_t>(64 * sizeof(std::int64_t)));
	// Cleared, the list keeps its room: filling it again costs nothing.
	list.Clear();
	for (std::int32_t i = 0; i < 64; ++i)
		list.Add(i);
	EXPECT_THROW(list.Add(64), ELimitReached);
	EXPECT_EQ(list.Count(), 64);
}

// The component's own handlers turn any exception into a failed decode (or, in the corner
// search, into code 4); a limit goes through them to the host that set it, with no event.
TEST(Interruption, TheComponentLetsALimitThrough)
{
	const TBitmap image = test::LoadFixtureBitmap("images/upright_v05_L_7px.png");
	TVelane velane;
	std::int32_t events = 0;
	velane.OnDecoded = [&](TObject*) { ++events; };
	velane.OnError = [&](TObject*) { ++events; };
	{
		TInterruption scope(TClock::now() - std::chrono::milliseconds(1), 0);
		EXPECT_THROW(velane.LoadBitmap(image), ELimitReached);
	}
	EXPECT_EQ(events, 0);
	EXPECT_TRUE(velane.LoadBitmap(image));
	EXPECT_EQ(events, 1);
}

} // namespace
} // namespace velane

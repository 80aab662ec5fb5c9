/*
 * Checks how a decoding attempt is described and classified. The first test sets fields on a
 * default attempt and compares the text ToString makes of it; the second asks Mirrored and
 * Inverted about attempts from different sources.
 */
#include "reader/Attempt.h"

#include <gtest/gtest.h>

namespace velane::reader {
namespace {

// The text of ReadResult::attempt, which hosts and the tool's --verbose show, from its value.
TEST(Attempt, TextNamesTheImageThenTheSettings)
{
	// Starts from the defaults and sets the source before running change, so a case spells out
	// just the fields that should show in its text.
	auto with = [](TSource source, auto change) {
		TAttempt a;
		a.source = source;
		change(a);
		return a;
	};
	const auto none = [](TAttempt&) {};
	// The source comes first, with its factor or version attached, as in downscaled/2 or redrawn
	// v4. Caller adds no word of its own, and an attempt with nothing set reads component instead
	// of being empty.
	const struct {
		TAttempt attempt;
		const char* text;
	} cases[] = {
		{TAttempt{}, "component"},
		{with(TSource::Caller, [](TAttempt& a) { a.warp = 3; }), "warp=3"},
		{with(TSource::Caller, [](TAttempt& a) { a.resolver = -18; }), "resolver=-18"},
		{with(TSource::Caller,
			  [](TAttempt& a) {
				  a.adaptive = true;
				  a.forceVersion = 25;
			  }),
		 "adaptive forceVersion=25"},
		{with(TSource::Framed, none), "framed"},
		{with(TSource::Inverted, [](TAttempt& a) { a.adaptive = true; }), "inverted adaptive"},
		{with(TSource::Downscaled,
			  [](TAttempt& a) {
				  a.factor = 2;
				  a.adaptive = true;
				  a.warp = 4;
			  }),
		 "downscaled/2 adaptive warp=4"},
		{with(TSource::Upscaled, [](TAttempt& a) { a.factor = 2; }), "upscaled*2"},
		{with(TSource::Redrawn,
			  [](TAttempt& a) {
				  a.version = 4;
				  a.forceVersion = 4;
			  }),
		 "redrawn v4 forceVersion=4"},
		{with(TSource::Sampled,
			  [](TAttempt& a) {
				  a.version = 2;
				  a.transposed = true;
				  a.how = "full-correction=1";
			  }),
		 "sampled v2 transposed full-correction=1"},
		// The component's own attempt corrected at full strength names only what that took.
		{with(TSource::Caller, [](TAttempt& a) { a.how = "format-copy-2"; }), "format-copy-2"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ToString(c.attempt), c.text);
}

TEST(Attempt, MirroredAndInvertedReadings)
{
	TAttempt sampled;
	sampled.source = TSource::Sampled;
	EXPECT_FALSE(sampled.Mirrored());
	// For a sampled attempt the transposed flag decides whether it counts as mirrored; the
	// Mirrored source below counts without it.
	sampled.transposed = true;
	EXPECT_TRUE(sampled.Mirrored());
	TAttempt mirrored;
	mirrored.source = TSource::Mirrored;
	EXPECT_TRUE(mirrored.Mirrored());
	EXPECT_FALSE(mirrored.Inverted());
	TAttempt inverted;
	inverted.source = TSource::Inverted;
	EXPECT_TRUE(inverted.Inverted());
}

} // namespace
} // namespace velane::reader

// The debug picture: which attempt it draws, its caption, and the replay of a
// chosen attempt.
#include "cli/DebugImage.h"

#include "imageio/ImageFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace velane::cli {
namespace {

TBitmap Fixture(const std::string& name)
{
	return LoadImageFile(test::FixturePath("images/" + name));
}

// The attempts the search made, as "N: what -> code" lines.
std::vector<std::string> Tried(const TBitmap& bitmap)
{
	ReaderOptions options;
	options.recordAttempts = true;
	return ReadQRCode(bitmap, options).tried;
}

std::int32_t CodeOf(const std::string& line)
{
	return std::stoi(line.substr(line.rfind("-> ") + 3));
}

// Rows of the caption band hold black letters on white; the picture below has neither.
std::int32_t InkedRows(const TBitmap& picture)
{
	std::int32_t rows = 0;
	for (std::int32_t y = 0; y < picture.GetHeight(); ++y) {
		bool inked = false;
		for (std::int32_t x = 0; x < picture.GetWidth() && !inked; ++x)
			inked = (picture.GetPixel(x, y) & 0xFFFFFF) == RGB(0, 0, 0);
		rows += inked;
	}
	return rows;
}

TEST(DebugImage, DrawsTheAttemptThatReadTheSymbol)
{
	// Read by a later attempt, after the component's own failed.
	const TBitmap image = Fixture("gradient_3_v04_Q.png");
	const std::vector<std::string> tried = Tried(image);
	ASSERT_GT(tried.size(), 1u);
	ASSERT_NE(CodeOf(tried.front()), 0);
	ASSERT_EQ(CodeOf(tried.back()), 0);
	const TDebugPicture picture = DebugPictureOf(image, ReaderOptions{});
	EXPECT_EQ(picture.Problem, "");
	EXPECT_EQ(picture.Attempt, static_cast<std::int32_t>(tried.size()));
	EXPECT_EQ(picture.Attempts, static_cast<std::int32_t>(tried.size()));
	EXPECT_GT(InkedRows(picture.Picture), 0);
}

TEST(DebugImage, OnFailureDrawsTheAttemptThatGotFurthest)
{
	const TBitmap image = Fixture("none_noise.png");
	const std::vector<std::string> tried = Tried(image);
	const TDebugPicture picture = DebugPictureOf(image, ReaderOptions{});
	ASSERT_GE(picture.Attempt, 1);
	ASSERT_LE(picture.Attempt, static_cast<std::int32_t>(tried.size()));
	// The attempt the tool names in its failure line.
	const std::string& line = tried[static_cast<std::size_t>(picture.Attempt - 1)];
	const std::size_t from = line.find(": ") + 2;
	EXPECT_EQ(ReadQRCode(image, ReaderOptions{}).attempt, line.substr(from, line.rfind(" -> ") - from));
	// Progress by code: 1 no finder patterns, 2 and 3 no version, 4 no corners, 5 corners found.
	const auto rank = [](std::int32_t code) { return code; };
	const std::int32_t chosen = rank(CodeOf(tried[static_cast<std::size_t>(picture.Attempt - 1)]));
	for (std::size_t i = 0; i < tried.size(); ++i) {
		SCOPED_TRACE(tried[i]);
		if (static_cast<std::int32_t>(i) < picture.Attempt - 1)
			EXPECT_LT(rank(CodeOf(tried[i])), chosen);
		else
			EXPECT_LE(rank(CodeOf(tried[i])), chosen);
	}
}

TEST(DebugImage, AnAttemptAskedForIsReplayed)
{
	const TBitmap image = Fixture("gradient_3_v04_Q.png");
	const TDebugPicture first = DebugPictureOf(image, ReaderOptions{}, 1);
	const TDebugPicture last = DebugPictureOf(image, ReaderOptions{});
	EXPECT_EQ(first.Attempt, 1);
	EXPECT_EQ(first.Attempts, last.Attempts);
	// The component's own attempt on the caller's image is the one --fast makes.
	ReaderOptions once;
	once.tryHarder = false;
	const TDebugPicture fast = DebugPictureOf(image, once);
	EXPECT_EQ(fast.Attempts, 1);
	ASSERT_EQ(fast.Picture.GetWidth(), first.Picture.GetWidth());
	ASSERT_EQ(fast.Picture.GetHeight(), first.Picture.GetHeight());
	// Apart from the caption ("attempt 1 of 1" against "attempt 1 of 12", and the time).
	std::int32_t differing = 0;
	const std::int32_t band = first.Picture.GetHeight() - static_cast<std::int32_t>(image.GetHeight()) *
															  (first.Picture.GetWidth() / image.GetWidth());
	ASSERT_GT(band, 0);
	for (std::int32_t y = band; y < first.Picture.GetHeight(); ++y)
		for (std::int32_t x = 0; x < first.Picture.GetWidth(); ++x)
			differing += first.Picture.GetPixel(x, y) != fast.Picture.GetPixel(x, y);
	EXPECT_EQ(differing, 0);

	for (const std::int32_t beyond : {last.Attempts + 1, 1000}) {
		const TDebugPicture none = DebugPictureOf(image, ReaderOptions{}, beyond);
		EXPECT_EQ(none.Problem, "the search made " + std::to_string(last.Attempts) + " attempts");
		EXPECT_EQ(none.Picture.GetWidth(), 0);
	}
}

TEST(DebugImage, TheCaptionNamesAttemptErrorVersionAndTime)
{
	AttemptState state;
	state.number = 4;
	state.attempt = "resolver=-18 forceVersion=6";
	state.errorCode = 5;
	state.version = 6;
	state.milliseconds = 2.25;
	EXPECT_EQ(CaptionOf(state, 64, "the errors cannot be corrected"),
			  (std::vector<std::string>{"attempt 4 of 64: resolver=-18 forceVersion=6",
										"error 5: the errors cannot be corrected", "version estimate 6 | 2.2 ms"}));
	state.errorCode = 0;
	state.version = 0;
	EXPECT_EQ(CaptionOf(state, 4, "").at(1), "read");
	EXPECT_EQ(CaptionOf(state, 4, "").at(2), "no version estimate | 2.2 ms");
}

TEST(DebugImage, TheFormatFollowsTheName)
{
	for (const auto& [name, format] : std::vector<std::pair<std::string, std::string>>{{"out.png", "png"},
																					   {"OUT.PNG", "png"},
																					   {"a.b/out.jpg", "jpeg"},
																					   {"out.JPEG", "jpeg"},
																					   {"out.gif", ""},
																					   {"out", ""},
																					   {"dir.png/out", ""},
																					   {"out.jpg.txt", ""}}) {
		SCOPED_TRACE(name);
		EXPECT_EQ(DebugImageFormat(name), format);
	}
}

} // namespace
} // namespace velane::cli

// libtiff opened when needed: a library that is missing, or not libtiff, fails each
// TIFF file with the cause named, whether its pages are counted or one is read, and
// the process's own reads every page as before.
#include "imageio/ImageFile.h"

#if VELANE_HAVE_TIFF
#include "imageio/TiffFile.h"

#include "ImageSamples.h"

#include <gtest/gtest.h>

#include <string>

namespace velane::test {
namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b)
{
	if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
		return false;
	for (std::int32_t y = 0; y < a.GetHeight(); ++y)
		for (std::int32_t x = 0; x < a.GetWidth(); ++x)
			if (a.ScanLine(y)[x] != b.ScanLine(y)[x])
				return false;
	return true;
}

TEST(TiffFile, ALibraryThatCannotBeUsedFailsEachFileWithItsCause)
{
	const TBytes tiff = FormatFixture("two-pages.tiff");
	ASSERT_GT(tiff.size(), 100u);
	struct TCase {
		const char* Soname;
		std::string Cause;
	};
	const TCase cases[] = {
		{"libtiff-absent.so.6", "TIFF image, but libtiff-absent.so.6 cannot be loaded (libtiff-absent.so.6: cannot "
								"open shared object file: No such file or directory): install libtiff6"},
		// A library that opens, but is no libtiff: the first function missing is named.
		{"libz.so.1", "TIFF image, but libz.so.1 has no TIFFGetVersion: libtiff 4.5.0 or later is needed"},
	};
	for (const TCase& c : cases) {
		SCOPED_TRACE(c.Soname);
		const TTiffLibrary library(c.Soname);
		EXPECT_FALSE(library.Loaded());
		EXPECT_EQ(library.Version(), library.Failure());
		for (int attempt = 0; attempt < 2; ++attempt) {
			try {
				TiffPageCount(library, tiff.data(), tiff.size(), "scan.tiff");
				ADD_FAILURE() << "pages counted without a library";
			} catch (const EImageFile& e) {
				EXPECT_EQ(e.FileName, "scan.tiff");
				EXPECT_EQ(e.Cause, c.Cause);
			}
			TImageLoadOptions second;
			second.Page = 1;
			try {
				LoadTiffMemory(library, tiff.data(), tiff.size(), "scan.tiff", second);
				ADD_FAILURE() << "read without a library";
			} catch (const EImageFile& e) {
				EXPECT_EQ(e.FileName, "scan.tiff");
				EXPECT_EQ(e.Cause, c.Cause);
			}
		}
	}
}

TEST(TiffFile, TheProcessLibraryReadsEveryPageAndReportsItsVersion)
{
	const TTiffLibrary& shared = TTiffLibrary::Shared();
	ASSERT_TRUE(shared.Loaded()) << shared.Failure();
	EXPECT_EQ(shared.Version().rfind("libtiff 4.", 0), 0u) << shared.Version();
	EXPECT_EQ(TiffLibraryVersion(), shared.Version());
	const TBytes tiff = FormatFixture("two-pages.tiff");
	EXPECT_EQ(ImagePageCount(tiff.data(), tiff.size(), "a.tiff"), 2u);
	// A second instance beside it reads the same pixels.
	const TTiffLibrary other("libtiff.so.6");
	ASSERT_TRUE(other.Loaded()) << other.Failure();
	EXPECT_EQ(TiffPageCount(other, tiff.data(), tiff.size(), "a.tiff"), 2u);
	for (std::uint32_t page = 0; page < 2; ++page) {
		TImageLoadOptions options;
		options.Page = page;
		EXPECT_TRUE(SamePixels(LoadTiffMemory(other, tiff.data(), tiff.size(), "a.tiff", options),
							   LoadImageMemory(tiff.data(), tiff.size(), "a.tiff", options)))
			<< "page " << page + 1;
	}
	bool listed = false;
	for (const TImageFormatSupport& f : ImageFormats())
		if (f.Name == "TIFF") {
			listed = true;
			EXPECT_TRUE(f.Present);
			EXPECT_EQ(f.Library, shared.Version());
			EXPECT_EQ(f.Absence, "");
		}
	EXPECT_TRUE(listed);
}

} // namespace
} // namespace velane::test
#endif

// libheif opened when needed: a library that is missing, or not libheif, fails
// each HEIF file with the cause named, and the process's own reads as before.
#include "imageio/ImageFile.h"

#if VELANE_HAVE_HEIF
#include "imageio/HeifFile.h"

#include "ImageSamples.h"

#include <gtest/gtest.h>

#include <string>

namespace velane::test {
namespace {

TEST(HeifFile, ALibraryThatCannotBeUsedFailsEachFileWithItsCause)
{
	const TBytes heic = FormatFixture("symbol.heic");
	ASSERT_GT(heic.size(), 100u);
	struct TCase {
		const char* Soname;
		std::string Cause; // the start of it
	};
	const TCase cases[] = {
		{"libheif-absent.so.1", "HEIF image, but libheif-absent.so.1 cannot be loaded (libheif-absent.so.1: cannot "
								"open shared object file: No such file or directory): install libheif1"},
		// A library that opens, but is no libheif.
		{"libz.so.1", "HEIF image, but libz.so.1 has no heif_init: libheif 1.13 or later is needed"},
	};
	for (const TCase& c : cases) {
		SCOPED_TRACE(c.Soname);
		const THeifLibrary library(c.Soname);
		EXPECT_FALSE(library.Loaded());
		EXPECT_EQ(library.Version(), library.Failure());
		for (int attempt = 0; attempt < 2; ++attempt) {
			try {
				LoadHeifMemory(library, heic.data(), heic.size(), "photo.heic", {});
				ADD_FAILURE() << "read without a library";
			} catch (const EImageFile& e) {
				EXPECT_EQ(e.FileName, "photo.heic");
				EXPECT_EQ(e.Cause, c.Cause);
			}
		}
	}
}

TEST(HeifFile, TheProcessLibraryReadsAndReportsItsVersion)
{
	const THeifLibrary& shared = THeifLibrary::Shared();
	ASSERT_TRUE(shared.Loaded()) << shared.Failure();
	EXPECT_EQ(shared.Version().rfind("libheif 1.", 0), 0u) << shared.Version();
	EXPECT_EQ(HeifLibraryVersion(), shared.Version());
	// A second instance beside it: libheif counts its set-ups.
	const TBytes heic = FormatFixture("symbol.heic");
	{
		const THeifLibrary other("libheif.so.1");
		ASSERT_TRUE(other.Loaded());
		EXPECT_GT(LoadHeifMemory(other, heic.data(), heic.size(), "a.heic", {}).GetWidth(), 0);
	}
	const TBitmap bitmap = LoadImageMemory(heic.data(), heic.size(), "b.heic");
	EXPECT_GT(bitmap.GetWidth(), 0);
	bool listed = false;
	for (const TImageFormatSupport& f : ImageFormats())
		if (f.Name == "HEIC/HEIF") {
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

/*
 * Checks Sha1Hex against lower-case hexadecimal digests; the 56-byte input leaves no room for
 * SHA-1's padding in its first 64-byte block, so a second is needed.
 */
#include "cli/Sha1.h"

#include <gtest/gtest.h>

namespace velane::cli {
namespace {

TEST(Sha1, KnownDigests)
{
	EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
	EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
	EXPECT_EQ(Sha1Hex(std::string(1000, 'a')), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
	EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
			  "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

} // namespace
} // namespace velane::cli

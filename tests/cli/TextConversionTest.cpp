/*
 * Runs tables of byte strings, written as hex escapes, through the tool's text conversion. One
 * table asks only whether bytes are valid UTF-8; the next shows how PayloadToUtf8 picks an
 * encoding, where a given ECI decides and the bytes themselves decide otherwise. The last test
 * converts code page 932 directly.
 */
#include "cli/TextConversion.h"

#include <gtest/gtest.h>

namespace velane::cli {
namespace {

TEST(TextConversion, Utf8Validity)
{
	struct Case {
		std::string bytes;
		bool valid;
	};
	// The row with an embedded NUL passes its length of 3; built from the literal alone, the
	// string would end after "a".
	const Case cases[] = {
		{"plain ascii", true},         {"\xc3\xa9t\xc3\xa9", true},     {"\xe6\x97\xa5\xe6\x9c\xac", true},
		{"\xf0\x9f\x98\x80", true},    {"\xc3", false},                 {"\xc0\xaf", false} /* overlong */,
		{"\xed\xa0\x80", false} /* surrogate */, {"\x93\xfa\x96\x7b", false} /* Shift JIS */, {"\xe9", false},
		{std::string("a\0b", 3), true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(TextConversion, PayloadChoosesTheEncoding)
{
	struct Case {
		std::string bytes;
		// Empty means that the symbol named no encoding, so the payload has to be judged by its
		// bytes.
		std::vector<std::int32_t> eci;
		std::string utf8;
	};
	const Case cases[] = {
		{"\xe6\x97\xa5\xe6\x9c\xac", {}, "\xe6\x97\xa5\xe6\x9c\xac"},       // UTF-8 passes unchanged
		{"\x93\xfa\x96\x7b", {}, "\xe6\x97\xa5\xe6\x9c\xac"},               // Shift JIS 日本
		{"caf\xe9", {}, "caf\xc3\xa9"},                                     // not Shift JIS: ISO-8859-1
		{"caf\xe9", {3}, "caf\xc3\xa9"},                                    // ECI 3
		{"\x93\xfa\x96\x7b", {20}, "\xe6\x97\xa5\xe6\x9c\xac"},             // ECI 20
		{"\xc3\xa9", {3}, "\xc3\x83\xc2\xa9"},                              // ECI 3 wins over valid UTF-8
		{"\xe6\x97\xa5", {26}, "\xe6\x97\xa5"},                             // ECI 26
	};
	for (const auto& c : cases)
		EXPECT_EQ(PayloadToUtf8(c.bytes, c.eci), c.utf8) << c.bytes;
}

TEST(TextConversion, MessagesFromCodePage932)
{
	// 座標 in code page 932
	EXPECT_EQ(Cp932ToUtf8("\x8d\xc0\x95\x57"), "\xe5\xba\xa7\xe6\xa8\x99");
}

} // namespace
} // namespace velane::cli

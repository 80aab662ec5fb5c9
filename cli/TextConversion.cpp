/*
 * Turns payload bytes of uncertain encoding into UTF-8. A known first ECI value is tried first,
 * then valid UTF-8, Shift_JIS and CP932 in that order, and last Latin-1, which maps every byte and
 * so cannot fail. A failed conversion is an empty optional, which lets the caller move on to the
 * next encoding.
 */
#include "cli/TextConversion.h"

#include <iconv.h>

namespace velane::cli {

bool IsValidUtf8(const std::string& bytes)
{
	const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
	const std::size_t n = bytes.size();
	std::size_t i = 0;
	while (i < n) {
		const unsigned char c = s[i];
		std::size_t len;
		std::uint32_t cp;
		if (c < 0x80) {
			++i;
			continue;
		} else if ((c & 0xE0) == 0xC0) {
			len = 2;
			cp = c & 0x1F;
		} else if ((c & 0xF0) == 0xE0) {
			len = 3;
			cp = c & 0x0F;
		} else if ((c & 0xF8) == 0xF0) {
			len = 4;
			cp = c & 0x07;
		} else {
			return false;
		}
		// A sequence cut off by the end of the input is invalid, and this test keeps the reads
		// below in range.
		if (i + len > n)
			return false;
		for (std::size_t k = 1; k < len; ++k) {
			if ((s[i + k] & 0xC0) != 0x80)
				return false;
			cp = (cp << 6) | (s[i + k] & 0x3F);
		}
		// Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
		if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
			(cp >= 0xD800 && cp <= 0xDFFF))
			return false;
		i += len;
	}
	return true;
}

std::optional<std::string> ConvertToUtf8(const std::string& bytes, const char* fromEncoding)
{
	iconv_t cd = iconv_open("UTF-8", fromEncoding);
	if (cd == reinterpret_cast<iconv_t>(-1))
		return std::nullopt;
	// Leaves room for growth: a one-byte half-width katakana in Shift_JIS takes 3 bytes in UTF-8.
	// A full buffer would make iconv fail.
	std::string out(bytes.size() * 4 + 16, '\0');
	char* in = const_cast<char*>(bytes.data());
	std::size_t inLeft = bytes.size();
	char* dst = out.data();
	std::size_t outLeft = out.size();
	const std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
	iconv_close(cd);
	// The whole input must convert; partial output is dropped.
	if (r == static_cast<std::size_t>(-1) || inLeft != 0)
		return std::nullopt;
	out.resize(out.size() - outLeft);
	return out;
}

std::string Latin1ToUtf8(const std::string& bytes)
{
	std::string out;
	out.reserve(bytes.size() * 2);
	for (unsigned char c : bytes) {
		if (c < 0x80) {
			out.push_back(static_cast<char>(c));
		} else {
			// Two bytes cover 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
			out.push_back(static_cast<char>(0xC0 | (c >> 6)));
			out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
		}
	}
	return out;
}

std::string PayloadToUtf8(const std::string& bytes, const std::vector<std::int32_t>& eci)
{
	if (!eci.empty()) {
		// Only the first ECI value counts. 26 and 20 go on to the general order below when the
		// bytes do not fit, while 1 and 3 return at once.
		switch (eci.front()) {
		case 26:
			if (IsValidUtf8(bytes))
				return bytes;
			break;
		case 20:
			if (auto s = ConvertToUtf8(bytes, "SHIFT_JIS"))
				return *s;
			if (auto s = ConvertToUtf8(bytes, "CP932"))
				return *s;
			break;
		case 1:
		case 3:
			return Latin1ToUtf8(bytes);
		default:
			break;
		}
	}
	if (IsValidUtf8(bytes))
		return bytes;
	if (auto s = ConvertToUtf8(bytes, "SHIFT_JIS"))
		return *s;
	if (auto s = ConvertToUtf8(bytes, "CP932"))
		return *s;
	return Latin1ToUtf8(bytes);
}

std::string Cp932ToUtf8(const std::string& bytes)
{
	if (auto s = ConvertToUtf8(bytes, "CP932"))
		return *s;
	return Latin1ToUtf8(bytes);
}

} // namespace velane::cli

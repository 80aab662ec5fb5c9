#include "reader/TextConversion.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace velane {

namespace {

// Designators 0 to 35 of the AIM ECI list, 170 and 899. 14 (ISO-8859-12) and 19
// (reserved for ISO-8859-13 once, never used) name nothing.
const std::vector<TECIAssignment> Assignments = {
	{0, "CP437"},
	{1, "ISO-8859-1"},
	{2, "CP437"},
	{3, "ISO-8859-1"},
	{4, "ISO-8859-2"},
	{5, "ISO-8859-3"},
	{6, "ISO-8859-4"},
	{7, "ISO-8859-5"},
	{8, "ISO-8859-6"},
	{9, "ISO-8859-7"},
	{10, "ISO-8859-8"},
	{11, "ISO-8859-9"},
	{12, "ISO-8859-10"},
	{13, "ISO-8859-11"},
	{15, "ISO-8859-13"},
	{16, "ISO-8859-14"},
	{17, "ISO-8859-15"},
	{18, "ISO-8859-16"},
	// Shift JIS as Windows writes it, so that 5C and 7E stay backslash and tilde.
	{20, "CP932"},
	{21, "CP1250"},
	{22, "CP1251"},
	{23, "CP1252"},
	{24, "CP1256"},
	{25, "UTF-16BE"},
	{26, "UTF-8"},
	{27, "ASCII"},
	{28, "BIG5"},
	// GB 2312 is a subset of GB 18030; encoders write either under 29.
	{29, "GB18030"},
	{30, "EUC-KR"},
	{31, "GBK"},
	{32, "GB18030"},
	{33, "UTF-16LE"},
	{34, "UTF-32BE"},
	{35, "UTF-32LE"},
	{170, "ASCII"},
	{899, "ISO-8859-1", true},
};

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Replacement = "\xEF\xBF\xBD";

bool HalfWidthKatakana(unsigned char c)
{
	return c >= 0xA1 && c <= 0xDF;
}

bool ShiftJisLead(unsigned char c)
{
	return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

bool ShiftJisTrail(unsigned char c)
{
	return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

struct TShiftJisReading {
	bool valid = true;
	std::size_t doubleByte = 0;
	std::size_t strayKatakana = 0;
};

// Reads the bytes as Shift JIS: whether they are valid, how many double-byte
// characters they hold and how many half-width katakana stand alone (no
// katakana beside them), as accented letters of Latin-1 text do.
TShiftJisReading ReadAsShiftJis(std::string_view bytes)
{
	TShiftJisReading r;
	const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
	const std::size_t n = bytes.size();
	bool previousKatakana = false;
	std::size_t run = 0;
	for (std::size_t i = 0; i < n;) {
		const unsigned char c = s[i];
		if (HalfWidthKatakana(c)) {
			++run;
			previousKatakana = true;
			++i;
			continue;
		}
		if (previousKatakana && run == 1)
			++r.strayKatakana;
		previousKatakana = false;
		run = 0;
		if (c < 0x80) {
			++i;
		} else if (ShiftJisLead(c) && i + 1 < n && ShiftJisTrail(s[i + 1])) {
			++r.doubleByte;
			i += 2;
		} else {
			r.valid = false;
			return r;
		}
	}
	if (previousKatakana && run == 1)
		++r.strayKatakana;
	return r;
}

// Other names of a character set, for iconv implementations that lack the first
// (a small libc may know Shift JIS but not code page 932).
const std::vector<std::vector<const char*>> OtherNames = {
	{"CP932", "WINDOWS-31J", "SHIFT_JIS", "SJIS"},
	{"CP437", "IBM437"},
	{"GB18030", "GBK", "GB2312"},
	{"BIG5", "BIG-5"},
	{"EUC-KR", "EUCKR"},
};

iconv_t Open(const char* charset)
{
	iconv_t cd = iconv_open("UTF-8", charset);
	if (cd != reinterpret_cast<iconv_t>(-1))
		return cd;
	for (const auto& names : OtherNames)
		if (std::string_view(names.front()) == charset)
			for (std::size_t i = 1; i < names.size(); ++i)
				if ((cd = iconv_open("UTF-8", names[i])) != reinterpret_cast<iconv_t>(-1))
					return cd;
	return cd;
}

std::optional<std::string> Convert(std::string_view bytes, const char* charset, bool replacing)
{
	iconv_t cd = Open(charset);
	if (cd == reinterpret_cast<iconv_t>(-1))
		return std::nullopt;
	std::string out;
	// At most 4 bytes of UTF-8 per input byte (U+FFFD takes 3 for 1).
	std::string buffer(bytes.size() * 4 + 16, '\0');
	char* in = const_cast<char*>(bytes.data());
	std::size_t inLeft = bytes.size();
	bool ok = true;
	while (ok) {
		char* dst = buffer.data();
		std::size_t outLeft = buffer.size();
		const std::size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
		out.append(buffer.data(), buffer.size() - outLeft);
		if (r != static_cast<std::size_t>(-1)) {
			// Flush what a stateful conversion still holds.
			dst = buffer.data();
			outLeft = buffer.size();
			iconv(cd, nullptr, nullptr, &dst, &outLeft);
			out.append(buffer.data(), buffer.size() - outLeft);
			break;
		}
		if (errno == E2BIG)
			continue;
		if (!replacing) {
			ok = false;
			break;
		}
		// An invalid or cut-off sequence: one byte of it becomes U+FFFD.
		out += Replacement;
		++in;
		--inLeft;
		iconv(cd, nullptr, nullptr, nullptr, nullptr);
		if (inLeft == 0)
			break;
	}
	iconv_close(cd);
	if (!ok)
		return std::nullopt;
	return out;
}

} // namespace

const std::vector<TECIAssignment>& ECIAssignments()
{
	return Assignments;
}

const TECIAssignment* ECIAssignmentOf(std::int32_t designator)
{
	const auto it = std::find_if(Assignments.begin(), Assignments.end(),
								 [designator](const TECIAssignment& a) { return a.Designator == designator; });
	return it == Assignments.end() ? nullptr : &*it;
}

bool IsValidUtf8(std::string_view bytes)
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

std::optional<std::string> ConvertToUtf8(std::string_view bytes, const char* charset)
{
	return Convert(bytes, charset, false);
}

std::optional<std::string> ConvertToUtf8Replacing(std::string_view bytes, const char* charset)
{
	return Convert(bytes, charset, true);
}

std::string Latin1ToUtf8(std::string_view bytes)
{
	std::string out;
	out.reserve(bytes.size() * 2);
	for (unsigned char c : bytes) {
		if (c < 0x80) {
			out.push_back(static_cast<char>(c));
		} else {
			out.push_back(static_cast<char>(0xC0 | (c >> 6)));
			out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
		}
	}
	return out;
}

std::string Cp932ToUtf8(std::string_view bytes)
{
	if (auto s = ConvertToUtf8(bytes, "CP932"))
		return *s;
	return Latin1ToUtf8(bytes);
}

TGuessedCharset GuessCharset(const std::vector<std::string_view>& pieces, bool doubleByteElsewhere)
{
	bool utf8 = true;
	for (std::size_t i = 0; i < pieces.size() && utf8; ++i) {
		std::string_view p = pieces[i];
		if (i == 0 && p.substr(0, Utf8Bom.size()) == Utf8Bom)
			p.remove_prefix(Utf8Bom.size());
		utf8 = IsValidUtf8(p);
	}
	if (utf8)
		return TGuessedCharset::Utf8;
	std::size_t doubleByte = 0;
	for (const auto p : pieces) {
		const TShiftJisReading r = ReadAsShiftJis(p);
		if (!r.valid || r.strayKatakana > 0)
			return TGuessedCharset::Latin1;
		doubleByte += r.doubleByte;
	}
	return doubleByte > 0 || doubleByteElsewhere ? TGuessedCharset::ShiftJis : TGuessedCharset::Latin1;
}

std::string GuessedToUtf8(std::string_view bytes, TGuessedCharset charset, bool atStart)
{
	switch (charset) {
	case TGuessedCharset::Utf8:
		if (atStart && bytes.substr(0, Utf8Bom.size()) == Utf8Bom)
			bytes.remove_prefix(Utf8Bom.size());
		return std::string(bytes);
	case TGuessedCharset::ShiftJis:
		if (auto s = ConvertToUtf8(bytes, "CP932"))
			return *s;
		break;
	case TGuessedCharset::Latin1:
		break;
	}
	return Latin1ToUtf8(bytes);
}

} // namespace velane

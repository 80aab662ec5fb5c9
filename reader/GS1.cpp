/*
 * Turns decoded symbol text into GS1 form and checks it as it goes. The first two steps work on
 * raw symbol values: percent signs become separators, and an indicator number becomes its
 * characters. The human-readable form is then built in one left-to-right pass, where two digits
 * select an identifier's length from a table and that decides where its data end. One field that
 * does not fit rejects the whole string, so no partial result is returned.
 */
#include "reader/GS1.h"

#include <cctype>

namespace velane {

namespace {

struct TIdentifierLength {
	// Digits of the identifier, and of its data when the length is fixed (0: up to a separator or the end).
	std::int32_t identifier = 0;
	std::int32_t fixedData = 0;
};

// By the first two digits of the identifier, as GS1 assigns them; the fixed
// lengths are those that need no separator after them.
std::optional<TIdentifierLength> IdentifierLengthOf(int prefix)
{
	switch (prefix) {
	case 0:
		return TIdentifierLength{2, 18};
	case 1:
	case 2:
	case 3:
		return TIdentifierLength{2, 14};
	case 4:
		return TIdentifierLength{2, 16};
	case 11:
	case 12:
	case 13:
	case 14:
	case 15:
	case 16:
	case 17:
	case 18:
	case 19:
		return TIdentifierLength{2, 6};
	case 20:
		return TIdentifierLength{2, 2};
	case 10:
	case 21:
	case 22:
	case 30:
	case 37:
		return TIdentifierLength{2, 0};
	case 23:
	case 24:
	case 25:
	case 40:
	case 42:
	case 71:
		return TIdentifierLength{3, 0};
	case 41:
		return TIdentifierLength{3, 13};
	case 31:
	case 32:
	case 33:
	case 34:
	case 35:
	case 36:
		return TIdentifierLength{4, 6};
	case 39:
	case 43:
	case 70:
	case 72:
	case 80:
	case 81:
	case 82:
		return TIdentifierLength{4, 0};
	default:
		if (prefix >= 90 && prefix <= 99)
			return TIdentifierLength{2, 0};
		return std::nullopt;
	}
}

bool AllDigits(std::string_view s)
{
	// An empty view passes, so callers check the length themselves. The cast matters because
	// isdigit is undefined for negative char values.
	for (char c : s)
		if (!std::isdigit(static_cast<unsigned char>(c)))
			return false;
	return true;
}

} // namespace

std::string GS1Alphanumeric(std::string_view characters)
{
	std::string out;
	out.reserve(characters.size());
	for (std::size_t i = 0; i < characters.size(); ++i) {
		// Pairs are taken from the left: "%%%" gives a literal percent sign, then a separator.
		if (characters[i] != '%') {
			out += characters[i];
		} else if (i + 1 < characters.size() && characters[i + 1] == '%') {
			out += '%';
			++i;
		} else {
			out += GS1Separator;
		}
	}
	return out;
}

std::string ApplicationIndicatorText(std::int32_t value)
{
	if (value >= 0 && value < 100) {
		std::string s = std::to_string(value);
		return value < 10 ? "0" + s : s;
	}
	// For example 165 gives 'A' (65) and 222 gives 'z' (122).
	if ((value >= 165 && value <= 190) || (value >= 197 && value <= 222))
		return std::string(1, static_cast<char>(value - 100));
	return std::to_string(value);
}

std::optional<std::string> GS1HumanReadable(std::string_view s)
{
	std::string out;
	std::size_t i = 0;
	if (!s.empty() && s[0] == GS1Separator)
		++i;
	if (i >= s.size())
		return std::nullopt;
	while (i < s.size()) {
		// substr shortens at the end of the text, so without the length test a lone last digit
		// would pass and s[i + 1] would read past the view.
		if (i + 2 > s.size() || !AllDigits(s.substr(i, 2)))
			return std::nullopt;
		const auto length = IdentifierLengthOf((s[i] - '0') * 10 + (s[i + 1] - '0'));
		if (!length || i + length->identifier > s.size() || !AllDigits(s.substr(i, length->identifier)))
			return std::nullopt;
		out += '(';
		out += s.substr(i, length->identifier);
		out += ')';
		i += length->identifier;
		std::size_t end;
		if (length->fixedData > 0) {
			// For "0109501101530003", i is 2 after the identifier and end is 16.
			end = i + length->fixedData;
			if (end > s.size())
				return std::nullopt;
			// A separator inside the fixed span means the field was cut short.
			if (s.substr(i, length->fixedData).find(GS1Separator) != std::string_view::npos)
				return std::nullopt;
		} else {
			end = s.find(GS1Separator, i);
			if (end == std::string_view::npos)
				end = s.size();
		}
		// Only a variable-length field can be empty here.
		if (end == i)
			return std::nullopt;
		out += s.substr(i, end - i);
		i = end;
		// A separator may also follow a fixed-length field.
		if (i < s.size() && s[i] == GS1Separator)
			++i;
	}
	return out;
}

} // namespace velane

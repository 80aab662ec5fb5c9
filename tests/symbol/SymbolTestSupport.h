// Helpers of the symbol suites: module matrices from text, bit strings into
// codewords, and a small Reed-Solomon encoder of their own to build blocks.
#pragma once

#include "core/VelanerH.h"
#include "symbol/Decorder.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velane::test {

// Rows of '1' (dark) and '0' (light), row y from the top, character x from the left.
inline TPlaneBoolean MatrixFromRows(const std::vector<std::string>& rows)
{
	const auto side = static_cast<std::int32_t>(rows.size());
	TPlaneBoolean plane(rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size()), side);
	for (std::int32_t y = 0; y < side; ++y) {
		const std::string& row = rows[static_cast<std::size_t>(y)];
		for (std::int32_t x = 0; x < static_cast<std::int32_t>(row.size()) && x < plane.Width(); ++x)
			plane[x][y] = row[static_cast<std::size_t>(x)] == '1';
	}
	return plane;
}

inline std::optional<std::vector<std::string>> ReadRows(const std::string& path)
{
	std::ifstream in(path);
	if (!in)
		return std::nullopt;
	std::vector<std::string> rows;
	std::string line;
	while (std::getline(in, line)) {
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (!line.empty())
			rows.push_back(line);
	}
	return rows;
}

// A light square of side modules.
inline TPlaneBoolean LightMatrix(std::int32_t side)
{
	return TPlaneBoolean(side, side);
}

// Writes the first copy of the format information, 15 characters f14 first.
inline void DrawFormat(TPlaneBoolean& plane, const std::string& f14to0)
{
	for (std::int32_t k = 0; k < 15; ++k) {
		const bool dark = f14to0[static_cast<std::size_t>(14 - k)] == '1';
		std::int32_t x, y;
		if (k <= 5) {
			x = 8;
			y = k;
		} else if (k == 6) {
			x = 8;
			y = 7;
		} else if (k == 7) {
			x = 8;
			y = 8;
		} else if (k == 8) {
			x = 7;
			y = 8;
		} else {
			x = 14 - k;
			y = 8;
		}
		plane[x][y] = dark;
	}
}

// Codewords from a string of '0' and '1' (other characters skipped), the last
// codeword completed with zero bits.
inline TIntegers FromBits(const std::string& bits)
{
	std::vector<std::int32_t> words;
	std::int32_t value = 0, n = 0;
	for (char c : bits) {
		if (c != '0' && c != '1')
			continue;
		value = (value << 1) | (c == '1');
		if (++n == 8) {
			words.push_back(value);
			value = 0;
			n = 0;
		}
	}
	if (n > 0)
		words.push_back(value << (8 - n));
	TIntegers result(static_cast<std::int32_t>(words.size()));
	for (std::size_t i = 0; i < words.size(); ++i)
		result[static_cast<std::int32_t>(i)] = words[i];
	return result;
}

inline TIntegers ToIntegers(const std::vector<std::int32_t>& values)
{
	TIntegers result(static_cast<std::int32_t>(values.size()));
	for (std::size_t i = 0; i < values.size(); ++i)
		result[static_cast<std::int32_t>(i)] = values[i];
	return result;
}

inline std::vector<std::int32_t> ToVector(const TIntegers& values)
{
	return std::vector<std::int32_t>(values.begin(), values.end());
}

// GF(256) on x^8 + x^4 + x^3 + x^2 + 1, by shift and add.
inline std::int32_t FieldMul(std::int32_t a, std::int32_t b)
{
	std::int32_t r = 0;
	while (b) {
		if (b & 1)
			r ^= a;
		b >>= 1;
		a <<= 1;
		if (a & 0x100)
			a ^= 0x11D;
	}
	return r;
}

// Data followed by ecCount codewords: the remainder by the generator with the
// roots alpha^0 .. alpha^(ecCount - 1).
inline std::vector<std::int32_t> RSEncode(const std::vector<std::int32_t>& data, std::int32_t ecCount)
{
	std::vector<std::int32_t> g{1};
	std::int32_t root = 1;
	for (std::int32_t i = 0; i < ecCount; ++i) {
		std::vector<std::int32_t> next(g.size() + 1, 0);
		for (std::size_t j = 0; j < g.size(); ++j) {
			next[j] ^= g[j];
			next[j + 1] ^= FieldMul(g[j], root);
		}
		g = next;
		root = FieldMul(root, 2);
	}
	std::vector<std::int32_t> rem(static_cast<std::size_t>(ecCount), 0);
	for (std::int32_t d : data) {
		const std::int32_t factor = d ^ (rem.empty() ? 0 : rem[0]);
		if (!rem.empty()) {
			rem.erase(rem.begin());
			rem.push_back(0);
		}
		for (std::size_t j = 0; j < rem.size(); ++j)
			rem[j] ^= FieldMul(g[j + 1], factor);
	}
	std::vector<std::int32_t> block = data;
	block.insert(block.end(), rem.begin(), rem.end());
	return block;
}

// Reaches the stages' working fields to set up a symbol without drawing it.
struct TDecorderProbe : TDecorder {
	using TDecorder::Codewords;
	using TSymbol::ErrorCollectionLevel;
	using TSymbol::MaskPattern;
	using TSymbol::Matrix;
	using TSymbol::Version;
};

inline std::string Hex(const std::string& bytes)
{
	static const char* digits = "0123456789abcdef";
	std::string out;
	for (unsigned char c : bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

inline std::string FromHex(const std::string& hex)
{
	std::string out;
	for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
		out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
	return out;
}

} // namespace velane::test

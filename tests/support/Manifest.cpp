/*
 * Turns the text files and images of the fixture folder into values the tests can compare. Split
 * is the shared base: ReadManifest cuts the lines of a table with it, and Payloads and
 * FinderPoints cut single fields of a row further. Files that cannot be opened give empty results,
 * while an image that fails to load also fails the running test.
 */
#include "support/Manifest.h"

#include "imageio/ImageFile.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velane::test {

namespace {

std::vector<std::string> Split(const std::string& line, char sep)
{
	std::vector<std::string> out;
	std::string field;
	std::stringstream in(line);
	while (std::getline(in, field, sep))
		out.push_back(field);
	// getline yields nothing after a final separator, so the empty last field is added here:
	// "a|b|" gives "a", "b" and "". An empty line gives no fields.
	if (!line.empty() && line.back() == sep)
		out.emplace_back();
	return out;
}

} // namespace

std::vector<TRow> ReadManifest(const std::string& path)
{
	std::vector<TRow> rows;
	std::ifstream in(path);
	std::string line;
	if (!std::getline(in, line))
		return rows;
	const auto header = Split(line, '\t');
	while (std::getline(in, line)) {
		if (line.empty())
			continue;
		const auto fields = Split(line, '\t');
		TRow row;
		// The header decides the columns: a short row is filled up with empty strings, and fields
		// beyond the header are dropped.
		for (std::size_t i = 0; i < header.size(); ++i)
			row[header[i]] = i < fields.size() ? fields[i] : "";
		rows.push_back(std::move(row));
	}
	return rows;
}

std::string HexOf(const std::string& bytes)
{
	static const char* digits = "0123456789abcdef";
	std::string hex;
	// Unsigned, so that bytes from 0x80 up do not become negative indices: 0xE9 gives "e9".
	for (unsigned char c : bytes) {
		hex.push_back(digits[c >> 4]);
		hex.push_back(digits[c & 15]);
	}
	return hex;
}

std::set<std::string> Payloads(const std::string& field)
{
	std::set<std::string> out;
	for (const auto& hex : Split(field, '|'))
		if (!hex.empty())
			out.insert(hex);
	return out;
}

std::vector<std::pair<double, double>> FinderPoints(const std::string& field)
{
	std::vector<std::pair<double, double>> points;
	for (const auto& p : Split(field, ';')) {
		const auto xy = Split(p, ',');
		// Pieces without exactly two parts are skipped, but stod throws on text that is no number.
		if (xy.size() == 2)
			points.emplace_back(std::stod(xy[0]), std::stod(xy[1]));
	}
	return points;
}

TBitmap LoadFixtureBitmap(const std::string& relative)
{
	try {
		return LoadImageFile(FixturePath(relative));
	} catch (const std::exception& e) {
		ADD_FAILURE() << e.what();
		// ADD_FAILURE does not end the test, so the caller goes on with this empty bitmap.
		return TBitmap();
	}
}

TPlaneBoolean LoadMatrixFile(const std::string& path)
{
	std::ifstream in(path);
	std::vector<std::string> rows;
	for (std::string line; std::getline(in, line);)
		if (!line.empty())
			rows.push_back(line);
	// The count of non-empty lines sets both width and height; characters beyond it are ignored,
	// and cells missing from a short row are not written.
	const auto s = static_cast<std::int32_t>(rows.size());
	TPlaneBoolean m(s, s);
	for (std::int32_t y = 0; y < s; ++y)
		for (std::int32_t x = 0; x < s && x < static_cast<std::int32_t>(rows[y].size()); ++x)
			m[x][y] = rows[y][x] == '1';
	return m;
}

TBitmap DrawMatrix(const TPlaneBoolean& matrix, std::int32_t modulePixels, std::int32_t quietModules)
{
	const std::int32_t s = matrix.Width();
	// The quiet zone counts on both sides: 21 modules with 4 quiet ones at 3 pixels give (21 + 8)
	// * 3 = 87.
	const std::int32_t side = (s + 2 * quietModules) * modulePixels;
	TBitmap bmp(side, side);
	for (std::int32_t y = 0; y < s; ++y)
		for (std::int32_t x = 0; x < s; ++x)
			if (matrix[x][y])
				for (std::int32_t dy = 0; dy < modulePixels; ++dy)
					for (std::int32_t dx = 0; dx < modulePixels; ++dx)
						bmp.SetPixel((x + quietModules) * modulePixels + dx, (y + quietModules) * modulePixels + dy, 0);
	return bmp;
}

} // namespace velane::test

/*
 * Draws one decode attempt as a bitmap with a caption above it. DebugPictureOf runs the search
 * twice: the first pass counts the attempts and picks one, the second calls DrawDebugImage from
 * that attempt's callback with the lines made by CaptionOf. DrawDebugImage takes the bit plane,
 * run hits, finder centres and sampled matrix from the component and paints them in layers on a
 * TCanvas, which maps source pixels to enlarged output pixels below the caption band. The error
 * code decides which layers appear, because a decode that stopped early has less to show.
 */
#include "cli/DebugImage.h"

#include "geometry/Coordinates.h"
#include "reader/ResultDetails.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velane::cli {

namespace {

constexpr TColor Dark = RGB(70, 70, 70);
constexpr TColor Light = RGB(235, 235, 235);
constexpr TColor HorizontalHit = RGB(255, 150, 0);
constexpr TColor VerticalHit = RGB(0, 170, 255);
// Indexed like the centres array in DrawDebugImage, so the two orders must change together.
constexpr TColor FinderColours[3] = {RGB(255, 0, 0), RGB(0, 200, 0), RGB(0, 0, 255)};
constexpr TColor Quad = RGB(255, 0, 255);
constexpr TColor ModuleDark = RGB(200, 0, 0);
constexpr TColor ModuleLight = RGB(0, 190, 90);
constexpr TColor Ink = RGB(0, 0, 0);
constexpr TColor Paper = RGB(255, 255, 255);

// Capitals, digits and the marks captions use, 3 x 5 cells, row by row from the top.
struct TGlyph {
	char Character;
	const char* Rows; // 15 cells, '#' inked
};
// Cell i lies in row i / 3 and column i % 3: the full stop has its only ink at 13, so row 4,
// column 1. A new entry needs exactly 15 cells, because Text reads that many without looking for
// an end.
constexpr TGlyph Glyphs[] = {
	{'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."},
	{'E', "####..##.#..###"}, {'F', "####..##.#..#.."}, {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"},
	{'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"},
	{'M', "#.#####.##.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."},
	{'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."}, {'T', "###.#..#..#..#."},
	{'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"},
	{'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"}, {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"},
	{'2', "##...#.#.#..###"}, {'3', "##...#.#...###."}, {'4', "#.##.####..#..#"}, {'5', "####..##...###."},
	{'6', ".###..####.####"}, {'7', "###..#.#..#..#."}, {'8', "####.#####.####"}, {'9', "####.####..###."},
	{'.', ".............#."}, {',', "..........#.#.."}, {':', "....#.....#...."}, {'=', "...###...###..."},
	{'-', "......###......"}, {'+', "....#.###.#...."}, {'/', "..#..#.#.#..#.."}, {'*', "...#.#.#.#.#..."},
	{'(', ".#.#..#..#...#."}, {')', ".#...#..#..#.#."}, {'|', ".#..#..#..#..#."}, {'?', "##...#.#.....#."},
	{' ', "..............."},
};

const char* GlyphOf(char c)
{
	// The table has capitals only. The cast to unsigned char is needed because toupper is
	// undefined for the negative values that a plain char can hold.
	const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	for (const TGlyph& g : Glyphs)
		if (g.Character == upper)
			return g.Rows;
	// The recursion ends after one step because '?' is in the table; without that entry it would
	// be endless.
	return GlyphOf('?');
}

// Positions are given in source pixels and scaled here, except in Text, which works in output
// pixels. Radii, arms and line widths are output pixels too.
class TCanvas {
public:
	TCanvas(std::int32_t w, std::int32_t h, std::int32_t scale, std::int32_t top)
		: Scale(scale), Top(top), Image(w * scale, h * scale + top)
	{
	}

	// A pixel of the source image, filled over its scaled square.
	void Fill(std::int32_t x, std::int32_t y, TColor c)
	{
		for (std::int32_t dy = 0; dy < Scale; ++dy)
			for (std::int32_t dx = 0; dx < Scale; ++dx)
				Set(x * Scale + dx, y * Scale + dy, c);
	}
	void Dot(std::int32_t x, std::int32_t y, std::int32_t radius, TColor c)
	{
		// Scale / 2 moves from the corner of the enlarged pixel to its middle: at Scale 8, x = 5
		// gives 44.
		const std::int32_t cx = x * Scale + Scale / 2, cy = y * Scale + Scale / 2;
		for (std::int32_t dy = -radius; dy <= radius; ++dy)
			for (std::int32_t dx = -radius; dx <= radius; ++dx)
				if (dx * dx + dy * dy <= radius * radius)
					Set(cx + dx, cy + dy, c);
	}
	void Cross(std::int32_t x, std::int32_t y, std::int32_t arm, TColor c)
	{
		const std::int32_t cx = x * Scale + Scale / 2, cy = y * Scale + Scale / 2;
		for (std::int32_t k = -arm; k <= arm; ++k)
			for (std::int32_t t = -1; t <= 1; ++t) {
				Set(cx + k, cy + t, c);
				Set(cx + t, cy + k, c);
			}
	}
	// A line between pixel centres, width pixels wide.
	void Line(TPoint a, TPoint b, TColor c, std::int32_t width)
	{
		const std::int32_t x0 = a.X * Scale + Scale / 2, y0 = a.Y * Scale + Scale / 2;
		const std::int32_t x1 = b.X * Scale + Scale / 2, y1 = b.Y * Scale + Scale / 2;
		// The longer axis sets the number of steps, so neighbouring points are at most one pixel
		// apart and the line has no gaps. From (0, 0) to (10, 4) there are 10 steps, and step 5
		// lands on (5, 2).
		const std::int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
		for (std::int32_t i = 0; i <= steps; ++i) {
			// Equal end points give no steps; t is then 0 instead of a division by zero, and the
			// single point is still drawn.
			const double t = steps ? static_cast<double>(i) / steps : 0;
			const auto x = static_cast<std::int32_t>(std::lround(x0 + (x1 - x0) * t));
			const auto y = static_cast<std::int32_t>(std::lround(y0 + (y1 - y0) * t));
			// The width is laid both rightwards and downwards, so that flat and steep lines alike
			// become thicker.
			for (std::int32_t k = 0; k < width; ++k) {
				Set(x + k, y, c);
				Set(x, y + k, c);
			}
		}
	}
	// Text in the caption band, with its upper left corner at (x, y) of the band.
	void Text(std::int32_t x, std::int32_t y, const std::string& text, std::int32_t size)
	{
		// The pixels go straight to Image, since Set would shift them down by Top and out of the
		// band.
		for (const char c : text) {
			const char* rows = GlyphOf(c);
			for (std::int32_t cell = 0; cell < 15; ++cell)
				if (rows[cell] == '#')
					for (std::int32_t dy = 0; dy < size; ++dy)
						for (std::int32_t dx = 0; dx < size; ++dx)
							Image.SetPixel(x + (cell % 3) * size + dx, y + (cell / 3) * size + dy, Ink);
			// Three cells of letter and one of gap, the 4 * size that DrawDebugImage counts on for
			// its columns.
			x += 4 * size;
		}
	}

	std::int32_t Scale;
	std::int32_t Top;
	TBitmap Image;

private:
	// The test of y comes before Top is added, so a mark that sticks out above the image is cut
	// off rather than painted over the caption.
	void Set(std::int32_t x, std::int32_t y, TColor c)
	{
		if (x >= 0 && y >= 0 && x < Image.GetWidth() && y + Top < Image.GetHeight())
			Image.SetPixel(x, y + Top, c);
	}
};

// The lines broken at spaces so that none is longer than columns characters.
std::vector<std::string> Wrapped(const std::vector<std::string>& lines, std::size_t columns)
{
	std::vector<std::string> out;
	for (const std::string& line : lines) {
		std::string rest = line;
		while (rest.size() > columns) {
			// A space at index columns still counts, as the piece before it just fits. With 10
			// columns, "attempt 3 of 12" is cut at 9 into "attempt 3" and "of 12".
			std::size_t cut = rest.rfind(' ', columns);
			// A word longer than the line has no space to break at and is split at the full width.
			// A space at the very start is no use either: it would give an empty piece.
			if (cut == std::string::npos || cut == 0)
				cut = columns;
			out.push_back(rest.substr(0, cut));
			// After a break before the full width the space is skipped; a cut at the full width
			// may fall inside a word, so nothing is dropped.
			rest = rest.substr(cut == columns ? cut : cut + 1);
		}
		out.push_back(rest);
	}
	return out;
}

// How far an attempt got, as the reader ranks the failure it reports; a read beats all.
int Progress(std::int32_t code)
{
	return code == 0 ? 6 : FailureStage(code);
}

} // namespace

// The order of painting matters, as each layer covers the one before: band and text, binarised
// pixels, run hits, finder centres, then the quadrilateral and the modules. Nothing is decoded
// again.
TBitmap DrawDebugImage(const TVelane& velane, const std::vector<std::string>& caption)
{
	const TPlaneBoolean& plane = velane.BitPlane();
	const std::int32_t w = plane.Width(), h = plane.Height();
	// Small images are enlarged so that the marks stay readable.
	const std::int32_t scale = std::clamp(800 / std::max({w, h, 1}), 1, 8);
	// The caption in letters of size x size pixel cells, as many lines as its width needs.
	const std::int32_t size = std::max(2, w * scale / 500);
	// A 300 pixel wide image at scale 2 has size 2 and (600 - 4) / 8 = 74 columns. The floor of 8
	// keeps the count positive, which Wrapped needs to get through a line.
	const std::size_t columns = static_cast<std::size_t>(std::max(8, (w * scale - 2 * size) / (4 * size)));
	const std::vector<std::string> lines = caption.empty() ? caption : Wrapped(caption, columns);
	const std::int32_t lineHeight = 7 * size;
	// Two lines at size 2 take 2 * 14 + 4 = 32 rows.
	const std::int32_t top = lines.empty() ? 0 : static_cast<std::int32_t>(lines.size()) * lineHeight + 2 * size;
	// An empty plane still gets a canvas of one source pixel, so no side of the bitmap is zero.
	TCanvas canvas(std::max(w, 1), std::max(h, 1), scale, top);
	for (std::int32_t y = 0; y < top; ++y)
		for (std::int32_t x = 0; x < canvas.Image.GetWidth(); ++x)
			canvas.Image.SetPixel(x, y, Paper);
	for (std::size_t i = 0; i < lines.size(); ++i)
		canvas.Text(2 * size, size + static_cast<std::int32_t>(i) * lineHeight, lines[i], size);
	for (std::int32_t y = 0; y < h; ++y)
		for (std::int32_t x = 0; x < w; ++x)
			canvas.Fill(x, y, plane[x][y] ? Dark : Light);

	const TDecorder& decorder = velane.GetDecorder();
	const TImageReader& sampler = decorder.GetSampler();
	const TCoordinates& locator = sampler.GetLocator();
	const TFindPattern& finder = locator.GetFinder();
	// The run hits one pixel wide, so that the pixels under them stay visible at 1:1.
	for (const TLines* lines : {&finder.GetHorizontalLines(), &finder.GetVerticalLines()}) {
		const TColor c = lines == &finder.GetHorizontalLines() ? HorizontalHit : VerticalHit;
		for (std::int32_t i = 0; i < lines->GetCount(); ++i) {
			const TLine l = lines->GetLine(i);
			canvas.Line(l.StartPoint, l.EndPoint, c, 1);
		}
	}

	// An empty ErrorStatus means success, whatever ErrorCode holds.
	const std::int32_t code = decorder.ErrorStatus.empty() ? 0 : decorder.ErrorCode;
	const std::int32_t mark = std::max(3, scale * 2);
	// With code 1 no position detection pattern was found, so there are no centres to mark.
	if (code != 1) {
		const TPoint centres[3] = {locator.GetUpperLeft(), locator.GetUpperRight(), locator.GetLowerLeft()};
		// The centres in their order: red the corner, green the end of the column axis, blue the row axis.
		for (int i = 0; i < 3; ++i)
			canvas.Cross(centres[i].X, centres[i].Y, mark * 2, FinderColours[i]);
	}
	// Code 5 fails only at the error correction, after the modules were sampled, so its grid can
	// be shown like that of a read.
	if (code == 0 || code == 5) {
		const TPoint a = locator.GetUpperLeftCorner(), b = locator.GetUpperRightCorner();
		const TPoint c = locator.GetLowerLeftCorner(), d = locator.GetLowerRightCorner();
		// The corners are held in reading order, so the outline must run a, b, d, c; a, b, c, d
		// would cross itself.
		canvas.Line(a, b, Quad, 2);
		canvas.Line(b, d, Quad, 2);
		canvas.Line(d, c, Quad, 2);
		canvas.Line(c, a, Quad, 2);
		for (const TPoint& p : {a, b, c, d})
			canvas.Dot(p.X, p.Y, mark, Quad);
		const std::int32_t s = sampler.MatrixSize;
		for (std::int32_t row = 0; row < s; ++row)
			for (std::int32_t column = 0; column < s; ++column) {
				const TPoint p = locator.Navigate(column, row);
				canvas.Dot(p.X, p.Y, std::max(1, scale / 2),
						   sampler.SampledMatrix[column][row] ? ModuleDark : ModuleLight);
			}
	}
	// A plain return would copy the bitmap, because a member of a local object is not moved by
	// itself.
	return std::move(canvas.Image);
}

std::vector<std::string> CaptionOf(const AttemptState& state, std::int32_t attempts, const std::string& gloss)
{
	char time[32];
	std::snprintf(time, sizeof time, "%.1f ms", state.milliseconds);
	std::vector<std::string> lines = {
		"attempt " + std::to_string(state.number) + " of " + std::to_string(attempts) + ": " + state.attempt,
		state.errorCode == 0 ? std::string("read") : "error " + std::to_string(state.errorCode) + ": " + gloss,
		(state.version > 0 ? "version estimate " + std::to_string(state.version) : std::string("no version estimate")) +
			" | " + time,
	};
	// In this case the modules came from the reader and not from the component, so the drawing
	// does not show what was read, and the line says so.
	if (state.sampledMatrix != nullptr)
		lines.push_back("modules sampled by the reader; drawn: the component's last image");
	return lines;
}

TDebugPicture DebugPictureOf(const TBitmap& bitmap, const ReaderOptions& options, std::int32_t attempt)
{
	TDebugPicture out;
	// The search is deterministic: a first run finds the attempt, a second draws it.
	std::int32_t best = 0, bestProgress = 0;
	ReadQRCode(bitmap, options, [&](const AttemptState& state) {
		out.Attempts = state.number;
		const int progress = Progress(state.errorCode);
		// The strict comparison keeps the first of equals.
		if (progress > bestProgress) {
			bestProgress = progress;
			best = state.number;
		}
	});
	// Zero or a negative number means that the caller asks for no particular attempt.
	out.Attempt = attempt > 0 ? attempt : best;
	// Attempt 20 of a search of 12 ends here, and so does a search in which no attempt was chosen.
	if (out.Attempt > out.Attempts || out.Attempt <= 0) {
		out.Problem =
			"the search made " + std::to_string(out.Attempts) + (out.Attempts == 1 ? " attempt" : " attempts");
		return out;
	}
	// The bitmap and options must be those of the first run, or the numbers would mean other
	// attempts.
	ReadQRCode(bitmap, options, [&](const AttemptState& state) {
		if (state.number != out.Attempt || state.component == nullptr)
			return;
		static const char* const Glosses[] = {"",
											  "position detection pattern not found",
											  "unsupported version",
											  "version information of version 7 or above not found",
											  "coordinates cannot be determined",
											  "the errors cannot be corrected"};
		// The range test guards the index: the limit codes 6 and 7 have no entry and become
		// "failed".
		const std::string gloss = state.errorCode >= 0 && state.errorCode <= 5 ? Glosses[state.errorCode] : "failed";
		out.Picture = DrawDebugImage(*state.component, CaptionOf(state, out.Attempts, gloss));
	});
	return out;
}

std::string DebugImageFormat(const std::string& path)
{
	const std::size_t dot = path.rfind('.');
	const std::size_t slash = path.find_last_of('/');
	// A dot before the last slash belongs to a folder: "runs.v2/scan" has no ending.
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return {};
	std::string ending = path.substr(dot + 1);
	for (char& c : ending)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (ending == "png")
		return "png";
	if (ending == "jpg" || ending == "jpeg")
		return "jpeg";
	return {};
}

} // namespace velane::cli

#include "finder/FindPattern.h"

#include "platform/Interruption.h"
#include "platform/Processor.h"
#include "platform/Rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velane {

namespace {

// The widths of dark, light, dark, light and dark in modules, oldest run first.
constexpr std::array<std::int32_t, 5> FinderRatio = {1, 1, 3, 1, 1};

TLine RunLine(TPoint start, TPoint end) noexcept
{
	TLine line;
	line.Available = true;
	line.Count = 0;
	line.StartPoint = start;
	line.EndPoint = end;
	return line;
}

const std::uint8_t* RowBytes(const TPlaneBoolean& plane, std::int32_t y) noexcept
{
	return reinterpret_cast<const std::uint8_t*>(plane.Row(y));
}

// The ratio test of CheckPattern on the five runs between the six changes t[-5] .. t[0], the first
// and the last runs dark. 0 <= v <= span (span >= 0) is one comparison of unsigned values, as a
// negative v turns into a huge one: with (14 c - S, 2 S) it is S <= 14 c <= 3 S, the outer runs'
// test, with (14 c - 5 S, 2 S) the centre's 5 S <= 14 c <= 7 S. T is the width of the arithmetic:
// 32 bits are exact while 14 times a window's length fits (places below Narrow).
template <class T>
[[gnu::always_inline]] inline bool FinderWindow(const std::int32_t* t) noexcept
{
	using U = std::make_unsigned_t<T>;
	const U S = static_cast<U>(T{t[0]} - t[-5]);
	const U span = 2 * S;
	// The centre alone turns most windows away, and passes so seldom that its branch is well guessed;
	// the outer runs are then tested together, without branches.
	if (static_cast<U>(14 * static_cast<U>(t[-2] - t[-3]) - 5 * S) > span)
		return false;
	const U a = static_cast<U>(t[-4] - t[-5]), b = static_cast<U>(t[-3] - t[-4]);
	const U d = static_cast<U>(t[-1] - t[-2]), last = static_cast<U>(t[0] - t[-1]);
	auto outer = [S, span](U r) { return static_cast<U>(14 * r - S) <= span; };
	return outer(a) & outer(b) & outer(d) & outer(last);
}

// Places below this keep every window's 14 S (and 7 S) inside 31 bits.
constexpr std::int32_t Narrow = std::int32_t{1} << 26;

// Room a list of changes needs beyond one entry a pixel: AppendBits writes eight at a time.
constexpr std::size_t ChangeSlack = 72;

// Writes base + the place of every set bit of m, lowest first, at out; returns the end. Eight are
// written at a time whatever m holds (the spare ones are overwritten later), so the only branch is
// for masks of more than eight changes: the number of changes in a stretch is no branch's to guess.
[[gnu::always_inline]] inline std::int32_t* AppendBits(std::uint64_t m, std::int32_t base, std::int32_t* out) noexcept
{
	std::int32_t* const end = out + std::popcount(m);
	do {
		for (int k = 0; k < 8; ++k) {
			out[k] = base + std::countr_zero(m);
			m &= m - 1;
#if defined(__GNUC__)
			// Hides from the compiler that a spent mask stays spent: it would otherwise leave the eight
			// writes by a branch once m is 0, which is a guess at how many changes the stretch holds.
			__asm__("" : "+r"(m));
#endif
		}
		out += 8;
	} while (out < end);
	return end;
}

// One bit a byte, byte k of w (0 or 1, as a Boolean's byte) to bit k: the eight products land in
// distinct bits of the top byte, with nothing carried into it.
constexpr std::uint64_t ByteBits(std::uint64_t w) noexcept
{
	return (w * 0x0102040810204080ULL) >> 56;
}

// Sixty-four Booleans from p as the bits of a word, p[k] to bit k.
inline std::uint64_t PackedWord(const std::uint8_t* p) noexcept
{
#if defined(__SSE2__)
	// Every x86-64 processor has these: a Boolean's byte moved to its top bit, and the top bits gathered.
	std::uint64_t m = 0;
	for (int k = 0; k < 4; ++k) {
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
		m |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)))} << (16 * k);
	}
	return m;
#else
	std::uint64_t m = 0;
	if constexpr (std::endian::native == std::endian::little) {
		for (int k = 0; k < 8; ++k) {
			std::uint64_t w;
			std::memcpy(&w, p + 8 * k, 8);
			m |= ByteBits(w) << (8 * k);
		}
	} else {
		for (int k = 0; k < 64; ++k)
			m |= std::uint64_t{p[k]} << k;
	}
	return m;
#endif
}

// The Booleans of a row as bits, pixel x to bit x % 64 of word x / 64; the bits past width are 0.
void PackRow(const std::uint8_t* row, std::int32_t width, std::uint64_t* words) noexcept
{
	std::int32_t x = 0;
	for (; x + 64 <= width; x += 64)
		*words++ = PackedWord(row + x);
	if (x < width) {
		// The rest of the row, under 64 pixels: eight at a time, then one by one.
		std::uint64_t m = 0;
		std::int32_t i = 0;
		if constexpr (std::endian::native == std::endian::little)
			for (; x + i + 8 <= width; i += 8) {
				std::uint64_t w;
				std::memcpy(&w, row + x + i, 8);
				m |= ByteBits(w) << i;
			}
		for (; x + i < width; ++i)
			m |= std::uint64_t{row[x + i]} << i;
		*words = m;
	}
}

std::int32_t PackedWords(std::int32_t width) noexcept
{
	return (width + 63) / 64;
}

// Lists at out, in order, every x at which a row's colour differs from the one before it (light
// before x = 0), from the row's bits; out has room for width + ChangeSlack entries. Returns how many.
VELANE_BIT_KERNEL std::int32_t RowChanges(const std::uint64_t* bits, std::int32_t width, std::int32_t* out) noexcept
{
	std::int32_t* o = out;
	std::uint64_t before = 0;
	const std::int32_t n = PackedWords(width);
	for (std::int32_t i = 0; i < n; ++i) {
		const std::uint64_t w = bits[i];
		std::uint64_t m = w ^ ((w << 1) | before);
		before = w >> 63;
		// The last word's bits past the row are light; only the change onto the first of them is not the row's.
		if (i == n - 1 && width % 64 != 0)
			m &= (std::uint64_t{1} << (width % 64)) - 1;
		if (m != 0)
			o = AppendBits(m, 64 * i, o);
	}
	return static_cast<std::int32_t>(o - out);
}

// One step of Transpose64: in each group of 2 J rows, the bits of row k + J that the mask M keeps
// trade places with those J places up in row k. Fixed sizes, so that the steps over contiguous rows
// become vector operations where the processor has them.
template <int J, std::uint64_t M>
[[gnu::always_inline]] inline void TransposeStep(std::uint64_t* a) noexcept
{
	for (int group = 0; group < 64; group += 2 * J)
		for (int k = group; k < group + J; ++k) {
			const std::uint64_t t = ((a[k] >> J) ^ a[k + J]) & M;
			a[k] ^= t << J;
			a[k + J] ^= t;
		}
}

// Turns a 64 x 64 block of bits: bit c of a[r] becomes bit r of a[c]. Halves, quarters and so on
// down to single bits trade places across the diagonal.
[[gnu::always_inline]] inline void Transpose64(std::uint64_t* a) noexcept
{
	TransposeStep<32, 0x00000000FFFFFFFFULL>(a);
	TransposeStep<16, 0x0000FFFF0000FFFFULL>(a);
	TransposeStep<8, 0x00FF00FF00FF00FFULL>(a);
	TransposeStep<4, 0x0F0F0F0F0F0F0F0FULL>(a);
	TransposeStep<2, 0x3333333333333333ULL>(a);
	TransposeStep<1, 0x5555555555555555ULL>(a);
}

} // namespace

std::int32_t TFindPattern::ImageLoad(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	// HorizontalScan and then VerticalScan, in one walk over the plane.
	HorizontalLines.Clear();
	VerticalLines.Clear();
	ScanBoth(plane, W, H);
	DotCollector.Collect(HorizontalLines, VerticalLines);
	if (DotCollector.GetCount() < 3)
		return 1;
	for (std::int32_t i = 0; i < 3; ++i)
		Centers[static_cast<std::size_t>(i)] = DotCollector.GetCenters(i);
	GetAngle();
	return 0;
}

TPoint TFindPattern::GetCenterPoint(std::int32_t index) const
{
	if (index < 0 || index > 2)
		return TPoint{};
	return Centers[static_cast<std::size_t>(index)];
}

void TFindPattern::SetCenterPoint(std::int32_t index, const TPoint& point) noexcept
{
	if (index >= 0 && index <= 2)
		Centers[static_cast<std::size_t>(index)] = point;
}

void TFindPattern::HorizontalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	const std::int32_t width = std::max(0, std::min(W, plane.Width()));
	const std::int32_t height = std::min(H, plane.Height());
	RowBits.assign(static_cast<std::size_t>(PackedWords(width)), 0);
	Changes.resize(static_cast<std::size_t>(width) + ChangeSlack);
	for (std::int32_t y = 0; y < height; ++y) {
		InterruptionPoint("finder scan");
		PackRow(RowBytes(plane, y), width, RowBits.data());
		ScanRow(RowChanges(RowBits.data(), width, Changes.data()), y, width, nullptr);
	}
}

void TFindPattern::VerticalScan(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	ScanBands(plane, std::max(0, std::min(W, plane.Width())), std::min(H, plane.Height()), false);
}

void TFindPattern::ScanBoth(const TPlaneBoolean& plane, std::int32_t W, std::int32_t H)
{
	ScanBands(plane, std::max(0, std::min(W, plane.Width())), std::min(H, plane.Height()), true);
}

// Defined before its first use: a function chosen at load time must be known as one from the start.
VELANE_BIT_KERNEL void TFindPattern::TestColumnBand(std::int32_t top, std::int32_t width, std::int32_t height)
{
	const bool narrow = height < Narrow;
	const std::size_t words = BandChanges.size() / BandRows;
	BandHits.clear();
	// Per 64 columns, the band's changes turned so that a word holds a column's: bit r for row top + r.
	std::array<std::uint64_t, 64> block;
	// A column's carried places, then those of the band; AppendBits writes up to 7 beyond them.
	std::array<std::int32_t, Carried + BandRows + 8> t;
	for (std::size_t i = 0; i < words; ++i) {
		std::uint64_t any = 0;
		for (std::size_t r = 0; r < BandRows; ++r)
			any |= block[r] = BandChanges[r * words + i];
		if (any == 0)
			continue;
		Transpose64(block.data());
		const std::int32_t first = static_cast<std::int32_t>(64 * i);
		const std::int32_t count = std::min(64, width - first);
		for (std::int32_t c = 0; c < count; ++c) {
			const std::uint64_t m = block[static_cast<std::size_t>(c)];
			if (m == 0)
				continue;
			const std::int32_t x = first + c;
			std::int32_t* kept = ColumnTimes.data() + static_cast<std::size_t>(x) * Carried;
			std::copy_n(kept, Carried, t.begin());
			const std::int32_t n = static_cast<std::int32_t>(AppendBits(m, top, t.data() + Carried) - t.data());
			// A column starts light, so its changes at even places of all it has had begin dark runs and
			// those at odd places end them; only the latter close a window.
			std::uint8_t& odd = ColumnOdd[static_cast<std::size_t>(x)];
			for (std::int32_t e = Carried + (odd ? 0 : 1); e < n; e += 2)
				if (narrow ? FinderWindow<std::int32_t>(t.data() + e) : FinderWindow<std::int64_t>(t.data() + e))
					BandHits.push_back({t[static_cast<std::size_t>(e)], x, t[static_cast<std::size_t>(e)] - t[static_cast<std::size_t>(e - 5)]});
			odd = static_cast<std::uint8_t>(odd ^ ((n - Carried) & 1));
			std::copy_n(t.data() + (n - Carried), Carried, kept);
		}
	}
}

void TFindPattern::ScanBands(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height, bool rows)
{
	// Every column's changes are gathered while the rows are walked in memory order; the hits come out
	// band by band, are put in the order of the walk row by row with the rows' own, and are put back in
	// column order at the end. The lists thus grow in the same order as in a walk that tested each
	// change at once. Each row is made bits once: its own changes and those from the row above are
	// then a few operations a word.
	const std::size_t columns = static_cast<std::size_t>(width);
	const std::size_t words = static_cast<std::size_t>(PackedWords(width));
	ColumnTimes.assign(columns * Carried, 0);
	ColumnOdd.assign(columns, 0);
	// The row above the first: all light.
	AboveBits.assign(words, 0);
	RowBits.assign(words, 0);
	BandChanges.assign(words * BandRows, 0);
	Changes.resize(columns + ChangeSlack);
	ColumnHits.clear();
	for (std::int32_t top = 0; top < height; top += BandRows) {
		const std::int32_t bottom = std::min(height, top + BandRows);
		BandRowHits.clear();
		for (std::int32_t y = top; y < bottom; ++y) {
			InterruptionPoint("finder scan");
			PackRow(RowBytes(plane, y), width, RowBits.data());
			if (rows)
				ScanRow(RowChanges(RowBits.data(), width, Changes.data()), y, width, &BandRowHits);
			std::uint64_t* changed = BandChanges.data() + static_cast<std::size_t>(y - top) * words;
			for (std::size_t i = 0; i < words; ++i)
				changed[i] = RowBits[i] ^ AboveBits[i];
			std::swap(RowBits, AboveBits);
		}
		// A last band of fewer rows: the rest change nothing.
		std::fill(BandChanges.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(bottom - top) * words),
				  BandChanges.end(), 0);
		TestColumnBand(top, width, height);
		std::sort(BandHits.begin(), BandHits.end(),
				  [](const TColumnHit& a, const TColumnHit& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
		std::size_t r = 0;
		std::size_t c = 0;
		for (std::int32_t y = top; y < bottom; ++y) {
			for (; r < BandRowHits.size() && BandRowHits[r].StartPoint.Y == y; ++r)
				HorizontalLines.add(BandRowHits[r]);
			for (; c < BandHits.size() && BandHits[c].Y == y; ++c)
				PushColumnHit(BandHits[c]);
		}
	}
	FlushColumnHits();
	// The carried places, the band's changes, a row's changes and the band's row hits are made for each
	// scan: they are not kept beside the planes of whatever the host does between decodes.
	ColumnTimes = std::vector<std::int32_t>();
	BandChanges = std::vector<std::uint64_t>();
	Changes = std::vector<std::int32_t>();
	BandRowHits = std::vector<TLine>();
}

void TFindPattern::ScanRow(std::int32_t n, std::int32_t y, std::int32_t width, std::vector<TLine>* deferred)
{
	// Every window of five runs that ends in a dark run, from the row's n changes in Changes: the row
	// starts in a light run (empty when its first pixel is dark), so the changes at even positions of
	// the list begin dark runs and those at odd positions end them. A window is the runs from change
	// 2j - 4 to change 2j + 1; a run still open at the end of the row is never tested.
	const std::int32_t* t = Changes.data();
	const bool narrow = width < Narrow;
	for (std::int32_t e = 5; e < n; e += 2)
		if (narrow ? FinderWindow<std::int32_t>(t + e) : FinderWindow<std::int64_t>(t + e)) {
			const TLine line = RunLine(Point(t[e - 5], y), Point(t[e] - 1, y));
			if (deferred)
				deferred->push_back(line);
			else
				HorizontalLines.add(line);
		}
}

void TFindPattern::PushColumnHit(const TColumnHit& hit)
{
	if (ColumnHits.size() == ColumnHits.capacity())
		ChargeGrowth(ColumnHits.capacity() * sizeof(TLine),
					 std::max<std::size_t>(2 * ColumnHits.capacity(), 1) * sizeof(TLine), "the candidate lists");
	ColumnHits.push_back(RunLine(Point(hit.X, hit.Y - hit.Sum), Point(hit.X, hit.Y - 1)));
}

void TFindPattern::FlushColumnHits()
{
	// Stable, so the hits of one column stay in the order of their rows.
	std::stable_sort(ColumnHits.begin(), ColumnHits.end(),
					 [](const TLine& a, const TLine& b) { return a.StartPoint.X < b.StartPoint.X; });
	VerticalLines.Reserve(VerticalLines.GetCount() + static_cast<std::int32_t>(ColumnHits.size()));
	for (const TLine& line : ColumnHits)
		VerticalLines.add(line);
}

bool TFindPattern::CheckPattern(const std::array<std::int32_t, 5>& counters, std::int32_t p)
{
	// A run of r modules is accepted within half a module either way, with a module of S / 7 pixels:
	// (r - 1/2) S / 7 <= c <= (r + 1/2) S / 7, that is (2r - 1) S <= 14 c <= (2r + 1) S, decided exactly.
	std::int64_t S = 0;
	for (std::int32_t c : counters)
		S += c;
	for (std::int32_t i = 0; i < 5; ++i) {
		const std::int64_t c = counters[static_cast<std::size_t>((p + 1 + i) % 5)];
		const std::int64_t r = FinderRatio[static_cast<std::size_t>(i)];
		if (14 * c < (2 * r - 1) * S || 14 * c > (2 * r + 1) * S)
			return false;
	}
	return true;
}

void TFindPattern::GetAngle()
{
	std::array<TLine, 3> sides;
	for (std::size_t k = 0; k < 3; ++k) {
		sides[k].StartPoint = Centers[k];
		sides[k].EndPoint = Centers[(k + 1) % 3];
	}
	const TLine L = GetLongest(sides[0], sides[1], sides[2]);

	// The corner is the finder opposite the longest side.
	std::size_t corner = 0;
	for (std::size_t i = 0; i < 3; ++i) {
		if (!(Centers[i] == L.StartPoint) && !(Centers[i] == L.EndPoint)) {
			corner = i;
			break;
		}
	}
	std::array<TPoint, 2> others;
	std::size_t n = 0;
	for (std::size_t i = 0; i < 3; ++i)
		if (i != corner)
			others[n++] = Centers[i];
	const TPoint C = Centers[corner];
	const TPoint A = others[0];
	const TPoint B = others[1];

	auto angle = [&C](const TPoint& to) {
		TExtended t = std::atan2(static_cast<TExtended>(static_cast<std::int64_t>(to.Y) - C.Y),
								 static_cast<TExtended>(static_cast<std::int64_t>(to.X) - C.X));
		if (t < 0)
			t += 2 * Pi;
		return t;
	};
	const TExtended a = angle(A);
	const TExtended b = angle(B);

	// Seen from the corner, the second centre follows the first by a clockwise turn of less than half a turn.
	bool aFirst;
	if (a < b)
		aFirst = b - a < Pi;
	else
		aFirst = !(a - b < Pi);
	Centers[0] = C;
	Centers[1] = aFirst ? A : B;
	Centers[2] = aFirst ? B : A;
}

TLine TFindPattern::GetLongest(const TLine& a, const TLine& b, const TLine& c) const
{
	TLine best;
	best.StartPoint = Point(0, 0);
	best.EndPoint = Point(0, 0);
	for (const TLine* side : {&a, &b, &c})
		if (TCenterDots::LineLength(side->StartPoint, side->EndPoint) >
			TCenterDots::LineLength(best.StartPoint, best.EndPoint))
			best = *side;
	return best;
}

} // namespace velane

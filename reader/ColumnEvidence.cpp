#include "reader/ColumnEvidence.h"

#include "reader/DecodeLimits.h"

#include <utility>

namespace velane::reader {

namespace {

// Tiles of this many pixels a side, so that both planes are read and written a few
// cache lines at a time.
constexpr std::int32_t Tile = 32;

void TurnBack(TFinderCandidate& c)
{
	std::swap(c.x, c.y);
}

} // namespace

TPlaneGrey TransposedPlane(const TPlaneGrey& plane)
{
	const std::int32_t w = plane.Width(), h = plane.Height();
	TPlaneGrey out;
	out.SetSizeForOverwrite(h, w);
	for (std::int32_t y0 = 0; y0 < h; y0 += Tile) {
		InterruptionPoint("the transposed binarisation");
		for (std::int32_t x0 = 0; x0 < w; x0 += Tile)
			for (std::int32_t y = y0; y < std::min(y0 + Tile, h); ++y) {
				const std::uint8_t* row = plane.Row(y);
				for (std::int32_t x = x0; x < std::min(x0 + Tile, w); ++x)
					out.Row(x)[y] = row[x];
			}
	}
	return out;
}

TFinderEvidence ColumnEvidence(const TPlaneGrey& binarised)
{
	const TCharge charge(PlaneBytes(binarised.Width(), binarised.Height(), 1), "the transposed binarisation");
	TFinderEvidence e = FindFinderEvidence(TransposedPlane(binarised));
	for (auto* patterns : {&e.dark, &e.light})
		for (auto& p : *patterns)
			TurnBack(p);
	// Exchanging x and y mirrors the triple: its axes exchange too.
	for (auto* triples : {&e.darkTriples, &e.lightTriples})
		for (auto& t : *triples) {
			for (auto& p : t.finders)
				TurnBack(p);
			std::swap(t.finders[1], t.finders[2]);
		}
	return e;
}

} // namespace velane::reader

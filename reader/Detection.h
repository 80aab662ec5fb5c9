// The reader's own detection path: from three finder patterns it found itself in the
// local binarisation (grouped 1:1:3:1:1 runs, placed as a symbol's, with alternating
// timing patterns), a projective map through the alignment pattern near its predicted
// place, every module sampled over a small area around its centre, and the matrix read
// by the symbol half at full strength; then the map moved by small shifts, and the
// matrix transposed (a mirrored symbol). Either polarity, on the same binarisation.
#pragma once

#include "reader/Rectify.h"
#include "reader/Search.h"
#include "reader/SearchImages.h"

namespace velane::reader {

bool ReadDetected(TSearch& search, TSearchImages& images);

// The same reading from the finder centres the component settled on where it reached a
// version and its own sampling failed: nothing of the whole image binarised or searched.
bool ReadSighted(TSearch& search, TSearchImages& images);

// The matrix handed to the symbol half as sampled, then, where mirrored, transposed (how a
// mirrored symbol reads), while the search's budget lasts: true when one reads.
bool TryMatrixEitherWay(TSearch& search, const TPlaneBoolean& matrix, TAttempt attempt,
						const std::array<TPoint, 3>& centres, const THomography& modules, bool mirrored);

// The grey levels of one row of an s x s matrix's modules through the map moved by (dx, dy)
// modules, each the mean of its samples (the centre and four points around it) on the
// plane; paper's level (255 dark on light, 0 light on dark) where none lies on it.
void ModuleRowLevels(const TPlaneGrey& grey, const THomography& map, std::int32_t row, std::int32_t s, double dx,
					 double dy, bool lightOnDark, double* out);

// The symbol of the version (dark on light) whose map from module coordinates is the given
// one where the paper is flat, read through that map bent along one direction, where a
// bend agrees clearly better with what the symbol shows than none.
bool ReadBent(TSearch& search, TSearchImages& images, const std::array<TPoint, 3>& centres, const THomography& map,
			  std::int32_t version);

} // namespace velane::reader

// Finder patterns that blur along the rows hides: a pattern is found where enough rows
// across its middle show the 1:1:3:1:1 runs, and checked once down the column. Motion
// along the rows smears the runs of most rows into one another, while the columns
// across the blur stay sharp. The binarisation is read down its columns (as the rows of
// its transpose) for the patterns and triples the rows did not show.
#pragma once

#include "reader/FinderCandidates.h"
#include "reader/ImageOps.h"

namespace velane::reader {

// The plane with rows and columns exchanged.
TPlaneGrey TransposedPlane(const TPlaneGrey& plane);

// Finder patterns and triples of a binarised plane (0 dark, 255 light) found down its
// columns, in the plane's own pixels, each triple in the order a triple has (corner, end
// of the row axis, end of the column axis).
TFinderEvidence ColumnEvidence(const TPlaneGrey& binarised);

} // namespace velane::reader

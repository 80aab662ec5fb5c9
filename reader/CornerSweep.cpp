/*
 * Passes straight to the search's own corner sweep and returns its result.
 */
#include "reader/CornerSweep.h"

namespace velane::reader {

bool ReadWithWiderCorners(TSearch& search, TSearchImages&)
{
	return search.SweepCorners();
}

} // namespace velane::reader

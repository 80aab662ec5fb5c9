// Perspective defeats the component's corner search: the symbol redrawn upright
// from every set of finder centres seen (and from other triples of centre dots
// shaped like finder patterns, where the component took a false one), for the
// versions their distance suggests, read by the component and sampled directly;
// only centres of which one at least lies on a finder pattern the reader's own
// scan found.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

// Redraws each sighting not redrawn yet; true when the symbol is read.
bool ReadRedrawnSightings(TSearch& search, TSearchImages& images);

} // namespace velane::reader

// The component's wider windows for the lower-right corner, on its own first attempt: they
// cost a redecode each and read few images that the reader's own detection does not, so they
// wait until that detection has had its turn.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadWithWiderCorners(TSearch& search, TSearchImages& images);

} // namespace velane::reader

// Modules too large for the component's finder runs or too small for its one
// sample per module: the image scaled down (large images) or up (small ones),
// each as it is and binarised locally.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadDownscaled(TSearch& search, TSearchImages& images);
bool ReadUpscaled(TSearch& search, TSearchImages& images);

} // namespace velane::reader

// Uneven light defeats the component's one global threshold: the image binarised
// locally, with wider windows for the lower-right corner where the corner search fails.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadLocallyBinarised(TSearch& search, TSearchImages& images);

} // namespace velane::reader

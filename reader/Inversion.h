// A symbol printed light on dark: the image inverted, as it is and binarised locally.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadInverted(TSearch& search, TSearchImages& images);

} // namespace velane::reader

// A symbol without its quiet zone, or cut by the border: the image framed in white,
// as it is and binarised locally.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadFramed(TSearch& search, TSearchImages& images);

// The centres are shaped as a symbol's (two sides about equal, about square to each
// other) at a size a version has.
bool ShapedAsASymbol(const TSighting& s);

// Some finder centre seen lies within the frame's width of the border, where a
// missing quiet zone defeats the component's searches.
bool SightedNearBorder(TSearch& search, const TSearchImages& images);

} // namespace velane::reader

// A threshold set too dark or too light by the component's resolver: the
// caller's image with the resolver moved either way.
#pragma once

#include "reader/Search.h"

namespace velane::reader {

bool ReadWithOtherResolvers(TSearch& search, TSearchImages& images);

} // namespace velane::reader

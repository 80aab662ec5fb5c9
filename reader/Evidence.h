// What the search has seen so far, and whether it is what a strategy needs:
// the further attempts run only where it says they can help.
#pragma once

#include "reader/Search.h"
#include "reader/SearchImages.h"

#include <array>

namespace velane::reader {

enum class TEvidence {
	None,
	// A symbol dark on light: a set of finder centres the component settled on that a
	// version fits (the component read one, or both timing patterns alternate for one
	// near the estimate), or three finder patterns in the local binarisation that sit
	// as a symbol's do, with timing patterns between them.
	DarkSymbol,
	// Such three finder patterns light on dark.
	LightSymbol,
	// A dark symbol, or finder centres seen near the border.
	DarkSymbolOrBorder,
	// A dark symbol, or a set of finder centres the component settled on that is shaped as
	// a symbol's (two sides about equal, about square) at a size a version has, one of them
	// on a finder pattern of the reader's own.
	DarkSymbolOrSighting,
};

bool Seen(TEvidence needs, TSearch& search, TSearchImages& images);

// Some centre of the three lies where the reader's own scan of the local binarisation saw a
// dark finder pattern (within two of its modules, at least 3 pixels).
bool NearOwnFinders(TSearchImages& images, const std::array<TPoint, 3>& centres);

} // namespace velane::reader

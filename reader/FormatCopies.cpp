/*
 * Passes the call straight to the search and returns its result unchanged.
 */
#include "reader/FormatCopies.h"

namespace velane::reader {

bool ReadWithSecondFormatCopies(TSearch& search, TSearchImages&)
{
	return search.ReadSecondFormatCopies();
}

} // namespace velane::reader

/*
 * Orders the list by descending Count, through a comparison with its sign turned round.
 */
#include "finder/Lines.h"

namespace velane {

void TLines::Sort()
{
	List.Sort(CompareLineCount);
}

int TLines::CompareLineCount(const TLine& a, const TLine& b) noexcept
{
	if (a.Count < b.Count)
		return 1;
	if (a.Count > b.Count)
		return -1;
	return 0;
}

} // namespace velane

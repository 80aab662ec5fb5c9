/*
 * Looks up seed coordinates in a flat table, checking the version before indexing.
 */
#include "geometry/SeedModule.h"

namespace velane {

namespace {

bool KnownVersion(std::int32_t version) noexcept
{
	return version >= 1 && version <= 40;
}

} // namespace

TSeedModule::TSeedModule(std::int32_t version)
	: Version(version), SeedCount(KnownVersion(version) ? CCount[static_cast<std::size_t>(version - 1)] : 0)
{
}

std::int32_t TSeedModule::GetSeed(std::int32_t i) const noexcept
{
	if (!KnownVersion(Version) || i < 0 || i > 6)
		return 0;
	// Seven entries per version: version 7 with i = 2 reads index 44, holding 38.
	return CSeed[static_cast<std::size_t>((Version - 1) * 7 + i)];
}

} // namespace velane

// Paths of the committed test fixtures.
#pragma once

#include <string>

namespace velane::test {

// The fixture folder, or a file below it.
inline std::string FixturePath(const std::string& relative = {})
{
	std::string base = VELANE_FIXTURES_DIR;
	return relative.empty() ? base : base + "/" + relative;
}

} // namespace velane::test

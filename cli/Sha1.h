// SHA-1 of a byte string as 40 hex digits, for fingerprints of sampled matrices.
#pragma once

#include <string>

namespace velane::cli {

std::string Sha1Hex(const std::string& bytes);

} // namespace velane::cli

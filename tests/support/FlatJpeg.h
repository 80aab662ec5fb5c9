// Progressive JPEG files of one flat mid-grey component, written by hand with
// any scan script, including those no encoder accepts: the scan floods that a
// decoder must refuse. Every block codes all its coefficients as zero, so a
// file of a large image stays small (about one bit per block for each DC scan
// and a few bytes for each AC scan).
#pragma once

#include <cstdint>
#include <vector>

namespace velane::test {

// A scan of the single component: its band of coefficients and its bit positions.
struct TFlatScan {
	int First = 0; // Ss
	int Last = 0;  // Se
	int High = 0;  // Ah
	int Low = 0;   // Al
};

std::vector<std::uint8_t> FlatProgressiveJpeg(std::uint32_t width, std::uint32_t height,
											  const std::vector<TFlatScan>& scans);

// The DC scan, then one AC scan of coefficients 1 to 5 repeated times over: each
// repetition makes the decoder pass over every block again and adds nothing.
std::vector<TFlatScan> RepeatedScans(int times);

} // namespace velane::test

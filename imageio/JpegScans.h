// A JPEG file's scans read from its markers before it is decoded: a progressive
// decoder rereads the coefficients of the whole image for every scan, so that a
// small file of many scans can cost minutes. Real encoders write each band of
// coefficients once and refine it a bit at a time; a scan that adds no bits to
// what earlier scans coded, or work far beyond that of any real scan script, marks
// a file that is corrupt or made to be expensive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velane {

// Scan passes over the image's blocks that a file may ask for in all: a real
// progressive script takes from 5 to about 12.
inline constexpr std::uint64_t MostScanPasses = 64;

// Why the scans of the JPEG file held in data go past what a real encoder writes,
// or empty when they do not. Markers that cannot be followed are left to the
// decoder, which reports them itself.
std::string JpegScanProblem(const std::uint8_t* data, std::size_t size);

} // namespace velane

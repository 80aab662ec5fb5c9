// What one decode attempt did to the caller's image and to the component's
// settings, as a value; its text is what ReadResult::attempt reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velane::reader {

// The image an attempt read.
enum class TSource {
	Caller,     // the caller's pixels
	Framed,     // inside a white frame
	Inverted,   // light and dark exchanged
	Mirrored,   // left and right exchanged
	Downscaled, // by an integer factor
	Upscaled,   // by an integer factor
	Redrawn,    // the symbol redrawn upright from finder centres
	Sampled,    // no image: modules sampled by the host and read as a matrix
	Detected,   // no image: modules sampled from finder patterns the host found itself
	Sighted,    // no image: modules sampled as Detected from the finder centres the component found
};

struct TAttempt {
	TSource source = TSource::Caller;
	// The scale factor (Downscaled, Upscaled) or the version drawn or sampled (Redrawn, Sampled).
	std::int32_t factor = 0;
	std::int32_t version = 0;
	// The image binarised locally first.
	bool adaptive = false;
	// The sampled matrix read transposed (a mirrored symbol).
	bool transposed = false;
	// Modules sampled light on dark (Detected).
	bool lightOnDark = false;
	// The map moved by a fraction of a module, the nth of the small shifts tried (0: none).
	std::int32_t shift = 0;
	// The map fitted to the finder patterns' edges rather than through their centres (Detected).
	bool edgeFitted = false;
	// That map moved onto the alignment pattern found where it puts it.
	bool aligned = false;
	// That map bent along one direction, as paper round a can or a sagging page is.
	bool bent = false;
	// The component's settings where they differ from the caller's.
	std::optional<std::int32_t> resolver;
	std::optional<std::int32_t> warp;
	std::optional<std::int32_t> forceVersion;
	// What the host's own reading of the matrix took, e.g. "full-correction=5".
	std::string how;

	bool operator==(const TAttempt&) const = default;

	// Read with left and right exchanged, or light on dark.
	bool Mirrored() const { return source == TSource::Mirrored || transposed; }
	bool Inverted() const { return source == TSource::Inverted || lightOnDark; }
};

// e.g. "component", "resolver=-18", "downscaled/2 adaptive warp=3", "redrawn v4 forceVersion=4",
// "sampled v2 transposed full-correction=1", "detected v3 light-on-dark shift=2",
// "detected v1 edge-fitted", "detected v4 edge-fitted aligned", "sighted v4 edge-fitted".
std::string ToString(const TAttempt& attempt);

} // namespace velane::reader

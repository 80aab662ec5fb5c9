// In-memory images for the benchmarks: QR Code symbols of versions 2 to 14
// rendered into a textured, slightly blurred scene, and a worst case for the
// clustering stage (an image tiled with finder-like patterns). Everything is
// generated; nothing is read from disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velane::bench {

// A symbol's modules, row by row from the top, '1' dark.
struct TBenchSymbol {
	std::int32_t Version = 0;
	std::string Text;
	std::vector<std::string> Rows;
};

// The embedded symbols (level M), one each of versions 2, 6, 10 and 14.
const std::vector<TBenchSymbol>& BenchSymbols();

// An RGB8 image, tightly packed, with the payload it carries.
struct TScene {
	std::string Name;
	std::string Size; // "WxH"
	std::string Kind; // "v2", "v6", ..., "clusters", "empty-texture", "empty-flat" or "photo"
	std::int32_t Width = 0;
	std::int32_t Height = 0;
	std::vector<std::uint8_t> Rgb;
	std::string Text; // empty when nothing is to be read
	std::int32_t Version = 0;
	std::int32_t ModuleSize = 0;
};

// The symbol of the given version drawn with modulePixels pixels per module, turned by
// degrees, on a light card within a textured background, then blurred by a 3x3 box.
TScene MakeSymbolScene(std::int32_t width, std::int32_t height, const TBenchSymbol& symbol, std::int32_t modulePixels,
					   double degrees, std::uint32_t seed);

// The whole image tiled with finder patterns of modulePixels pixels per module, one light
// module apart: as many run lines as an image of this size can give.
TScene MakeClusterScene(std::int32_t width, std::int32_t height, std::int32_t modulePixels);

// No symbol: "texture" (shading, grain and blotches of a few pixels, as paper, fabric or
// print give), or "flat" (a page of one grey with a faint grain), blurred by a 3x3 box.
TScene MakeEmptyScene(std::int32_t width, std::int32_t height, const std::string& kind, std::uint32_t seed);

// The empty scenes of both kinds at 640x480, 1920x1080 and 4032x3024 (or one size).
std::vector<TScene> EmptyScenes(const std::string& size = "");

// The standard set: 640x480, 1920x1080 and 4032x3024, each with the four symbols at a
// module size that fits the image.
std::vector<TScene> StandardScenes();
// The standard set of one size ("640x480", "1920x1080", "4032x3024").
std::vector<TScene> StandardScenes(const std::string& size);

// Grey levels as the decoder weighs them (the blue byte by 30, green 59, red 11) of an RGB8 buffer.
std::vector<std::uint8_t> GreyOf(const TScene& scene);

} // namespace velane::bench

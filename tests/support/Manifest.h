// Reading the fixture manifests: tab-separated with one header line.
#pragma once

#include "core/VelanerH.h"
#include "platform/Bitmap.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace velane::test {

using TRow = std::map<std::string, std::string>;

// Every row of a manifest, keyed by the header's column names; empty when the file cannot be read.
std::vector<TRow> ReadManifest(const std::string& path);

std::string HexOf(const std::string& bytes);

// The payloads of a "text_hex" column: several symbols' joined by '|'.
std::set<std::string> Payloads(const std::string& field);

// The three finder centres of a manifest's "finder" column ("x,y;x,y;x,y").
std::vector<std::pair<double, double>> FinderPoints(const std::string& field);

// A fixture image (path below the fixture folder) as a bitmap; fails the test when it cannot be read.
TBitmap LoadFixtureBitmap(const std::string& relative);

// A module matrix file ('1' dark rows) as a plane indexed [column][row].
TPlaneBoolean LoadMatrixFile(const std::string& path);

// The matrix drawn as an image: modulePixels per module, quiet modules of white around it.
TBitmap DrawMatrix(const TPlaneBoolean& matrix, std::int32_t modulePixels, std::int32_t quietModules);

} // namespace velane::test

#include "geometry/ImageReader.h"

#include "geometry/Coordinates.h"
#include "platform/Interruption.h"

#include <algorithm>

namespace velane {

TImageReader::TImageReader() : Locator(std::make_unique<TCoordinates>())
{
}

TImageReader::~TImageReader() = default;

void TImageReader::SetWarp(std::int32_t value)
{
	Locator->SetWarp(value);
}

void TImageReader::SetForceVersion(std::int32_t value)
{
	Locator->SetForceVersion(value);
}

std::int32_t TImageReader::LoadQRImage(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height)
{
	const std::int32_t code = Locator->ImageLoad(plane, width, height);
	if (code > 0)
		return code;
	// The matrix and its sizes change together, and only once every module is sampled:
	// a failure while mapping leaves the last symbol in place.
	TPlaneBoolean matrix = SampleModules(*Locator, plane, width, height);
	MatrixSize = matrix.Width();
	SampledMatrix = matrix;
	NeedDotSize = MatrixSize * 4;
	return 0;
}

TPlaneBoolean TImageReader::SampleModules(const TCoordinates& locator, const TPlaneBoolean& plane, std::int32_t width,
										  std::int32_t height)
{
	// A located symbol always has a version from 1 to 40; nothing else is sized.
	const std::int32_t version = std::clamp(locator.GetVersion(), 1, 40);
	const std::int32_t size = 4 * version + 17;
	TPlaneBoolean matrix(size, size);
	const std::int32_t w = std::clamp(width, 0, plane.Width());
	const std::int32_t h = std::clamp(height, 0, plane.Height());
	const TCoordinates::TModuleGrid grid(locator, size);
	for (std::int32_t j = 0; j < size; ++j) {
		InterruptionPoint("sampling");
		for (std::int32_t i = 0; i < size; ++i) {
			const TPoint p = grid.At(i, j);
			if (p.X >= 0 && p.X < w && p.Y >= 0 && p.Y < h)
				matrix[i][j] = plane[p.X][p.Y];
		}
	}
	return matrix;
}

} // namespace velane

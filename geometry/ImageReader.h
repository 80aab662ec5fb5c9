// The image half's entry point: locates the symbol in the binarised image and
// samples every module at the pixel that the module map gives for it.
#pragma once

#include "core/VelanerH.h"

#include <cstdint>
#include <memory>

namespace velane {

class TCoordinates;

class TImageReader {
public:
	TImageReader();
	~TImageReader();
	TImageReader(const TImageReader&) = delete;
	TImageReader& operator=(const TImageReader&) = delete;

	// 0 when a symbol was sampled into SampledMatrix; otherwise the locating code 1 to 4.
	std::int32_t LoadQRImage(const TPlaneBoolean& plane, std::int32_t width, std::int32_t height);
	void SetWarp(std::int32_t value);
	void SetForceVersion(std::int32_t value);

	const TCoordinates& GetLocator() const noexcept { return *Locator; }

	// Every module of the symbol that locator has located, read at the pixel of its centre;
	// modules off the image read light.
	static TPlaneBoolean SampleModules(const TCoordinates& locator, const TPlaneBoolean& plane, std::int32_t width,
									   std::int32_t height);

	TPlaneBoolean SampledMatrix;
	std::int32_t MatrixSize = 0;
	std::int32_t NeedDotSize = 0;

private:
	std::unique_ptr<TCoordinates> Locator;
};

} // namespace velane

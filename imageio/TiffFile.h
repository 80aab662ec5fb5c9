// TIFF through libtiff: every page (directory) of a file, in any photometric
// interpretation and compression libtiff's RGBA interface reads (bilevel fax,
// grey, palette, RGB, CMYK, YCbCr; 1 to 16 bits), alpha laid over white.
//
// libtiff is opened when the first TIFF file is met, not linked: binding it and
// the six compression libraries it pulls in cost every run about 1.3 M
// instructions, and most runs never see a TIFF file.
#pragma once

#include "imageio/ImageFile.h"
#include "imageio/LazyLibrary.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velane {

struct TTiffFunctions;

// libtiff opened by its soname; a library that cannot be opened, or lacks a
// function the reader calls, is kept as a failure to report on each file.
class TTiffLibrary : public TResolvedLibrary<TTiffFunctions> {
public:
	explicit TTiffLibrary(const std::string& soname);
	~TTiffLibrary();

	// "libtiff 4.5.0"; the failure when not loaded.
	std::string Version() const;

	// The process's own, opened on first use with the soname of the libtiff built
	// against (libtiff.so.6).
	static const TTiffLibrary& Shared();
};

// Decodes page options.Page (from 0) of the TIFF file held in data with the given
// library (by default the process's); name is used in error messages. Raises
// EImageFile, also when the library cannot be loaded.
TBitmap LoadTiffMemory(const TTiffLibrary& library, const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);
TBitmap LoadTiffMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);

// The number of pages of the TIFF file held in data. Raises EImageFile, also when
// the library cannot be loaded.
std::uint32_t TiffPageCount(const TTiffLibrary& library, const std::uint8_t* data, std::size_t size,
							const std::string& name);
std::uint32_t TiffPageCount(const std::uint8_t* data, std::size_t size, const std::string& name);

// "libtiff 4.5.0": the library the process loads, or why it cannot (which loads it).
std::string TiffLibraryVersion();

} // namespace velane

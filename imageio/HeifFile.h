// HEIC/HEIF (and AVIF) through libheif: the primary image, with its rotation and
// mirroring applied and alpha laid over white.
//
// libheif is opened when the first HEIF file is met, not linked: loading it with
// the HEVC and AV1 decoders it needs costs every process some 25 M instructions of
// static initialisation, and most runs never see a HEIF file.
#pragma once

#include "imageio/ImageFile.h"
#include "imageio/LazyLibrary.h"
#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velane {

struct THeifFunctions;

// libheif opened by its soname and set up; a library that cannot be opened, or
// lacks a function the reader calls, is kept as a failure to report on each file.
class THeifLibrary : public TResolvedLibrary<THeifFunctions> {
public:
	explicit THeifLibrary(const std::string& soname);
	~THeifLibrary();

	// "libheif 1.15.1"; the failure when not loaded.
	std::string Version() const;

	// The process's own, opened on first use with the soname of the libheif
	// built against (libheif.so.1).
	static const THeifLibrary& Shared();
};

// Decodes the primary image of the HEIF file held in data with the given library
// (by default the process's); name is used in error messages. Raises EImageFile,
// also when the library cannot be loaded.
TBitmap LoadHeifMemory(const THeifLibrary& library, const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);
TBitmap LoadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options);

// "libheif 1.15.1": the library the process loads, or why it cannot (which loads it).
std::string HeifLibraryVersion();

} // namespace velane

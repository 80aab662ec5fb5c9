/*
 * Decodes the primary image of a HEIF file with a libheif that is opened at run time, not linked.
 * THeifLibrary looks up the functions once and keeps either a full table of pointers or the reason
 * there is none. LoadHeifMemory makes its libheif calls through that table: it reads the
 * container, checks the declared size, has the picture decoded to interleaved 8-bit RGB or RGBA,
 * and copies it row by row into a bitmap, laying transparent pixels on white.
 */
#include "imageio/HeifFile.h"

#include "imageio/ImageDecode.h"
#include "imageio/LazyLibrary.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace velane {

// The functions of libheif the reader calls, each under its own name; all are in
// libheif 1.13 and later (the packages recommend libheif1 of those).
#define VELANE_HEIF_FUNCTIONS(F)                                                                                       \
	F(heif_init)                                                                                                       \
	F(heif_deinit)                                                                                                     \
	F(heif_get_version)                                                                                                \
	F(heif_context_alloc)                                                                                              \
	F(heif_context_free)                                                                                               \
	F(heif_context_set_maximum_image_size_limit)                                                                       \
	F(heif_context_read_from_memory_without_copy)                                                                      \
	F(heif_context_get_primary_image_handle)                                                                           \
	F(heif_image_handle_release)                                                                                       \
	F(heif_image_handle_get_width)                                                                                     \
	F(heif_image_handle_get_height)                                                                                    \
	F(heif_image_handle_has_alpha_channel)                                                                             \
	F(heif_decoding_options_alloc)                                                                                     \
	F(heif_decoding_options_free)                                                                                      \
	F(heif_decode_image)                                                                                               \
	F(heif_image_release)                                                                                              \
	F(heif_image_get_width)                                                                                            \
	F(heif_image_get_height)                                                                                           \
	F(heif_image_get_plane_readonly)                                                                                   \
	F(heif_image_get_bits_per_pixel_range)                                                                             \
	F(heif_image_is_premultiplied_alpha)

// The function list is expanded twice, here into one pointer per function and in the constructor
// into one lookup each, so a new function need only be added to the list.
struct THeifFunctions {
// The type comes from libheif's header, so a call through the pointer is checked like a direct
// one. The :: names the global function, not the member being declared.
#define VELANE_HEIF_POINTER(name) decltype(&::name) name = nullptr;
	VELANE_HEIF_FUNCTIONS(VELANE_HEIF_POINTER)
#undef VELANE_HEIF_POINTER
};

// The soname follows libheif's major version.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "libheif 1.x is opened as libheif.so.1");

THeifLibrary::THeifLibrary(const std::string& soname)
{
	TLazyLibrary library(soname, "libheif1", "libheif 1.13 or later");
	// Filled in a local table first: Functions stays null unless every name was found.
	auto functions = std::make_unique<THeifFunctions>();
#define VELANE_HEIF_RESOLVE(name) &&library.Resolve(functions->name, #name)
	// Expands to true && Resolve(...) && Resolve(...), which stops at the first name that is
	// missing; Why then keeps the library's account of it.
	if (!(true VELANE_HEIF_FUNCTIONS(VELANE_HEIF_RESOLVE))) {
		Why = library.Failure();
		return;
	}
#undef VELANE_HEIF_RESOLVE
	// Sets up the decoders; counted, and undone by the destructor.
	functions->heif_init(nullptr);
	// Set only after heif_init, so that the destructor calls heif_deinit just when there is an
	// init to undo.
	Functions = std::move(functions);
}

THeifLibrary::~THeifLibrary()
{
	if (Functions)
		Functions->heif_deinit();
}

std::string THeifLibrary::Version() const
{
	// With the library loaded this is the version of the one running, not of the header compiled
	// against; otherwise it is the reason for the failure.
	return Functions ? std::string("libheif ") + Functions->heif_get_version() : Why;
}

const THeifLibrary& THeifLibrary::Shared()
{
	// Made on the first call, once even if several threads arrive together. A failed load is kept
	// too: installing the library later has no effect until the process restarts.
	static const THeifLibrary library("libheif.so.1");
	return library;
}

namespace {

[[noreturn]] void Fail(const std::string& name, const heif_error& error)
{
	// Building a std::string from a null pointer is undefined, so a missing message becomes an
	// empty one.
	const std::string message = error.message != nullptr ? error.message : "";
	// Checked before the switch, where invalid input would fall to the default and be reported as
	// corrupt.
	if (error.code == heif_error_Invalid_input && error.subcode == heif_suberror_End_of_data)
		throw EImageFile(name, "truncated HEIF data");
	switch (error.code) {
	case heif_error_Memory_allocation_error:
		throw EImageFile(name, "not enough memory to decode the HEIF image");
	case heif_error_Unsupported_filetype:
	case heif_error_Unsupported_feature:
		throw EImageFile(name, "unsupported HEIF: " + message);
	default:
		throw EImageFile(name, "corrupt HEIF data: " + message);
	}
}

} // namespace

TBitmap LoadHeifMemory(const THeifLibrary& library, const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	if (!library.Loaded())
		throw EImageFile(name, "HEIF image, but " + library.Failure());
	const THeifFunctions& api = library.Api();
	// Each libheif object is held together with the function that frees it, so an exception at any
	// later step releases what exists by then. They go in reverse order of declaration, the
	// context last.
	const auto context = Hold(api.heif_context_alloc(), api.heif_context_free);
	if (!context)
		throw EImageFile(name, "not enough memory to decode the HEIF image");
	// libheif refuses on its own any side beyond the pixel limit, before decoding it.
	api.heif_context_set_maximum_image_size_limit(
		context.get(), static_cast<int>(std::min<std::uint64_t>(options.MaxPixels, INT_MAX)));
	// The context reads straight from data, which must stay in place and unchanged until the
	// context is freed.
	heif_error error = api.heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
	if (error.code != heif_error_Ok)
		Fail(name, error);
	heif_image_handle* rawHandle = nullptr;
	error = api.heif_context_get_primary_image_handle(context.get(), &rawHandle);
	if (error.code != heif_error_Ok)
		Fail(name, error);
	// Taken into ownership only after the error check, when there is a handle to release.
	const auto handle = Hold(rawHandle, api.heif_image_handle_release);
	const int declaredWidth = api.heif_image_handle_get_width(handle.get());
	const int declaredHeight = api.heif_image_handle_get_height(handle.get());
	if (declaredWidth <= 0 || declaredHeight <= 0)
		throw EImageFile(name, "image has no pixels");
	// Before the decoder allocates anything of the image's size.
	CheckImageSize(name, static_cast<std::uint64_t>(declaredWidth), static_cast<std::uint64_t>(declaredHeight),
				   options);

	// Decides the layout asked of the decoder and, below, the bytes per pixel; the two must agree.
	const bool alpha = api.heif_image_handle_has_alpha_channel(handle.get()) != 0;
	const auto settings = Hold(api.heif_decoding_options_alloc(), api.heif_decoding_options_free);
	if (!settings)
		throw EImageFile(name, "not enough memory to decode the HEIF image");
	// 10-bit pictures (phones' HDR shots) come as 8 bits. AV1 pictures go to libaom's
	// decoder where there is one: the dav1d one leaks memory on some damaged files. An
	// HEVC picture, the usual HEIC, falls back to libheif's own choice (libde265).
	// The two fields came with the options' versions 2 and 4.
	if (settings->version >= 2)
		settings->convert_hdr_to_8bit = 1;
	// An older library allocates a shorter options struct, so a field may be written only when
	// version shows that it is there.
	if (settings->version >= 4)
		settings->decoder_id = "aom";
	// The decoder runs in one call that cannot be stopped: not begun past the deadline.
	TLoadDeadline().Check();
	heif_image* rawImage = nullptr;
	error = api.heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
								  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, settings.get());
	if (error.code != heif_error_Ok)
		Fail(name, error);
	const auto image = Hold(rawImage, api.heif_image_release);
	// Asked again of the decoded image, since its size need not match the declared one. The loops
	// use these values, so they are checked anew below.
	const int width = api.heif_image_get_width(image.get(), heif_channel_interleaved);
	const int height = api.heif_image_get_height(image.get(), heif_channel_interleaved);
	int stride = 0;
	const std::uint8_t* plane = api.heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
	const int channels = alpha ? 4 : 3;
	// A row may be padded but not shorter than its pixels: 100 RGBA pixels need a stride of at
	// least 400. The range must be 8 bits because the loop reads one byte per sample.
	if (plane == nullptr || width <= 0 || height <= 0 || stride < width * channels ||
		api.heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
		throw EImageFile(name, "corrupt HEIF data: the decoder gave no 8-bit picture");
	CheckImageSize(name, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), options);

	// Premultiplied samples already hold their share of colour: white fills the rest.
	const bool premultiplied = alpha && api.heif_image_is_premultiplied_alpha(image.get()) != 0;
	const auto over = [premultiplied](std::uint8_t c, std::uint8_t a) {
		// A premultiplied 100 at alpha 128 becomes 100 + 255 - 128 = 227. Damaged data can hold a
		// sample above its alpha, such as 200 at 100, whose 355 is capped at 255 rather than
		// wrapping in the byte.
		return premultiplied ? static_cast<std::uint8_t>(std::min(255, c + 255 - a)) : CompositeOnWhite8(c, a);
	};
	TBitmap bitmap = MakeBitmapForOverwrite(name, width, height);
	TLoadDeadline deadline;
	for (int y = 0; y < height; ++y) {
		deadline.Check();
		// Multiplied as size_t, because the offset of a late row in a large picture can exceed an
		// int.
		const std::uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
		TColor* out = bitmap.ScanLine(y);
		// The test of alpha must come before in[3]: in RGB data that byte belongs to the next
		// pixel, or lies past the end after the last one. Opaque pixels are copied as they are,
		// which both ways of compositing leave unchanged.
		for (int x = 0; x < width; ++x, in += channels)
			out[x] = !alpha || in[3] == 255 ? RGB(in[0], in[1], in[2])
											: RGB(over(in[0], in[3]), over(in[1], in[3]), over(in[2], in[3]));
	}
	return bitmap;
}

TBitmap LoadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	// The other overload takes the library as an argument, so a caller can supply one opened under
	// a different soname.
	return LoadHeifMemory(THeifLibrary::Shared(), data, size, name, options);
}

std::string HeifLibraryVersion()
{
	// May open libheif if nothing has used it yet, and gives the failure text when it cannot be
	// loaded.
	return THeifLibrary::Shared().Version();
}

} // namespace velane

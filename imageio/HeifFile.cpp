#include "imageio/HeifFile.h"

#include "imageio/ImageDecode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace velane {
namespace {

// libheif's decoders are set up once for the process and released at its end.
class THeifLibrary {
public:
	THeifLibrary() { heif_init(nullptr); }
	~THeifLibrary() { heif_deinit(); }
	THeifLibrary(const THeifLibrary&) = delete;
	THeifLibrary& operator=(const THeifLibrary&) = delete;
};

void UseLibrary()
{
	static const THeifLibrary library;
}

struct TContextCloser {
	void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct THandleCloser {
	void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct TOptionsCloser {
	void operator()(heif_decoding_options* options) const noexcept { heif_decoding_options_free(options); }
};
struct TImageCloser {
	void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};

[[noreturn]] void Fail(const std::string& name, const heif_error& error)
{
	const std::string message = error.message != nullptr ? error.message : "";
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

TBitmap LoadHeifMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	UseLibrary();
	const std::unique_ptr<heif_context, TContextCloser> context(heif_context_alloc());
	if (!context)
		throw EImageFile(name, "not enough memory to decode the HEIF image");
	// libheif refuses on its own any side beyond the pixel limit, before decoding it.
	heif_context_set_maximum_image_size_limit(context.get(),
											  static_cast<int>(std::min<std::uint64_t>(options.MaxPixels, INT_MAX)));
	heif_error error = heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
	if (error.code != heif_error_Ok)
		Fail(name, error);
	heif_image_handle* rawHandle = nullptr;
	error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
	if (error.code != heif_error_Ok)
		Fail(name, error);
	const std::unique_ptr<heif_image_handle, THandleCloser> handle(rawHandle);
	const int declaredWidth = heif_image_handle_get_width(handle.get());
	const int declaredHeight = heif_image_handle_get_height(handle.get());
	if (declaredWidth <= 0 || declaredHeight <= 0)
		throw EImageFile(name, "image has no pixels");
	// Before the decoder allocates anything of the image's size.
	CheckImageSize(name, static_cast<std::uint64_t>(declaredWidth), static_cast<std::uint64_t>(declaredHeight),
				   options);

	const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
	const std::unique_ptr<heif_decoding_options, TOptionsCloser> settings(heif_decoding_options_alloc());
	if (!settings)
		throw EImageFile(name, "not enough memory to decode the HEIF image");
	// 10-bit pictures (phones' HDR shots) come as 8 bits. AV1 pictures go to libaom's
	// decoder where there is one: the dav1d one leaks memory on some damaged files. An
	// HEVC picture, the usual HEIC, falls back to libheif's own choice (libde265).
	settings->convert_hdr_to_8bit = 1;
	settings->decoder_id = "aom";
	// The decoder runs in one call that cannot be stopped: not begun past the deadline.
	TLoadDeadline().Check();
	heif_image* rawImage = nullptr;
	error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
							  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, settings.get());
	if (error.code != heif_error_Ok)
		Fail(name, error);
	const std::unique_ptr<heif_image, TImageCloser> image(rawImage);
	const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
	const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
	int stride = 0;
	const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
	const int channels = alpha ? 4 : 3;
	if (plane == nullptr || width <= 0 || height <= 0 || stride < width * channels ||
		heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
		throw EImageFile(name, "corrupt HEIF data: the decoder gave no 8-bit picture");
	CheckImageSize(name, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), options);

	// Premultiplied samples already hold their share of colour: white fills the rest.
	const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(image.get()) != 0;
	const auto over = [premultiplied](std::uint8_t c, std::uint8_t a) {
		return premultiplied ? static_cast<std::uint8_t>(std::min(255, c + 255 - a)) : CompositeOnWhite(c, 255, a, 255);
	};
	TBitmap bitmap = MakeBitmap(name, width, height);
	TLoadDeadline deadline;
	for (int y = 0; y < height; ++y) {
		deadline.Check();
		const std::uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
		TColor* out = bitmap.ScanLine(y);
		for (int x = 0; x < width; ++x, in += channels)
			out[x] = !alpha || in[3] == 255 ? RGB(in[0], in[1], in[2])
											: RGB(over(in[0], in[3]), over(in[1], in[3]), over(in[2], in[3]));
	}
	return bitmap;
}

std::string HeifLibraryVersion()
{
	return std::string("libheif ") + heif_get_version();
}

} // namespace velane

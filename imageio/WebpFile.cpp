#include "imageio/WebpFile.h"

#include "imageio/ImageDecode.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace velane {
namespace {

std::string Cause(VP8StatusCode status)
{
	switch (status) {
	case VP8_STATUS_NOT_ENOUGH_DATA:
		return "truncated WebP data";
	case VP8_STATUS_OUT_OF_MEMORY:
		return "not enough memory to decode the WebP image";
	case VP8_STATUS_UNSUPPORTED_FEATURE:
		return "unsupported WebP feature";
	default:
		return "corrupt WebP data";
	}
}

// The bitstream's size and kind, or the failure naming why it has none.
WebPBitstreamFeatures FeaturesOf(const std::uint8_t* data, std::size_t size, const std::string& name)
{
	WebPBitstreamFeatures features;
	const VP8StatusCode status = WebPGetFeatures(data, size, &features);
	if (status != VP8_STATUS_OK)
		throw EImageFile(name, Cause(status));
	if (features.width <= 0 || features.height <= 0)
		throw EImageFile(name, "image has no pixels");
	return features;
}

// Decoded RGBA samples, row after row with no gap, laid over white in place.
void Flatten(TBitmap& bitmap, bool alpha, TLoadDeadline& deadline)
{
	const std::int32_t width = bitmap.GetWidth();
	for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
		deadline.Check();
		TColor* pixels = bitmap.ScanLine(y);
		for (std::int32_t x = 0; x < width; ++x) {
			// The samples as bytes in memory order, whatever the machine's byte order.
			const auto* p = reinterpret_cast<const std::uint8_t*>(pixels + x);
			const std::uint8_t r = p[0], g = p[1], b = p[2], a = alpha ? p[3] : 255;
			pixels[x] = a == 255 ? RGB(r, g, b)
								 : RGB(CompositeOnWhite8(r, a), CompositeOnWhite8(g, a), CompositeOnWhite8(b, a));
		}
	}
}

// A frame's bitstream, decoded straight into the bitmap's pixels, four bytes each,
// then laid over white there.
TBitmap DecodeInto(const std::uint8_t* data, std::size_t size, const std::string& name,
				   const TImageLoadOptions& options)
{
	const WebPBitstreamFeatures features = FeaturesOf(data, size, name);
	// Before the decoder allocates anything of the picture's size.
	CheckImageSize(name, static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height),
				   options);
	// A picture of far more pixels than its bytes plausibly describe (a flat one, or a
	// damaged header) is first decoded down to one pixel: damage then shows before the
	// picture is allocated, at the cost of a second decode for a sound file.
	const std::uint64_t pixels =
		static_cast<std::uint64_t>(features.width) * static_cast<std::uint64_t>(features.height);
	if (pixels / 1024 > size) {
		WebPDecoderConfig trial;
		if (!WebPInitDecoderConfig(&trial))
			throw EImageFile(name, "unsupported WebP feature");
		trial.options.use_scaling = 1;
		trial.options.scaled_width = 1;
		trial.options.scaled_height = 1;
		trial.output.colorspace = MODE_RGBA;
		const VP8StatusCode tried = WebPDecode(data, size, &trial);
		WebPFreeDecBuffer(&trial.output);
		if (tried != VP8_STATUS_OK)
			throw EImageFile(name, Cause(tried));
	}
	TBitmap bitmap = MakeBitmapForOverwrite(name, features.width, features.height);
	// The decoder runs in one call that cannot be stopped: not begun past the deadline.
	TLoadDeadline deadline;
	deadline.Check();
	WebPDecoderConfig config;
	if (!WebPInitDecoderConfig(&config))
		throw EImageFile(name, "unsupported WebP feature");
	config.output.colorspace = MODE_RGBA;
	config.output.is_external_memory = 1;
	config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(0));
	config.output.u.RGBA.stride = features.width * 4;
	config.output.u.RGBA.size =
		static_cast<std::size_t>(features.width) * 4 * static_cast<std::size_t>(features.height);
	const VP8StatusCode decoded = WebPDecode(data, size, &config);
	WebPFreeDecBuffer(&config.output);
	if (decoded != VP8_STATUS_OK)
		throw EImageFile(name, Cause(decoded));
	Flatten(bitmap, features.has_alpha != 0, deadline);
	return bitmap;
}

struct TDemuxCloser {
	void operator()(WebPDemuxer* demuxer) const noexcept { WebPDemuxDelete(demuxer); }
};

class TFrameGuard {
public:
	explicit TFrameGuard(WebPIterator& frame) : Frame(frame) {}
	~TFrameGuard() { WebPDemuxReleaseIterator(&Frame); }
	TFrameGuard(const TFrameGuard&) = delete;
	TFrameGuard& operator=(const TFrameGuard&) = delete;

private:
	WebPIterator& Frame;
};

// The first frame of an animation: the part of the canvas it paints, over white, as
// the first frame of a GIF is read (a vast canvas around a small frame makes no vast picture).
TBitmap FirstFrame(const std::uint8_t* data, std::size_t size, const std::string& name,
				   const TImageLoadOptions& options)
{
	const WebPData whole = {data, size};
	const std::unique_ptr<WebPDemuxer, TDemuxCloser> demuxer(WebPDemux(&whole));
	if (!demuxer)
		throw EImageFile(name, "corrupt WebP data: animation cannot be read");
	WebPIterator frame;
	if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame))
		throw EImageFile(name, "corrupt WebP data: no frame in the animation");
	const TFrameGuard guard(frame);
	return DecodeInto(frame.fragment.bytes, frame.fragment.size, name, options);
}

} // namespace

TBitmap LoadWebpMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	if (size < 12)
		throw EImageFile(name, "truncated WebP data");
	// The RIFF header gives the file's length: a file cut short says so, whichever chunk it cuts.
	const std::uint64_t declared = 8 + (std::uint64_t{data[4]} | (std::uint64_t{data[5]} << 8) |
										(std::uint64_t{data[6]} << 16) | (std::uint64_t{data[7]} << 24));
	if (declared > size)
		throw EImageFile(name, "truncated WebP data");
	const WebPBitstreamFeatures features = FeaturesOf(data, size, name);
	if (features.has_animation)
		return FirstFrame(data, size, name, options);
	return DecodeInto(data, size, name, options);
}

std::string WebpLibraryVersion()
{
	const int v = WebPGetDecoderVersion();
	return "libwebp " + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
		   std::to_string(v & 0xFF);
}

} // namespace velane

#include "imageio/JpegFile.h"

#include "imageio/ImageDecode.h"
#include "imageio/JpegScans.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors through error_exit, which must not return: ours jumps
// back to the setjmp of the frame that called libjpeg. Every frame that calls
// setjmp below holds plain data only, so that the jump skips no destructor; the
// C++ work (checks, allocation, exceptions) happens between those frames.

namespace velane {
namespace {

// A progressive file may hold any number of scans, each of which rereads the
// coefficients; real files have a few dozen at most.
constexpr int MaxScans = 1000;

enum class TJpegFault { None, Corrupt, Unsupported, Truncated, TooManyScans, TimeUp };

struct TJpegError {
	jpeg_error_mgr Manager; // first, so that libjpeg's pointer to it is one to the whole
	std::jmp_buf Jump;
	TJpegFault Fault;
	char Message[JMSG_LENGTH_MAX];
};

TJpegError* ErrorOf(j_common_ptr info) noexcept
{
	return reinterpret_cast<TJpegError*>(info->err);
}

[[noreturn]] void Fail(j_common_ptr info, TJpegFault fault) noexcept
{
	TJpegError* error = ErrorOf(info);
	error->Fault = fault;
	if (fault == TJpegFault::Corrupt || fault == TJpegFault::Unsupported)
		(*info->err->format_message)(info, error->Message);
	std::longjmp(error->Jump, 1);
}

void OnError(j_common_ptr info)
{
	switch (info->err->msg_code) {
	case JERR_BAD_PRECISION:
	case JERR_NOT_COMPILED:
	case JERR_ARITH_NOTIMPL:
	case JERR_IMAGE_TOO_BIG:
	case JERR_CONVERSION_NOTIMPL:
		Fail(info, TJpegFault::Unsupported);
	default:
		Fail(info, TJpegFault::Corrupt);
	}
}

void OnMessage(j_common_ptr info, int level)
{
	if (level >= 0)
		return; // trace messages
	switch (info->err->msg_code) {
	case JWRN_JPEG_EOF:
		// The data ran out; libjpeg would go on with a made-up end of image.
		Fail(info, TJpegFault::Truncated);
	case JWRN_HIT_MARKER:
	case JWRN_HUFF_BAD_CODE:
	case JWRN_ARITH_BAD_CODE:
	case JWRN_MUST_RESYNC:
		// Entropy-coded data that is damaged: what follows would be filled with grey.
		Fail(info, TJpegFault::Corrupt);
	default:
		// Harmless oddities such as stray bytes between markers or unknown revisions.
		++info->err->num_warnings;
	}
}

void OnOutput(j_common_ptr)
{
}

struct TJpegProgress {
	jpeg_progress_mgr Manager; // first, so that libjpeg's pointer to it is one to the whole
	TLoadDeadline Deadline;
};

// libjpeg calls it once a row of blocks while it reads the scans (all of them, for a
// progressive file, before the first row comes out) and once a row handed out.
void OnProgress(j_common_ptr info)
{
	if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxScans)
		Fail(info, TJpegFault::TooManyScans);
	if (reinterpret_cast<TJpegProgress*>(info->progress)->Deadline.Passed())
		Fail(info, TJpegFault::TimeUp);
}

// Everything libjpeg and the callbacks touch.
struct TJpegState {
	jpeg_decompress_struct Info;
	TJpegError Error;
	TJpegProgress Progress;
	bool Created;
};

// Sets up the decompressor and reads the markers up to the first scan.
bool ReadHeader(TJpegState* state, const std::uint8_t* data, std::size_t size)
{
	if (setjmp(state->Error.Jump))
		return false;
	jpeg_create_decompress(&state->Info);
	state->Created = true;
	state->Info.progress = &state->Progress.Manager;
	jpeg_mem_src(&state->Info, data, static_cast<unsigned long>(size));
	jpeg_read_header(&state->Info, TRUE);
	return true;
}

bool Start(TJpegState* state)
{
	if (setjmp(state->Error.Jump))
		return false;
	jpeg_start_decompress(&state->Info);
	return true;
}

// Ink amounts as Adobe's writers store them (inverted) or plainly, into RGB.
std::uint8_t InkToLevel(std::uint8_t ink, std::uint8_t black, bool inverted) noexcept
{
	const unsigned a = inverted ? ink : 255u - ink;
	const unsigned k = inverted ? black : 255u - black;
	return static_cast<std::uint8_t>((a * k + 127) / 255);
}

// One row of samples into colours, for one layout: grey, RGB, or inks (CMYK) that
// are Inverted or not.
template <int Components, bool Inverted>
void ConvertRowAs(const JSAMPLE* in, TColor* out, std::int32_t width) noexcept
{
	if constexpr (Components == 3) {
		PackRgbRow(in, out, static_cast<std::uint32_t>(width));
	} else {
		for (std::int32_t x = 0; x < width; ++x, in += Components) {
			if constexpr (Components == 1)
				out[x] = RGB(in[0], in[0], in[0]);
			else
				out[x] = RGB(InkToLevel(in[0], in[3], Inverted), InkToLevel(in[1], in[3], Inverted),
							 InkToLevel(in[2], in[3], Inverted));
		}
	}
}

using TConvertRow = void (*)(const JSAMPLE*, TColor*, std::int32_t) noexcept;

TConvertRow ConversionOf(int components, bool inverted) noexcept
{
	switch (components) {
	case 1:
		return ConvertRowAs<1, false>;
	case 3:
		return ConvertRowAs<3, false>;
	default:
		return inverted ? ConvertRowAs<4, true> : ConvertRowAs<4, false>;
	}
}

bool ReadRows(TJpegState* state, JSAMPROW row, TBitmap* bitmap, bool inverted)
{
	if (setjmp(state->Error.Jump))
		return false;
	jpeg_decompress_struct* info = &state->Info;
	const TConvertRow convertRow = ConversionOf(info->output_components, inverted);
	while (info->output_scanline < info->output_height) {
		const std::int32_t y = static_cast<std::int32_t>(info->output_scanline);
		// Memory input never suspends, so no row means a fault.
		if (jpeg_read_scanlines(info, &row, 1) != 1) {
			state->Error.Fault = TJpegFault::Truncated;
			return false;
		}
		convertRow(row, bitmap->ScanLine(y), bitmap->GetWidth());
	}
	return true;
}

// Releases libjpeg's memory however the decoding ended.
class TJpegGuard {
public:
	explicit TJpegGuard(TJpegState& state) : State(state) {}
	~TJpegGuard()
	{
		if (State.Created)
			jpeg_destroy_decompress(&State.Info);
	}
	TJpegGuard(const TJpegGuard&) = delete;
	TJpegGuard& operator=(const TJpegGuard&) = delete;

private:
	TJpegState& State;
};

// The fewest bytes in which the first scan can be Huffman-coded: at least one bit
// per block for its DC coefficient, and in a sequential scan one more for the end
// of its AC coefficients. Arithmetic coding can go below any such bound: 0 then.
std::uint64_t LeastFirstScanBytes(const jpeg_decompress_struct& info) noexcept
{
	if (info.arith_code)
		return 0;
	const std::uint64_t bitsPerBlock = info.progressive_mode ? 1 : 2;
	std::uint64_t bits = 0;
	for (int i = 0; i < info.comps_in_scan; ++i) {
		const jpeg_component_info* component = info.cur_comp_info[i];
		bits += static_cast<std::uint64_t>(component->width_in_blocks) * component->height_in_blocks * bitsPerBlock;
	}
	return bits / 8;
}

[[noreturn]] void ThrowFailure(const std::string& name, const TJpegState& state)
{
	switch (state.Error.Fault) {
	case TJpegFault::Truncated:
		throw EImageFile(name, "truncated JPEG data");
	case TJpegFault::TooManyScans:
		throw EImageFile(name, "corrupt JPEG data: more than " + std::to_string(MaxScans) + " scans");
	case TJpegFault::TimeUp:
		TLoadDeadline::Raise();
	case TJpegFault::Unsupported:
		throw EImageFile(name, std::string("unsupported JPEG: ") + state.Error.Message);
	default:
		throw EImageFile(name, std::string("corrupt JPEG data: ") + state.Error.Message);
	}
}

// ---- Writing ------------------------------------------------------------------------

struct TJpegWriteState {
	jpeg_compress_struct Info;
	TJpegError Error;
	unsigned char* Buffer;
	unsigned long Size;
	bool Created;
};

void OnWriteError(j_common_ptr info)
{
	TJpegError* error = ErrorOf(info);
	(*info->err->format_message)(info, error->Message);
	std::longjmp(error->Jump, 1);
}

// The whole picture into memory, as RGB rows.
bool Compress(TJpegWriteState* state, const TBitmap* bitmap, JSAMPLE* row, int quality)
{
	if (setjmp(state->Error.Jump))
		return false;
	jpeg_create_compress(&state->Info);
	state->Created = true;
	jpeg_mem_dest(&state->Info, &state->Buffer, &state->Size);
	state->Info.image_width = static_cast<JDIMENSION>(bitmap->GetWidth());
	state->Info.image_height = static_cast<JDIMENSION>(bitmap->GetHeight());
	state->Info.input_components = 3;
	state->Info.in_color_space = JCS_RGB;
	jpeg_set_defaults(&state->Info);
	jpeg_set_quality(&state->Info, quality, TRUE);
	jpeg_start_compress(&state->Info, TRUE);
	while (state->Info.next_scanline < state->Info.image_height) {
		const TColor* in = bitmap->ScanLine(static_cast<std::int32_t>(state->Info.next_scanline));
		for (std::int32_t x = 0; x < bitmap->GetWidth(); ++x) {
			row[3 * x] = static_cast<JSAMPLE>(in[x] & 0xFF);
			row[3 * x + 1] = static_cast<JSAMPLE>((in[x] >> 8) & 0xFF);
			row[3 * x + 2] = static_cast<JSAMPLE>((in[x] >> 16) & 0xFF);
		}
		jpeg_write_scanlines(&state->Info, &row, 1);
	}
	jpeg_finish_compress(&state->Info);
	return true;
}

class TJpegWriteGuard {
public:
	explicit TJpegWriteGuard(TJpegWriteState& state) : State(state) {}
	~TJpegWriteGuard()
	{
		if (State.Created)
			jpeg_destroy_compress(&State.Info);
		std::free(State.Buffer);
	}
	TJpegWriteGuard(const TJpegWriteGuard&) = delete;
	TJpegWriteGuard& operator=(const TJpegWriteGuard&) = delete;

private:
	TJpegWriteState& State;
};

} // namespace

void SaveJpegFile(const std::string& path, const TBitmap& bitmap, int quality)
{
	if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)
		throw EImageFile(path, "image has no pixels");
	std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.GetWidth()) * 3);
	TJpegWriteState state{};
	state.Info.err = jpeg_std_error(&state.Error.Manager);
	state.Error.Manager.error_exit = OnWriteError;
	state.Error.Manager.output_message = OnOutput;
	TJpegWriteGuard guard(state);
	if (!Compress(&state, &bitmap, row.data(), std::clamp(quality, 1, 100)))
		throw EImageFile(path, std::string("cannot write JPEG: ") + state.Error.Message);

	errno = 0;
	std::FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		throw EImageFile(path, "cannot create file: " + ErrnoText(errno));
	const bool written = std::fwrite(state.Buffer, 1, state.Size, file) == state.Size;
	const int writeError = errno;
	const bool closed = std::fclose(file) == 0;
	if (!written || !closed) {
		const int error = written ? errno : writeError;
		RemovePartialFile(path);
		throw EImageFile(path, "cannot write file: " + ErrnoText(error));
	}
}

TBitmap LoadJpegMemory(const std::uint8_t* data, std::size_t size, const std::string& name,
					   const TImageLoadOptions& options)
{
	TJpegState state{};
	state.Info.err = jpeg_std_error(&state.Error.Manager);
	state.Error.Manager.error_exit = OnError;
	state.Error.Manager.emit_message = OnMessage;
	state.Error.Manager.output_message = OnOutput;
	state.Progress.Manager.progress_monitor = OnProgress;
	TJpegGuard guard(state);

	if (!ReadHeader(&state, data, size))
		ThrowFailure(name, state);
	jpeg_decompress_struct& info = state.Info;
	CheckImageSize(name, info.image_width, info.image_height, options);
	// A progressive file must code the DC coefficients of a component before its AC
	// ones; without that the size check below would not hold.
	if (info.progressive_mode && info.Ss != 0)
		throw EImageFile(name, "corrupt JPEG data: the first scan holds no DC coefficients");
	// The scans are read from the markers before the decoder runs through them: each costs a
	// pass over every coefficient of the image.
	if (const std::string problem = JpegScanProblem(data, size); !problem.empty())
		throw EImageFile(name, "corrupt JPEG data: " + problem);
	// Before anything of the image's size is allocated: can the rest of the file hold the first scan?
	const std::uint64_t remaining = info.src->bytes_in_buffer;
	if (remaining < LeastFirstScanBytes(info))
		throw EImageFile(name, "truncated JPEG data");

	bool inverted = false;
	switch (info.jpeg_color_space) {
	case JCS_GRAYSCALE:
		info.out_color_space = JCS_GRAYSCALE;
		break;
	case JCS_YCbCr:
	case JCS_RGB:
		info.out_color_space = JCS_RGB;
		break;
	case JCS_CMYK:
	case JCS_YCCK:
		// Adobe's writers, the only common source of these files, store the inks inverted.
		info.out_color_space = JCS_CMYK;
		inverted = info.saw_Adobe_marker;
		break;
	default:
		throw EImageFile(name, "unsupported JPEG: " + std::to_string(info.num_components) + " colour components");
	}

	if (!Start(&state))
		ThrowFailure(name, state);
	if (info.output_width != info.image_width || info.output_height != info.image_height)
		throw EImageFile(name, "corrupt JPEG data: output size differs from the image size");

	TBitmap bitmap = MakeBitmapForOverwrite(name, static_cast<std::int32_t>(info.output_width),
											static_cast<std::int32_t>(info.output_height));
	std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
	if (!ReadRows(&state, row.data(), &bitmap, inverted))
		ThrowFailure(name, state);
	return bitmap;
}

std::string JpegLibraryVersion()
{
#ifdef LIBJPEG_TURBO_VERSION
#define VELANE_TEXT_OF(x) #x
#define VELANE_TEXT(x) VELANE_TEXT_OF(x)
	return "libjpeg-turbo " VELANE_TEXT(LIBJPEG_TURBO_VERSION);
#undef VELANE_TEXT
#undef VELANE_TEXT_OF
#else
	return "libjpeg " + std::to_string(JPEG_LIB_VERSION);
#endif
}

} // namespace velane

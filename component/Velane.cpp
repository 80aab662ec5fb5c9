#include "component/Velane.h"

#include "platform/Interruption.h"

#include <algorithm>

namespace velane {

TVelane::TVelane(TComponent* AOwner) : TComponent(AOwner)
{
}

TVelane::~TVelane() = default;

bool TVelane::LoadBitmap(const TBitmap& Bitmap)
{
	const std::int32_t W = Bitmap.GetWidth();
	const std::int32_t H = Bitmap.GetHeight();
	TPlaneInteger colours(W, H);
	for (std::int32_t y = 0; y < H; ++y) {
		const TColor* src = Bitmap.ScanLine(y);
		std::int32_t* dst = colours.Row(y);
		for (std::int32_t x = 0; x < W; ++x)
			dst[x] = static_cast<std::int32_t>(src[x]);
	}
	return LoadColourPlane(colours, W, H);
}

bool TVelane::LoadColourPlane(const TPlaneInteger& Colours, std::int32_t W, std::int32_t H)
{
	W = std::max(W, 0);
	H = std::max(H, 0);
	// A plane one pixel wide, or with no rows, has no threshold; it is answered
	// like an image without a symbol, through an empty plane.
	const bool binarisable = W != 1 && !(H == 0 && W >= 1) && Colours.Width() >= W && Colours.Height() >= H;
	if (binarisable) {
		FBitPlane = FrontImage.load(Colours, W, H);
		FPlaneWidth = W;
		FPlaneHeight = H;
	} else {
		FBitPlane = TPlaneBoolean();
		FPlaneWidth = FPlaneHeight = 0;
	}
	return RunDecode();
}

bool TVelane::LoadPixels(const TPixelBuffer& Pixels)
{
	const std::int32_t W = std::max(Pixels.Width, 0);
	const std::int32_t H = std::max(Pixels.Height, 0);
	// The same domain as LoadColourPlane.
	if (W != 1 && !(H == 0 && W >= 1)) {
		FBitPlane = FrontImage.loadPixels(Pixels);
		FPlaneWidth = W;
		FPlaneHeight = H;
	} else {
		FBitPlane = TPlaneBoolean();
		FPlaneWidth = FPlaneHeight = 0;
	}
	return RunDecode();
}

bool TVelane::LoadRows(std::int32_t W, std::int32_t H, const std::function<void(std::int32_t, std::uint8_t*)>& Row)
{
	W = std::max(W, 0);
	H = std::max(H, 0);
	// The previous image's bits go first: a host loads rows to keep one image's planes at a time.
	FBitPlane = TPlaneBoolean();
	FPlaneWidth = FPlaneHeight = 0;
	// The same domain as LoadPixels.
	if (W != 1 && !(H == 0 && W >= 1)) {
		FBitPlane = FrontImage.loadRows(W, H, Row);
		FPlaneWidth = W;
		FPlaneHeight = H;
	} else
		FrontImage.BitPlane = TPlaneBoolean();
	return RunDecode();
}

void TVelane::ReleaseImage() noexcept
{
	FBitPlane = TPlaneBoolean();
	FrontImage.BitPlane = TPlaneBoolean();
	FPlaneWidth = FPlaneHeight = 0;
}

bool TVelane::Redecode()
{
	return RunDecode();
}

bool TVelane::RunDecode()
{
	bool result = true;
	try {
		Decorder.SetForceVersion(FForceVersion);
		std::string text = Decorder.decode(FBitPlane, FPlaneWidth, FPlaneHeight);
		FDecodedText = std::move(text);
	} catch (const ELimitReached&) {
		// Only a host that set a limit sees this: it ends the decode, with no event.
		throw;
	} catch (...) {
		result = false;
	}
	if (!Decorder.ErrorStatus.empty() || !result) {
		result = false;
		Error(this);
	} else {
		Decode(this);
	}
	return result;
}

std::string TVelane::GetErrorStatus() const
{
	return Decorder.ErrorStatus;
}

std::string TVelane::GetInformation() const
{
	return Decorder.GetInformation();
}

std::int32_t TVelane::GetNeedDotSize() const
{
	return Decorder.GetNeedDotSize();
}

void TVelane::Decode(TObject*)
{
	if (OnDecoded)
		OnDecoded(this);
}

void TVelane::Error(TObject*)
{
	if (OnError)
		OnError(this);
}

void TVelane::SetWarp(std::int32_t Value)
{
	FWarp = std::clamp(Value, 1, 6);
	Decorder.SetWarp(FWarp);
}

void TVelane::SetResolver(std::int32_t Value)
{
	FResolver = std::clamp(Value, -128, 128);
	FrontImage.Resolver = FResolver;
}

void TVelane::SetForceVersion(std::int32_t Value)
{
	FForceVersion = std::clamp(Value, 0, 40);
}

} // namespace velane

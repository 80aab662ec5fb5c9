// The decoder component that a host sees: set up to three tuning properties,
// assign the two events, hand it a bitmap, read the text or the message.
#pragma once

#include "core/VelanerH.h"
#include "image/FrontImage.h"
#include "platform/Bitmap.h"
#include "platform/Component.h"
#include "symbol/Decorder.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velane {

class TVelane : public TComponent {
public:
	explicit TVelane(TComponent* AOwner = nullptr);
	~TVelane() override;

	// Decodes the bitmap; true when text was decoded. Fires OnDecoded or OnError before it returns.
	bool LoadBitmap(const TBitmap& Bitmap);
	// The same decode for hosts without a bitmap: a colour plane indexed [x][y]
	// (red in bits 0-7, green 8-15, blue 16-23) of at least W columns by H rows.
	bool LoadColourPlane(const TPlaneInteger& Colours, std::int32_t W, std::int32_t H);
	// The same decode straight from a host's pixel buffer, with the same bits as LoadBitmap
	// on the bitmap of these colours, and no colour or grey plane made on the way.
	bool LoadPixels(const TPixelBuffer& Pixels);
	// Decodes the plane of the last load again with the current settings, for hosts
	// that retry with another Warp or ForceVersion without binarising anew.
	bool Redecode();
	// As LoadPixels on a Grey8 buffer of W x H pixels that the host makes a row at a time (see
	// TFrontImage::loadRows): an image the host never holds whole, such as a scaled copy.
	bool LoadRows(std::int32_t W, std::int32_t H, const std::function<void(std::int32_t, std::uint8_t*)>& Row);
	// Lets go of the loaded image's planes, for a host that reads nothing more of this decode; the
	// next load makes them anew, and Redecode until then decodes an empty image.
	void ReleaseImage() noexcept;

	std::string GetErrorStatus() const;
	std::string GetInformation() const;
	std::int32_t GetNeedDotSize() const;

	// Fire the events with the component as the sender; the argument is not passed on.
	void Decode(TObject* Sender);
	void Error(TObject* Sender);

	// Published properties; the setters clamp silently.
	std::int32_t GetWarp() const noexcept { return FWarp; }
	void SetWarp(std::int32_t Value);
	std::int32_t GetResolver() const noexcept { return FResolver; }
	void SetResolver(std::int32_t Value);
	std::int32_t GetForceVersion() const noexcept { return FForceVersion; }
	void SetForceVersion(std::int32_t Value);

	TNotifyEvent OnDecoded;
	TNotifyEvent OnError;

	// Read-only to the host.
	const TPlaneBoolean& BitPlane() const noexcept { return FBitPlane; }
	const std::string& DecodedText() const noexcept { return FDecodedText; }
	const std::string& ReleaseText() const noexcept { return FReleaseText; }

	// The stages, for hosts that show what happened (threshold, geometry, codewords).
	const TFrontImage& GetFrontImage() const noexcept { return FrontImage; }
	const TDecorder& GetDecorder() const noexcept { return Decorder; }

private:
	bool RunDecode();

	TPlaneBoolean FBitPlane;
	std::int32_t FPlaneWidth = 0;
	std::int32_t FPlaneHeight = 0;
	TFrontImage FrontImage;
	TDecorder Decorder;
	std::string FDecodedText;
	std::int32_t FWarp = 1;
	std::int32_t FResolver = 7;
	std::int32_t FForceVersion = 0;
	std::string FReleaseText = "2010.9";
};

} // namespace velane

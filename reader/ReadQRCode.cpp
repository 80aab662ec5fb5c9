#include "reader/ReadQRCode.h"

#include "component/Velane.h"
#include "finder/FindPattern.h"
#include "geometry/Coordinates.h"
#include "reader/DecodeLimits.h"
#include "reader/MatrixReading.h"
#include "reader/ImageOps.h"
#include "reader/Rectify.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#ifndef VELANE_VERSION
#define VELANE_VERSION "0.0.0"
#endif

namespace velane {

namespace {

// The component's messages in UTF-8, by error code.
const char* Utf8Message(std::int32_t code)
{
	switch (code) {
	case 1: return "位置検出パターンがみつかりません。";
	case 2: return "サポートしていない型番です。";
	case 3: return "型番７以上の型番情報が見つかりません。";
	case 4: return "座標を特定できません。";
	case 5: return "誤りを訂正できません。";
	default: return "";
	}
}

// Maps points of an image the host made from the caller's back to the caller's.
struct TTransform {
	std::int32_t down = 1;
	std::int32_t up = 1;
	bool mirrored = false;
	std::int32_t width = 0; // of the attempted image, for mirroring
	std::int32_t margin = 0; // of a white frame around the caller's image
	std::optional<reader::THomography> redrawn;

	// The attempted image has the caller's geometry.
	bool Identity() const { return !redrawn && !mirrored && down == 1 && up == 1 && margin == 0; }

	TPoint Back(TPoint p) const
	{
		if (redrawn) {
			double x, y;
			redrawn->Map(p.X + 0.5, p.Y + 0.5, x, y);
			if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
				return TPoint{};
			return TPoint{static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y))};
		}
		if (mirrored)
			p.X = width - 1 - p.X;
		p.X -= margin;
		p.Y -= margin;
		if (up > 1) {
			p.X /= up;
			p.Y /= up;
		}
		if (down > 1) {
			p.X = p.X * down + down / 2;
			p.Y = p.Y * down + down / 2;
		}
		return p;
	}
};

// Finder centres the component found in one attempt, and what they suggest.
struct TSighting {
	std::array<TPoint, 3> centres{};
	// The version estimated from their distance and module size, and the one the
	// component settled on (0 when it did not get that far).
	double estimate = 0;
	std::int32_t version = 0;
	// Other triples of that attempt's centre dots shaped like finder patterns.
	std::vector<std::pair<std::array<TPoint, 3>, double>> others;
	bool redrawn = false;
};

class TSearch {
public:
	explicit TSearch(const ReaderOptions& options) : Options(options)
	{
		Options.warp = std::clamp(Options.warp, 1, 6);
		Options.resolver = std::clamp(Options.resolver, -128, 128);
		Options.forceVersion = std::clamp(Options.forceVersion, 0, 40);
		Options.maxAttempts = std::max(Options.maxAttempts, 1);
	}

	ReadResult Run(const TPlaneInteger& colours)
	{
		return Run(PixelsOf(colours), [&colours] { return colours; });
	}

	// The search within the options' memory and time limits: one that reaches either ends
	// with its failure, keeping what the attempts before had found.
	ReadResult Run(const TPixelBuffer& pixels, const std::function<TPlaneInteger()>& colourPlane)
	{
		reader::TDecodeLimits limits(Options);
		try {
			ReadResult r = Search(pixels, colourPlane);
			// The component keeps its planes; the charge for them ends with the scope.
			ComponentPlanes.Reset();
			return r;
		} catch (const ELimitReached& e) {
			ComponentPlanes.Reset();
			ReadResult r = reader::TDecodeLimits::Failure(e, Running, First.value_or(ReadResult{}));
			r.attempts = Attempts;
			r.tried = std::move(Tried);
			if (Options.recordAttempts)
				r.tried.push_back(std::to_string(Attempts) + ": " + r.limit);
			return r;
		}
	}

private:
	// The first attempt reads the host's pixels in place; the colour plane that the further
	// attempts work on is made only when they run.
	ReadResult Search(const TPixelBuffer& pixels, const std::function<TPlaneInteger()>& colourPlane)
	{
		Attempts = 0;
		CandidateLines = 0;
		Running.clear();
		Tried.clear();
		ModuleSize = 0;
		Sightings.clear();
		First.reset();
		Success.reset();
		Unverified.reset();
		CandidateBound = CandidateLineBound(pixels.Width, pixels.Height);
		if (TryVariant(pixels, TTransform{}, "", Options.resolver, true) || !Options.tryHarder || !Budget())
			return Finish();
		const std::int32_t w = std::max(pixels.Width, 0), h = std::max(pixels.Height, 0);
		const TCharge colourCharge(reader::PlaneBytes(w, h, 4), "the colour plane");
		const TPlaneInteger colours = colourPlane();

		// Uneven light defeats the one global threshold, perspective the corner
		// search: the image binarised locally, and the symbol redrawn upright from
		// every set of finder centres seen, come first.
		const std::int32_t radius = AdaptiveRadius(w, h);
		const TCharge adaptiveCharge = ChargeAdaptive(w, h, "the local binarisation");
		const TPlaneInteger adaptive = reader::AdaptiveBinarised(colours, radius);
		if (TryVariant(adaptive, TTransform{}, "adaptive", Options.resolver, true) || !Budget())
			return Finish();
		const TCharge greyCharge(reader::PlaneBytes(w, h, 5), "the grey and dark planes");
		const TPlaneInteger grey = TFrontImage::GreyPlaneOf(PixelsOf(colours));
		TPlaneBoolean dark(w, h);
		for (std::int32_t y = 0; y < h; ++y)
			for (std::int32_t x = 0; x < w; ++x)
				dark.At(x, y) = adaptive.At(x, y) == 0;
		if (TryRedrawingSightings(grey, dark))
			return Finish();
		for (std::int32_t delta : {-25, 25, -50, 50}) {
			const std::int32_t r = std::clamp(Options.resolver + delta, -128, 128);
			if (r != Options.resolver && TryVariant(colours, TTransform{}, "resolver=" + std::to_string(r), r))
				return Finish();
		}
		if (TryRedrawingSightings(grey, dark))
			return Finish();
		// A symbol without its quiet zone, or cut by the border: frame it in white.
		TTransform framed;
		framed.margin = std::max(16, std::min(w, h) / 10);
		if (!Budget())
			return Finish();
		{
			// Each copy lives until the end of the condition: both are charged.
			const std::int64_t side = 2 * std::int64_t{framed.margin};
			const TCharge copies(reader::PlaneBytes(w + side, h + side, 8), "the framed copies");
			if (TryVariant(reader::Padded(colours, framed.margin), framed, "framed", Options.resolver) ||
				TryVariant(reader::Padded(adaptive, framed.margin), framed, "framed adaptive", Options.resolver))
				return Finish();
		}
		if (!Budget())
			return Finish();
		{
			const TCharge invertedCharge(reader::PlaneBytes(w, h, 4), "the inverted copy");
			const TPlaneInteger inverted = reader::Inverted(colours);
			if (TryVariant(inverted, TTransform{}, "inverted", Options.resolver))
				return Finish();
			if (!Budget())
				return Finish();
			const TCharge binarised = ChargeAdaptive(w, h, "the inverted local binarisation");
			if (TryVariant(reader::AdaptiveBinarised(inverted, radius), TTransform{}, "inverted adaptive",
						   Options.resolver))
				return Finish();
		}
		TTransform mirror;
		mirror.mirrored = true;
		mirror.width = w;
		if (!Budget())
			return Finish();
		{
			const TCharge copies(reader::PlaneBytes(w, h, 8), "the mirrored copies");
			if (TryVariant(reader::MirroredLeftRight(colours), mirror, "mirrored", Options.resolver) ||
				TryVariant(reader::MirroredLeftRight(adaptive), mirror, "mirrored adaptive", Options.resolver))
				return Finish();
		}
		for (std::int32_t factor : {2, 4}) {
			if (std::min(w, h) < 400 * factor)
				break;
			TTransform down;
			down.down = factor;
			if (!Budget())
				return Finish();
			const TCharge smallCharge(reader::PlaneBytes(w / factor, h / factor, 4), "the downscaled copy");
			const TPlaneInteger small = reader::Downscaled(colours, factor);
			const std::string name = "downscaled/" + std::to_string(factor);
			if (TryVariant(small, down, name, Options.resolver))
				return Finish();
			const TCharge binarised = ChargeAdaptive(w / factor, h / factor, "the downscaled local binarisation");
			if (TryVariant(reader::AdaptiveBinarised(small, std::max(radius / factor, 4)), down, name + " adaptive",
						   Options.resolver))
				return Finish();
		}
		if (std::max(w, h) <= 1024 && w > 1 && h > 1) {
			TTransform up;
			up.up = 2;
			if (!Budget())
				return Finish();
			const TCharge bigCharge(reader::PlaneBytes(2 * w, 2 * h, 4), "the upscaled copy");
			const TPlaneInteger big = reader::Upscaled(colours, 2);
			if (TryVariant(big, up, "upscaled*2", Options.resolver))
				return Finish();
			const TCharge binarised = ChargeAdaptive(2 * w, 2 * h, "the upscaled local binarisation");
			if (TryVariant(reader::AdaptiveBinarised(big, radius * 2), up, "upscaled*2 adaptive", Options.resolver))
				return Finish();
		}
		return Finish();
	}

	// Attempts left, and candidate work: every attempt scans and clusters its run lines,
	// whose number grows with what the image shows, so the lines of all attempts together
	// are bounded by the image's size. A field of finder-like patterns then ends the search
	// after its first attempts instead of repeating them on every variant.
	bool Budget() const { return Attempts < Options.maxAttempts && CandidateLines < CandidateBound; }

	static std::int64_t CandidateLineBound(std::int32_t w, std::int32_t h)
	{
		// The shared photos and generated scenes stay under a line per 500 pixels an attempt;
		// the least is for small images, where a few symbols' worth is always allowed.
		constexpr std::int64_t pixelsPerLine = 64;
		constexpr std::int64_t always = std::int64_t{1} << 18;
		return reader::PlaneBytes(w, h, 1) / pixelsPerLine + always;
	}

	// A local binarisation: its plane and the window sums it is made from.
	static TCharge ChargeAdaptive(std::int64_t w, std::int64_t h, const char* what)
	{
		return TCharge(reader::PlaneBytes(w, h, 4) + reader::PlaneBytes(w + 1, h + 1, 8), what);
	}

	// The component's own planes for an image of w x h pixels: the bits, and from a colour plane
	// also the grey levels, each while its predecessor is still held.
	void ChargeComponent(std::int64_t w, std::int64_t h, bool fromColours)
	{
		ComponentPlanes.AtLeast(reader::PlaneBytes(w, h, fromColours ? 10 : 2), "the binarised image");
	}

	void CountCandidates()
	{
		const auto& finder = Velane.GetDecorder().GetSampler().GetLocator().GetFinder();
		CandidateLines += finder.GetHorizontalLines().GetCount() + finder.GetVerticalLines().GetCount();
	}

	void Record(const std::string& what, std::int32_t code)
	{
		if (Options.recordAttempts)
			Tried.push_back(std::to_string(Attempts) + ": " + what + " -> " + std::to_string(code));
	}

	// Radius of the local threshold window: a few modules when a finder pattern
	// gave the module size, otherwise a share of the image.
	std::int32_t AdaptiveRadius(std::int32_t w, std::int32_t h) const
	{
		if (ModuleSize > 0)
			return std::clamp(static_cast<std::int32_t>(std::lround(4 * ModuleSize)), 4, 120);
		return std::clamp(std::min(w, h) / 12, 6, 80);
	}

	std::int32_t Code() const
	{
		const auto& d = Velane.GetDecorder();
		if (!d.ErrorStatus.empty())
			return d.ErrorCode;
		return LastOk ? 0 : -1; // -1: an arithmetic error stopped the decode
	}

	bool Load(const TPlaneInteger& colours)
	{
		++Attempts;
		ChargeComponent(colours.Width(), colours.Height(), true);
		LastOk = Velane.LoadColourPlane(colours, colours.Width(), colours.Height());
		CountCandidates();
		return LastOk;
	}

	bool Load(const TPixelBuffer& pixels)
	{
		++Attempts;
		ChargeComponent(pixels.Width, pixels.Height, false);
		LastOk = Velane.LoadPixels(pixels);
		CountCandidates();
		return LastOk;
	}

	bool Again()
	{
		++Attempts;
		LastOk = Velane.Redecode();
		CountCandidates();
		return LastOk;
	}

	std::string Settings(const std::string& name) const
	{
		std::string s = name;
		auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
		if (Velane.GetWarp() != Options.warp)
			add("warp=" + std::to_string(Velane.GetWarp()));
		if (Velane.GetForceVersion() != Options.forceVersion)
			add("forceVersion=" + std::to_string(Velane.GetForceVersion()));
		return s.empty() ? "component" : s;
	}

	// Looks at the outcome of the attempt just made; true ends the search.
	bool Outcome(const TTransform& t, const std::string& name)
	{
		ReadResult r = Capture(t, Settings(name));
		Record(r.attempt, r.errorCode);
		if (!First)
			First = r;
		if (r.ok) {
			Success = std::move(r);
			return true;
		}
		if (r.errorCode == 5 && Options.tryHarder && FullCorrection(name, r))
			return true;
		if (r.errorCode == 5 && Options.returnErrors && !Unverified) {
			const auto& d = Velane.GetDecorder();
			TDataBlockReader reader(d.GetDataCodewords(), d.GetDataCodewords().Length(), d.GetVersion());
			r.bytes = reader.getDataString();
			r.unverified = true;
			Unverified = std::move(r);
		}
		return false;
	}

	// One image the host made (a colour plane, or the host's own pixels): the component's
	// attempt with the given settings, then, by the code it answered, versions forced from
	// the estimate and, where widerCorners, wider windows for the lower-right corner. A drawn
	// version (redrawn images) is forced and needs nothing further.
	template <class Image>
	bool TryVariant(const Image& colours, const TTransform& t, const std::string& name, std::int32_t resolver,
					bool widerCorners = false, std::int32_t drawnVersion = 0)
	{
		if (!Budget())
			return false;
		Running = name.empty() ? "component" : name;
		if (TInterruption* limits = TInterruption::Current()) {
			limits->SetStage("the search");
			limits->CheckTime();
		}
		Velane.SetResolver(resolver);
		Velane.SetWarp(Options.warp);
		Velane.SetForceVersion(drawnVersion ? drawnVersion : Options.forceVersion);
		Load(colours);
		if (Outcome(t, name) || !Options.tryHarder || drawnVersion)
			return Success.has_value();
		const TSighting* sighting = t.Identity() ? NoteSighting() : nullptr;

		std::int32_t code = Code();
		if ((code == 2 || code == 3) && sighting && Budget()) {
			std::int32_t reached = 0;
			for (std::int32_t v : VersionCandidates(sighting->estimate)) {
				if (!Budget())
					break;
				Velane.SetForceVersion(v);
				Again();
				if (Outcome(t, name))
					return true;
				if (!reached && (Code() == 4 || Code() == 5))
					reached = v;
			}
			Velane.SetForceVersion(reached ? reached : Options.forceVersion);
			if (reached)
				code = 4;
		}
		if (widerCorners && (code == 4 || code == 5 || code == -1)) {
			for (std::int32_t warp = 2; warp <= 6 && Budget(); ++warp) {
				if (warp == Options.warp)
					continue;
				Velane.SetWarp(warp);
				Again();
				if (Outcome(t, name))
					return true;
			}
		}
		return false;
	}

	// Redraws the symbol upright from each set of finder centres seen and not yet
	// redrawn, for the versions its module size suggests, and from other triples
	// of its centre dots that look like finder patterns (the component may have
	// taken a false one).
	bool TryRedrawingSightings(const TPlaneInteger& grey, const TPlaneBoolean& dark)
	{
		for (std::size_t i = 0; i < Sightings.size(); ++i) {
			if (Sightings[i].redrawn)
				continue;
			Sightings[i].redrawn = true;
			const TSighting s = Sightings[i];
			std::vector<std::int32_t> versions;
			if (s.version > 0)
				versions.push_back(s.version);
			for (std::int32_t v : VersionCandidates(s.estimate))
				if (std::find(versions.begin(), versions.end(), v) == versions.end())
					versions.push_back(v);
			if (versions.size() > 5)
				versions.resize(5);
			if (TryRedrawn(grey, dark, s.centres, versions))
				return true;
			for (const auto& [triple, estimate] : s.others) {
				auto candidates = VersionCandidates(estimate);
				if (candidates.size() > 3)
					candidates.resize(3);
				if (TryRedrawn(grey, dark, triple, candidates))
					return true;
			}
		}
		return false;
	}

	// The symbol redrawn for a version, from the finder centres refined to the
	// middle of their dark centre squares, or as found when that fails.
	static std::optional<reader::TRectified> Redraw(const TPlaneInteger& grey, const TPlaneBoolean& dark,
													const std::array<TPoint, 3>& c, std::int32_t version)
	{
		const double module = std::hypot(c[1].X - c[0].X, c[1].Y - c[0].Y) / (4.0 * version + 10);
		const auto ul = reader::RefinedCentre(dark, c[0], module), ur = reader::RefinedCentre(dark, c[1], module),
				   ll = reader::RefinedCentre(dark, c[2], module);
		return reader::Rectify(grey, ul.first, ul.second, ur.first, ur.second, ll.first, ll.second, version);
	}

	bool TryRedrawn(const TPlaneInteger& grey, const TPlaneBoolean& dark, const std::array<TPoint, 3>& centres,
					const std::vector<std::int32_t>& versions)
	{
		for (std::int32_t v : versions) {
			if (!Budget())
				return false;
			auto rectified = Redraw(grey, dark, centres, v);
			if (!rectified)
				continue;
			TTransform t;
			t.redrawn = rectified->back;
			// The redrawn symbol has the version it was drawn for, and exact corners.
			const std::string name = "redrawn v" + std::to_string(v);
			if (TryVariant(rectified->colours, t, name, Options.resolver, false, v))
				return true;
			const std::int32_t radius = 3 * rectified->modulePixels;
			if (TryVariant(reader::AdaptiveBinarised(rectified->colours, radius), t, name + " adaptive",
						   Options.resolver, false, v))
				return true;
			if (TrySampled(dark, centres, *rectified, v))
				return true;
		}
		return false;
	}

	// Samples the module grid of the map at each module centre in the locally
	// binarised image and hands the matrix to the symbol half, as the image half
	// would; its transpose too, which is how a mirrored symbol reads.
	bool TrySampled(const TPlaneBoolean& dark, const std::array<TPoint, 3>& centres, const reader::TRectified& map,
					std::int32_t version)
	{
		const std::int32_t s = 4 * version + 17;
		TPlaneBoolean matrix(s, s);
		for (std::int32_t row = 0; row < s; ++row)
			for (std::int32_t column = 0; column < s; ++column) {
				double x, y;
				map.modules.Map(column + 0.5, row + 0.5, x, y);
				// Tested before the conversion, which has no value for a point far off the
				// image or for none at all (a map that sends the module to infinity).
				const bool inside = x >= 0 && y >= 0 && x < dark.Width() && y < dark.Height();
				matrix[column][row] = inside && dark.At(static_cast<std::int32_t>(std::floor(x)),
													   static_cast<std::int32_t>(std::floor(y)));
			}
		for (bool transposed : {false, true}) {
			if (!Budget())
				return false;
			TPlaneBoolean m = matrix;
			if (transposed) {
				m = TPlaneBoolean(s, s);
				for (std::int32_t row = 0; row < s; ++row)
					for (std::int32_t column = 0; column < s; ++column)
						m[column][row] = matrix[row][column];
			}
			++Attempts;
			const std::string name = std::string("sampled v") + std::to_string(version) + (transposed ? " transposed" : "");
			auto read = reader::ReadMatrix(m, s, false);
			Record(name, read ? 0 : 5);
			if (!read)
				continue;
			ReadResult r;
			Fill(r, *read);
			r.threshold = First ? First->threshold : 0;
			r.attempt = name + (read->how.empty() ? "" : " " + read->how);
			r.needDotSize = 4 * s;
			r.hasFinder = true;
			r.finder = centres;
			r.hasCorners = true;
			const double cornerModules[4][2] = {{0, 0}, {double(s), 0}, {0, double(s)}, {double(s), double(s)}};
			for (int k = 0; k < 4; ++k) {
				double x, y;
				map.modules.Map(cornerModules[k][0], cornerModules[k][1], x, y);
				// A corner the map sends nowhere (not a number) is reported at 0.
				auto pixel = [](double v) {
					return std::isnan(v) ? 0 : static_cast<std::int32_t>(std::clamp(std::floor(v), -1e9, 1e9));
				};
				r.corners[k] = TPoint{pixel(x), pixel(y)};
			}
			for (std::int32_t row = 0; row < s; ++row)
				for (std::int32_t column = 0; column < s; ++column)
					r.matrix.push_back(m[column][row] ? '1' : '0');
			r.attempts = Attempts;
			Success = std::move(r);
			return true;
		}
		return false;
	}

	// The module size at a finder centre from the run lines through it: a run
	// across a finder pattern turned by θ spans 7 modules / max(|cos θ|, |sin θ|).
	static double ModuleSizeAt(const TFindPattern& finder, const TPoint& c, TExtended theta)
	{
		const double across = static_cast<double>(std::max(std::fabs(std::cos(theta)), std::fabs(std::sin(theta))));
		double total = 0;
		std::int32_t n = 0;
		for (const double length : {RunLengthAt(finder.GetHorizontalLines(), c, true),
									RunLengthAt(finder.GetVerticalLines(), c, false)})
			if (length > 0) {
				total += length * across / 7;
				++n;
			}
		return n ? total / n : 0.0;
	}

	// The length of the first run line of the list through the point.
	static double RunLengthAt(const TLines& lines, const TPoint& c, bool horizontal)
	{
		for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
			const TLine l = lines.GetLine(i);
			if (horizontal && l.StartPoint.Y == c.Y && l.StartPoint.X <= c.X && c.X <= l.EndPoint.X)
				return l.EndPoint.X - l.StartPoint.X + 1;
			if (!horizontal && l.StartPoint.X == c.X && l.StartPoint.Y <= c.Y && c.Y <= l.EndPoint.Y)
				return l.EndPoint.Y - l.StartPoint.Y + 1;
		}
		return 0;
	}

	// The version whose finder distance fits the centres at this module size.
	static double VersionFor(const std::array<TPoint, 3>& c, double module)
	{
		const double d = (std::hypot(c[1].X - c[0].X, c[1].Y - c[0].Y) + std::hypot(c[2].X - c[0].X, c[2].Y - c[0].Y)) / 2;
		return module > 0 ? (d / module - 10) / 4 : 0;
	}

	// Keeps the finder centres of the attempt just made (on the caller's image
	// or one of the same geometry and polarity), with the version they suggest.
	const TSighting* NoteSighting()
	{
		const auto& locator = Velane.GetDecorder().GetSampler().GetLocator();
		const std::int32_t code = Code();
		if (code == 1 || !locator.GetPrincipal())
			return nullptr;
		const std::array<TPoint, 3> c = {locator.GetUpperLeft(), locator.GetUpperRight(), locator.GetLowerLeft()};
		const std::int32_t version = code == 5 ? Velane.GetDecorder().GetVersion() : code == 4 ? locator.GetVersion() : 0;
		for (auto& s : Sightings)
			if (s.centres == c) {
				if (s.version == 0)
					s.version = version;
				return &s;
			}
		if (Sightings.size() >= 6)
			return nullptr;
		double total = 0;
		std::int32_t n = 0;
		for (const TPoint& p : c)
			if (const double m = ModuleSizeAt(locator.GetFinder(), p, locator.GetXRadian()); m > 0) {
				total += m;
				++n;
			}
		TSighting s;
		s.centres = c;
		s.version = version;
		s.estimate = n ? VersionFor(c, total / n) : 0;
		s.others = OtherTriples(c);
		if (n > 0 && ModuleSize == 0)
			ModuleSize = total / n;
		Sightings.push_back(std::move(s));
		return &Sightings.back();
	}

	// Other triples of centre dots that look like a symbol's three finder
	// patterns (two equal sides at a right angle), ordered corner first and then
	// clockwise as the component orders them, best first.
	std::vector<std::pair<std::array<TPoint, 3>, double>> OtherTriples(const std::array<TPoint, 3>& chosen) const
	{
		const auto& finder = Velane.GetDecorder().GetSampler().GetLocator().GetFinder();
		const TCenterDots& dots = finder.GetDotCollector();
		std::vector<TCenterDot> all;
		for (std::int32_t i = 0; i < dots.GetCount(); ++i)
			all.push_back(dots.GetDot(i));
		std::stable_sort(all.begin(), all.end(), [](const TCenterDot& a, const TCenterDot& b) { return a.Weight > b.Weight; });
		if (all.size() > 200)
			all.resize(200);
		// A finder pattern's dot has runs of about equal length across it both ways,
		// and about 3/7 of that length in lines each way (its dark centre square).
		std::vector<std::pair<double, TPoint>> likely;
		for (const auto& d : all) {
			const double h = RunLengthAt(finder.GetHorizontalLines(), d.Center, true);
			const double v = RunLengthAt(finder.GetVerticalLines(), d.Center, false);
			if (h <= 0 || v <= 0)
				continue;
			const double expected = 6.0 / 7.0 * (h + v) / 2;
			const double score = std::fabs(d.Weight - expected) / expected + std::fabs(h - v) / std::max(h, v);
			if (score < 0.6)
				likely.push_back({score, d.Center});
		}
		std::stable_sort(likely.begin(), likely.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		// Dots a few pixels apart belong to one finder pattern.
		std::vector<TPoint> points;
		for (const auto& scoredDot : likely) {
			// A named copy: clang 14 cannot capture a structured binding in the lambda.
			const TPoint c = scoredDot.second;
			const bool near = std::any_of(points.begin(), points.end(), [&](const TPoint& p) {
				return std::abs(p.X - c.X) <= 4 && std::abs(p.Y - c.Y) <= 4;
			});
			if (!near)
				points.push_back(c);
			if (points.size() >= 12)
				break;
		}
		std::vector<std::pair<double, std::array<TPoint, 3>>> scored;
		const std::size_t n = points.size();
		for (std::size_t i = 0; i < n; ++i)
			for (std::size_t j = 0; j < n; ++j)
				for (std::size_t k = j + 1; k < n; ++k) {
					if (i == j || i == k)
						continue;
					const TPoint o = points[i], a = points[j], b = points[k];
					const double ax = a.X - o.X, ay = a.Y - o.Y, bx = b.X - o.X, by = b.Y - o.Y;
					const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
					if (la < 20 || lb < 20)
						continue;
					const double ratio = std::max(la, lb) / std::min(la, lb);
					const double cosine = (ax * bx + ay * by) / (la * lb);
					if (ratio > 1.3 || std::fabs(cosine) > 0.35)
						continue;
					const double cross = ax * by - ay * bx;
					std::array<TPoint, 3> t = cross > 0 ? std::array<TPoint, 3>{o, a, b} : std::array<TPoint, 3>{o, b, a};
					if (t == chosen)
						continue;
					scored.push_back({(ratio - 1) + std::fabs(cosine), t});
				}
		std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
		std::vector<std::pair<std::array<TPoint, 3>, double>> out;
		for (const auto& s : scored) {
			const auto& triple = s.second;
			const TExtended theta = std::atan2(static_cast<TExtended>(triple[1].Y - triple[0].Y),
											   static_cast<TExtended>(triple[1].X - triple[0].X));
			double module = 0;
			std::int32_t n = 0;
			for (const TPoint& p : triple)
				if (const double m = ModuleSizeAt(finder, p, theta); m > 0) {
					module += m;
					++n;
				}
			if (n)
				out.push_back({triple, VersionFor(triple, module / n)});
		}
		return out;
	}

	// Versions to force, nearest to the estimate first.
	std::vector<std::int32_t> VersionCandidates(double estimate) const
	{
		std::vector<std::int32_t> out;
		if (estimate <= 0)
			return out;
		const std::int32_t centre = std::clamp(static_cast<std::int32_t>(std::lround(estimate)), 1, 40);
		for (std::int32_t k = 0; k <= 3; ++k)
			for (std::int32_t v : {centre + k, centre - k}) {
				if (v >= 1 && v <= 40 && v != Options.forceVersion &&
					std::find(out.begin(), out.end(), v) == out.end())
					out.push_back(v);
			}
		return out;
	}

	// The component reports blocks beyond its 3-codeword reach: correct the codewords
	// it read with the full strength of the code, and accept only intact blocks.
	bool FullCorrection(const std::string& name, const ReadResult& failed)
	{
		const auto& sampler = Velane.GetDecorder().GetSampler();
		auto read = reader::ReadMatrix(sampler.SampledMatrix, sampler.MatrixSize, true);
		if (!read)
			return false;
		ReadResult r = failed;
		Fill(r, *read);
		const std::string settings = Settings(name);
		r.attempt = (settings == "component" ? std::string() : settings + " ") + read->how;
		Success = std::move(r);
		return true;
	}

	// A success from a matrix that the host read itself.
	static void Fill(ReadResult& r, const reader::TMatrixRead& read)
	{
		r.ok = true;
		r.errorCode = 0;
		r.errorMessage.clear();
		r.errorMessageCp932.clear();
		r.bytes = read.text;
		r.eci = read.eci;
		r.structuredAppend = {read.structuredAppend.Present, read.structuredAppend.Position,
							  read.structuredAppend.Total, read.structuredAppend.Parity};
		r.fnc1 = read.fnc1.FirstPosition || read.fnc1.SecondPosition;
		r.version = read.version;
		r.level = "LMQH"[std::clamp(read.level, 0, 3)];
		r.mask = read.mask;
	}

	ReadResult Capture(const TTransform& t, const std::string& description) const
	{
		ReadResult r;
		const auto& d = Velane.GetDecorder();
		const auto& sampler = d.GetSampler();
		const auto& locator = sampler.GetLocator();
		const std::int32_t code = Code();
		r.ok = code == 0;
		r.errorCode = code < 0 ? 4 : code;
		if (!r.ok) {
			r.errorMessageCp932 = ErrorTextOf(r.errorCode);
			r.errorMessage = Utf8Message(r.errorCode);
		}
		r.threshold = Velane.GetFrontImage().Threshold;
		r.attempts = Attempts;
		r.attempt = description;
		if (code != 1) {
			r.hasFinder = true;
			r.finder = {t.Back(locator.GetUpperLeft()), t.Back(locator.GetUpperRight()), t.Back(locator.GetLowerLeft())};
		}
		if (code == 0 || code == 5 || code == -1) {
			r.hasCorners = true;
			r.corners = {t.Back(locator.GetUpperLeftCorner()), t.Back(locator.GetUpperRightCorner()),
						 t.Back(locator.GetLowerLeftCorner()), t.Back(locator.GetLowerRightCorner())};
		}
		if (code == 0 || code == 5) {
			r.version = d.GetVersion();
			r.level = "LMQH"[std::clamp(d.GetErrorCollectionLevel(), 0, 3)];
			r.mask = d.GetMaskPattern();
			r.needDotSize = d.GetNeedDotSize();
			const std::int32_t s = sampler.MatrixSize;
			r.matrix.reserve(static_cast<std::size_t>(s) * s);
			for (std::int32_t y = 0; y < s; ++y)
				for (std::int32_t x = 0; x < s; ++x)
					r.matrix.push_back(sampler.SampledMatrix[x][y] ? '1' : '0');
		}
		if (code == 0) {
			r.bytes = Velane.DecodedText();
			r.eci = d.GetECIDesignators();
			const auto& sa = d.GetStructuredAppend();
			r.structuredAppend = {sa.Present, sa.Position, sa.Total, sa.Parity};
			r.fnc1 = d.GetFNC1().FirstPosition || d.GetFNC1().SecondPosition;
		}
		return r;
	}

	ReadResult Finish()
	{
		ReadResult r;
		if (Success)
			r = *Success;
		else if (Unverified)
			r = *Unverified;
		else if (First)
			r = *First;
		r.attempts = Attempts;
		r.tried = std::move(Tried);
		return r;
	}

	ReaderOptions Options;
	std::vector<std::string> Tried;
	// What the component's planes are charged with while a search runs.
	TCharge ComponentPlanes;
	TVelane Velane;
	std::int64_t CandidateLines = 0;
	std::int64_t CandidateBound = 0;
	// The attempt under way, for a limit's message.
	std::string Running;
	std::int32_t Attempts = 0;
	bool LastOk = false;
	double ModuleSize = 0;
	std::vector<TSighting> Sightings;
	std::optional<ReadResult> First;
	std::optional<ReadResult> Success;
	std::optional<ReadResult> Unverified;
};

std::vector<ReadResult> ReadAll(TPlaneInteger colours, const ReaderOptions& options)
{
	std::vector<ReadResult> found;
	const std::int32_t bound = std::max(options.maxSymbols, 1);
	while (static_cast<std::int32_t>(found.size()) < bound) {
		TSearch search(options);
		ReadResult r = search.Run(colours);
		if (r.errorCode == MemoryLimitCode || r.errorCode == TimeLimitCode) {
			// The symbols read before the limit stay; the limit is said last.
			found.push_back(std::move(r));
			break;
		}
		if (!r.ok || !r.hasCorners)
			break;
		const bool again = std::any_of(found.begin(), found.end(),
									   [&](const ReadResult& f) { return f.bytes == r.bytes && f.corners == r.corners; });
		if (again)
			break;
		// Paint the symbol light, with about a module of margin, and look again.
		const std::int32_t modules = 4 * r.version + 17;
		const double side = std::hypot(r.corners[1].X - r.corners[0].X, r.corners[1].Y - r.corners[0].Y);
		const std::int32_t margin = 2 + static_cast<std::int32_t>(side / std::max(modules, 1));
		found.push_back(std::move(r));
		reader::PaintLight(colours, found.back().corners, margin);
	}
	return found;
}

} // namespace

ReadResult ReadQRCode(const ImageView& image, const ReaderOptions& options)
{
	TSearch search(options);
	return search.Run(reader::PixelsOf(image), [&image] { return reader::ColourPlaneOf(image); });
}

ReadResult ReadQRCode(const TBitmap& bitmap, const ReaderOptions& options)
{
	TSearch search(options);
	return search.Run(reader::PixelsOf(bitmap), [&bitmap] { return reader::ColourPlaneOf(bitmap); });
}

// One deadline and one allowance for all the symbols of an image: each search takes what the
// ones before left, and the copy that is painted over is charged too.
template <class Image>
std::vector<ReadResult> ReadAllWithin(const Image& image, std::int64_t w, std::int64_t h, const ReaderOptions& options)
{
	reader::TDecodeLimits limits(options);
	try {
		const TCharge copy(reader::PlaneBytes(w, h, 4), "the colour plane");
		return ReadAll(reader::ColourPlaneOf(image), options);
	} catch (const ELimitReached& e) {
		return {reader::TDecodeLimits::Failure(e, "", ReadResult{})};
	}
}

std::vector<ReadResult> ReadQRCodes(const ImageView& image, const ReaderOptions& options)
{
	return ReadAllWithin(image, image.width, image.height, options);
}

std::vector<ReadResult> ReadQRCodes(const TBitmap& bitmap, const ReaderOptions& options)
{
	return ReadAllWithin(bitmap, bitmap.GetWidth(), bitmap.GetHeight(), options);
}

const char* LibraryVersion()
{
	return VELANE_VERSION;
}

} // namespace velane

// The reader for JavaScript: pixels already in the module's memory in, plain
// objects out. The JavaScript side (velane.js) checks the arguments, copies the
// pixels in and turns a failure string into a rejected promise; this side only
// converts, so that the fields stay the C++ ReadResult's under their own names.
#include "reader/ReadQRCode.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace velane {
namespace {

using emscripten::val;

val PointOf(const TPoint& p)
{
	val o = val::object();
	o.set("x", p.X);
	o.set("y", p.Y);
	return o;
}

// The typed_memory_view is a window onto the module's heap, and it is detached if that memory
// grows. It must therefore be consumed at once, as in this single expression; keeping it across an
// allocation would be unsafe. Bytes travel separately from text because a std::string set directly
// on a val becomes a JavaScript string, which does not keep arbitrary bytes.
val BytesOf(const std::string& s)
{
	// new Uint8Array(view) copies, so the result does not alias the module's memory.
	return val::global("Uint8Array")
		.new_(emscripten::typed_memory_view(s.size(), reinterpret_cast<const std::uint8_t*>(s.data())));
}

const char* HeaderName(THeaderKind k)
{
	switch (k) {
	case THeaderKind::ECI:
		return "eci";
	case THeaderKind::FNC1First:
		return "fnc1First";
	case THeaderKind::FNC1Second:
		return "fnc1Second";
	case THeaderKind::StructuredAppend:
		return "structuredAppend";
	}
	// Reached only when k is outside the four enumerators above.
	return "eci";
}

// Converts in order, so index i of the array matches items[i]. An empty vector gives an empty
// array, not null.
template <typename T, typename F>
val ArrayOf(const std::vector<T>& items, F convert)
{
	val a = val::array();
	for (std::size_t i = 0; i < items.size(); ++i)
		a.set(i, convert(items[i]));
	return a;
}

// Every top-level key is set whatever the outcome, so a failed read has the same shape as a good
// one. Callers look at ok and at the null values rather than testing whether a key exists.
val ResultOf(const ReadResult& r)
{
	val o = val::object();
	o.set("ok", r.ok);
	o.set("unverified", r.unverified);
	o.set("text", r.text);
	o.set("bytes", BytesOf(r.bytes));
	o.set("errorCode", r.errorCode);
	o.set("error", r.error);
	o.set("errorMessage", r.errorMessage);
	o.set("version", r.version);
	// level is a single char with 0 meaning none: 'M' becomes "M", and 0 becomes "" instead of a
	// string holding a NUL.
	o.set("level", r.level ? std::string(1, r.level) : std::string());
	o.set("mask", r.mask);
	o.set("eci", ArrayOf(r.eci, [](std::int32_t e) { return val(e); }));

	val sa = val::object();
	sa.set("present", r.structuredAppend.present);
	sa.set("index", r.structuredAppend.index);
	sa.set("count", r.structuredAppend.count);
	sa.set("parity", r.structuredAppend.parity);
	o.set("structuredAppend", sa);
	o.set("fnc1", r.fnc1);

	o.set("segments", ArrayOf(r.segments, [](const TSegment& s) {
			  val v = val::object();
			  v.set("mode", std::string(SegmentModeName(s.Mode)));
			  v.set("eci", s.ECI);
			  v.set("fnc1", s.FNC1);
			  // The cast to double makes these plain JavaScript Numbers whatever the integer
			  // width; they are exact up to 2^53.
			  v.set("begin", static_cast<double>(s.Begin));
			  v.set("length", static_cast<double>(s.Length));
			  return v;
		  }));
	o.set("headers", ArrayOf(r.headers, [](const THeader& h) {
			  val v = val::object();
			  v.set("kind", std::string(HeaderName(h.Kind)));
			  v.set("value", h.Value);
			  v.set("at", static_cast<double>(h.At));
			  // Other kinds leave this key out altogether, so it reads as undefined there, unlike
			  // position and finder below, which are null when absent.
			  if (h.Kind == THeaderKind::StructuredAppend) {
				  val sa = val::object();
				  sa.set("position", h.StructuredAppend.Position);
				  sa.set("total", h.StructuredAppend.Total);
				  sa.set("parity", h.StructuredAppend.Parity);
				  v.set("structuredAppend", sa);
			  }
			  return v;
		  }));

	o.set("symbologyIdentifier", r.symbologyIdentifier);
	o.set("contentType", r.contentType);
	o.set("mirrored", r.mirrored);
	o.set("inverted", r.inverted);
	o.set("orientation", r.orientation);

	// The corners are stored row by row, not around the outline. Drawing the quadrilateral takes
	// them in the order 0, 1, 3, 2.
	if (r.hasCorners) {
		val position = val::object();
		position.set("topLeft", PointOf(r.corners[0]));
		position.set("topRight", PointOf(r.corners[1]));
		position.set("bottomLeft", PointOf(r.corners[2]));
		position.set("bottomRight", PointOf(r.corners[3]));
		o.set("position", position);
	} else {
		o.set("position", val::null());
	}
	if (r.hasFinder) {
		val finder = val::array();
		for (std::size_t i = 0; i < r.finder.size(); ++i)
			finder.set(i, PointOf(r.finder[i]));
		o.set("finder", finder);
	} else {
		o.set("finder", val::null());
	}
	o.set("needDotSize", r.needDotSize);
	o.set("threshold", r.threshold);
	o.set("matrix", r.matrix);
	o.set("attempts", r.attempts);
	o.set("attempt", r.attempt);
	o.set("tried", ArrayOf(r.tried, [](const std::string& s) { return val(s); }));
	return o;
}

// There are no defaults here: every property is read unconditionally, so the caller has to pass a
// complete object with these exact names.
ReaderOptions OptionsOf(const val& o)
{
	ReaderOptions options;
	options.warp = o["warp"].as<std::int32_t>();
	options.resolver = o["resolver"].as<std::int32_t>();
	options.forceVersion = o["forceVersion"].as<std::int32_t>();
	options.tryHarder = o["tryHarder"].as<bool>();
	options.maxAttempts = o["maxAttempts"].as<std::int32_t>();
	options.returnErrors = o["returnErrors"].as<bool>();
	options.maxSymbols = o["maxSymbols"].as<std::int32_t>();
	options.recordAttempts = o["recordAttempts"].as<bool>();
	// Taken as a double so that a plain Number can carry limits beyond 32 bits, for example
	// 4294967296. The cast drops any fraction.
	options.maxMemory = static_cast<std::int64_t>(o["maxMemory"].as<double>());
	options.timeLimit = o["timeLimit"].as<double>();
	return options;
}

// An array of results, or a string saying why the read could not be made.
val Read(std::uintptr_t pixels, std::int32_t width, std::int32_t height, std::int32_t rowStride, std::int32_t format,
		 const val& optionsObject)
{
	// Option conversion and result building are inside the try as well, so an exception there also
	// becomes a string, and a partly filled array is dropped.
	try {
		// pixels is an address in the module's memory, and nothing is copied here, so the buffer
		// must stay allocated until the call returns. format must be the numeric value of a
		// PixelFormat enumerator.
		const ImageView image{reinterpret_cast<const std::uint8_t*>(pixels), width, height,
							  static_cast<PixelFormat>(format), rowStride};
		const ReaderOptions options = OptionsOf(optionsObject);
		val out = val::array();
		if (options.maxSymbols <= 1) {
			// One symbol: the single search. Like ReadQRCodes, it lists a failure only when a
			// limit ended the search, or its codewords were read (returnErrors).
			const ReadResult r = ReadQRCode(image, options);
			// Any other failure leaves out empty: finding no symbol is an empty array, not a
			// failure string.
			if (r.ok || r.unverified || r.errorCode == MemoryLimitCode || r.errorCode == TimeLimitCode)
				out.set(0, ResultOf(r));
			return out;
		}
		const std::vector<ReadResult> all = ReadQRCodes(image, options);
		for (std::size_t i = 0; i < all.size(); ++i)
			out.set(i, ResultOf(all[i]));
		return out;
	} catch (const std::bad_alloc&) {
		return val(std::string("out of memory"));
	} catch (const std::exception& e) {
		return val(std::string(e.what()));
	}
}

std::string Version()
{
	return LibraryVersion();
}

} // namespace
} // namespace velane

// The quoted names are what JavaScript calls on the module, so changing one breaks its callers
// even though the C++ still compiles.
EMSCRIPTEN_BINDINGS(velane)
{
	emscripten::function("read", &velane::Read);
	emscripten::function("version", &velane::Version);
}

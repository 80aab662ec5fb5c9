// The extension behind the Python package: pixels, image files and file
// contents in, the reader's results out as plain Python values together with
// the tool's own JSON object for each, so that both always say the same.
#include "cli/DecodeFile.h"
#include "cli/Output.h"
#include "core/ErrorMessages.h"
#include "imageio/ImageFile.h"
#include "platform/Interruption.h"
#include "reader/DecodeLimits.h"
#include "reader/GS1.h"
#include "reader/StructuredAppend.h"
#include "reader/ReadQRCode.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

struct TOptions {
	velane::ReaderOptions Reader;
	bool Multi = false;
};

TOptions OptionsOf(bool tryHarder, bool multi, std::int32_t maxSymbols, std::int32_t warp, std::int32_t resolver,
				   std::int32_t forceVersion, bool returnErrors, std::int32_t maxAttempts, std::int64_t maxMemory,
				   double timeout)
{
	TOptions o;
	// 0: the reader's defaults (a share of the machine's memory, no time limit).
	if (maxMemory < 0 || !(timeout >= 0))
		throw py::value_error("max_memory and timeout must not be negative");
	o.Reader.maxMemory = maxMemory;
	o.Reader.timeLimit = timeout;
	o.Reader.tryHarder = tryHarder;
	o.Reader.warp = warp;
	o.Reader.resolver = resolver;
	o.Reader.forceVersion = forceVersion;
	o.Reader.returnErrors = returnErrors;
	o.Reader.maxAttempts = maxAttempts;
	// 0: the reader's own default.
	if (maxSymbols > 0)
		o.Reader.maxSymbols = maxSymbols;
	o.Multi = multi;
	return o;
}

velane::cli::TDecodeSettings SettingsOf(const TOptions& o)
{
	velane::cli::TDecodeSettings settings;
	settings.Reader = o.Reader;
	settings.Multi = o.Multi;
	return settings;
}

// As the tool does it: with multi every symbol, and the failure when there is none.
template <class Image>
std::vector<velane::ReadResult> Decode(const Image& image, const TOptions& o)
{
	return velane::cli::ReadImage(image, SettingsOf(o));
}

// What one image gave, before the GIL is taken again.
struct TOutcome {
	velane::cli::TImageOutcome Outcome;
	std::string Json;
	bool Timing = false;
};

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::size_t start = 0;
	while (start < text.size()) {
		std::size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

py::str Utf8(const std::string& s)
{
	// Invalid sequences become U+FFFD instead of an exception.
	PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
	if (!o)
		throw py::error_already_set();
	return py::reinterpret_steal<py::str>(o);
}

py::object PointOf(const velane::TPoint& p)
{
	return py::make_tuple(p.X, p.Y);
}

// Every field of the result in Python's forms; unknown values are None.
py::dict FieldsOf(const velane::ReadResult& r)
{
	const bool payload = r.ok || r.unverified;
	py::dict d;
	d["valid"] = r.ok;
	d["unverified"] = r.unverified;
	d["bytes"] = py::bytes(payload ? r.bytes : std::string());
	d["text"] = Utf8(payload ? r.text : std::string());
	std::optional<std::string> human;
	if (payload && r.contentType == "gs1")
		human = velane::GS1HumanReadable(r.text);
	d["gs1_human_readable"] = human ? py::object(Utf8(*human)) : py::none();
	d["error_code"] = r.errorCode;
	d["error"] = Utf8(r.ok ? std::string() : r.error);
	// The component's own message (code page 932 as it stores it, and in UTF-8).
	d["error_message"] = Utf8(r.errorMessage);
	// Codes 6 and 7: which limit, and how far the decode had come.
	d["limit"] = r.limit.empty() ? py::object(py::none()) : py::object(Utf8(r.limit));
	d["error_message_cp932"] = py::bytes(r.errorMessageCp932);
	d["version"] = r.version > 0 ? py::object(py::int_(r.version)) : py::none();
	d["level"] = r.level ? py::object(py::str(std::string(1, r.level))) : py::none();
	d["mask"] = r.mask >= 0 ? py::object(py::int_(r.mask)) : py::none();
	py::list eci;
	for (auto e : r.eci)
		eci.append(e);
	d["eci"] = py::tuple(eci);
	d["structured_append"] =
		r.structuredAppend.present
			? py::object(py::make_tuple(r.structuredAppend.index, r.structuredAppend.count, r.structuredAppend.parity))
			: py::none();
	d["fnc1"] = r.fnc1;
	py::list segments;
	for (const auto& s : r.segments)
		segments.append(py::make_tuple(velane::SegmentModeName(s.Mode),
									   s.ECI >= 0 ? py::object(py::int_(s.ECI)) : py::none(), s.FNC1, s.Begin,
									   s.Length));
	d["segments"] = py::tuple(segments);
	py::list headers;
	for (const auto& h : r.headers) {
		py::object sa = py::none();
		if (h.Kind == velane::THeaderKind::StructuredAppend)
			sa = py::make_tuple(h.StructuredAppend.Position, h.StructuredAppend.Total, h.StructuredAppend.Parity);
		headers.append(py::make_tuple(velane::HeaderKindName(h.Kind), h.Value, h.At, sa));
	}
	d["headers"] = py::tuple(headers);
	py::list unknown;
	for (auto e : r.unknownEci)
		unknown.append(e);
	d["unknown_eci"] = py::tuple(unknown);
	d["symbol_limit_reached"] = r.symbolLimitReached;
	d["symbology_identifier"] = Utf8(r.symbologyIdentifier);
	d["content_type"] = Utf8(r.contentType);
	d["mirrored"] = r.mirrored;
	d["inverted"] = r.inverted;
	d["orientation"] = r.orientation;
	d["finder"] = r.hasFinder
					  ? py::object(py::make_tuple(PointOf(r.finder[0]), PointOf(r.finder[1]), PointOf(r.finder[2])))
					  : py::none();
	d["position"] = r.hasCorners && r.version > 0
						? py::object(py::make_tuple(PointOf(r.corners[0]), PointOf(r.corners[1]), PointOf(r.corners[2]),
													PointOf(r.corners[3])))
						: py::none();
	d["need_dot_size"] = r.version > 0 ? py::object(py::int_(r.needDotSize)) : py::none();
	d["threshold"] = r.threshold;
	d["matrix"] = r.matrix.empty() ? py::object(py::none()) : py::object(py::str(r.matrix));
	d["attempts"] = r.attempts;
	d["attempt"] = Utf8(r.attempt);
	py::list tried;
	for (const auto& t : r.tried)
		tried.append(Utf8(t));
	d["tried"] = py::tuple(tried);
	return d;
}

// [(fields, json line), ...]; the load error of a file raises.
py::list ResultsOf(const velane::cli::TImageOutcome& o)
{
	const std::vector<std::string> lines = Lines(velane::cli::JsonLines(o, false));
	py::list out;
	for (std::size_t i = 0; i < o.results.size(); ++i) {
		const std::string line = i < lines.size() ? lines[i] : std::string("{}");
		out.append(py::make_tuple(FieldsOf(o.results[i]), Utf8(line)));
	}
	return out;
}

velane::PixelFormat FormatOf(std::int64_t channels)
{
	switch (channels) {
	case 1:
		return velane::PixelFormat::Grey8;
	case 3:
		return velane::PixelFormat::RGB8;
	case 4:
		return velane::PixelFormat::RGBA8;
	default:
		throw py::value_error("channels must be 1, 3 or 4");
	}
}

// Pixels of a uint8 array of H x W or H x W x C whose pixels are packed within
// a row; rows may lie anywhere (a view, a slice), so no copy is made here.
py::list ReadArray(const py::array& array, const std::string& name, std::int32_t forceVersion, const TOptions& o)
{
	if (!py::isinstance<py::array_t<std::uint8_t>>(array) || array.dtype().kind() != 'u' || array.itemsize() != 1)
		throw py::value_error("expected a uint8 array");
	const auto ndim = array.ndim();
	if (ndim != 2 && ndim != 3)
		throw py::value_error("expected an array of H x W or H x W x C");
	const std::int64_t h = array.shape(0), w = array.shape(1), c = ndim == 3 ? array.shape(2) : 1;
	const velane::PixelFormat format = FormatOf(c);
	if (h <= 0 || w <= 0)
		throw py::value_error("the array is empty");
	if (h > std::numeric_limits<std::int32_t>::max() || w * c > std::numeric_limits<std::int32_t>::max())
		throw py::value_error("the array is too large");
	const std::int64_t rowStride = array.strides(0);
	const bool packed = array.strides(1) == c && (ndim == 2 || array.strides(2) == 1);
	if (!packed || rowStride < w * c || rowStride > std::numeric_limits<std::int32_t>::max())
		throw py::value_error("the pixels of a row must be packed and rows must go downwards in memory");

	velane::ImageView view;
	view.data = static_cast<const std::uint8_t*>(array.data());
	view.width = static_cast<std::int32_t>(w);
	view.height = static_cast<std::int32_t>(h);
	view.format = format;
	view.rowStride = static_cast<std::int32_t>(rowStride);

	velane::cli::TImageOutcome outcome;
	outcome.file = name;
	outcome.forceVersion = forceVersion;
	{
		py::gil_scoped_release release;
		outcome.results = Decode(view, o);
	}
	py::list out;
	for (auto item : ResultsOf(outcome))
		out.append(py::make_tuple(item, 0));
	return out;
}

velane::TSegmentMode ModeOf(const std::string& name)
{
	for (auto m : {velane::TSegmentMode::Numeric, velane::TSegmentMode::Alphanumeric, velane::TSegmentMode::Byte,
				   velane::TSegmentMode::Kanji, velane::TSegmentMode::Hanzi})
		if (name == velane::SegmentModeName(m))
			return m;
	throw py::value_error("unknown segment mode " + name);
}

velane::THeaderKind KindOf(const std::string& name)
{
	for (auto k : {velane::THeaderKind::ECI, velane::THeaderKind::FNC1First, velane::THeaderKind::FNC1Second,
				   velane::THeaderKind::StructuredAppend})
		if (name == velane::HeaderKindName(k))
			return k;
	throw py::value_error("unknown header kind " + name);
}

// A result as the join takes it, back from the fields that FieldsOf made.
velane::ReadResult PartOf(const py::dict& d)
{
	velane::ReadResult r;
	r.ok = d["valid"].cast<bool>();
	r.unverified = d["unverified"].cast<bool>();
	r.errorCode = r.ok ? 0 : 1;
	r.bytes = d["bytes"].cast<std::string>();
	for (auto item : d["segments"]) {
		const auto t = item.cast<py::tuple>();
		velane::TSegment s;
		s.Mode = ModeOf(t[0].cast<std::string>());
		s.ECI = t[1].is_none() ? -1 : t[1].cast<std::int32_t>();
		s.FNC1 = t[2].cast<bool>();
		s.Begin = t[3].cast<std::size_t>();
		s.Length = t[4].cast<std::size_t>();
		if (s.Begin > r.bytes.size() || s.Length > r.bytes.size() - s.Begin)
			throw py::value_error("a segment lies outside the bytes of its result");
		r.segments.push_back(s);
	}
	for (auto item : d["headers"]) {
		const auto t = item.cast<py::tuple>();
		velane::THeader h;
		h.Kind = KindOf(t[0].cast<std::string>());
		h.Value = t[1].cast<std::int32_t>();
		h.At = std::min(t[2].cast<std::size_t>(), r.bytes.size());
		if (!t[3].is_none()) {
			const auto sa = t[3].cast<py::tuple>();
			h.StructuredAppend.Present = true;
			h.StructuredAppend.Position = sa[0].cast<std::int32_t>();
			h.StructuredAppend.Total = sa[1].cast<std::int32_t>();
			h.StructuredAppend.Parity = sa[2].cast<std::int32_t>();
		}
		r.headers.push_back(h);
	}
	if (!d["structured_append"].is_none()) {
		const auto sa = d["structured_append"].cast<py::tuple>();
		r.structuredAppend.present = true;
		r.structuredAppend.index = sa[0].cast<std::int32_t>();
		r.structuredAppend.count = sa[1].cast<std::int32_t>();
		r.structuredAppend.parity = sa[2].cast<std::int32_t>();
		r.structuredAppend.position = r.structuredAppend.index;
		r.structuredAppend.total = r.structuredAppend.count - 1;
	}
	for (auto e : d["eci"])
		r.eci.push_back(e.cast<std::int32_t>());
	r.fnc1 = d["fnc1"].cast<bool>();
	r.attempts = d["attempts"].cast<std::int32_t>();
	return r;
}

// The sequences among the parts, each as (what it is, the joined message's fields
// and JSON object or None, the tool's JSON line of the sequence).
py::list JoinParts(const py::list& parts, const std::vector<std::string>& files)
{
	if (files.size() != parts.size())
		throw py::value_error("one file name for each part");
	std::vector<velane::ReadResult> results;
	for (auto p : parts)
		results.push_back(PartOf(p.cast<py::dict>()));
	py::list out;
	for (const auto& seq : velane::JoinStructuredAppend(results)) {
		py::dict info;
		info["count"] = seq.count;
		info["parity"] = seq.parity;
		info["complete"] = seq.complete;
		info["parity_matches"] = seq.complete && seq.parityMatches;
		info["problem"] = Utf8(seq.problem);
		py::list at;
		for (auto i : seq.parts)
			at.append(i >= 0 ? py::object(py::int_(i)) : py::none());
		info["parts"] = py::tuple(at);
		py::object message = py::none();
		if (seq.message.ok) {
			velane::cli::TImageOutcome o;
			o.file = velane::cli::PartFiles(seq, files);
			o.results.push_back(seq.message);
			message = ResultsOf(o)[0];
		}
		out.append(py::make_tuple(info, message, Utf8(velane::cli::JsonLineOf(seq, files))));
	}
	return out;
}

// The fields of each structured append part read, with the file as the tool names it.
py::list PartsOf(const std::vector<velane::cli::TImageOutcome>& outcomes)
{
	py::list parts;
	for (const auto& o : outcomes)
		for (const auto& r : o.results)
			if (r.ok && r.structuredAppend.present)
				parts.append(py::make_tuple(FieldsOf(r), velane::cli::DisplayName(o)));
	return parts;
}

// For the benchmark: seconds of each of repeats decodes of the array's pixels by the
// library alone, as a C++ host calls it, to set beside the Python call.
std::vector<double> TimeNative(const py::array& array, const TOptions& o, std::int32_t repeats)
{
	const auto ndim = array.ndim();
	const std::int64_t c = ndim == 3 ? array.shape(2) : 1;
	if (!py::isinstance<py::array_t<std::uint8_t>>(array) || (ndim != 2 && ndim != 3) || array.strides(1) != c ||
		(ndim == 3 && array.strides(2) != 1) || array.shape(0) <= 0 || array.shape(1) <= 0 || repeats < 1)
		throw py::value_error("expected a packed uint8 array of H x W or H x W x C and repeats of 1 or more");
	velane::ImageView view;
	view.data = static_cast<const std::uint8_t*>(array.data());
	view.width = static_cast<std::int32_t>(array.shape(1));
	view.height = static_cast<std::int32_t>(array.shape(0));
	view.format = FormatOf(c);
	view.rowStride = static_cast<std::int32_t>(array.strides(0));
	std::vector<double> seconds;
	py::gil_scoped_release release;
	for (std::int32_t i = 0; i < repeats; ++i) {
		const auto start = Clock::now();
		const auto results = Decode(view, o);
		seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
		if (results.empty())
			throw std::logic_error("no result");
	}
	return seconds;
}

// Reads and decodes an image file or its contents as the tool does one input:
// one outcome per page (a TIFF file may have several, each named by its page).
// name: what messages call the input ("standard input" for "-"), the path otherwise.
std::vector<velane::cli::TImageOutcome> DecodeFile(const std::string& path, const std::string* contents,
												   const TOptions& o, std::int32_t forceVersion,
												   const std::string& name)
{
	velane::cli::TInput input;
	input.File = path;
	input.Name = name;
	if (contents) {
		input.Data = reinterpret_cast<const std::uint8_t*>(contents->data());
		input.Size = contents->size();
	}
	// Each call has the memory limit of one image to itself, as the tool's batch of one.
	velane::cli::TMemoryPool pool(velane::reader::MemoryLimitOf(o.Reader));
	std::vector<velane::cli::TImageOutcome> outcomes = velane::cli::DecodeFile(input, SettingsOf(o), pool);
	for (velane::cli::TImageOutcome& outcome : outcomes)
		outcome.forceVersion = forceVersion;
	return outcomes;
}

py::list ReadFile(const std::string& path, const py::object& contents, std::int32_t forceVersion, const TOptions& o)
{
	std::vector<velane::cli::TImageOutcome> outcomes;
	if (contents.is_none()) {
		py::gil_scoped_release release;
		outcomes = DecodeFile(path, nullptr, o, forceVersion, path);
	} else {
		// A copy the decode owns: nothing the caller does meanwhile can change it.
		const std::string data = contents.cast<py::bytes>();
		py::gil_scoped_release release;
		outcomes = DecodeFile(path, &data, o, forceVersion, path);
	}
	py::list out;
	for (const auto& outcome : outcomes) {
		// A file or a page that cannot be read is an error, not a missing result.
		if (!outcome.loadError.empty()) {
			PyErr_SetString(PyExc_OSError, outcome.loadError.c_str());
			throw py::error_already_set();
		}
		for (auto item : ResultsOf(outcome))
			out.append(py::make_tuple(item, outcome.page));
	}
	return out;
}

// The tool's JSON lines of one file, a file that cannot be read included, and
// its structured append parts. With contents, those are the file's ("-": standard input).
py::tuple ReadFileJson(const std::string& path, std::int32_t forceVersion, bool timing, const TOptions& o,
					   const py::object& contents)
{
	std::vector<velane::cli::TImageOutcome> outcomes;
	std::string text;
	std::string data;
	if (!contents.is_none())
		data = contents.cast<py::bytes>();
	const std::string name = path == "-" ? std::string("standard input") : path;
	{
		py::gil_scoped_release release;
		outcomes = DecodeFile(path, contents.is_none() ? nullptr : &data, o, forceVersion, name);
		for (const auto& outcome : outcomes)
			text += velane::cli::JsonLines(outcome, timing);
	}
	return py::make_tuple(Lines(text), PartsOf(outcomes));
}

// The tool's JSON object of a success with every optional part present, and of
// a file that could not be read: the keys a table of results has.
std::vector<std::string> JsonKeys()
{
	velane::ReadResult r;
	r.ok = true;
	r.unverified = true;
	r.fnc1 = true;
	r.version = 1;
	r.level = 'M';
	r.mask = 0;
	r.hasFinder = true;
	r.hasCorners = true;
	r.matrix = "1";
	r.structuredAppend.present = true;
	r.structuredAppend.count = 2;
	r.contentType = "gs1";
	r.text = "0109501101530003";
	r.unknownEci = {899};
	r.errorMessage = "x";
	r.limit = "x";
	velane::cli::TImageOutcome full;
	full.file = "x";
	full.page = 2;
	full.results.push_back(r);
	velane::cli::TImageOutcome unreadable;
	unreadable.file = "x";
	unreadable.loadError = "x: unreadable";
	velane::StructuredAppendSequence seq;
	seq.count = 1;
	seq.parts = {0};
	seq.complete = true;
	seq.message = r;
	return {velane::cli::JsonLines(full, true), velane::cli::JsonLines(unreadable, true),
			velane::cli::JsonLineOf(seq, {"x"})};
}

} // namespace

PYBIND11_MODULE(_velane, m)
{
	m.doc() = "The compiled part of velane; use the velane package instead.";
	py::class_<TOptions>(m, "Options")
		.def(py::init(&OptionsOf), py::arg("try_harder"), py::arg("multi"), py::arg("max_symbols"), py::arg("warp"),
			 py::arg("resolver"), py::arg("force_version"), py::arg("return_errors"), py::arg("max_attempts"),
			 py::arg("max_memory") = 0, py::arg("timeout") = 0.0);
	m.def("read_array", &ReadArray, py::arg("array"), py::arg("name"), py::arg("force_version"), py::arg("options"),
		  "Decodes a uint8 array of H x W or H x W x C (1, 3 or 4) whose rows are packed.");
	m.def("read_file", &ReadFile, py::arg("path"), py::arg("contents"), py::arg("force_version"), py::arg("options"),
		  "Decodes an image file, or its contents when given; OSError when it cannot be read.");
	m.def("read_file_json", &ReadFileJson, py::arg("path"), py::arg("force_version"), py::arg("timing"),
		  py::arg("options"), py::arg("contents") = py::none(),
		  "The tool's JSON lines for one image file, and its structured append parts.");
	m.def("join_structured_append", &JoinParts, py::arg("parts"), py::arg("files"),
		  "Joins the structured append sequences among the parts (fields of results).");
	m.def("time_native", &TimeNative, py::arg("array"), py::arg("options"), py::arg("repeats"),
		  "Seconds of each decode of the array by the library alone (for the benchmark).");
	m.def("json_keys", &JsonKeys, "JSON objects showing every key the tool writes.");
	m.def("library_version", [] { return std::string(velane::LibraryVersion()); });
	m.def("image_formats", [] {
		std::vector<std::tuple<std::string, bool, std::string>> formats;
		for (const auto& f : velane::ImageFormats())
			formats.emplace_back(f.Name, f.Present, f.Library);
		return formats;
	});
}

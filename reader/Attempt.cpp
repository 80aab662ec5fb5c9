/*
 * Turns an attempt into one line of space-separated words: what was read comes first, then each
 * flag or setting that is set, in a fixed order, so equal attempts give equal text.
 */
#include "reader/Attempt.h"

namespace velane::reader {

std::string ToString(const TAttempt& a)
{
	std::string s;
	auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
	switch (a.source) {
	// Adds no word, so with nothing else set the text stays empty and the last line gives
	// "component".
	case TSource::Caller:
		break;
	case TSource::Framed:
		add("framed");
		break;
	case TSource::Inverted:
		add("inverted");
		break;
	case TSource::Mirrored:
		add("mirrored");
		break;
	case TSource::Downscaled:
		add("downscaled/" + std::to_string(a.factor));
		break;
	case TSource::Upscaled:
		add("upscaled*" + std::to_string(a.factor));
		break;
	case TSource::Redrawn:
		add("redrawn v" + std::to_string(a.version));
		break;
	case TSource::Sampled:
		add("sampled v" + std::to_string(a.version));
		break;
	case TSource::Detected:
		add("detected v" + std::to_string(a.version));
		break;
	case TSource::Sighted:
		add("sighted v" + std::to_string(a.version));
		break;
	}
	if (a.lightOnDark)
		add("light-on-dark");
	if (a.edgeFitted)
		add("edge-fitted");
	if (a.aligned)
		add("aligned");
	if (a.bent)
		add("bent");
	if (a.shift)
		add("shift=" + std::to_string(a.shift));
	if (a.transposed)
		add("transposed");
	if (a.adaptive)
		add("adaptive");
	// Tests whether a value is present, not what it is: a resolver of 0 still prints "resolver=0",
	// while a shift of 0 prints nothing.
	if (a.resolver)
		add("resolver=" + std::to_string(*a.resolver));
	if (a.warp)
		add("warp=" + std::to_string(*a.warp));
	if (a.forceVersion)
		add("forceVersion=" + std::to_string(*a.forceVersion));
	if (!a.how.empty())
		add(a.how);
	return s.empty() ? "component" : s;
}

} // namespace velane::reader

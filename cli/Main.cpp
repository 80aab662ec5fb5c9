// velane: decodes the QR Code symbol in each image file and writes its text.
#include "component/Velane.h"
#include "imageio/ImageFile.h"
#include "cli/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* Usage =
	"Usage: velane [OPTIONS] IMAGE...\n"
	"Decodes the QR Code symbol in each image (PNG, JPEG, BMP, PGM/PPM) and writes\n"
	"its decoded bytes to standard output, one image per line.\n"
	"\n"
	"Options:\n"
	"  --warp N            search radius for the lower-right corner, in modules (1-6, default 1)\n"
	"  --resolver N        added to every grey level before the threshold (-128-128, default 7)\n"
	"  --force-version N   take this symbol version instead of estimating it (0-40, default 0: estimate)\n"
	"  -h, --help          show this help\n"
	"\n"
	"Exit status: 0 every image decoded, 1 some did not, 2 a usage error or an unreadable file.\n";

// English glosses of the component's messages, by error code.
const char* Gloss(std::int32_t code)
{
	switch (code) {
	case 1: return "position detection pattern not found";
	case 2: return "unsupported version";
	case 3: return "version information of version 7 or above not found";
	case 4: return "coordinates cannot be determined";
	case 5: return "the errors cannot be corrected";
	default: return "decoding failed";
	}
}

bool ParseInt(const std::string& s, long& value)
{
	if (s.empty())
		return false;
	errno = 0;
	char* end = nullptr;
	value = std::strtol(s.c_str(), &end, 10);
	return errno == 0 && end && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
	velane::TVelane velane;
	std::vector<std::string> files;
	bool optionsDone = false;
	for (int i = 1; i < argc; ++i) {
		std::string arg = argv[i];
		if (!optionsDone && (arg == "-h" || arg == "--help")) {
			std::cout << Usage;
			return 0;
		}
		if (!optionsDone && arg == "--") {
			optionsDone = true;
			continue;
		}
		if (!optionsDone && (arg == "--warp" || arg == "--resolver" || arg == "--force-version")) {
			long value = 0;
			if (i + 1 >= argc || !ParseInt(argv[i + 1], value)) {
				std::cerr << "velane: " << arg << " needs a whole number\n" << "Try 'velane --help'.\n";
				return 2;
			}
			++i;
			// The component clamps each value to its range.
			const auto v = static_cast<std::int32_t>(std::max(-1000000L, std::min(1000000L, value)));
			if (arg == "--warp")
				velane.SetWarp(v);
			else if (arg == "--resolver")
				velane.SetResolver(v);
			else
				velane.SetForceVersion(v);
			continue;
		}
		if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
			std::cerr << "velane: unknown option " << arg << "\n" << "Try 'velane --help'.\n";
			return 2;
		}
		files.push_back(arg);
	}
	if (files.empty()) {
		std::cerr << "velane: no image given\n" << "Try 'velane --help'.\n";
		return 2;
	}

	int status = 0;
	for (const auto& file : files) {
		velane::TBitmap bitmap;
		try {
			bitmap = velane::LoadImageFile(file);
		} catch (const velane::EImageFile& e) {
			std::cerr << "velane: " << e.what() << "\n";
			status = 2;
			continue;
		}
		if (velane.LoadBitmap(bitmap)) {
			const std::string& text = velane.DecodedText();
			std::fwrite(text.data(), 1, text.size(), stdout);
			std::fputc('\n', stdout);
		} else {
			const std::int32_t code = velane.GetDecorder().ErrorCode;
			std::string message = velane.GetErrorStatus();
			std::cerr << file << ": " << (message.empty() ? std::string("decoding failed") : velane::cli::Cp932ToUtf8(message)) << " ("
					  << Gloss(message.empty() ? 0 : code) << ")\n";
			if (status == 0)
				status = 1;
		}
	}
	std::fflush(stdout);
	return status;
}

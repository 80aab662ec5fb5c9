// Reads the QR Code symbol of each image file named on the command line.
#include <velane/ImageFile.h>
#include <velane/ReadQRCode.h>

#include <iostream>

int main(int argc, char** argv)
{
	int status = 0;
	for (int i = 1; i < argc; ++i) {
		try {
			const velane::ReadResult r = velane::ReadQRCode(velane::LoadImageFile(argv[i]));
			if (r.ok) {
				std::cout << argv[i] << ": " << r.text << " (version " << r.version << "-" << r.level << ")\n";
			} else {
				std::cout << argv[i] << ": not read: " << r.error << "\n";
				status = 1;
			}
		} catch (const velane::EImageFile& e) {
			std::cerr << e.what() << "\n";
			status = 2;
		}
	}
	return status;
}

/* Reads the QR Code symbol of a binary PGM (P5) or PPM (P6) file through the
 * C interface and prints its text, version, level and corners.
 *
 *   velane_c_example code.pgm
 *
 * Exit status: 0 read, 1 not read, 2 the file cannot be used. */
#include <velane/velane.h>

#include <stdio.h>
#include <stdlib.h>

/* Reads the next header number, skipping white space and comments. */
static int read_number(FILE* f, long* value)
{
	int c = fgetc(f);
	while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
		if (c == '#')
			while (c != '\n' && c != EOF)
				c = fgetc(f);
		c = fgetc(f);
	}
	if (c < '0' || c > '9')
		return 0;
	*value = 0;
	while (c >= '0' && c <= '9') {
		if (*value > 100000)
			return 0;
		*value = *value * 10 + (c - '0');
		c = fgetc(f);
	}
	return c != EOF; /* one white space character ends the number */
}

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s IMAGE.pgm|IMAGE.ppm\n", argv[0]);
		return 2;
	}
	FILE* f = fopen(argv[1], "rb");
	if (!f) {
		perror(argv[1]);
		return 2;
	}
	char magic[2];
	long width = 0, height = 0, maxval = 0;
	if (fread(magic, 1, 2, f) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6') ||
		!read_number(f, &width) || !read_number(f, &height) || !read_number(f, &maxval) || maxval != 255 ||
		width <= 0 || height <= 0) {
		fprintf(stderr, "%s: not a binary 8-bit PGM or PPM file\n", argv[1]);
		fclose(f);
		return 2;
	}
	const size_t channels = magic[1] == '5' ? 1 : 3;
	const size_t size = (size_t)width * (size_t)height * channels;
	unsigned char* pixels = malloc(size);
	if (!pixels || fread(pixels, 1, size, f) != size) {
		fprintf(stderr, "%s: %s\n", argv[1], pixels ? "file ends before its pixels do" : "out of memory");
		free(pixels);
		fclose(f);
		return 2;
	}
	fclose(f);

	velane_image image = {pixels, (int32_t)width, (int32_t)height, 0,
						  channels == 1 ? VELANE_PIXEL_GREY8 : VELANE_PIXEL_RGB8};
	velane_results* results = velane_read(&image, NULL);
	free(pixels);
	if (!results) {
		fprintf(stderr, "%s: %s\n", argv[1], velane_last_error());
		return 2;
	}

	int status = 1;
	const velane_result* r = velane_results_get(results, 0);
	if (velane_result_ok(r)) {
		size_t n = 0;
		velane_result_bytes(r, &n);
		printf("%s\n", velane_result_text(r));
		printf("version %d-%c, %zu bytes\n", (int)velane_result_version(r), velane_result_level(r), n);
		velane_point corners[4];
		if (velane_result_corners(r, corners))
			printf("corners (%d,%d) (%d,%d) (%d,%d) (%d,%d)\n", (int)corners[0].x, (int)corners[0].y, (int)corners[1].x,
				   (int)corners[1].y, (int)corners[2].x, (int)corners[2].y, (int)corners[3].x, (int)corners[3].y);
		status = 0;
	} else {
		fprintf(stderr, "%s: %s\n", argv[1], velane_result_error(r));
	}
	velane_results_free(results);
	return status;
}

/* The C interface of the Velane QR Code decoder, for C hosts and for other
 * languages' bindings. Every function may be called from any thread; no C++
 * exception leaves it. Handles are opaque: each velane_..._new or velane_read...
 * is matched by its velane_..._free, and free accepts NULL.
 *
 *     velane_image image = {pixels, width, height, 0, VELANE_PIXEL_GREY8};
 *     velane_results* results = velane_read(&image, NULL);
 *     if (!results) { fprintf(stderr, "%s\n", velane_last_error()); return 1; }
 *     const velane_result* r = velane_results_get(results, 0);
 *     if (velane_result_ok(r)) puts(velane_result_text(r));
 *     else fprintf(stderr, "%s\n", velane_result_error(r));
 *     velane_results_free(results);
 */
#ifndef VELANE_VELANE_H
#define VELANE_VELANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the pixels of an image are laid out: one byte per channel. */
typedef enum velane_pixel_format {
	VELANE_PIXEL_GREY8 = 0,
	VELANE_PIXEL_RGB8 = 1,
	VELANE_PIXEL_RGBA8 = 2,
	VELANE_PIXEL_BGR8 = 3
} velane_pixel_format;

/* The host's pixels, read in place. row_stride: bytes from one row to the
 * next, 0 for tightly packed rows. format: a velane_pixel_format, held as a
 * fixed-size integer so that the layout is the same in every language. */
typedef struct velane_image {
	const uint8_t* data;
	int32_t width;
	int32_t height;
	int32_t row_stride;
	int32_t format;
} velane_image;

/* A pixel position: x to the right, y downwards. */
typedef struct velane_point {
	int32_t x;
	int32_t y;
} velane_point;

typedef struct velane_options velane_options;
typedef struct velane_results velane_results;
typedef struct velane_result velane_result;

/* The library's version, "major.minor.patch". */
const char* velane_version(void);

/* Why the last call of this thread that returned NULL did so; "" when none did. */
const char* velane_last_error(void);

/* Reading options, initially the defaults: trying harder within 64 attempts,
 * at most 8 symbols for velane_read_all. NULL when memory runs out. */
velane_options* velane_options_new(void);
void velane_options_free(velane_options* options);
/* The component's settings, clamped as it clamps them: warp 1-6, resolver
 * -128-128, force_version 0-40 (0: estimate the version). */
void velane_options_set_warp(velane_options* options, int32_t warp);
void velane_options_set_resolver(velane_options* options, int32_t resolver);
void velane_options_set_force_version(velane_options* options, int32_t version);
/* 0: exactly one attempt with exactly the settings above. */
void velane_options_set_try_harder(velane_options* options, int try_harder);
void velane_options_set_max_attempts(velane_options* options, int32_t attempts);
void velane_options_set_max_symbols(velane_options* options, int32_t symbols);
/* Bytes a decode may allocate (0: a share of the machine's memory); seconds it may take (0: no limit). */
void velane_options_set_max_memory(velane_options* options, int64_t bytes);
void velane_options_set_time_limit(velane_options* options, double seconds);

/* Reads the symbol of the image: one result, which tells whether it was read.
 * options may be NULL for the defaults. NULL when the image is not valid (no
 * data, a negative size, a stride shorter than a row, an unknown format) or
 * memory runs out; velane_last_error() says which. */
velane_results* velane_read(const velane_image* image, const velane_options* options);
/* Reads every symbol of the image: one result per symbol read, none when none is. */
velane_results* velane_read_all(const velane_image* image, const velane_options* options);
void velane_results_free(velane_results* results);

size_t velane_results_size(const velane_results* results);
/* The result at index, or NULL past the end. Valid until the results are freed. */
const velane_result* velane_results_get(const velane_results* results, size_t index);

/* 1 when the symbol was read and its error correction checked. */
int velane_result_ok(const velane_result* result);
/* The payload as UTF-8, NUL-terminated; "" when nothing was read. A payload
 * that itself holds a NUL ends there: velane_result_bytes has every byte. */
const char* velane_result_text(const velane_result* result);
/* The payload bytes as the symbol carries them, *size of them (size may be NULL). */
const uint8_t* velane_result_bytes(const velane_result* result, size_t* size);
/* 0 on success; 1-5 the decoder's failures, 6 the memory and 7 the time limit reached; -1 for NULL. */
int32_t velane_result_error_code(const velane_result* result);
/* The failure in English; "" on success. */
const char* velane_result_error(const velane_result* result);
/* Version 1-40, 0 where the decode did not get that far; level 'L', 'M', 'Q', 'H' or 0. */
int32_t velane_result_version(const velane_result* result);
char velane_result_level(const velane_result* result);
/* The outer corners of the symbol in image coordinates: upper-left, upper-right,
 * lower-left, lower-right. 1 when they are known, else 0 and nothing is written. */
int velane_result_corners(const velane_result* result, velane_point corners[4]);
/* The three finder centres: the corner one, the end of the column axis, the end of the row axis. */
int velane_result_finder(const velane_result* result, velane_point finder[3]);

#ifdef __cplusplus
}
#endif

#endif
